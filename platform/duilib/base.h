// Basic types of the skin kit: text, rectangles, pointer arrays, the event and notification
// records, the interfaces windows implement, and the names and flags shared by every control.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/systime.h"
#include "platform/win32/timer.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

#define UILIB_API __attribute__((visibility("default")))

// Wide texts everywhere: TCHAR is wchar_t.
using TCHAR = wchar_t;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
#ifndef _T
#define _T(x) L##x
#endif
#ifndef TEXT
#define TEXT(x) L##x
#endif

// Scroll-bar requests carried by UIEVENT_SCROLLWHEEL and the scroll calls.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINELEFT = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_LINERIGHT = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// ---- Class names of the skin's elements and the names GetInterface answers to ---------------

#define DUI_CTR_CONTROL (_T("Control"))
#define DUI_CTR_CONTAINER (_T("Container"))
#define DUI_CTR_VERTICALLAYOUT (_T("VerticalLayout"))
#define DUI_CTR_HORIZONTALLAYOUT (_T("HorizontalLayout"))
#define DUI_CTR_TILELAYOUT (_T("TileLayout"))
#define DUI_CTR_TABLAYOUT (_T("TabLayout"))
#define DUI_CTR_SCROLLBAR (_T("ScrollBar"))
#define DUI_CTR_LABEL (_T("Label"))
#define DUI_CTR_TEXT (_T("Text"))
#define DUI_CTR_BUTTON (_T("Button"))
#define DUI_CTR_OPTION (_T("Option"))
#define DUI_CTR_CHECKBOX (_T("CheckBox"))
#define DUI_CTR_EDIT (_T("Edit"))
#define DUI_CTR_RICHEDIT (_T("RichEdit"))
#define DUI_CTR_PROGRESS (_T("Progress"))
#define DUI_CTR_SLIDER (_T("Slider"))
#define DUI_CTR_GIFANIM (_T("GifAnim"))
#define DUI_CTR_ICONTAINER (_T("IContainer"))
#define DUI_CTR_LIST (_T("List"))
#define DUI_CTR_ILIST (_T("IList"))
#define DUI_CTR_ILISTOWNER (_T("IListOwner"))
#define DUI_CTR_LISTBODY (_T("ListBody"))
#define DUI_CTR_LISTHEADER (_T("ListHeader"))
#define DUI_CTR_LISTHEADERITEM (_T("ListHeaderItem"))
#define DUI_CTR_LISTITEM (_T("ListItem"))
#define DUI_CTR_LISTELEMENT (_T("ListElement"))
#define DUI_CTR_LISTLABELELEMENT (_T("ListLabelElement"))
#define DUI_CTR_LISTTEXTELEMENT (_T("ListTextElement"))
#define DUI_CTR_LISTCONTAINERELEMENT (_T("ListContainerElement"))
#define DUI_CTR_TREEVIEW (_T("TreeView"))
#define DUI_CTR_TREENODE (_T("TreeNode"))
#define DUI_CTR_COMBO (_T("Combo"))
#define DUI_CTR_DATETIME (_T("DateTime"))
#define DUI_CTR_MENU (_T("Menu"))
#define DUI_CTR_MENUELEMENT (_T("MenuElement"))

// ---- Notification names ------------------------------------------------------------------

#define DUI_MSGTYPE_CLICK (_T("click"))
#define DUI_MSGTYPE_SELECTCHANGED (_T("selectchanged"))
#define DUI_MSGTYPE_RETURN (_T("return"))
#define DUI_MSGTYPE_TEXTCHANGED (_T("textchanged"))
#define DUI_MSGTYPE_SETFOCUS (_T("setfocus"))
#define DUI_MSGTYPE_KILLFOCUS (_T("killfocus"))
#define DUI_MSGTYPE_VALUECHANGED (_T("valuechanged"))
#define DUI_MSGTYPE_MOVEVALUECHANGED (_T("movevaluechanged"))
#define DUI_MSGTYPE_TABSELECT (_T("tabselect"))
#define DUI_MSGTYPE_TIMER (_T("timer"))
#define DUI_MSGTYPE_MENU (_T("menu"))
#define DUI_MSGTYPE_WINDOWINIT (_T("windowinit"))
#define DUI_MSGTYPE_SCROLL (_T("scroll"))
#define DUI_MSGTYPE_ITEMSELECT (_T("itemselect"))
#define DUI_MSGTYPE_ITEMCLICK (_T("itemclick"))
#define DUI_MSGTYPE_ITEMACTIVATE (_T("itemactivate"))
#define DUI_MSGTYPE_DROPDOWN (_T("dropdown"))
#define DUI_MSGTYPE_ITEMDBCLICK (_T("itemdbclick"))
// The three button notifications of press, drag and release.
#define DUI_MSGTYPE_BTNDOWN (_T("BtnDown"))
#define DUI_MSGTYPE_BTNMOVE (_T("BtnMove"))
#define DUI_MSGTYPE_BTNUP (_T("BtnUp"))

// ---- Events, states and flags --------------------------------------------------------------

enum EVENTTYPE_UI {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT_NOTIFY,
  UIEVENT_COMMAND,
  // Text composition of an input method, sent to the focused control.
  UIEVENT_IME_START,
  UIEVENT_IME_COMPOSITION,
  UIEVENT_IME_END,
  UIEVENT__LAST,
};

// Flags of FindControl.
constexpr UINT UIFIND_ALL = 0x00000000;
constexpr UINT UIFIND_VISIBLE = 0x00000001;
constexpr UINT UIFIND_ENABLED = 0x00000002;
constexpr UINT UIFIND_HITTEST = 0x00000004;
constexpr UINT UIFIND_UPDATETEST = 0x00000008;
constexpr UINT UIFIND_TOP_FIRST = 0x00000010;
constexpr UINT UIFIND_ME_FIRST = 0x80000000;

// Flags of GetControlFlags.
constexpr UINT UIFLAG_TABSTOP = 0x00000001;
constexpr UINT UIFLAG_SETCURSOR = 0x00000002;
constexpr UINT UIFLAG_WANTRETURN = 0x00000004;
// The control handles Tab itself (a rich edit that takes tabs) instead of moving the focus.
constexpr UINT UIFLAG_WANTTAB = 0x00000008;

// State bits of buttons and the controls built on them.
constexpr UINT UISTATE_FOCUSED = 0x00000001;
constexpr UINT UISTATE_SELECTED = 0x00000002;
constexpr UINT UISTATE_DISABLED = 0x00000004;
constexpr UINT UISTATE_HOT = 0x00000008;
constexpr UINT UISTATE_PUSHED = 0x00000010;
constexpr UINT UISTATE_READONLY = 0x00000020;
constexpr UINT UISTATE_CAPTURED = 0x00000040;

// ---- Text ----------------------------------------------------------------------------------

// A wide text with the members the kit's callers use; converts to LPCTSTR where one is wanted.
class UILIB_API CDuiString {
 public:
  CDuiString() = default;
  CDuiString(const TCHAR ch) : m_s(1, ch) {}
  CDuiString(LPCTSTR lpsz, int nLen = -1);
  CDuiString(const std::wstring& s) : m_s(s) {}
  CDuiString(const CDuiString&) = default;
  CDuiString(CDuiString&&) noexcept = default;
  CDuiString& operator=(const CDuiString&) = default;
  CDuiString& operator=(CDuiString&&) noexcept = default;
  ~CDuiString() = default;

  void Empty() { m_s.clear(); }
  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  TCHAR GetAt(int nIndex) const;
  void Append(LPCTSTR pstr) { if (pstr) m_s += pstr; }
  void Assign(LPCTSTR pstr, int nLength = -1);
  LPCTSTR GetData() const { return m_s.c_str(); }
  const std::wstring& str() const { return m_s; }

  void SetAt(int nIndex, TCHAR ch);
  operator LPCTSTR() const { return m_s.c_str(); }

  TCHAR operator[](int nIndex) const { return GetAt(nIndex); }
  const CDuiString& operator=(LPCTSTR pstr);
  const CDuiString& operator=(const TCHAR ch);
  CDuiString operator+(const CDuiString& src) const;
  CDuiString operator+(LPCTSTR pstr) const;
  const CDuiString& operator+=(const CDuiString& src);
  const CDuiString& operator+=(LPCTSTR pstr);
  const CDuiString& operator+=(const TCHAR ch);

  bool operator==(LPCTSTR str) const { return Compare(str) == 0; }
  bool operator!=(LPCTSTR str) const { return Compare(str) != 0; }
  bool operator==(const CDuiString& str) const { return m_s == str.m_s; }
  bool operator!=(const CDuiString& str) const { return m_s != str.m_s; }
  bool operator<(const CDuiString& str) const { return m_s < str.m_s; }

  int Compare(LPCTSTR pstr) const;
  int CompareNoCase(LPCTSTR pstr) const;

  void MakeUpper();
  void MakeLower();

  CDuiString Left(int nLength) const;
  CDuiString Mid(int iPos, int nLength = -1) const;
  CDuiString Right(int nLength) const;

  int Find(TCHAR ch, int iPos = 0) const;
  int Find(LPCTSTR pstr, int iPos = 0) const;
  int ReverseFind(TCHAR ch) const;
  int Replace(LPCTSTR pstrFrom, LPCTSTR pstrTo);
  void TrimLeft();
  void TrimRight();
  void Trim();

  // printf-style formatting with the Windows meaning of wide formats: %s and %c take wide
  // arguments, %S and %C narrow ones, %I64d a 64-bit integer.
  int Format(LPCTSTR pstrFormat, ...);
  int SmallFormat(LPCTSTR pstrFormat, ...);
  int FormatV(LPCTSTR pstrFormat, va_list args);

 private:
  std::wstring m_s;
};

inline CDuiString operator+(LPCTSTR a, const CDuiString& b) { return CDuiString(a) + b; }

// Turns a wide format string written for Windows into one glibc reads the same way.
UILIB_API std::wstring TranslateWideFormat(LPCTSTR format);

// ---- Geometry ------------------------------------------------------------------------------

class UILIB_API CDuiSize : public SIZE {
 public:
  CDuiSize() = default;
  CDuiSize(const SIZE& src) : SIZE(src) {}
  CDuiSize(const RECT& rc) { cx = rc.right - rc.left; cy = rc.bottom - rc.top; }
  CDuiSize(int x, int y) { cx = x; cy = y; }
};

class UILIB_API CDuiPoint : public POINT {
 public:
  CDuiPoint() = default;
  CDuiPoint(const POINT& src) : POINT(src) {}
  CDuiPoint(int x0, int y0) { x = x0; y = y0; }
  CDuiPoint(LPARAM lParam) { x = GET_X_LPARAM(lParam); y = GET_Y_LPARAM(lParam); }
};

class UILIB_API CDuiRect : public RECT {
 public:
  CDuiRect() = default;
  CDuiRect(const RECT& src) : RECT(src) {}
  CDuiRect(int iLeft, int iTop, int iRight, int iBottom) {
    left = iLeft;
    top = iTop;
    right = iRight;
    bottom = iBottom;
  }
  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }
  void Empty() { left = top = right = bottom = 0; }
  bool IsNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  void Join(const RECT& rc);
  void ResetOffset();
  void Normalize();
  void Offset(int cx, int cy);
  void Inflate(int cx, int cy);
  void Deflate(int cx, int cy);
  void Union(CDuiRect& rc);
  bool Contains(POINT pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }
};

// ---- Containers of pointers ----------------------------------------------------------------

// An array of untyped pointers, the kit's own list type (option groups, notifier lists).
class UILIB_API CStdPtrArray {
 public:
  explicit CStdPtrArray(int iPreallocSize = 0);
  void Empty() { m_items.clear(); }
  void Resize(int iSize) { m_items.resize(iSize > 0 ? iSize : 0, nullptr); }
  bool IsEmpty() const { return m_items.empty(); }
  int Find(LPVOID iIndex) const;
  bool Add(LPVOID pData);
  bool SetAt(int iIndex, LPVOID pData);
  bool InsertAt(int iIndex, LPVOID pData);
  bool Remove(int iIndex);
  int GetSize() const { return static_cast<int>(m_items.size()); }
  LPVOID* GetData() { return m_items.data(); }
  LPVOID GetAt(int iIndex) const;
  LPVOID operator[](int nIndex) const { return GetAt(nIndex); }

 private:
  std::vector<LPVOID> m_items;
};
using CDuiPtrArray = CStdPtrArray;

// A skin given by file name or by resource number (resources are files here, named by number).
class UILIB_API STRINGorID {
 public:
  STRINGorID(LPCTSTR lpString) : m_lpstr(lpString) {}
  STRINGorID(UINT nID) : m_lpstr(nullptr), m_id(nID) {}
  LPCTSTR m_lpstr;
  UINT m_id = 0;
};

// ---- Events and notifications --------------------------------------------------------------

// An input or state event handed to a control's DoEvent.
struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse;
  TCHAR chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// A notification to the window: what happened ("click", "selectchanged"...) and to whom.
struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class UILIB_API INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees window messages before the paint manager handles them; bHandled stops them there.
class UILIB_API IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// ---- Fonts and images ----------------------------------------------------------------------

struct TFontInfo {
  HFONT hFont = nullptr;
  CDuiString sFontName;
  int iSize = 12;
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
  int iHeight = 0;  // line height in pixels
};

// A decoded picture. `surface` is the kit's own drawing surface (opaque here).
struct TImageInfo {
  void* surface = nullptr;
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
  DWORD dwMask = 0;
  CDuiString sResType;
};

}  // namespace DuiLib
