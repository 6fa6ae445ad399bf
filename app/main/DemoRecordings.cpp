#include "app/main/DemoRecordings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "playback/page/ReplayPage.h"
#include "platform/display/video.h"
#include "playback/search/RecordingTree.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace demo {

namespace {

// A recording counts as played once its cell has shown this many pictures: moving video, not
// only the first picture of an opening.
constexpr uint64_t kPlayedPictures = 10;
constexpr UINT kLookEveryMs = 100;
constexpr int64_t kPlayWaitMs = 30000;

struct Road {
  std::vector<HWND> cells;
  std::function<void()> done;
  int64_t deadline = 0;
};
Road* g_road = nullptr;

std::string Utf8(const CDuiString& text) { return CommonTools::WStringToString(text.str()); }

// The kit's order for a press released over an option or a check box: "click", the flip, then
// (for the page's boxes) "BtnUp".
void Release(CPaintManagerUI& ui, COptionUI* option, bool withButtonUp) {
  ui.SendNotify(option, DUI_MSGTYPE_CLICK);
  option->Selected(!option->IsSelected());
  if (withButtonUp) ui.SendNotify(option, L"BtnUp");
}

int HostIndex(CComboUI* hosts, const std::string& id) {
  for (int i = 0; i < hosts->GetCount(); ++i) {
    if (Utf8(hosts->GetItemAt(i)->GetUserData()) == id) return i;
  }
  return -1;
}

// The box of the first recording in the tree, and the camera folder that holds it.
CCheckBoxUI* FirstRecording(CTreeViewUI* tree, CTreeNodeUI** folder) {
  for (int i = 0; i < tree->GetCount(); ++i) {
    auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(i)->GetInterface(DUI_CTR_TREENODE));
    if (!node || !node->GetParentNode()) continue;
    for (int j = 0; j < node->GetCount(); ++j) {
      CControlUI* control = node->GetItemAt(j);
      if (recsearch::KeyOfBox(control->GetName().str()).empty()) continue;
      *folder = node->GetParentNode();
      return static_cast<CCheckBoxUI*>(control);
    }
  }
  return nullptr;
}

void PlayFirstRecordingOf(CLoadingReplayCameraWnd* page, const std::string& id) {
  CPaintManagerUI& ui = page->m_PaintManager;
  auto* hosts = static_cast<CComboUI*>(ui.FindControl(L"Comb_VideoServer"));
  auto* tree = static_cast<CTreeViewUI*>(ui.FindControl(L"tree_ReplayCamList"));
  const int index = hosts && tree ? HostIndex(hosts, id) : -1;
  if (index < 0) {
    std::fprintf(stderr, "sentrella: the demo's recording host %s is not in the list\n", id.c_str());
    return;
  }
  const std::string name = Utf8(hosts->GetItemAt(index)->GetText());
  // Choosing the host searches it (the list reports the choice at once). The list's first host
  // is chosen already when the page opens, without a search: it is searched once the user has
  // chosen another host before it.
  hosts->SelectItem(index, false);
  if (page->CurrentHost().ID != id) {
    std::fprintf(stderr, "sentrella: choosing %s did not search it\n", name.c_str());
    return;
  }
  CTreeNodeUI* folder = nullptr;
  CCheckBoxUI* box = FirstRecording(tree, &folder);
  const std::string day = Utf8(ui.FindControl(L"dt_date")->GetText());
  if (!box) {
    std::printf("sentrella: %s has no recording of %s\n", name.c_str(), day.c_str());
    return;
  }
  tree->SetItemExpand(true, folder);
  CReplayPlayer* cell = page->Holder() ? page->Holder()->FirstFreeReplayCell() : nullptr;
  if (!cell) {
    std::fprintf(stderr, "sentrella: no free cell left for %s\n", name.c_str());
    return;
  }
  Release(ui, box, true);
  if (!cell->IsPlaying) {
    std::fprintf(stderr, "sentrella: %s's recording %s did not start\n", name.c_str(), Utf8(box->GetText()).c_str());
    return;
  }
  std::printf("sentrella: playing %s, %s %s\n", name.c_str(), Utf8(folder->GetItemText()).c_str(),
              Utf8(box->GetText()).c_str());
  g_road->cells.push_back(cell->GetHWND());
}

bool Played(HWND cell) {
  auto surface = display::FindVideoSurface(cell);
  return surface && surface->PictureCount() >= kPlayedPictures;
}

void LookAtCells(HWND, UINT, UINT_PTR timer, DWORD) {
  bool all = true;
  for (HWND cell : g_road->cells) all = all && Played(cell);
  const bool late = win32::NowMs() >= g_road->deadline;
  if (!all && !late) return;
  KillTimer(nullptr, timer);
  if (!all) std::fprintf(stderr, "sentrella: not every recording showed pictures in time\n");
  std::fflush(stdout);
  Road* road = g_road;
  g_road = nullptr;
  road->done();
  delete road;
}

}  // namespace

std::vector<std::string> EnvironmentList(const char* name) {
  std::vector<std::string> texts;
  const char* value = std::getenv(name);
  const std::string list = value ? value : "";
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start) texts.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return texts;
}

bool RecordingsAsked() { return !EnvironmentList("SENTRELLA_DEMO_RECORDINGS").empty(); }

void PlayRecordings(HWND mainWindow, std::function<void()> done) {
  g_road = new Road;
  g_road->done = std::move(done);
  CPaintManagerUI* frame = CPaintManagerUI::FromWindow(mainWindow);
  auto* tab = frame ? static_cast<COptionUI*>(frame->FindControl(L"tabVideoPlayBack")) : nullptr;
  if (tab && !tab->IsSelected()) Release(*frame, tab, false);
  if (auto* page = static_cast<CLoadingReplayCameraWnd*>(CurrentMainWindowPages().Replay)) {
    for (const std::string& id : EnvironmentList("SENTRELLA_DEMO_RECORDINGS")) PlayFirstRecordingOf(page, id);
  } else {
    std::fprintf(stderr, "sentrella: the recorded-video tab did not open\n");
  }
  std::fflush(stdout);
  g_road->deadline = win32::NowMs() + kPlayWaitMs;
  SetTimer(nullptr, 0, kLookEveryMs, &LookAtCells);
}

}  // namespace demo
