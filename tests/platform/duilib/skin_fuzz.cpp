// Skins are read from files: any text must build a tree (or fail cleanly), lay it out and
// read its image strings without faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/duilib/UIlib.h"
#include "platform/win32/text.h"

using namespace DuiLib;

namespace {

CControlUI* ReadImages(CControlUI* c, LPVOID) {
  TDrawInfo info;
  info.Parse(c->GetBkImage());
  SIZE avail{640, 480};
  c->EstimateSize(avail);
  return nullptr;
}

}  // namespace

// The font and text libraries keep caches for the life of the process; they are not leaks of
// the kit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\n"
         "leak:libcairo\nleak:libfreetype\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  static const bool once = [] {
    // Relative names (images, included skins) lead nowhere.
    CPaintManagerUI::SetResourcePath(L"/nonexistent-skin-folder/");
    return true;
  }();
  (void)once;
  std::wstring xml = win32::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  // Always text: a name would be opened as a file.
  if (xml.empty() || xml[0] != L'<') xml.insert(xml.begin(), L'<');
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(xml.c_str(), nullptr, nullptr, &pm);
  if (!root) return 0;
  pm.AttachDialog(root);
  root->SetPos(RECT{0, 0, 640, 480});
  root->FindControl(ReadImages, nullptr, UIFIND_ALL);
  return 0;
}
