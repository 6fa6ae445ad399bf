// The skin kit's gallery: every control of the kit in one window built from skin/gallery.xml,
// wired up so that it can be tried by hand.
//
//   duilib_gallery [--backend sdl|headless] [--page 1|2] [--frames N] [--screenshot file.png] [--check]
//
// Page 2 holds the lists, the tree, the combo box, the menu and the date box; its screenshot
// shows the combo box's drop list open.
// With --frames the window closes itself after N frames of 100 ms, after saving a screenshot
// (--screenshot) and checking a few of its pixels (--check, exit code 2 when they are wrong).
// Under SDL2 on X11 the screenshot is taken from the X server, so it shows what reached the
// screen; headless it is the composed window.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/duilib/UIlib.h"
#include "platform/duilib/examples/gallery_lists.h"

using namespace DuiLib;

namespace {

constexpr UINT_PTR kFrameTimer = 1;

struct Options {
  std::string backend;
  int page = 1;
  int frames = 0;
  std::string screenshot;
  bool check = false;
};

// What the screen shows inside a rectangle, as 0xRRGGBB rows; empty when it cannot be read.
std::vector<uint32_t> Grab(HWND top, const RECT& r, const std::string& png) {
  int w = r.right - r.left, h = r.bottom - r.top;
  cairo_surface_t* img = nullptr;
  if (display::BackendName() == "sdl" && std::getenv("DISPLAY")) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return {};
    int scr = DefaultScreen(dpy);
    cairo_surface_t* root = cairo_xlib_surface_create(dpy, RootWindow(dpy, scr), DefaultVisual(dpy, scr),
                                                      DisplayWidth(dpy, scr), DisplayHeight(dpy, scr));
    img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(img);
    cairo_set_source_surface(cr, root, -r.left, -r.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(root);
    XCloseDisplay(dpy);
  } else {
    img = display::ComposeSurface(top, true);
    if (img) gallery::PaintOwnedPopups(img, top);
  }
  if (!img) return {};
  cairo_surface_flush(img);
  if (!png.empty() && cairo_surface_write_to_png(img, png.c_str()) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    return {};
  }
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  const unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
  cairo_surface_destroy(img);
  return px;
}

bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

class GalleryWnd : public WindowImplBase {
 public:
  explicit GalleryWnd(const Options& opt) : opt_(opt) {}
  int exitCode = 0;

 protected:
  CDuiString GetSkinFile() override { return _T("gallery.xml"); }
  LPCTSTR GetWindowClassName() const override { return _T("SkinKitGallery"); }

  void InitWindow() override {
    auto* tiles = static_cast<CTileLayoutUI*>(m_PaintManager.FindControl(_T("tiles")));
    const DWORD shades[] = {0xFF234444, 0xFF1E3B4A, 0xFF2B4536, 0xFF3A3A2A};
    for (int i = 0; i < 12; ++i) {
      auto* tile = new CButtonUI;
      CDuiString text, name;
      text.Format(_T("通道 %02d"), i + 1);
      name.Format(_T("tile_%d"), i + 1);
      tile->SetName(name);
      tile->SetText(text);
      tile->SetFixedHeight(54);
      tile->SetBkColor(shades[i % 4]);
      tile->SetHotBkColor(0xFF2F6B6B);
      tile->SetPushedBkColor(0xFF238080);
      tile->SetTextColor(0xFFE6F0F0);
      tile->SetBorderRound(SIZE{6, 6});
      tiles->Add(tile);
    }
    auto* list = static_cast<CVerticalLayoutUI*>(m_PaintManager.FindControl(_T("list")));
    for (int i = 0; i < 40; ++i) AddRow(list, i);
    lists_.Init(m_PaintManager);
    if (opt_.page == 2) static_cast<COptionUI*>(m_PaintManager.FindControl(_T("pg_lists")))->Selected(true);
  }

  void AddRow(CVerticalLayoutUI* list, int i) {
    auto* row = new CHorizontalLayoutUI;
    row->SetFixedHeight(30);
    row->SetBkColor(i % 2 ? 0xFF1C3636 : 0xFF203B3B);
    row->SetInset(RECT{10, 0, 6, 0});
    CDuiString text;
    text.Format(_T("摄像头 %02d · 教学楼 %d 层"), i + 1, i % 6 + 1);
    auto* label = new CLabelUI;
    label->SetText(text);
    label->SetTextColor(0xFFE6F0F0);
    label->SetAttribute(_T("endellipsis"), _T("true"));
    row->Add(label);
    auto* remove = new CButtonUI;
    remove->SetName(_T("row_remove"));
    remove->SetText(_T("移除"));
    remove->SetFixedWidth(56);
    remove->SetFixedHeight(24);
    remove->SetPadding(RECT{0, 3, 0, 3});
    remove->ApplyAttributeList(_T("textcolor=\"#FF3DC4C4\" normalimage=\"file='gallery/btn_ghost.png' corner='6,6,6,6'\" ")
                               _T("hotimage=\"file='gallery/btn_ghost_hot.png' corner='6,6,6,6'\""));
    row->Add(remove);
    list->Add(row);
  }

  void ShowStatus(const CDuiString& text) {
    if (CControlUI* s = m_PaintManager.FindControl(_T("lbl_status"))) s->SetText(text);
  }

  void Notify(TNotifyUI& msg) override {
    if (lists_.Notify(msg)) {
      WindowImplBase::Notify(msg);
      return;
    }
    CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
      if (name == _T("tab_tiles") || name == _T("tab_list")) {
        static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(_T("tabs")))->SelectItem(name == _T("tab_list") ? 1 : 0);
      }
      ShowStatus(_T("选中：") + msg.pSender->GetText());
    } else if (msg.sType == DUI_MSGTYPE_VALUECHANGED || msg.sType == DUI_MSGTYPE_MOVEVALUECHANGED) {
      auto* slider = static_cast<CSliderUI*>(msg.pSender);
      CDuiString v;
      v.Format(_T("%d"), slider->GetValue());
      m_PaintManager.FindControl(_T("lbl_volume"))->SetText(v);
      static_cast<CProgressUI*>(m_PaintManager.FindControl(_T("prg_load")))->SetValue(slider->GetValue());
    } else if (msg.sType == DUI_MSGTYPE_BTNDOWN || msg.sType == DUI_MSGTYPE_BTNMOVE || msg.sType == DUI_MSGTYPE_BTNUP) {
      if (name == _T("btn_hold")) ShowStatus(CDuiString(_T("按钮事件：")) + msg.sType);
    } else if (msg.sType == DUI_MSGTYPE_CLICK) {
      if (name == _T("row_remove")) {
        // The row goes away inside its own button's click; the kit deletes it afterwards.
        CControlUI* row = msg.pSender->GetParent();
        static_cast<CContainerUI*>(row->GetParent())->Remove(row);
        ShowStatus(_T("已移除一行"));
      } else if (name == _T("btn_msgbox")) {
        int answer = ::MessageBoxW(m_hWnd, L"确定要删除所选的摄像头吗？删除后，监控计划中的这些摄像头也会一并移除。", L"提示",
                                   MB_OKCANCEL | MB_ICONQUESTION);
        ShowStatus(answer == IDOK ? _T("消息框：确定") : _T("消息框：取消"));
      } else if (name != _T("btn_hold")) {
        ShowStatus(_T("点击：") + (msg.pSender->GetText().IsEmpty() ? name : msg.pSender->GetText()));
      }
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
      ShowStatus(_T("输入：") + (name == _T("edt_pass") ? CDuiString(_T("••••")) : msg.pSender->GetText()));
    } else if (msg.sType == DUI_MSGTYPE_RETURN) {
      ShowStatus(_T("回车：") + name);
    }
    WindowImplBase::Notify(msg);
  }

  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    bHandled = lists_.HandleMessage(uMsg, wParam, lParam) ? TRUE : FALSE;
    if (uMsg == WM_TIMER && wParam == kFrameTimer) {
      bHandled = TRUE;
      if (opt_.page == 2 && ++frame_ == 2) lists_.OpenDropList();
      if ((opt_.page == 2 ? frame_ : ++frame_) >= opt_.frames) {
        ::KillTimer(m_hWnd, kFrameTimer);
        Finish();
      }
    }
    return 0;
  }

 private:
  // Saves and checks what the window shows, then closes it.
  void Finish() {
    RECT wr;
    ::GetWindowRect(m_hWnd, &wr);
    if (!opt_.screenshot.empty() || opt_.check) {
      std::vector<uint32_t> px = Grab(m_hWnd, wr, opt_.screenshot);
      if (px.empty()) {
        std::fprintf(stderr, "duilib_gallery: cannot take the screenshot\n");
        exitCode = 3;
      } else if (opt_.check && !(opt_.page == 2 ? lists_.Check(px, wr.right - wr.left) : Check(px, wr.right - wr.left))) {
        exitCode = 2;
      }
    }
    Close(IDOK);
  }

  bool Check(const std::vector<uint32_t>& px, int width) {
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * width + x]; };
    auto rect = [&](const wchar_t* name) { return m_PaintManager.FindControl(name)->GetPos(); };
    // Pixels of a text colour inside a control.
    auto inked = [&](const RECT& r, uint32_t color) {
      int n = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += Near(at(x, y), color, 60);
      return n;
    };
    auto bright = [&](const RECT& r) { return inked(r, 0xE6F0F0); };
    int failures = 0;
    auto expect = [&](bool ok, const char* what) {
      std::printf("check: %-40s %s\n", what, ok ? "ok" : "WRONG");
      failures += ok ? 0 : 1;
    };
    RECT title = rect(L"titlebar"), primary = rect(L"btn_primary"), progress = rect(L"prg_load");
    RECT radio = rect(L"opt_1"), gif = rect(L"gif_loading"), tile = rect(L"tile_1"), status = rect(L"lbl_status");
    expect(Near(at(title.left + 300, title.top + 4), 0x0F2222), "title bar colour");
    expect(bright(rect(L"title")) > 80, "title text drawn");
    expect(Near(at(primary.left + 8, (primary.top + primary.bottom) / 2), 0x2FA8A8), "button image");
    expect(bright(primary) > 20, "button text drawn");
    expect(Near(at(radio.left + 10, (radio.top + radio.bottom) / 2), 0x3DC4C4, 40), "selected option");
    expect(Near(at(progress.left + 20, (progress.top + progress.bottom) / 2), 0x2FA8A8, 40), "progress value");
    expect(Near(at(progress.right - 6, (progress.top + progress.bottom) / 2), 0x223B3B), "progress track");
    expect(Near(at(gif.left + 1, gif.top + 1), 0x152A2A, 8), "animation frame background");
    expect(Near(at(tile.left + 4, tile.bottom - 4), 0x234444, 8), "tile colour");
    expect(inked(status, 0x8FB3B3) > 10, "status text drawn");
    expect(Near(at(width / 2, title.bottom + 4), 0x152A2A, 8), "window background");
    return failures == 0;
  }

  Options opt_;
  int frame_ = 0;
  gallery::ListsPage lists_;
};

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--backend" && i + 1 < argc) {
      opt.backend = argv[++i];
    } else if (a == "--page" && i + 1 < argc) {
      opt.page = std::atoi(argv[++i]) == 2 ? 2 : 1;
    } else if (a == "--frames" && i + 1 < argc) {
      opt.frames = std::atoi(argv[++i]);
    } else if (a == "--screenshot" && i + 1 < argc) {
      opt.screenshot = argv[++i];
    } else if (a == "--check") {
      opt.check = true;
    } else {
      std::fprintf(stderr,
                   "usage: duilib_gallery [--backend sdl|headless] [--page 1|2] [--frames N] [--screenshot file.png] "
                   "[--check]\n");
      return 2;
    }
  }
  if ((opt.check || !opt.screenshot.empty()) && opt.frames <= 0) opt.frames = 10;
  std::string error;
  if (!display::Initialize(opt.backend, &error)) {
    std::fprintf(stderr, "duilib_gallery: %s\n", error.c_str());
    return 3;
  }
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + _T("skin"));
  CComboUI::SetDropScrollBarImages(_T("gallery/drop_scroll_bk.png"), _T("gallery/drop_scroll_thumb.png"));
  UseSkinnedMessageBoxes(true);
  int code = 0;
  {
    GalleryWnd wnd(opt);
    if (!wnd.Create(nullptr, _T("皮肤控件一览"), WS_POPUP | WS_VISIBLE | WS_MINIMIZEBOX, 0)) {
      display::Shutdown();
      return 3;
    }
    wnd.CenterWindow();
    if (opt.frames > 0) ::SetTimer(wnd.GetHWND(), kFrameTimer, 100, nullptr);
    wnd.ShowModal();
    code = wnd.exitCode;
  }
  UseSkinnedMessageBoxes(false);
  display::Shutdown();
  return code;
}
