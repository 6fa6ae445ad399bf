// Text entry: CEditUI (one line) and CRichEditUI (several lines, plain text).
//
// Both draw their own text, caret and selection. The keyboard moves the caret (arrows, Home,
// End, with Shift to select; Ctrl for words), Backspace/Delete remove, Ctrl+A/C/X/V select all,
// copy, cut and paste (a clipboard inside the program). Text from an input method shows while
// it is composed and is inserted when committed. Every change the user makes sends
// "textchanged"; Return sends "return" (a rich edit that wants returns inserts a new line
// instead). SetText sends nothing.
#pragma once

#include <memory>

#include "platform/duilib/container.h"
#include "platform/duilib/label.h"

namespace DuiLib {

class TextEditor;
class EditHost;

class UILIB_API CEditUI : public CLabelUI {
 public:
  CEditUI();
  ~CEditUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  void SetEnabled(bool bEnable = true) override;
  void SetText(LPCTSTR pstrText) override;
  CDuiString GetText() const override;
  void SetMaxChar(UINT uMax);
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetReadOnly(bool bReadOnly);
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetPasswordMode(bool bPasswordMode);
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetPasswordChar(TCHAR cPasswordChar);
  TCHAR GetPasswordChar() const { return m_cPasswordChar; }
  void SetNumberOnly(bool bNumberOnly);
  bool IsNumberOnly() const { return m_bNumberOnly; }
  void SetNativeEditBkColor(DWORD dwBkColor);
  DWORD GetNativeEditBkColor() const { return m_dwEditbkColor; }
  void SetSel(long nStartChar, long nEndChar);
  void SetSelAll();
  void GetSel(long& nStartChar, long& nEndChar) const;
  void SetReplaceSel(LPCTSTR lpszReplace);
  // The caret, in characters from the start.
  int GetCaretPos() const;
  // The text being composed by an input method (empty when none).
  CDuiString GetCompositionText() const;

  LPCTSTR GetNormalImage() const { return m_sNormalImage; }
  void SetNormalImage(LPCTSTR pStrImage);
  LPCTSTR GetHotImage() const { return m_sHotImage; }
  void SetHotImage(LPCTSTR pStrImage);
  LPCTSTR GetFocusedImage() const { return m_sFocusedImage; }
  void SetFocusedImage(LPCTSTR pStrImage);
  LPCTSTR GetDisabledImage() const { return m_sDisabledImage; }
  void SetDisabledImage(LPCTSTR pStrImage);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkColor(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  friend class EditUIHost;
  template <typename>
  friend class EditHostOf;
  std::wstring DisplayText() const;
  RECT TextRect() const;
  int HitTest(POINT pt) const;
  void EnsureCaretVisible();
  void AfterUserChange();
  void UpdateImePosition();

  std::unique_ptr<TextEditor> m_editor;
  std::unique_ptr<EditHost> m_host;
  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  TCHAR m_cPasswordChar = _T('*');
  UINT m_uButtonState = 0;
  DWORD m_dwEditbkColor = 0;
  int m_iScrollX = 0;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
};

class UILIB_API CRichEditUI : public CContainerUI {
 public:
  CRichEditUI();
  ~CRichEditUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  bool IsMultiLine() const { return m_bMultiLine; }
  void SetMultiLine(bool bMultiLine);
  bool IsWantTab() const { return m_bWantTab; }
  void SetWantTab(bool bWantTab = true) { m_bWantTab = bWantTab; }
  bool IsWantReturn() const { return m_bWantReturn; }
  void SetWantReturn(bool bWantReturn = true) { m_bWantReturn = bWantReturn; }
  bool IsWantCtrlReturn() const { return m_bWantCtrlReturn; }
  void SetWantCtrlReturn(bool bWantCtrlReturn = true) { m_bWantCtrlReturn = bWantCtrlReturn; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetReadOnly(bool bReadOnly = true);
  bool GetWordWrap() const { return m_bWordWrap; }
  void SetWordWrap(bool bWordWrap = true);
  int GetFont() const { return m_iFont; }
  void SetFont(int index);
  DWORD GetTextColor() const { return m_dwTextColor; }
  void SetTextColor(DWORD dwTextColor);
  int GetLimitText() const { return static_cast<int>(m_uMaxChar); }
  void SetLimitText(int iChars);
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetMaxChar(UINT uMax) { m_uMaxChar = uMax; }
  long GetTextLength() const;
  CDuiString GetText() const override;
  void SetText(LPCTSTR pstrText) override;
  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT rc);
  void SetSel(long nStartChar, long nEndChar);
  void SetSelAll();
  void GetSel(long& nStartChar, long& nEndChar) const;
  void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo = false);
  void AppendText(LPCTSTR pstrText, bool bCanUndo = false);
  int GetCaretPos() const;
  // The line count of the text as laid out now.
  int GetLineCount() const;

  void SetEnabled(bool bEnable = true) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetScrollPos(SIZE szPos) override;
  void LineUp() override;
  void LineDown() override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

 protected:
  friend class RichEditUIHost;
  template <typename>
  friend class EditHostOf;
  RECT TextRect() const;
  int HitTest(POINT pt) const;
  void Relayout();
  void EnsureCaretVisible();
  void AfterUserChange();
  void UpdateImePosition();
  int LineStep() const;
  bool MoveByLine(TCHAR key, bool shift, bool ctrl);

  std::unique_ptr<TextEditor> m_editor;
  std::unique_ptr<EditHost> m_host;
  UINT m_uMaxChar = 32767;
  bool m_bMultiLine = true;
  bool m_bWantTab = true;
  bool m_bWantReturn = true;
  bool m_bWantCtrlReturn = true;
  bool m_bReadOnly = false;
  bool m_bWordWrap = true;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  int m_iFont = -1;
  DWORD m_dwTextColor = 0;
  DWORD m_dwDisabledTextColor = 0;
  UINT m_uTextStyle = DT_LEFT | DT_TOP;
  RECT m_rcTextPadding;
  int m_cyText = 0;
  bool m_bInScrollLayout = false;
};

}  // namespace DuiLib
