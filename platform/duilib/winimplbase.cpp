/*
 * Drives a skinned window by passing each message along a chain: HandleMessage tries the matching
 * On... handler, then HandleCustomMessage, then the paint manager, then CWindowWnd, and stops at
 * the first that claims it. OnCreate has to succeed first, because it builds the controls that hit
 * testing, sizing and the title-bar buttons look up in m_PaintManager. Enter and Escape take
 * another way in: MessageHandler, registered by OnCreate as a pre-message filter, turns them into
 * presses of a modal dialog's buttons. The skin failure handler is shared by the whole process and
 * guarded by a mutex.
 */
#include "platform/duilib/winimplbase.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <string>
#include <mutex>

#include "platform/duilib/control.h"
#include "platform/duilib/edit.h"
#include "platform/win32/msgbox.h"

namespace DuiLib {

namespace {

std::mutex g_failureMu;
// Created on first use, so it can be set during static initialisation, and not deleted, so it
// outlives static destruction. Callers hold g_failureMu.
WindowImplBase::SkinLoadFailureHandler& FailureHandler() {
  static auto* h = new WindowImplBase::SkinLoadFailureHandler;
  return *h;
}

// Controls that take the mouse themselves are never part of the draggable caption.
bool TakesMouse(CControlUI* c) {
  LPCTSTR cls = c->GetClass();
  if (std::wcscmp(cls, _T("ButtonUI")) == 0 || std::wcscmp(cls, _T("OptionUI")) == 0 ||
      std::wcscmp(cls, _T("TextUI")) == 0)
    return true;
  // Any other class counts by its flags: a control with neither flag leaves its area draggable.
  return (c->GetControlFlags() & (UIFLAG_TABSTOP | UIFLAG_SETCURSOR)) != 0;
}

// A dialog's buttons ranked for a key: Enter's default button, Escape's cancel and close buttons;
// the lower rank is the better match, kNoKeyRank no match.
constexpr int kNoKeyRank = 3;

// Carried through FindControl's LPVOID, as a lambda without captures has nowhere else to keep its
// result. With rank starting at kNoKeyRank, a button that does not match cannot become best.
struct KeyButtonSearch {
  WPARAM key;
  CControlUI* best = nullptr;
  int rank = kNoKeyRank;
};

// Takes the name by value because it lower-cases its copy. Any key but Enter is ranked as Escape,
// so the caller must filter keys first. For Escape, "BTN_Close2" becomes "btn_close2" and gets
// rank 1.
int KeyButtonRank(WPARAM key, std::wstring name) {
  for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
  auto starts = [&name](const wchar_t* prefix) { return name.compare(0, std::wcslen(prefix), prefix) == 0; };
  if (key == VK_RETURN) return (name == L"btn_ok" || name == L"btnok" || name == L"btn_save") ? 0 : kNoKeyRank;
  if (name == L"btn_cancel" || name == L"btncancel" || name == L"cancelbtn") return 0;
  if (starts(L"btn_close") || starts(L"btnclose") || name == L"closebtn") return 1;
  return kNoKeyRank;
}

}  // namespace

// Applies to every window created afterwards. An empty handler brings back the message box and the
// process exit.
void WindowImplBase::SetSkinLoadFailureHandler(SkinLoadFailureHandler handler) {
  std::lock_guard<std::mutex> lock(g_failureMu);
  FailureHandler() = std::move(handler);
}

// Takes back the two registrations made in OnCreate.
void WindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
}

// An override that does not call this one loses OnClick, and the title-bar buttons with it.
void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  CDuiString name = msg.pSender->GetName();
  if (name == _T("closebtn")) {
    // The title bar's close button cancels; it never reports success.
    Close(IDCANCEL);
  } else if (name == _T("minbtn")) {
    // Sent as a system command, not done directly, so that OnSysCommand sees the change of state
    // and can swap the maximise and restore buttons.
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == _T("maxbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == _T("restorebtn")) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

// TRUE means the key is used up. Enter that presses nothing returns FALSE and travels on to the
// focused control, while Escape stops here either way.
LRESULT WindowImplBase::ResponseDefaultKeyEvent(WPARAM wParam) {
  if (IsModalDialog(m_hWnd) && PressDialogKeyButton(m_PaintManager, wParam)) return TRUE;
  if (wParam == VK_ESCAPE) return TRUE;  // a window that is no dialog takes it, and nothing else happens
  return FALSE;
}

bool IsModalDialog(HWND hwnd) {
  // A child window has a parent and no owner, so the owner test below would say nothing about it.
  if (!::IsWindow(hwnd) || (::GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) return false;
  HWND owner = ::GetWindow(hwnd, GW_OWNER);
  // The answer follows the owner's present state: the same window stops counting as modal once its
  // owner is enabled again.
  return owner && !::IsWindowEnabled(owner);
}

bool PressDialogKeyButton(CPaintManagerUI& pm, WPARAM key) {
  if (key != VK_RETURN && key != VK_ESCAPE) return false;
  CControlUI* root = pm.GetRoot();
  if (!root) return false;
  CControlUI* focus = pm.GetFocus();
  // The class name is compared before the cast, since the cast is valid only for a rich edit.
  if (key == VK_RETURN && focus && std::wcscmp(focus->GetClass(), _T("RichEditUI")) == 0 &&
      static_cast<CRichEditUI*>(focus)->IsMultiLine()) {
    return false;
  }
  KeyButtonSearch search{key};
  // The callback returns null even on a match, so the search goes on and all candidates are
  // ranked. If "closebtn" (rank 1) is met before "btn_cancel" (rank 0), the latter replaces it;
  // between equal ranks the first one met stays.
  root->FindControl(
      [](CControlUI* c, LPVOID data) -> CControlUI* {
        auto* s = static_cast<KeyButtonSearch*>(data);
        if (std::wcscmp(c->GetClass(), _T("ButtonUI")) != 0) return nullptr;
        const int rank = KeyButtonRank(s->key, c->GetName().str());
        if (rank < s->rank) {
          s->rank = rank;
          s->best = c;
        }
        return nullptr;
      },
      &search, UIFIND_VISIBLE | UIFIND_ENABLED);
  return search.best && search.best->Activate();
}

// OnCreate passes this object to the builder as its callback; a subclass overrides this to supply
// its own control classes.
CControlUI* WindowImplBase::CreateControl(LPCTSTR) { return nullptr; }

// Runs as the pre-message filter. For other messages bHandled is left as the caller set it.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    LRESULT r = ResponseDefaultKeyEvent(wParam);
    bHandled = r != FALSE;
    return r;
  }
  return FALSE;
}

// Only computes the style. OnCreate makes the same change by itself, so overriding this does not
// alter what is applied there.
LONG WindowImplBase::GetStyle() {
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  style &= ~static_cast<LONG>(WS_CAPTION);
  return style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

// A hook for subclasses: FALSE in bHandled sends the message on down HandleMessage's chain. The
// other handlers that do nothing but this work alike, and an override that leaves bHandled TRUE
// ends the message there.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Handled here so that the default procedure does not draw a standard caption when activation
// changes; a minimised window still gets the default. TRUE for a zero wParam lets the deactivation
// go ahead.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (::IsIconic(m_hWnd)) bHandled = FALSE;
  return wParam == 0 ? TRUE : FALSE;
}

// Returning 0 with the rectangle untouched makes the whole window client area. With no system
// frame left, OnNcHitTest has to provide the resize borders and the caption.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  // The signed macros matter on a monitor left of or above the primary one: x = -10 arrives as
  // 65526 in the low word and must be read back as -10.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(m_hWnd, &pt);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // A maximised window offers no resize edges, so its outermost pixels fall through to the caption
  // and client tests.
  if (!::IsZoomed(m_hWnd)) {
    RECT box = m_PaintManager.GetSizeBox();
    // Corners are tested inside the top and bottom strips, ahead of the plain sides. With a client
    // 800 wide and a box of 4 on each side, the point (2, 2) is HTTOPLEFT, (400, 2) is HTTOP and
    // (797, 2) is HTTOPRIGHT.
    if (pt.y < client.top + box.top) {
      if (pt.x < client.left + box.left) return HTTOPLEFT;
      if (pt.x >= client.right - box.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y >= client.bottom - box.bottom) {
      if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
      if (pt.x >= client.right - box.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < client.left + box.left) return HTLEFT;
    if (pt.x >= client.right - box.right) return HTRIGHT;
  }
  RECT caption = m_PaintManager.GetCaptionRect();
  // caption.right is an inset from the right edge, while top and bottom are plain y positions.
  // With a client 800 wide, a caption of left 0, top 0, right 100, bottom 30 covers x 0 to 699 and
  // y 0 to 29.
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    CControlUI* c = m_PaintManager.FindControl(pt);
    // HTCAPTION makes Windows move the window on a drag. Over a control that takes the mouse the
    // answer must be HTCLIENT, or that control would get no ordinary clicks.
    if (c && !TakesMouse(c)) return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
  RECT work = win32::WorkArea();
  RECT screen = win32::ScreenRect();
  // Keeps a maximised window off the taskbar. On a 1920 by 1080 screen with a 40 pixel bar at the
  // top, the position becomes (0, 40) and the size 1920 by 1040.
  mmi->ptMaxPosition.x = work.left - screen.left;
  mmi->ptMaxPosition.y = work.top - screen.top;
  mmi->ptMaxSize.x = work.right - work.left;
  mmi->ptMaxSize.y = work.bottom - work.top;
  SIZE maxInfo = m_PaintManager.GetMaxInfo(), minInfo = m_PaintManager.GetMinInfo();
  // A zero in the skin's maximum means no limit was given, so the work area stands in, separately
  // for width and height.
  mmi->ptMaxTrackSize.x = maxInfo.cx ? maxInfo.cx : work.right - work.left;
  mmi->ptMaxTrackSize.y = maxInfo.cy ? maxInfo.cy : work.bottom - work.top;
  mmi->ptMinTrackSize.x = minInfo.cx;
  mmi->ptMinTrackSize.y = minInfo.cy;
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  SIZE round = m_PaintManager.GetRoundCorner();
  if (!::IsIconic(m_hWnd) && (round.cx != 0 || round.cy != 0)) {
    RECT rc;
    ::GetWindowRect(m_hWnd, &rc);
    // The region leaves out its right and bottom edges, hence the extra 1: a window of 800 by 600
    // passes 801 and 601. Once SetWindowRgn succeeds the system owns the region, so it must not be
    // deleted here.
    HRGN rgn = ::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, round.cx, round.cy);
    ::SetWindowRgn(m_hWnd, rgn, TRUE);
  }
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Windows uses the low four bits of wParam itself, so they are masked off: 0xF063 still matches
  // SC_CLOSE, 0xF060.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    bHandled = TRUE;
    SendMessage(WM_CLOSE);
    return 0;
  }
  BOOL zoomed = ::IsZoomed(m_hWnd);
  // The base call carries out the command at once, so the zoom state before and after can be
  // compared. bHandled stays TRUE, which keeps HandleMessage from running the command twice.
  LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  // The command may have destroyed the window, so the handle is checked before the controls are
  // touched.
  if (::IsWindow(m_hWnd) && ::IsZoomed(m_hWnd) != zoomed) {
    bool now = ::IsZoomed(m_hWnd) != FALSE;
    if (CControlUI* maxBtn = m_PaintManager.FindControl(_T("maxbtn"))) maxBtn->SetVisible(!now);
    if (CControlUI* restoreBtn = m_PaintManager.FindControl(_T("restorebtn"))) restoreBtn->SetVisible(now);
  }
  return lRes;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
  style &= ~static_cast<LONG>(WS_CAPTION);
  ::SetWindowLongW(m_hWnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));

  m_PaintManager.Init(m_hWnd);
  m_PaintManager.AddPreMessageFilter(this);
  // The resource path is shared by the process: the first window to find it empty sets it from its
  // own skin folder, and later windows use it as it stands.
  if (CPaintManagerUI::GetResourcePath().IsEmpty()) {
    CDuiString path = CPaintManagerUI::GetInstancePath() + GetSkinFolder();
    CPaintManagerUI::SetResourcePath(path);
  }
  CDuiString skin = GetSkinFile();
  CDialogBuilder builder;
  CControlUI* root = builder.Create(skin.GetData(), nullptr, this, &m_PaintManager);
  if (!root) {
    SkinLoadFailureHandler handler;
    {
      std::lock_guard<std::mutex> lock(g_failureMu);
      // Copied out so that the handler runs without the lock and may itself call
      // SetSkinLoadFailureHandler.
      handler = FailureHandler();
    }
    if (handler) {
      handler(skin);
      // A result of -1 from WM_CREATE makes Windows destroy the window, and the create call
      // returns null.
      return -1;
    }
    ::MessageBoxW(nullptr, L"加载资源文件失败", L"Duilib", MB_OK | MB_ICONERROR);
    // _Exit skips the usual flushing of stdio buffers, so pending output is written first.
    std::fflush(nullptr);
    std::_Exit(1);
  }
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  // Comes last so that an override can already find controls and receive their notifications.
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  // Starts as TRUE, so a handler that says nothing claims the message; passing it on takes an
  // explicit FALSE.
  BOOL bHandled = TRUE;
  switch (uMsg) {
    case WM_CREATE: lRes = OnCreate(uMsg, wParam, lParam, bHandled); break;
    case WM_CLOSE: lRes = OnClose(uMsg, wParam, lParam, bHandled); break;
    case WM_DESTROY: lRes = OnDestroy(uMsg, wParam, lParam, bHandled); break;
    case WM_NCACTIVATE: lRes = OnNcActivate(uMsg, wParam, lParam, bHandled); break;
    case WM_NCCALCSIZE: lRes = OnNcCalcSize(uMsg, wParam, lParam, bHandled); break;
    case WM_NCPAINT: lRes = OnNcPaint(uMsg, wParam, lParam, bHandled); break;
    case WM_NCHITTEST: lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled); break;
    case WM_GETMINMAXINFO: lRes = OnGetMinMaxInfo(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEWHEEL: lRes = OnMouseWheel(uMsg, wParam, lParam, bHandled); break;
    case WM_SIZE: lRes = OnSize(uMsg, wParam, lParam, bHandled); break;
    case WM_CHAR: lRes = OnChar(uMsg, wParam, lParam, bHandled); break;
    case WM_SYSCOMMAND: lRes = OnSysCommand(uMsg, wParam, lParam, bHandled); break;
    case WM_KEYDOWN: lRes = OnKeyDown(uMsg, wParam, lParam, bHandled); break;
    case WM_KILLFOCUS: lRes = OnKillFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_SETFOCUS: lRes = OnSetFocus(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONUP: lRes = OnLButtonUp(uMsg, wParam, lParam, bHandled); break;
    case WM_LBUTTONDOWN: lRes = OnLButtonDown(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEMOVE: lRes = OnMouseMove(uMsg, wParam, lParam, bHandled); break;
    case WM_MOUSEHOVER: lRes = OnMouseHover(uMsg, wParam, lParam, bHandled); break;
    default: bHandled = FALSE; break;
  }
  if (bHandled) return lRes;
  // Reached with bHandled FALSE, also for listed messages that their own handler passed on.
  lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (bHandled) return lRes;
  if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
