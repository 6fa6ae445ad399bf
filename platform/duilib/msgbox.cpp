#include "platform/duilib/msgbox.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/duilib/button.h"
#include "platform/duilib/container.h"
#include "platform/duilib/label.h"
#include "platform/duilib/render.h"
#include "platform/duilib/system_dialog.h"
#include "platform/duilib/winimplbase.h"

namespace DuiLib {

namespace {

constexpr int kWidth = 400;
constexpr int kCaptionH = 36;
constexpr int kButtonsH = 52;
constexpr int kIconSize = 32;
constexpr int kMaxTextH = 360;

const std::wstring& Skin() {
  static const std::wstring skin = SystemDialogSkin(L"", LR"(
    <HorizontalLayout inset="18,18,18,6" childpadding="14">
      <Label name="icon" width="32" height="32" font="2" align="center" borderround="32,32" textcolor="#FFFFFFFF"/>
      <VerticalLayout name="textbox" vscrollbar="true"><Text name="text" textpadding="0,6,0,0"/></VerticalLayout>
    </HorizontalLayout>
    <HorizontalLayout name="buttons" height="52" inset="18,10,18,12" childpadding="10" childalign="right"/>)");
  return skin;
}

struct ButtonSpec {
  int id;
  const wchar_t* text;
};

std::vector<ButtonSpec> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, L"确定"}, {IDCANCEL, L"取消"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, L"中止"}, {IDRETRY, L"重试"}, {IDIGNORE, L"忽略"}};
    case MB_YESNOCANCEL: return {{IDYES, L"是"}, {IDNO, L"否"}, {IDCANCEL, L"取消"}};
    case MB_YESNO: return {{IDYES, L"是"}, {IDNO, L"否"}};
    case MB_RETRYCANCEL: return {{IDRETRY, L"重试"}, {IDCANCEL, L"取消"}};
    default: return {{IDOK, L"确定"}};
  }
}

// The answer of Escape and the close button: cancel when there is one, OK for an OK-only box.
int EscapeAnswer(const std::vector<ButtonSpec>& buttons) {
  for (const ButtonSpec& b : buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  return buttons.size() == 1 && buttons[0].id == IDOK ? IDOK : 0;
}

class SystemMessageBox : public WindowImplBase {
 public:
  SystemMessageBox(std::wstring text, std::wstring caption, UINT type)
      : text_(std::move(text)), caption_(std::move(caption)), type_(type), buttons_(ButtonsOf(type)) {}

  int escape() const { return EscapeAnswer(buttons_); }

 protected:
  CDuiString GetSkinFile() override { return CDuiString(Skin().c_str()); }
  LPCTSTR GetWindowClassName() const override { return _T("SkinMessageBox"); }

  void InitWindow() override {
    m_PaintManager.FindControl(_T("caption"))->SetText(caption_.c_str());
    m_PaintManager.FindControl(_T("text"))->SetText(text_.c_str());
    auto* icon = static_cast<CLabelUI*>(m_PaintManager.FindControl(_T("icon")));
    switch (type_ & 0xF0) {
      case MB_ICONERROR:
        icon->SetText(_T("×"));
        icon->SetBkColor(0xFFC0392B);
        break;
      case MB_ICONWARNING:
        icon->SetText(_T("!"));
        icon->SetBkColor(0xFFD68910);
        break;
      case MB_ICONQUESTION:
        icon->SetText(_T("?"));
        icon->SetBkColor(0xFF2FA8A8);
        break;
      case MB_ICONINFORMATION:
        icon->SetText(_T("i"));
        icon->SetBkColor(0xFF2FA8A8);
        break;
      default:
        icon->SetVisible(false);
        break;
    }
    if (escape() == 0) m_PaintManager.FindControl(_T("closebtn"))->SetEnabled(false);
    auto* row = static_cast<CHorizontalLayoutUI*>(m_PaintManager.FindControl(_T("buttons")));
    size_t def = std::min<size_t>((type_ & MB_DEFMASK) >> 8, buttons_.size() - 1);
    CButtonUI* focus = nullptr;
    for (size_t i = 0; i < buttons_.size(); ++i) {
      auto* b = new CButtonUI;
      CDuiString name;
      name.Format(_T("answer_%d"), buttons_[i].id);
      b->SetName(name);
      b->SetText(buttons_[i].text);
      b->SetFixedWidth(84);
      b->SetBorderRound(SIZE{6, 6});
      bool primary = i == def;
      b->SetBkColor(primary ? 0xFF2FA8A8 : 0xFF1C3636);
      b->SetHotBkColor(primary ? 0xFF3DC4C4 : 0xFF234444);
      b->SetPushedBkColor(0xFF238080);
      b->SetBorderColor(0xFF2FA8A8);
      b->SetBorderSize(1);
      b->SetFocusBorderColor(0xFFE6F0F0);
      b->SetTextColor(primary ? 0xFFFFFFFF : 0xFF3DC4C4);
      row->Add(b);
      if (primary) focus = b;
    }
    // The text decides the height: up to a limit, then it scrolls.
    int textWidth = kWidth - 36 - (icon->IsVisible() ? kIconSize + 14 : 0) - 8;
    RECT rc{0, 0, textWidth, 9999};
    CRenderEngine::DrawText(nullptr, &m_PaintManager, rc, text_.c_str(), 0, -1, DT_CALCRECT | DT_WORDBREAK);
    int textH = std::clamp<int>(rc.bottom - rc.top + 6, kIconSize, kMaxTextH);
    ResizeClient(kWidth, kCaptionH + 18 + textH + 6 + kButtonsH);
    if (focus) m_PaintManager.SetFocusNeeded(focus);
  }

  void Notify(TNotifyUI& msg) override {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
      CDuiString name = msg.pSender->GetName();
      if (name == _T("closebtn")) {
        if (escape()) Close(static_cast<UINT>(escape()));
        return;
      }
      if (name.Left(7) == _T("answer_")) {
        Close(static_cast<UINT>(std::wcstol(name.Mid(7), nullptr, 10)));
        return;
      }
    }
  }

  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override {
    if (wParam == VK_ESCAPE) {
      if (escape()) Close(static_cast<UINT>(escape()));
      return TRUE;
    }
    return FALSE;
  }

 private:
  std::wstring text_;
  std::wstring caption_;
  UINT type_;
  std::vector<ButtonSpec> buttons_;
};

std::mutex g_mu;
HWND g_anchor = nullptr;  // a window of the UI thread, where boxes of other threads are shown

LRESULT AnchorProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ::DefWindowProcW(h, m, w, l); }

}  // namespace

int ShowSkinnedMessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  std::wstring t = text ? text : L"";
  std::wstring c = caption && *caption ? caption : L"错误";
  SystemMessageBox box(t, c, type);
  DWORD ex = (type & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
  if (!box.Create(SystemDialogOwner(owner), c.c_str(), WS_POPUP | WS_VISIBLE, ex)) return win32::DefaultMessageBoxAnswer(type);
  box.CenterWindow();
  int code = static_cast<int>(box.ShowModal());
  if (code == 0) code = box.escape() ? box.escape() : win32::DefaultMessageBoxAnswer(type);
  return code;
}

void UseSkinnedMessageBoxes(bool on) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (!on) {
    win32::SetMessageBoxHandler(nullptr);
    if (g_anchor && ::IsWindow(g_anchor)) ::DestroyWindow(g_anchor);
    g_anchor = nullptr;
    return;
  }
  if (!g_anchor || !::IsWindow(g_anchor)) {
    WNDCLASSEXW wc;
    if (!::GetClassInfoExW(nullptr, L"SkinMessageBoxAnchor", &wc)) {
      wc = WNDCLASSEXW();
      wc.lpfnWndProc = AnchorProc;
      wc.lpszClassName = L"SkinMessageBoxAnchor";
      ::RegisterClassExW(&wc);
    }
    g_anchor = ::CreateWindowExW(0, L"SkinMessageBoxAnchor", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                 nullptr);
  }
  win32::SetMessageBoxHandler([](const win32::MessageBoxCall& call) -> int {
    HWND anchor;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      anchor = g_anchor;
    }
    if (!anchor || ::GetWindowThreadProcessId(anchor, nullptr) == win32::CurrentThreadId())
      return ShowSkinnedMessageBox(call.owner, call.text.c_str(), call.caption.c_str(), call.type);
    int answer = win32::DefaultMessageBoxAnswer(call.type);
    // Windows of the UI thread are the ones shown: the box is made there, the caller waits.
    win32::SendTask(anchor, [&] { answer = ShowSkinnedMessageBox(call.owner, call.text.c_str(), call.caption.c_str(), call.type); });
    return answer;
  });
}

}  // namespace DuiLib
