#include "platform/duilib/edit.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/duilib/render.h"
#include "platform/duilib/scrollbar.h"
#include "platform/duilib/text_layout.h"

namespace DuiLib {

// ---- Editing state shared by both edit controls -------------------------------------------

class TextEditor {
 public:
  std::wstring text;
  int caret = 0;
  int anchor = 0;
  std::wstring composition;
  int compositionCursor = 0;
  bool caretOn = false;    // the blinking caret is drawn now
  bool selecting = false;  // the mouse is selecting

  int Length() const { return static_cast<int>(text.size()); }
  int SelStart() const { return std::min(caret, anchor); }
  int SelEnd() const { return std::max(caret, anchor); }
  bool HasSel() const { return caret != anchor; }

  void SetText(const std::wstring& t) {
    text = t;
    caret = anchor = Length();
    composition.clear();
    compositionCursor = 0;
  }

  void Select(int a, int c) {
    anchor = std::clamp(a, 0, Length());
    caret = std::clamp(c, 0, Length());
  }

  void MoveTo(int pos, bool extend) {
    caret = std::clamp(pos, 0, Length());
    if (!extend) anchor = caret;
  }

  // Replaces the selection by s, keeping what the control accepts. True when the text changed.
  bool Insert(const std::wstring& in, UINT maxChars, bool numberOnly, bool multiline, bool tabs) {
    std::wstring s;
    s.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      wchar_t c = in[i];
      if (c == L'\r') {
        if (i + 1 < in.size() && in[i + 1] == L'\n') continue;
        c = L'\n';
      }
      if (c == L'\n' && !multiline) continue;
      if (c == L'\t' && !tabs) continue;
      if (c < 0x20 && c != L'\n' && c != L'\t') continue;
      if (c == 0x7F) continue;
      if (numberOnly && (c < L'0' || c > L'9')) continue;
      s += c;
    }
    int selLen = SelEnd() - SelStart();
    if (maxChars > 0) {
      long room = static_cast<long>(maxChars) - (Length() - selLen);
      if (room < 0) room = 0;
      if (static_cast<long>(s.size()) > room) s.resize(static_cast<size_t>(room));
    }
    if (s.empty() && selLen == 0) return false;
    int start = SelStart();
    text.replace(static_cast<size_t>(start), static_cast<size_t>(selLen), s);
    caret = anchor = start + static_cast<int>(s.size());
    return true;
  }

  bool DeleteSel() {
    if (!HasSel()) return false;
    int start = SelStart();
    text.erase(static_cast<size_t>(start), static_cast<size_t>(SelEnd() - start));
    caret = anchor = start;
    return true;
  }

  bool Backspace(bool word) {
    if (HasSel()) return DeleteSel();
    if (caret == 0) return false;
    int from = word ? PrevWord(caret) : caret - 1;
    text.erase(static_cast<size_t>(from), static_cast<size_t>(caret - from));
    caret = anchor = from;
    return true;
  }

  bool Delete(bool word) {
    if (HasSel()) return DeleteSel();
    if (caret >= Length()) return false;
    int to = word ? NextWord(caret) : caret + 1;
    text.erase(static_cast<size_t>(caret), static_cast<size_t>(to - caret));
    anchor = caret;
    return true;
  }

  static bool IsWordChar(wchar_t c) { return std::iswalnum(c) || c == L'_' || c >= 0x2E80; }

  int PrevWord(int i) const {
    i = std::clamp(i, 0, Length());
    while (i > 0 && !IsWordChar(text[static_cast<size_t>(i - 1)])) --i;
    while (i > 0 && IsWordChar(text[static_cast<size_t>(i - 1)])) --i;
    return i;
  }

  int NextWord(int i) const {
    i = std::clamp(i, 0, Length());
    while (i < Length() && IsWordChar(text[static_cast<size_t>(i)])) ++i;
    while (i < Length() && !IsWordChar(text[static_cast<size_t>(i)])) ++i;
    return i;
  }

  void SelectWordAt(int i) {
    i = std::clamp(i, 0, Length());
    int a = i, b = i;
    while (a > 0 && IsWordChar(text[static_cast<size_t>(a - 1)])) --a;
    while (b < Length() && IsWordChar(text[static_cast<size_t>(b)])) ++b;
    Select(a, b);
  }

  // The text as shown: the composition goes in at the caret.
  std::wstring Shown(const std::wstring& base) const {
    if (composition.empty()) return base;
    std::wstring s = base;
    s.insert(static_cast<size_t>(std::clamp(caret, 0, static_cast<int>(s.size()))), composition);
    return s;
  }
};

// What a text control lets the user do.
struct EditRules {
  UINT maxChar = 0;
  bool readOnly = false;
  bool password = false;
  bool numberOnly = false;
  bool multiline = false;
  bool tabs = false;
};

// The control side of the editing both edits share: geometry, and what follows a change.
class EditHost {
 public:
  virtual ~EditHost() = default;
  virtual CControlUI* Control() = 0;
  virtual EditRules Rules() const = 0;
  virtual void SetFocusedFlag(bool focused) = 0;
  virtual int HitTest(POINT pt) const = 0;
  // Up, Down, Home, End, Page Up and Page Down; false when the key means nothing here.
  virtual bool MoveByLine(TCHAR key, bool shift, bool ctrl) = 0;
  // Return: true when it changed the text (a new line).
  virtual bool Return(bool ctrl) = 0;
  virtual void CaretMoved() = 0;         // keep the caret in view, show it, repaint
  virtual void TextChanged() = 0;        // after a change by the user
  virtual void CompositionChanged() = 0; // the input method's text changed
  virtual void UpdateImePosition() = 0;
};

namespace {

// Copy and paste between the program's edits.
std::wstring& Clipboard() {
  static auto* s = new std::wstring;
  return *s;
}

bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

std::wstring ReadComposition(HWND hwnd, int* cursor) {
  HIMC himc = ::ImmGetContext(hwnd);
  std::wstring s;
  if (!himc) return s;
  LONG bytes = ::ImmGetCompositionStringW(himc, GCS_COMPSTR, nullptr, 0);
  if (bytes > 0 && bytes < (1 << 20)) {
    s.resize(static_cast<size_t>(bytes) / sizeof(wchar_t));
    ::ImmGetCompositionStringW(himc, GCS_COMPSTR, s.data(), static_cast<DWORD>(bytes));
  }
  LONG c = ::ImmGetCompositionStringW(himc, GCS_CURSORPOS, nullptr, 0);
  *cursor = std::clamp<int>(c, 0, static_cast<int>(s.size()));
  ::ImmReleaseContext(hwnd, himc);
  return s;
}

constexpr DWORD kSelectionBk = 0xFF3D8C8C;
constexpr DWORD kSelectionText = 0xFFFFFFFF;

constexpr UINT kCaretTimer = 20;
constexpr UINT kCaretBlinkMs = 530;

void RestartCaret(TextEditor& ed, EditHost& host) {
  CControlUI* c = host.Control();
  if (!c->GetManager() || !c->IsFocused()) return;
  ed.caretOn = true;
  c->GetManager()->SetTimer(c, kCaretTimer, kCaretBlinkMs);
  host.UpdateImePosition();
}

std::wstring SelectedText(const TextEditor& ed) {
  return ed.text.substr(static_cast<size_t>(ed.SelStart()), static_cast<size_t>(ed.SelEnd() - ed.SelStart()));
}

// The events both edits handle alike; false for the ones left to the control's base class.
bool HandleEditEvent(TextEditor& ed, EditHost& host, TEventUI& event) {
  CControlUI* c = host.Control();
  CPaintManagerUI* pm = c->GetManager();
  EditRules rules = host.Rules();
  bool shift = (event.wKeyState & MK_SHIFT) != 0;
  bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      host.SetFocusedFlag(true);
      RestartCaret(ed, host);
      c->Invalidate();
      return true;
    case UIEVENT_KILLFOCUS:
      host.SetFocusedFlag(false);
      ed.caretOn = false;
      ed.selecting = false;
      ed.composition.clear();
      ed.compositionCursor = 0;
      if (pm) pm->KillTimer(c, kCaretTimer);
      c->Invalidate();
      return true;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!c->IsEnabled()) return true;
      if (event.Type == UIEVENT_DBLCLICK) {
        if (rules.password) {
          ed.Select(0, ed.Length());
        } else {
          ed.SelectWordAt(host.HitTest(event.ptMouse));
        }
      } else {
        ed.MoveTo(host.HitTest(event.ptMouse), shift);
        ed.selecting = true;
      }
      host.CaretMoved();
      return true;
    case UIEVENT_MOUSEMOVE:
      if (ed.selecting && pm && pm->GetPushedControl() == c) {
        ed.MoveTo(host.HitTest(event.ptMouse), true);
        host.CaretMoved();
      }
      return true;
    case UIEVENT_BUTTONUP:
      ed.selecting = false;
      return true;
    case UIEVENT_TIMER:
      if (event.wParam != kCaretTimer) return false;
      ed.caretOn = !ed.caretOn;
      c->Invalidate();
      return true;
    case UIEVENT_KEYDOWN: {
      bool changed = false;
      TCHAR key = event.chKey;
      if (key == VK_LEFT || key == VK_RIGHT) {
        bool left = key == VK_LEFT;
        if (ed.HasSel() && !shift) {
          ed.MoveTo(left ? ed.SelStart() : ed.SelEnd(), false);
        } else if (ctrl) {
          ed.MoveTo(left ? ed.PrevWord(ed.caret) : ed.NextWord(ed.caret), shift);
        } else {
          ed.MoveTo(ed.caret + (left ? -1 : 1), shift);
        }
      } else if (key == VK_BACK) {
        changed = !rules.readOnly && ed.Backspace(ctrl);
      } else if (key == VK_DELETE) {
        changed = !rules.readOnly && ed.Delete(ctrl);
      } else if (key == VK_RETURN) {
        changed = host.Return(ctrl);
        if (!changed) return true;
      } else if (ctrl && key == 'A') {
        ed.Select(0, ed.Length());
      } else if (ctrl && key == 'C') {
        if (!rules.password && ed.HasSel()) Clipboard() = SelectedText(ed);
      } else if (ctrl && key == 'X') {
        if (!rules.password && !rules.readOnly && ed.HasSel()) {
          Clipboard() = SelectedText(ed);
          changed = ed.DeleteSel();
        }
      } else if (ctrl && key == 'V') {
        changed = !rules.readOnly &&
                  ed.Insert(Clipboard(), rules.maxChar, rules.numberOnly, rules.multiline, rules.tabs);
      } else if (!host.MoveByLine(key, shift, ctrl)) {
        return false;
      }
      if (changed) {
        host.TextChanged();
      } else {
        host.CaretMoved();
      }
      return true;
    }
    case UIEVENT_CHAR: {
      wchar_t ch = event.chKey;
      bool tab = ch == L'\t' && rules.tabs;
      if (((ch >= 0x20 && ch != 0x7F && !ctrl) || tab) && !rules.readOnly &&
          ed.Insert(std::wstring(1, ch), rules.maxChar, rules.numberOnly, rules.multiline, rules.tabs))
        host.TextChanged();
      return true;
    }
    case UIEVENT_IME_START:
      ed.composition.clear();
      ed.compositionCursor = 0;
      host.UpdateImePosition();
      return true;
    case UIEVENT_IME_COMPOSITION:
      if ((event.lParam & GCS_COMPSTR) && pm && !rules.readOnly) {
        int cursor = 0;
        ed.composition = ReadComposition(pm->GetPaintWindow(), &cursor);
        ed.compositionCursor = cursor;
        host.CompositionChanged();
      }
      return true;
    case UIEVENT_IME_END:
      ed.composition.clear();
      ed.compositionCursor = 0;
      host.CompositionChanged();
      return true;
    default:
      return false;
  }
}


}  // namespace


// ---- The two edits as hosts of the shared editing ------------------------------------------

// What both hosts do alike.
template <typename T>
class EditHostOf : public EditHost {
 public:
  explicit EditHostOf(T* e) : e_(e) {}
  CControlUI* Control() override { return e_; }
  EditRules Rules() const override {
    EditRules r;
    r.maxChar = e_->m_uMaxChar;
    r.readOnly = e_->m_bReadOnly;
    r.password = e_->m_bPasswordMode;
    r.numberOnly = e_->m_bNumberOnly;
    return r;
  }
  void SetFocusedFlag(bool focused) override { e_->m_bFocused = focused; }
  int HitTest(POINT pt) const override { return e_->HitTest(pt); }
  void CaretMoved() override {
    e_->EnsureCaretVisible();
    RestartCaret(*e_->m_editor, *this);
    e_->Invalidate();
  }
  void TextChanged() override { e_->AfterUserChange(); }
  void UpdateImePosition() override { e_->UpdateImePosition(); }

 protected:
  T* e_;
};

class EditUIHost : public EditHostOf<CEditUI> {
 public:
  using EditHostOf::EditHostOf;
  bool MoveByLine(TCHAR key, bool shift, bool) override {
    TextEditor& ed = *e_->m_editor;
    if (key == VK_HOME || key == VK_UP) {
      ed.MoveTo(0, shift);
    } else if (key == VK_END || key == VK_DOWN) {
      ed.MoveTo(ed.Length(), shift);
    } else {
      return false;
    }
    return true;
  }
  bool Return(bool) override {
    if (e_->m_pManager) e_->m_pManager->SendNotify(e_, DUI_MSGTYPE_RETURN);
    return false;
  }
  void CompositionChanged() override {
    e_->EnsureCaretVisible();
    e_->UpdateImePosition();
    e_->Invalidate();
  }
};

class RichEditUIHost : public EditHostOf<CRichEditUI> {
 public:
  using EditHostOf::EditHostOf;
  EditRules Rules() const override {
    EditRules r = EditHostOf::Rules();
    r.multiline = e_->m_bMultiLine;
    r.tabs = e_->m_bWantTab;
    return r;
  }
  bool MoveByLine(TCHAR key, bool shift, bool ctrl) override { return e_->MoveByLine(key, shift, ctrl); }
  bool Return(bool ctrl) override {
    bool newLine = e_->m_bMultiLine && (ctrl ? e_->m_bWantCtrlReturn : e_->m_bWantReturn);
    if (!newLine) {
      if (e_->m_pManager) e_->m_pManager->SendNotify(e_, DUI_MSGTYPE_RETURN);
      return false;
    }
    return !e_->m_bReadOnly && e_->m_editor->Insert(L"\n", e_->m_uMaxChar, e_->m_bNumberOnly, true, false);
  }
  void CompositionChanged() override {
    e_->Relayout();
    e_->EnsureCaretVisible();
    e_->UpdateImePosition();
  }
};

// ---- CEditUI ---------------------------------------------------------------------------------

CEditUI::CEditUI() : m_editor(std::make_unique<TextEditor>()), m_host(std::make_unique<EditUIHost>(this)) {
  m_rcTextPadding = RECT{4, 3, 4, 3};
  m_dwBackColor = 0xFFFFFFFF;
}

CEditUI::~CEditUI() = default;

LPCTSTR CEditUI::GetClass() const { return _T("EditUI"); }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_EDIT) == 0) return static_cast<CEditUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

UINT CEditUI::GetControlFlags() const {
  if (!IsEnabled()) return CControlUI::GetControlFlags();
  return UIFLAG_SETCURSOR | UIFLAG_TABSTOP;
}

void CEditUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

void CEditUI::SetText(LPCTSTR pstrText) {
  CheckThread("CEditUI::SetText");
  m_editor->SetText(pstrText ? pstrText : L"");
  m_sText = pstrText;
  m_iScrollX = 0;
  EnsureCaretVisible();
  Invalidate();
}

CDuiString CEditUI::GetText() const { return CDuiString(m_editor->text); }

void CEditUI::SetMaxChar(UINT uMax) { m_uMaxChar = uMax; }

void CEditUI::SetReadOnly(bool bReadOnly) {
  m_bReadOnly = bReadOnly;
  Invalidate();
}

void CEditUI::SetPasswordMode(bool bPasswordMode) {
  m_bPasswordMode = bPasswordMode;
  Invalidate();
}

void CEditUI::SetPasswordChar(TCHAR cPasswordChar) {
  m_cPasswordChar = cPasswordChar;
  Invalidate();
}

void CEditUI::SetNumberOnly(bool bNumberOnly) { m_bNumberOnly = bNumberOnly; }

void CEditUI::SetNativeEditBkColor(DWORD dwBkColor) {
  m_dwEditbkColor = dwBkColor;
  Invalidate();
}

void CEditUI::SetSel(long nStartChar, long nEndChar) {
  int len = m_editor->Length();
  int a = nStartChar < 0 ? len : static_cast<int>(nStartChar);
  int b = nEndChar < 0 ? len : static_cast<int>(nEndChar);
  m_editor->Select(a, b);
  EnsureCaretVisible();
  Invalidate();
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

void CEditUI::GetSel(long& nStartChar, long& nEndChar) const {
  nStartChar = m_editor->SelStart();
  nEndChar = m_editor->SelEnd();
}

void CEditUI::SetReplaceSel(LPCTSTR lpszReplace) {
  if (m_editor->Insert(lpszReplace ? lpszReplace : L"", m_uMaxChar, false, false, false)) {
    m_sText = m_editor->text;
    EnsureCaretVisible();
    Invalidate();
  }
}

int CEditUI::GetCaretPos() const { return m_editor->caret; }

CDuiString CEditUI::GetCompositionText() const { return CDuiString(m_editor->composition); }

void CEditUI::SetNormalImage(LPCTSTR pStrImage) {
  m_sNormalImage = pStrImage;
  Invalidate();
}

void CEditUI::SetHotImage(LPCTSTR pStrImage) {
  m_sHotImage = pStrImage;
  Invalidate();
}

void CEditUI::SetFocusedImage(LPCTSTR pStrImage) {
  m_sFocusedImage = pStrImage;
  Invalidate();
}

void CEditUI::SetDisabledImage(LPCTSTR pStrImage) {
  m_sDisabledImage = pStrImage;
  Invalidate();
}

void CEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CLabelUI::SetPos(rc, bNeedInvalidate);
  EnsureCaretVisible();
}

void CEditUI::SetVisible(bool bVisible) { CLabelUI::SetVisible(bVisible); }

void CEditUI::SetInternVisible(bool bVisible) { CLabelUI::SetInternVisible(bVisible); }

SIZE CEditUI::EstimateSize(SIZE szAvailable) {
  if (m_cxyFixed.cy == 0 && m_pManager) {
    SIZE sz = m_cxyFixed;
    sz.cy = m_pManager->GetFontInfo(m_iFont)->iHeight + 6;
    return sz;
  }
  return CControlUI::EstimateSize(szAvailable);
}

std::wstring CEditUI::DisplayText() const {
  if (m_bPasswordMode) return std::wstring(m_editor->text.size(), m_cPasswordChar);
  return m_editor->text;
}

RECT CEditUI::TextRect() const {
  RECT rc = m_rcItem;
  rc.left += m_rcTextPadding.left;
  rc.top += m_rcTextPadding.top;
  rc.right -= m_rcTextPadding.right;
  rc.bottom -= m_rcTextPadding.bottom;
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

namespace {

// Left edge of single-line text in its box: alignment applies while the text fits.
int AlignOffset(UINT style, int boxW, int textW) {
  if (textW >= boxW) return 0;
  if (style & DT_CENTER) return (boxW - textW) / 2;
  if (style & DT_RIGHT) return boxW - textW;
  return 0;
}

}  // namespace

int CEditUI::HitTest(POINT pt) const {
  RECT rc = TextRect();
  TextLayout layout(m_pManager, m_iFont, DisplayText(), 0);
  SIZE size = layout.Size();
  int x = pt.x - rc.left + m_iScrollX - AlignOffset(m_uTextStyle, rc.right - rc.left, size.cx);
  return layout.HitTest(std::max(0, x), size.cy / 2);
}

void CEditUI::EnsureCaretVisible() {
  if (!m_pManager) return;
  RECT rc = TextRect();
  int width = rc.right - rc.left;
  TextLayout layout(m_pManager, m_iFont, m_editor->Shown(DisplayText()), 0);
  int textW = layout.Size().cx;
  if (textW <= width) {
    m_iScrollX = 0;
    return;
  }
  int caretX = layout.CaretRect(m_editor->caret + m_editor->compositionCursor).left;
  if (caretX - m_iScrollX > width - 1) m_iScrollX = caretX - width + 1;
  if (caretX - m_iScrollX < 0) m_iScrollX = caretX;
  m_iScrollX = std::clamp(m_iScrollX, 0, std::max(0, textW - width + 1));
}

void CEditUI::UpdateImePosition() {
  if (!m_pManager) return;
  HWND hwnd = m_pManager->GetPaintWindow();
  HIMC himc = ::ImmGetContext(hwnd);
  if (!himc) return;
  RECT rc = TextRect();
  TextLayout layout(m_pManager, m_iFont, m_editor->Shown(DisplayText()), 0);
  SIZE size = layout.Size();
  RECT caret = layout.CaretRect(m_editor->caret + m_editor->compositionCursor);
  int x = rc.left - m_iScrollX + AlignOffset(m_uTextStyle, rc.right - rc.left, size.cx) + caret.left;
  int y = rc.top + ((rc.bottom - rc.top) - size.cy) / 2;
  COMPOSITIONFORM cf;
  cf.dwStyle = CFS_RECT;
  cf.rcArea = RECT{x, y, x + 1, y + std::max<int>(size.cy, caret.bottom - caret.top)};
  ::ImmSetCompositionWindow(himc, &cf);
  ::ImmReleaseContext(hwnd, himc);
}

void CEditUI::AfterUserChange() {
  m_sText = m_editor->text;
  EnsureCaretVisible();
  RestartCaret(*m_editor, *m_host);
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (!IsEnabled()) break;
      ::SetCursor(::LoadCursor(nullptr, IDC_IBEAM));
      return;
    case UIEVENT_WINDOWSIZE:
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        if (event.Type == UIEVENT_MOUSEENTER) {
          m_uButtonState |= UISTATE_HOT;
        } else {
          m_uButtonState &= ~UISTATE_HOT;
        }
        Invalidate();
      }
      return;
    default:
      if (HandleEditEvent(*m_editor, *m_host, event)) return;
      break;
  }
  CLabelUI::DoEvent(event);
}

void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"readonly") SetReadOnly(ParseBoolValue(pstrValue));
  else if (n == L"numberonly") SetNumberOnly(ParseBoolValue(pstrValue));
  else if (n == L"password") SetPasswordMode(ParseBoolValue(pstrValue));
  else if (n == L"passwordchar") SetPasswordChar(pstrValue[0] ? pstrValue[0] : _T('*'));
  else if (n == L"maxchar") SetMaxChar(static_cast<UINT>(std::max(0, ParseIntValue(pstrValue))));
  else if (n == L"normalimage") SetNormalImage(pstrValue);
  else if (n == L"hotimage") SetHotImage(pstrValue);
  else if (n == L"focusedimage") SetFocusedImage(pstrValue);
  else if (n == L"disabledimage") SetDisabledImage(pstrValue);
  else if (n == L"nativebkcolor") SetNativeEditBkColor(CRenderEngine::ParseColor(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CEditUI::PaintBkColor(HDC hDC) {
  if (m_bFocused && m_dwEditbkColor) {
    CRenderEngine::DrawColor(hDC, m_rcItem, m_dwEditbkColor);
    return;
  }
  CLabelUI::PaintBkColor(hDC);
}

void CEditUI::PaintStatusImage(HDC hDC) {
  const CDuiString* img = nullptr;
  if (!IsEnabled()) {
    if (!m_sDisabledImage.IsEmpty()) img = &m_sDisabledImage;
  } else if (IsFocused()) {
    if (!m_sFocusedImage.IsEmpty()) img = &m_sFocusedImage;
  } else if (m_uButtonState & UISTATE_HOT) {
    if (!m_sHotImage.IsEmpty()) img = &m_sHotImage;
  }
  if (!img && !m_sNormalImage.IsEmpty()) img = &m_sNormalImage;
  if (img) DrawImage(hDC, *img);
}

void CEditUI::PaintText(HDC hDC) {
  const TextEditor& ed = *m_editor;
  bool windowFocused = m_pManager && ::GetFocus() == m_pManager->GetPaintWindow();
  bool showCaret = m_bFocused && windowFocused && ed.caretOn && IsEnabled();
  std::wstring shown = ed.Shown(DisplayText());
  if (shown.empty() && !showCaret) return;
  RECT rc = TextRect();
  RECT clipRect;
  if (!::IntersectRect(&clipRect, &rc, &m_rcPaint)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, clipRect, clip);
  TextLayout layout(m_pManager, m_iFont, shown, 0);
  SIZE size = layout.Size();
  int x = rc.left - m_iScrollX + AlignOffset(m_uTextStyle, rc.right - rc.left, size.cx);
  int y = rc.top + ((rc.bottom - rc.top) - size.cy) / 2;
  TextLayout::Marks marks;
  if (m_bFocused && ed.HasSel() && ed.composition.empty()) {
    marks.selStart = ed.SelStart();
    marks.selEnd = ed.SelEnd();
    marks.selBk = kSelectionBk;
    marks.selText = kSelectionText;
  }
  if (!ed.composition.empty()) {
    marks.underlineStart = ed.caret;
    marks.underlineEnd = ed.caret + static_cast<int>(ed.composition.size());
  }
  DWORD color = EffectiveTextColor(0);
  layout.Draw(hDC, x, y, color, marks);
  if (showCaret) {
    RECT caret = layout.CaretRect(ed.caret + ed.compositionCursor);
    int h = std::max<int>(size.cy, caret.bottom - caret.top);
    RECT line{x + caret.left, y, x + caret.left + 1, y + h};
    CRenderEngine::DrawColor(hDC, line, (color & 0xFF000000) ? color : (color | 0xFF000000));
  }
}

// ---- CRichEditUI -----------------------------------------------------------------------------

CRichEditUI::CRichEditUI() : m_editor(std::make_unique<TextEditor>()), m_host(std::make_unique<RichEditUIHost>(this)) {
  m_rcTextPadding = RECT{2, 2, 2, 2};
}

CRichEditUI::~CRichEditUI() = default;

LPCTSTR CRichEditUI::GetClass() const { return _T("RichEditUI"); }

LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_RICHEDIT) == 0) return static_cast<CRichEditUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CRichEditUI::GetControlFlags() const {
  if (!IsEnabled()) return CControlUI::GetControlFlags();
  return UIFLAG_SETCURSOR | UIFLAG_TABSTOP | (m_bWantTab ? UIFLAG_WANTTAB : 0);
}

void CRichEditUI::SetMultiLine(bool bMultiLine) {
  m_bMultiLine = bMultiLine;
  Relayout();
}

void CRichEditUI::SetReadOnly(bool bReadOnly) {
  m_bReadOnly = bReadOnly;
  Invalidate();
}

void CRichEditUI::SetWordWrap(bool bWordWrap) {
  m_bWordWrap = bWordWrap;
  Relayout();
}

void CRichEditUI::SetFont(int index) {
  m_iFont = index;
  Relayout();
}

void CRichEditUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  Invalidate();
}

void CRichEditUI::SetLimitText(int iChars) { m_uMaxChar = static_cast<UINT>(std::max(0, iChars)); }

long CRichEditUI::GetTextLength() const { return m_editor->Length(); }

CDuiString CRichEditUI::GetText() const { return CDuiString(m_editor->text); }

void CRichEditUI::SetText(LPCTSTR pstrText) {
  CheckThread("CRichEditUI::SetText");
  std::wstring t = pstrText ? pstrText : L"";
  // Line breaks are kept as "\n".
  std::wstring clean;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == L'\r') {
      if (i + 1 < t.size() && t[i + 1] == L'\n') continue;
      clean += L'\n';
    } else {
      clean += t[i];
    }
  }
  m_editor->SetText(clean);
  m_sText = clean;
  Relayout();
  EnsureCaretVisible();
}

void CRichEditUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Relayout();
}

void CRichEditUI::SetSel(long nStartChar, long nEndChar) {
  int len = m_editor->Length();
  m_editor->Select(nStartChar < 0 ? len : static_cast<int>(nStartChar), nEndChar < 0 ? len : static_cast<int>(nEndChar));
  EnsureCaretVisible();
  Invalidate();
}

void CRichEditUI::SetSelAll() { SetSel(0, -1); }

void CRichEditUI::GetSel(long& nStartChar, long& nEndChar) const {
  nStartChar = m_editor->SelStart();
  nEndChar = m_editor->SelEnd();
}

void CRichEditUI::ReplaceSel(LPCTSTR lpszNewText, bool) {
  if (m_editor->Insert(lpszNewText ? lpszNewText : L"", m_uMaxChar, false, m_bMultiLine, true)) {
    m_sText = m_editor->text;
    Relayout();
    EnsureCaretVisible();
  }
}

void CRichEditUI::AppendText(LPCTSTR pstrText, bool bCanUndo) {
  m_editor->MoveTo(m_editor->Length(), false);
  ReplaceSel(pstrText, bCanUndo);
}

int CRichEditUI::GetCaretPos() const { return m_editor->caret; }

int CRichEditUI::GetLineCount() const {
  RECT rc = TextRect();
  TextLayout layout(m_pManager, m_iFont, m_editor->text, m_bWordWrap ? rc.right - rc.left : 0);
  return layout.LineCount();
}

void CRichEditUI::SetEnabled(bool bEnable) { CContainerUI::SetEnabled(bEnable); }

RECT CRichEditUI::TextRect() const {
  RECT rc = ContentRect();
  rc.left += m_rcTextPadding.left;
  rc.top += m_rcTextPadding.top;
  rc.right -= m_rcTextPadding.right;
  rc.bottom -= m_rcTextPadding.bottom;
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void CRichEditUI::Relayout() {
  if (!m_pManager || ::IsRectEmpty(&m_rcItem)) {
    Invalidate();
    return;
  }
  if (m_bInScrollLayout) return;
  m_bInScrollLayout = true;
  for (int pass = 0; pass < 2; ++pass) {
    bool before = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible();
    RECT rc = TextRect();
    std::wstring shown = m_editor->Shown(m_bPasswordMode ? std::wstring(m_editor->text.size(), L'*') : m_editor->text);
    TextLayout layout(m_pManager, m_iFont, shown, m_bWordWrap ? rc.right - rc.left : 0);
    m_cyText = layout.Size().cy;
    ProcessScrollBar(ContentRect(), 0, m_cyText + m_rcTextPadding.top + m_rcTextPadding.bottom);
    bool after = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible();
    if (before == after) break;
  }
  m_bInScrollLayout = false;
  Invalidate();
}

void CRichEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  Relayout();
}

void CRichEditUI::SetScrollPos(SIZE szPos) {
  CContainerUI::SetScrollPos(szPos);
  Invalidate();
}

int CRichEditUI::LineStep() const {
  TextLayout probe(m_pManager, m_iFont, L"A", 0);
  return std::max<int>(1, probe.LineHeight());
}

void CRichEditUI::LineUp() {
  SIZE s = GetScrollPos();
  s.cy -= LineStep();
  SetScrollPos(s);
}

void CRichEditUI::LineDown() {
  SIZE s = GetScrollPos();
  s.cy += LineStep();
  SetScrollPos(s);
}

SIZE CRichEditUI::EstimateSize(SIZE szAvailable) { return CContainerUI::EstimateSize(szAvailable); }

int CRichEditUI::HitTest(POINT pt) const {
  RECT rc = TextRect();
  std::wstring shown = m_bPasswordMode ? std::wstring(m_editor->text.size(), L'*') : m_editor->text;
  TextLayout layout(m_pManager, m_iFont, shown, m_bWordWrap ? rc.right - rc.left : 0);
  return layout.HitTest(std::max<int>(0, pt.x - rc.left), std::max<int>(0, pt.y - rc.top + GetScrollPos().cy));
}

void CRichEditUI::EnsureCaretVisible() {
  if (!m_pManager) return;
  RECT rc = TextRect();
  std::wstring shown = m_editor->Shown(m_bPasswordMode ? std::wstring(m_editor->text.size(), L'*') : m_editor->text);
  TextLayout layout(m_pManager, m_iFont, shown, m_bWordWrap ? rc.right - rc.left : 0);
  RECT caret = layout.CaretRect(m_editor->caret + m_editor->compositionCursor);
  int view = rc.bottom - rc.top;
  int scroll = GetScrollPos().cy;
  if (caret.top < scroll) {
    scroll = caret.top;
  } else if (caret.bottom > scroll + view) {
    scroll = caret.bottom - view;
  }
  SIZE s = GetScrollPos();
  if (s.cy != scroll) {
    s.cy = scroll;
    SetScrollPos(s);
  }
}

void CRichEditUI::UpdateImePosition() {
  if (!m_pManager) return;
  HWND hwnd = m_pManager->GetPaintWindow();
  HIMC himc = ::ImmGetContext(hwnd);
  if (!himc) return;
  RECT rc = TextRect();
  std::wstring shown = m_editor->Shown(m_editor->text);
  TextLayout layout(m_pManager, m_iFont, shown, m_bWordWrap ? rc.right - rc.left : 0);
  RECT caret = layout.CaretRect(m_editor->caret + m_editor->compositionCursor);
  OffsetRect(&caret, rc.left, rc.top - GetScrollPos().cy);
  COMPOSITIONFORM cf;
  cf.dwStyle = CFS_RECT;
  cf.rcArea = caret;
  ::ImmSetCompositionWindow(himc, &cf);
  ::ImmReleaseContext(hwnd, himc);
}

void CRichEditUI::AfterUserChange() {
  m_sText = m_editor->text;
  Relayout();
  EnsureCaretVisible();
  RestartCaret(*m_editor, *m_host);
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

bool CRichEditUI::MoveByLine(TCHAR key, bool shift, bool ctrl) {
  TextEditor& ed = *m_editor;
  RECT rc = TextRect();
  TextLayout layout(m_pManager, m_iFont, ed.text, m_bWordWrap ? rc.right - rc.left : 0);
  int line = layout.LineOf(ed.caret);
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      int x = layout.CaretRect(ed.caret).left;
      int step = 1;
      if (key == VK_PRIOR || key == VK_NEXT)
        step = std::max(1, static_cast<int>(rc.bottom - rc.top) / std::max(1, layout.LineHeight()));
      int target = (key == VK_UP || key == VK_PRIOR) ? line - step : line + step;
      if (target < 0) {
        ed.MoveTo(0, shift);
      } else if (target >= layout.LineCount()) {
        ed.MoveTo(ed.Length(), shift);
      } else {
        ed.MoveTo(layout.IndexAt(target, x), shift);
      }
      return true;
    }
    case VK_HOME:
      ed.MoveTo(ctrl ? 0 : layout.LineStart(line), shift);
      return true;
    case VK_END:
      ed.MoveTo(ctrl ? ed.Length() : layout.LineEnd(line), shift);
      return true;
    default:
      return false;
  }
}

void CRichEditUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CContainerUI::DoEvent(event);
    }
    return;
  }
  if (event.Type == UIEVENT_SETCURSOR && IsEnabled()) {
    RECT rc = TextRect();
    ::SetCursor(::LoadCursor(nullptr, ::PtInRect(&rc, event.ptMouse) ? IDC_IBEAM : IDC_ARROW));
    return;
  }
  if (HandleEditEvent(*m_editor, *m_host, event)) return;
  CContainerUI::DoEvent(event);
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"multiline") SetMultiLine(ParseBoolValue(pstrValue));
  else if (n == L"wanttab") SetWantTab(ParseBoolValue(pstrValue));
  else if (n == L"wantreturn") SetWantReturn(ParseBoolValue(pstrValue));
  else if (n == L"wantctrlreturn") SetWantCtrlReturn(ParseBoolValue(pstrValue));
  else if (n == L"readonly") SetReadOnly(ParseBoolValue(pstrValue));
  else if (n == L"wordwrap") SetWordWrap(ParseBoolValue(pstrValue));
  else if (n == L"autohscroll") SetWordWrap(!ParseBoolValue(pstrValue));
  else if (n == L"password") m_bPasswordMode = ParseBoolValue(pstrValue);
  else if (n == L"numberonly") m_bNumberOnly = ParseBoolValue(pstrValue);
  else if (n == L"maxchar") SetLimitText(ParseIntValue(pstrValue));
  else if (n == L"font") SetFont(ParseIntValue(pstrValue));
  else if (n == L"textcolor") SetTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"disabledtextcolor") m_dwDisabledTextColor = CRenderEngine::ParseColor(pstrValue);
  else if (n == L"textpadding") SetTextPadding(ParseRectValue(pstrValue));
  else if (n == L"text") SetText(pstrValue);
  else if (n == L"autovscroll" || n == L"rich" || n == L"transparent" || n == L"align") {
    // Plain text only; these change nothing here.
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

void CRichEditUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT unused;
  if (!::IntersectRect(&unused, &rcPaint, &m_rcItem)) return;
  CContainerUI::DoPaint(hDC, rcPaint);
  RECT rc = TextRect();
  RECT clipRect;
  if (!::IntersectRect(&clipRect, &rc, &rcPaint)) return;
  const TextEditor& ed = *m_editor;
  bool windowFocused = m_pManager && ::GetFocus() == m_pManager->GetPaintWindow();
  bool showCaret = m_bFocused && windowFocused && ed.caretOn && IsEnabled();
  std::wstring shown = ed.Shown(m_bPasswordMode ? std::wstring(ed.text.size(), L'*') : ed.text);
  if (shown.empty() && !showCaret) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, clipRect, clip);
  TextLayout layout(m_pManager, m_iFont, shown, m_bWordWrap ? rc.right - rc.left : 0);
  int x = rc.left, y = rc.top - GetScrollPos().cy;
  TextLayout::Marks marks;
  if (m_bFocused && ed.HasSel() && ed.composition.empty()) {
    marks.selStart = ed.SelStart();
    marks.selEnd = ed.SelEnd();
    marks.selBk = kSelectionBk;
    marks.selText = kSelectionText;
  }
  if (!ed.composition.empty()) {
    marks.underlineStart = ed.caret;
    marks.underlineEnd = ed.caret + static_cast<int>(ed.composition.size());
  }
  DWORD color = !IsEnabled() ? (m_dwDisabledTextColor ? m_dwDisabledTextColor
                                                      : (m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA))
                             : (m_dwTextColor ? m_dwTextColor : (m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000));
  layout.Draw(hDC, x, y, color, marks);
  if (showCaret) {
    RECT caret = layout.CaretRect(ed.caret + ed.compositionCursor);
    RECT line{x + caret.left, y + caret.top, x + caret.left + 1, y + caret.bottom};
    CRenderEngine::DrawColor(hDC, line, (color & 0xFF000000) ? color : (color | 0xFF000000));
  }
}

}  // namespace DuiLib
