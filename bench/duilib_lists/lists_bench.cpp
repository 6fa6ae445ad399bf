// Lists and trees of many rows: what building and scrolling cost, against the same rows in a plain
// vertical layout (which places every child and moves every child on each scroll step).
//
//   duilib_lists_bench [--rows N] [--steps N] [--runs N]
//
// Everything runs headless in one window of 480x640. For each case: the time to add all rows and
// lay out and paint the first frame, the heap that took, then --steps scroll steps of
// three rows each followed by a paint: the time per step, the rows painted per frame and the rows
// placed (SetPos or Move) per step. Times are the median of --runs runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <malloc.h>

#include "platform/display/test_api.h"
#include "platform/duilib/UIlib.h"

using namespace DuiLib;

namespace {

constexpr int kRowHeight = 24;

// What the rows of the case being measured did.
struct Counts {
  long painted = 0;
  long placed = 0;
} g_counts;

// The rows under test, counting their paints and placements.
template <typename Base>
class Counted : public Base {
 public:
  using Base::Base;
  void DoPaint(HDC hDC, const RECT& rcPaint) override {
    ++g_counts.painted;
    Base::DoPaint(hDC, rcPaint);
  }
  void SetPos(RECT rc, bool bNeedInvalidate = true) override {
    ++g_counts.placed;
    Base::SetPos(rc, bNeedInvalidate);
  }
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override {
    ++g_counts.placed;
    Base::Move(szOffset, bNeedInvalidate);
  }
};
using TextRow = Counted<CListTextElementUI>;
using NodeRow = Counted<CTreeNodeUI>;

class BenchWindow : public WindowImplBase {
 public:
  explicit BenchWindow(std::wstring skin) : skin_(std::move(skin)) {}
  CPaintManagerUI& Manager() { return m_PaintManager; }

 protected:
  CDuiString GetSkinFile() override { return CDuiString(skin_); }
  LPCTSTR GetWindowClassName() const override { return L"ListsBenchWindow"; }

 private:
  std::wstring skin_;
};

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Bytes of the heap in use, in MiB.
double HeapMiB() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// Lays out and paints whatever changed, now.
void Frame(HWND h) {
  ::UpdateWindow(h);
  display::test::PumpUntilIdle();
}

struct Result {
  double buildMs = 0;
  double stepMs = 0;
  double heapMiB = 0;
  double paintedFirst = 0;
  double paintedPerFrame = 0;
  double placedPerStep = 0;
  int inView = 0;
};

struct Case {
  const char* name;
  std::wstring skin;  // holds the container named "rows"
  std::function<void(CContainerUI*, int rows)> fill;
};

Result RunOnce(const Case& c, int rows, int steps) {
  Result r;
  BenchWindow w(c.skin);
  HWND h = w.Create(nullptr, L"lists bench", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
  if (!h) {
    std::fprintf(stderr, "%s: the window was not built\n", c.name);
    std::exit(1);
  }
  Frame(h);
  auto* box = static_cast<CContainerUI*>(w.Manager().FindControl(L"rows"));
  g_counts = Counts();

  double heap0 = HeapMiB();
  double t0 = NowMs();
  c.fill(box, rows);
  Frame(h);
  r.buildMs = NowMs() - t0;
  r.heapMiB = HeapMiB() - heap0;
  r.paintedFirst = static_cast<double>(g_counts.painted);

  RECT view = box->GetPos();
  r.inView = static_cast<int>(view.bottom - view.top) / kRowHeight;
  g_counts = Counts();
  t0 = NowMs();
  for (int i = 1; i <= steps; ++i) {
    box->SetScrollPos(CDuiSize(0, i * 3 * kRowHeight));
    Frame(h);
  }
  r.stepMs = (NowMs() - t0) / steps;
  r.paintedPerFrame = static_cast<double>(g_counts.painted) / steps;
  r.placedPerStep = static_cast<double>(g_counts.placed) / steps;
  if (box->GetScrollPos().cy != steps * 3 * kRowHeight) {
    std::fprintf(stderr, "%s: scrolled to %ld, not %d\n", c.name, static_cast<long>(box->GetScrollPos().cy),
                 steps * 3 * kRowHeight);
    std::exit(1);
  }

  ::DestroyWindow(h);
  display::test::PumpUntilIdle();
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void FillTextRows(CContainerUI* box, int rows) {
  for (int i = 0; i < rows; ++i) {
    auto* row = new TextRow;
    row->SetFixedHeight(kRowHeight);
    std::wstring n = std::to_wstring(i);
    row->SetText((L"摄像机 " + n).c_str());
    row->SetText(0, (L"摄像机 " + n).c_str());
    row->SetText(1, (L"10.0." + std::to_wstring(i / 256) + L"." + std::to_wstring(i % 256)).c_str());
    row->SetText(2, L"在线");
    box->Add(row);
  }
}

NodeRow* MakeNode(const std::wstring& text) {
  auto* node = new NodeRow;
  node->SetFixedHeight(kRowHeight);
  node->SetItemText(text.c_str());
  return node;
}

// Areas of 99 cameras each, built top-down as the camera pages build them.
void FillTree(CContainerUI* box, int rows) {
  for (int made = 0, a = 0; made < rows; ++a) {
    NodeRow* area = MakeNode(L"区域 " + std::to_wstring(a));
    box->Add(area);
    ++made;
    for (int i = 0; i < 99 && made < rows; ++i, ++made) area->AddChildNode(MakeNode(L"摄像机 " + std::to_wstring(made)));
  }
}

void FillFlatNodes(CContainerUI* box, int rows) {
  for (int i = 0; i < rows; ++i) box->Add(MakeNode(L"摄像机 " + std::to_wstring(i)));
}

const wchar_t* kSkinHead = LR"(<Window size="480,640"><VerticalLayout bkcolor="#FF102020">)";
const wchar_t* kSkinTail = LR"(</VerticalLayout></Window>)";

std::wstring Skin(const std::wstring& body) { return kSkinHead + body + kSkinTail; }

int Arg(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = Arg(argc, argv, "--rows", 5000);
  int steps = Arg(argc, argv, "--steps", 200);
  int runs = Arg(argc, argv, "--runs", 3);
  display::test::Session session;

  const std::wstring listAttrs =
      LR"(itembkcolor="#FF182C2C" itemselectedbkcolor="#FF2E8B8B" itemlinecolor="#FF405050" itemtextcolor="#FFE0E0E0")";
  // The list without a header draws one text per row, as the peer's rows do; the one with three
  // columns shows what the header adds.
  std::vector<Case> cases = {
      {"list", Skin(LR"(<List name="rows" vscrollbar="true" )" + listAttrs + L"/>"), FillTextRows},
      {"  peer: same rows, plain layout", Skin(LR"(<VerticalLayout name="rows" vscrollbar="true"/>)"), FillTextRows},
      {"list with 3 columns",
       Skin(LR"(<List name="rows" vscrollbar="true" )" + listAttrs +
            LR"(><ListHeader height="24"><ListHeaderItem text="名称" width="160"/>)"
            LR"(<ListHeaderItem text="地址" width="160"/><ListHeaderItem text="状态"/></ListHeader></List>)"),
       FillTextRows},
      {"tree (areas of 99)", Skin(LR"(<TreeView name="rows" vscrollbar="true" )" + listAttrs + L"/>"), FillTree},
      {"  peer: same nodes, plain layout", Skin(LR"(<VerticalLayout name="rows" vscrollbar="true"/>)"),
       FillFlatNodes},
  };

  std::printf("%d rows of %d px, %d scroll steps of 3 rows, median of %d runs\n\n", rows, kRowHeight, steps, runs);
  std::printf("%-34s %9s %9s %10s %8s %12s %12s %12s\n", "case", "build ms", "heap MiB", "step ms", "in view",
              "first paint", "painted/frm", "placed/step");
  // The first window of the process pays for fonts, glyph caches and the heap's first growth:
  // one run left out of the figures.
  RunOnce(cases.front(), rows, steps);
  for (const Case& c : cases) {
    std::vector<double> build, step, heap;
    Result last;
    for (int i = 0; i < runs; ++i) {
      last = RunOnce(c, rows, steps);
      build.push_back(last.buildMs);
      step.push_back(last.stepMs);
      heap.push_back(last.heapMiB);
    }
    std::printf("%-34s %9.1f %9.1f %10.3f %8d %12.0f %12.1f %12.1f\n", c.name, Median(build), Median(heap),
                Median(step), last.inView, last.paintedFirst, last.paintedPerFrame, last.placedPerStep);
  }
  return 0;
}
