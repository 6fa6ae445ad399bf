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

}  // namespace

// ---- CEditUI ---------------------------------------------------------------------------------

CEditUI::CEditUI() : m_editor(std::make_unique<TextEditor>()) {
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

void CEditUI::RestartCaret() {
  if (!m_pManager || !m_bFocused) return;
  m_bCaretOn = true;
  m_pManager->SetTimer(this, kCaretTimer, kCaretBlinkMs);
  UpdateImePosition();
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
  RestartCaret();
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
  TextEditor& ed = *m_editor;
  bool shift = (event.wKeyState & MK_SHIFT) != 0;
  bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (IsEnabled()) {
        ::SetCursor(::LoadCursor(nullptr, IDC_IBEAM));
        return;
      }
      break;
    case UIEVENT_WINDOWSIZE:
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      RestartCaret();
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      m_bCaretOn = false;
      m_bSelecting = false;
      ed.composition.clear();
      ed.compositionCursor = 0;
      if (m_pManager) m_pManager->KillTimer(this, kCaretTimer);
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      if (event.Type == UIEVENT_DBLCLICK) {
        if (m_bPasswordMode) {
          ed.Select(0, ed.Length());
        } else {
          ed.SelectWordAt(HitTest(event.ptMouse));
        }
      } else {
        ed.MoveTo(HitTest(event.ptMouse), shift);
        m_bSelecting = true;
      }
      EnsureCaretVisible();
      RestartCaret();
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_bSelecting && m_pManager && m_pManager->GetPushedControl() == this) {
        ed.MoveTo(HitTest(event.ptMouse), true);
        EnsureCaretVisible();
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      m_bSelecting = false;
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_TIMER:
      if (event.wParam == kCaretTimer) {
        m_bCaretOn = !m_bCaretOn;
        Invalidate();
        return;
      }
      break;
    case UIEVENT_KEYDOWN: {
      bool changed = false;
      switch (event.chKey) {
        case VK_LEFT:
          if (ed.HasSel() && !shift) {
            ed.MoveTo(ed.SelStart(), false);
          } else {
            ed.MoveTo(ctrl ? ed.PrevWord(ed.caret) : ed.caret - 1, shift);
          }
          break;
        case VK_RIGHT:
          if (ed.HasSel() && !shift) {
            ed.MoveTo(ed.SelEnd(), false);
          } else {
            ed.MoveTo(ctrl ? ed.NextWord(ed.caret) : ed.caret + 1, shift);
          }
          break;
        case VK_HOME:
        case VK_UP:
          ed.MoveTo(0, shift);
          break;
        case VK_END:
        case VK_DOWN:
          ed.MoveTo(ed.Length(), shift);
          break;
        case VK_BACK:
          changed = !m_bReadOnly && ed.Backspace(ctrl);
          break;
        case VK_DELETE:
          changed = !m_bReadOnly && ed.Delete(ctrl);
          break;
        case VK_RETURN:
          if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
          return;
        default:
          if (ctrl && event.chKey == 'A') {
            ed.Select(0, ed.Length());
          } else if (ctrl && event.chKey == 'C') {
            if (!m_bPasswordMode && ed.HasSel())
              Clipboard() = ed.text.substr(static_cast<size_t>(ed.SelStart()),
                                           static_cast<size_t>(ed.SelEnd() - ed.SelStart()));
          } else if (ctrl && event.chKey == 'X') {
            if (!m_bPasswordMode && !m_bReadOnly && ed.HasSel()) {
              Clipboard() = ed.text.substr(static_cast<size_t>(ed.SelStart()),
                                           static_cast<size_t>(ed.SelEnd() - ed.SelStart()));
              changed = ed.DeleteSel();
            }
          } else if (ctrl && event.chKey == 'V') {
            changed = !m_bReadOnly && ed.Insert(Clipboard(), m_uMaxChar, m_bNumberOnly, false, false);
          } else {
            CLabelUI::DoEvent(event);
            return;
          }
          break;
      }
      if (changed) {
        AfterUserChange();
      } else {
        EnsureCaretVisible();
        RestartCaret();
        Invalidate();
      }
      return;
    }
    case UIEVENT_CHAR:
      if (event.chKey >= 0x20 && event.chKey != 0x7F && !ctrl) {
        if (!m_bReadOnly && ed.Insert(std::wstring(1, event.chKey), m_uMaxChar, m_bNumberOnly, false, false))
          AfterUserChange();
      }
      return;
    case UIEVENT_IME_START:
      ed.composition.clear();
      ed.compositionCursor = 0;
      UpdateImePosition();
      return;
    case UIEVENT_IME_COMPOSITION:
      if ((event.lParam & GCS_COMPSTR) && m_pManager && !m_bReadOnly) {
        int cursor = 0;
        ed.composition = ReadComposition(m_pManager->GetPaintWindow(), &cursor);
        ed.compositionCursor = cursor;
        EnsureCaretVisible();
        UpdateImePosition();
        Invalidate();
      }
      return;
    case UIEVENT_IME_END:
      ed.composition.clear();
      ed.compositionCursor = 0;
      Invalidate();
      return;
    default:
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
  bool showCaret = m_bFocused && windowFocused && m_bCaretOn && IsEnabled();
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

CRichEditUI::CRichEditUI() : m_editor(std::make_unique<TextEditor>()) { m_rcTextPadding = RECT{2, 2, 2, 2}; }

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

void CRichEditUI::RestartCaret() {
  if (!m_pManager || !m_bFocused) return;
  m_bCaretOn = true;
  m_pManager->SetTimer(this, kCaretTimer, kCaretBlinkMs);
  UpdateImePosition();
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
  RestartCaret();
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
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
  TextEditor& ed = *m_editor;
  bool shift = (event.wKeyState & MK_SHIFT) != 0;
  bool ctrl = (event.wKeyState & MK_CONTROL) != 0;
  auto layoutNow = [&] {
    RECT rc = TextRect();
    return std::make_unique<TextLayout>(m_pManager, m_iFont, ed.text, m_bWordWrap ? rc.right - rc.left : 0);
  };
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (IsEnabled()) {
        RECT rc = TextRect();
        if (::PtInRect(&rc, event.ptMouse)) {
          ::SetCursor(::LoadCursor(nullptr, IDC_IBEAM));
        } else {
          ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        }
        return;
      }
      break;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      RestartCaret();
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      m_bCaretOn = false;
      m_bSelecting = false;
      ed.composition.clear();
      ed.compositionCursor = 0;
      if (m_pManager) m_pManager->KillTimer(this, kCaretTimer);
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (!IsEnabled()) return;
      if (event.Type == UIEVENT_DBLCLICK) {
        ed.SelectWordAt(HitTest(event.ptMouse));
      } else {
        ed.MoveTo(HitTest(event.ptMouse), shift);
        m_bSelecting = true;
      }
      RestartCaret();
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_bSelecting && m_pManager && m_pManager->GetPushedControl() == this) {
        ed.MoveTo(HitTest(event.ptMouse), true);
        EnsureCaretVisible();
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      m_bSelecting = false;
      return;
    case UIEVENT_TIMER:
      if (event.wParam == kCaretTimer) {
        m_bCaretOn = !m_bCaretOn;
        Invalidate();
        return;
      }
      break;
    case UIEVENT_KEYDOWN: {
      bool changed = false;
      switch (event.chKey) {
        case VK_LEFT:
          if (ed.HasSel() && !shift) {
            ed.MoveTo(ed.SelStart(), false);
          } else {
            ed.MoveTo(ctrl ? ed.PrevWord(ed.caret) : ed.caret - 1, shift);
          }
          break;
        case VK_RIGHT:
          if (ed.HasSel() && !shift) {
            ed.MoveTo(ed.SelEnd(), false);
          } else {
            ed.MoveTo(ctrl ? ed.NextWord(ed.caret) : ed.caret + 1, shift);
          }
          break;
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
          auto layout = layoutNow();
          int line = layout->LineOf(ed.caret);
          int x = layout->CaretRect(ed.caret).left;
          int step = 1;
          if (event.chKey == VK_PRIOR || event.chKey == VK_NEXT) {
            RECT rc = TextRect();
            step = std::max(1, static_cast<int>(rc.bottom - rc.top) / std::max(1, layout->LineHeight()));
          }
          int target = (event.chKey == VK_UP || event.chKey == VK_PRIOR) ? line - step : line + step;
          if (target < 0) {
            ed.MoveTo(0, shift);
          } else if (target >= layout->LineCount()) {
            ed.MoveTo(ed.Length(), shift);
          } else {
            ed.MoveTo(layout->IndexAt(target, x), shift);
          }
          break;
        }
        case VK_HOME:
          if (ctrl) {
            ed.MoveTo(0, shift);
          } else {
            auto layout = layoutNow();
            ed.MoveTo(layout->LineStart(layout->LineOf(ed.caret)), shift);
          }
          break;
        case VK_END:
          if (ctrl) {
            ed.MoveTo(ed.Length(), shift);
          } else {
            auto layout = layoutNow();
            ed.MoveTo(layout->LineEnd(layout->LineOf(ed.caret)), shift);
          }
          break;
        case VK_BACK:
          changed = !m_bReadOnly && ed.Backspace(ctrl);
          break;
        case VK_DELETE:
          changed = !m_bReadOnly && ed.Delete(ctrl);
          break;
        case VK_RETURN: {
          bool newLine = m_bMultiLine && (ctrl ? m_bWantCtrlReturn : m_bWantReturn);
          if (!newLine) {
            if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
            return;
          }
          changed = !m_bReadOnly && ed.Insert(L"\n", m_uMaxChar, m_bNumberOnly, true, false);
          break;
        }
        default:
          if (ctrl && event.chKey == 'A') {
            ed.Select(0, ed.Length());
          } else if (ctrl && event.chKey == 'C') {
            if (!m_bPasswordMode && ed.HasSel())
              Clipboard() = ed.text.substr(static_cast<size_t>(ed.SelStart()),
                                           static_cast<size_t>(ed.SelEnd() - ed.SelStart()));
          } else if (ctrl && event.chKey == 'X') {
            if (!m_bPasswordMode && !m_bReadOnly && ed.HasSel()) {
              Clipboard() = ed.text.substr(static_cast<size_t>(ed.SelStart()),
                                           static_cast<size_t>(ed.SelEnd() - ed.SelStart()));
              changed = ed.DeleteSel();
            }
          } else if (ctrl && event.chKey == 'V') {
            changed = !m_bReadOnly && ed.Insert(Clipboard(), m_uMaxChar, m_bNumberOnly, m_bMultiLine, m_bWantTab);
          } else {
            CContainerUI::DoEvent(event);
            return;
          }
          break;
      }
      if (changed) {
        AfterUserChange();
      } else {
        EnsureCaretVisible();
        RestartCaret();
        Invalidate();
      }
      return;
    }
    case UIEVENT_CHAR: {
      wchar_t c = event.chKey;
      bool tab = c == L'\t' && m_bWantTab;
      if ((c >= 0x20 && c != 0x7F && !ctrl) || tab) {
        if (!m_bReadOnly && ed.Insert(std::wstring(1, c), m_uMaxChar, m_bNumberOnly, m_bMultiLine, m_bWantTab))
          AfterUserChange();
      }
      return;
    }
    case UIEVENT_IME_START:
      ed.composition.clear();
      ed.compositionCursor = 0;
      UpdateImePosition();
      return;
    case UIEVENT_IME_COMPOSITION:
      if ((event.lParam & GCS_COMPSTR) && m_pManager && !m_bReadOnly) {
        int cursor = 0;
        ed.composition = ReadComposition(m_pManager->GetPaintWindow(), &cursor);
        ed.compositionCursor = cursor;
        Relayout();
        EnsureCaretVisible();
        UpdateImePosition();
      }
      return;
    case UIEVENT_IME_END:
      ed.composition.clear();
      ed.compositionCursor = 0;
      Relayout();
      return;
    default:
      break;
  }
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
  bool showCaret = m_bFocused && windowFocused && m_bCaretOn && IsEnabled();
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
