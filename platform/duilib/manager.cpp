/*
 * Runs the control tree of one window: window messages become control events, invalid areas become
 * layout and drawing, and handlers hear of changes through notifications. A message enters at
 * MessageHandler, passes the filters in Dispatch and reaches the hovered, pressed or focused
 * control through HandleMouse or HandleKeyboard; layout is done lazily by UpdateLayout before hit
 * tests and painting. Queued notifications and removed controls wait until the outermost message
 * is finished, and DeliverPending then sends the first and deletes the second. Because a handler
 * may destroy the manager, methods hold a copy of m_alive and return once it turns false. Fonts,
 * images and default attributes are looked up here first and then along the chain of parent
 * managers. Init has to come before anything that needs the window, such as timers, capture or
 * painting.
 */
#include "platform/duilib/manager.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <mutex>

#include "platform/duilib/combo.h"
#include "platform/duilib/control.h"
#include "platform/duilib/datetime.h"
#include "platform/duilib/render.h"
#include "platform/win32/gdi.h"
#include "platform/win32/module.h"
#include "platform/win32/systime.h"
#include "platform/win32/text.h"

namespace DuiLib {

namespace {

// Window timers of controls use ids far above the ones windows pick for themselves.
constexpr UINT_PTR kTimerIdBase = 0x7DC00000;
constexpr const wchar_t* kTooltipClass = L"SentrellaSkinTooltip";

// State shared by the windows of the process. Init adds a window to the map, and the destructor or
// another Init takes it out; the managers in it are not owned.
struct Globals {
  // Not recursive: code that holds it must not call a getter here that locks it again.
  // SetResourcePath for that reason finishes its path before locking.
  std::mutex mu;
  HINSTANCE instance = nullptr;
  CDuiString resourcePath;
  std::map<HWND, CPaintManagerUI*> managers;
};

// Allocated once and not deleted, so managers destroyed while the process shuts down can still
// take the lock and leave the map.
Globals& KitGlobals() {
  static auto* g = new Globals;
  return *g;
}

// Delivers queued notifications and deletes removed controls of a window after its message.
UINT DeferredMessage() {
  // Registering the same string gives the same id for the whole session, so asking once is enough.
  static UINT id = ::RegisterWindowMessageW(L"SentrellaSkinKitDeferred");
  return id;
}

// A negative GetKeyState value means that the key or button is down. The bits are combined, so
// Ctrl with the left button gives MK_CONTROL | MK_LBUTTON.
WORD MapKeyState() {
  WORD state = 0;
  if (::GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
  if (::GetKeyState(VK_RBUTTON) < 0) state |= MK_RBUTTON;
  if (::GetKeyState(VK_LBUTTON) < 0) state |= MK_LBUTTON;
  if (::GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
  return state;
}

// Refuses null and an item that is already listed, so one listener is not called twice for a
// message. Insertion order is the order of the calls.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
  if (!item || std::find(list.begin(), list.end(), item) != list.end()) return false;
  list.push_back(item);
  return true;
}

// Only takes the pointer out; the item itself is not deleted. False when it was not listed.
template <typename T>
bool RemoveOnce(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// The slash stays at the end so that callers can append a name directly: "/opt/app/run" gives
// "/opt/app/". A path without a slash gives "./".
CDuiString FolderOf(const std::wstring& path) {
  size_t slash = path.rfind(L'/');
  return CDuiString(slash == std::wstring::npos ? std::wstring(L"./") : path.substr(0, slash + 1));
}

// The tooltip: a small window under the pointer that shows a control's tooltip text.
struct Tooltip {
  // Passed to DrawText for the text; not owned.
  CPaintManagerUI* manager = nullptr;
  CDuiString text;
  // Overwritten from the control before each show, never below 40.
  int wrapWidth = 300;
};

constexpr DWORD kTipBack = 0xF01C3333;
constexpr DWORD kTipBorder = 0xFF4D7373;
constexpr DWORD kTipText = 0xFFE6F0F0;
// Space between the edge of the tip and its text. UpdateToolTip adds it twice to each measured
// side, so the inset used while painting has to match.
constexpr int kTipPad = 6;

// The Tooltip hangs on the window's user data. It is null for messages that arrive while the
// window is still being created, which is why painting checks it.
LRESULT TooltipProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto* tip = reinterpret_cast<Tooltip*>(::GetWindowLongPtrW(h, GWLP_USERDATA));
  switch (msg) {
    case WM_NCHITTEST:
      // Lets mouse messages fall through to the window below, so the tip does not take the hover
      // away from the control it describes.
      return HTTRANSPARENT;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = ::BeginPaint(h, &ps);
      RECT rc;
      ::GetClientRect(h, &rc);
      // Wipes what an earlier text left behind, including the corners that the rounded rectangle
      // does not cover.
      if (cairo_t* cr = win32::DcCairo(hdc)) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
      }
      CRenderEngine::FillRoundRect(hdc, rc, 6, 6, kTipBack);
      CRenderEngine::DrawRoundRect(hdc, rc, 6, 6, 1, kTipBorder);
      if (tip) {
        RECT text{rc.left + kTipPad, rc.top + kTipPad - 1, rc.right - kTipPad, rc.bottom - kTipPad};
        // Font id, word break and alignment must be the ones UpdateToolTip measures with, or the
        // text would not fit the window.
        CRenderEngine::DrawText(hdc, tip->manager, text, tip->text, kTipText, -1, DT_WORDBREAK | DT_LEFT | DT_TOP);
      }
      ::EndPaint(h, &ps);
      return 0;
    }
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(h, GWLP_USERDATA, 0);
      // The window owns its Tooltip. The user data is cleared just before, so a message that still
      // arrives finds null instead of a deleted object.
      delete tip;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(h, msg, w, l);
}

// Whether the control's drop list or calendar is open: its tooltip would be drawn over it.
bool HasOpenDropDown(CControlUI* c) {
  // GetInterface doubles as the type test: the cast is used only when the control answers to that
  // class name.
  if (auto* combo = static_cast<CComboUI*>(c->GetInterface(DUI_CTR_COMBO))) return combo->IsDropped();
  if (auto* date = static_cast<CDateTimeUI*>(c->GetInterface(DUI_CTR_DATETIME))) return date->IsDropped();
  return false;
}

}  // namespace

// ---- Process-wide --------------------------------------------------------------------------

HINSTANCE CPaintManagerUI::GetInstance() {
  std::lock_guard<std::mutex> lock(KitGlobals().mu);
  return KitGlobals().instance;
}

void CPaintManagerUI::SetInstance(HINSTANCE hInst) {
  std::lock_guard<std::mutex> lock(KitGlobals().mu);
  KitGlobals().instance = hInst;
}

CDuiString CPaintManagerUI::GetInstancePath() { return FolderOf(win32::ProgramPath()); }

CDuiString CPaintManagerUI::GetCurrentPath() {
  char buf[4096];
  // Fails when the path does not fit the buffer or the folder was removed; callers then get an
  // empty string.
  if (!::getcwd(buf, sizeof(buf))) return CDuiString();
  std::wstring p = win32::Utf8ToWide(buf);
  if (p.empty() || p.back() != L'/') p += L'/';
  return CDuiString(p);
}

// Changes the folder of the whole process, so relative paths used on other threads are affected
// too.
void CPaintManagerUI::SetCurrentPath(LPCTSTR pStrPath) {
  if (!pStrPath) return;
  std::string p = win32::WideToUtf8(pStrPath);
  if (::chdir(p.c_str()) != 0) {
    // The current folder stays as it was.
  }
}

const CDuiString& CPaintManagerUI::GetResourcePath() {
  std::lock_guard<std::mutex> lock(KitGlobals().mu);
  return KitGlobals().resourcePath;
}

// Stores the folder with forward slashes and a slash at the end; a relative one is put below the
// program's folder. With the program in "/opt/app/", "skin\main" becomes "/opt/app/skin/main/".
// Null or empty stays empty, and ResolveResourceFile then uses the program's folder.
void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
  std::wstring p = pStrPath ? pStrPath : L"";
  std::replace(p.begin(), p.end(), L'\\', L'/');
  if (!p.empty() && p[0] != L'/') p = GetInstancePath().str() + p;
  if (!p.empty() && p.back() != L'/') p += L'/';
  std::lock_guard<std::mutex> lock(KitGlobals().mu);
  KitGlobals().resourcePath = p;
}

void CPaintManagerUI::SetResourceZip(LPCTSTR, bool) {}

void CPaintManagerUI::MessageLoop() { win32::RunMessageLoop(); }

bool CPaintManagerUI::TranslateMessage(const MSG*) {
  // Paint managers see every message when it is dispatched to their window (MessageHandler
  // runs the pre-message filters first), so nothing is left to do before dispatching.
  return false;
}

void CPaintManagerUI::Term() {}

// Null for a window that no manager is registered for. Dispatch uses it to find the managers of
// the windows around this one.
CPaintManagerUI* CPaintManagerUI::FromWindow(HWND hWnd) {
  std::lock_guard<std::mutex> lock(KitGlobals().mu);
  auto it = KitGlobals().managers.find(hWnd);
  return it == KitGlobals().managers.end() ? nullptr : it->second;
}

// Turns a name from a skin into a path: backslashes become slashes, leading "./" parts are dropped
// and the rest is appended to the resource folder, so ".\img\a.png" ends in "img/a.png". A name
// that starts with a slash is returned as it is.
CDuiString CPaintManagerUI::ResolveResourceFile(LPCTSTR name) {
  std::wstring n = name ? name : L"";
  std::replace(n.begin(), n.end(), L'\\', L'/');
  if (!n.empty() && n[0] == L'/') return CDuiString(n);
  while (n.size() >= 2 && n[0] == L'.' && n[1] == L'/') n.erase(0, 2);
  CDuiString base = GetResourcePath();
  if (base.IsEmpty()) base = GetInstancePath();
  return base + CDuiString(n);
}

// ---- Life ------------------------------------------------------------------------------------

CPaintManagerUI::CPaintManagerUI()
    : m_foundControls(std::make_unique<CStdPtrArray>()), m_alive(std::make_shared<bool>(true)) {}

// The alive flag goes first: callers further up the stack hold a copy of the shared pointer and
// learn from it that members may no longer be used. Controls are deleted before timers, images and
// fonts, since their clean-up still works on the manager's lists.
CPaintManagerUI::~CPaintManagerUI() {
  *m_alive = false;
  if (m_hWndPaint) {
    std::lock_guard<std::mutex> lock(KitGlobals().mu);
    auto it = KitGlobals().managers.find(m_hWndPaint);
    // The entry may meanwhile belong to another manager that was initialised on the same window;
    // that one has to stay.
    if (it != KitGlobals().managers.end() && it->second == this) KitGlobals().managers.erase(it);
  }
  // Notifications still queued are dropped, not delivered.
  m_aAsyncNotify.clear();
  // Controls delete themselves through ReapObjects, which must not find stale pointers.
  while (!m_aDelayedCleanup.empty()) {
    CControlUI* c = m_aDelayedCleanup.back();
    m_aDelayedCleanup.pop_back();
    delete c;
  }
  CControlUI* root = m_pRoot;
  // Cleared before the delete, so code that runs while the tree goes down does not find a
  // half-deleted root.
  m_pRoot = nullptr;
  delete root;
  RemoveAllTimers();
  if (m_hwndTooltip && ::IsWindow(m_hwndTooltip)) ::DestroyWindow(m_hwndTooltip);
  RemoveAllImages();
  RemoveAllFonts();
  // RemoveAllFonts covers only the numbered fonts; the default font is released here.
  if (m_defaultFont && m_defaultFont->hFont) ::DeleteObject(m_defaultFont->hFont);
  if (m_hDcPaint) ::ReleaseDC(nullptr, m_hDcPaint);
}

// May be called again: the earlier window leaves the map and the old measuring DC is released. A
// null window detaches the manager, after which painting, timers and messages do nothing.
void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName) {
  if (m_hWndPaint && m_hWndPaint != hWnd) {
    std::lock_guard<std::mutex> lock(KitGlobals().mu);
    KitGlobals().managers.erase(m_hWndPaint);
  }
  if (m_hDcPaint) ::ReleaseDC(nullptr, m_hDcPaint);
  m_hWndPaint = hWnd;
  m_sName = pstrName;
  // A DC for measuring text in the window's fonts; painting uses the DC of WM_PAINT.
  m_hDcPaint = hWnd ? ::GetDC(nullptr) : nullptr;
  // Zero without a window, which also switches CheckThread off.
  m_ownerThread = hWnd ? ::GetWindowThreadProcessId(hWnd, nullptr) : 0;
  if (hWnd) {
    std::lock_guard<std::mutex> lock(KitGlobals().mu);
    // The manager initialised last for a window is the one FromWindow finds.
    KitGlobals().managers[hWnd] = this;
  }
}

// Reports a call from a thread other than the window's own; it does not stop the call. Without
// SENTRELLA_CHECKS it does nothing.
void CPaintManagerUI::CheckThread(const char* what) const {
#if SENTRELLA_CHECKS
  if (m_ownerThread && win32::CurrentThreadId() != m_ownerThread) {
    win32::ReportThreadViolation(std::string(what) + " called on thread " + std::to_string(win32::CurrentThreadId()) +
                                 " for a control of a window of thread " + std::to_string(m_ownerThread));
  }
#else
  (void)what;
#endif
}

SIZE CPaintManagerUI::GetClientSize() const {
  // Zeroed, so a failing GetClientRect gives the size 0 by 0.
  RECT rc{};
  ::GetClientRect(m_hWndPaint, &rc);
  SIZE s;
  s.cx = rc.right - rc.left;
  s.cy = rc.bottom - rc.top;
  return s;
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize.cx = cx;
  m_szInitWindowSize.cy = cy;
  // The window is resized only while no root is attached; a later call just stores the size. The
  // position is left alone.
  if (!m_pRoot && m_hWndPaint)
    ::SetWindowPos(m_hWndPaint, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void CPaintManagerUI::SetRoundCorner(int cx, int cy) {
  m_szRoundCorner.cx = cx;
  m_szRoundCorner.cy = cy;
}

// Negative limits are stored as 0.
void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  m_szMinWindow.cx = std::max(0, cx);
  m_szMinWindow.cy = std::max(0, cy);
}

void CPaintManagerUI::SetMaxInfo(int cx, int cy) {
  m_szMaxWindow.cx = std::max(0, cx);
  m_szMaxWindow.cy = std::max(0, cy);
}

// Clamps to 0..255, so 300 counts as 255. Before Init the value is only stored.
void CPaintManagerUI::SetTransparent(int nOpacity) {
  m_nOpacity = std::clamp(nOpacity, 0, 255);
  if (!m_hWndPaint) return;
  LONG ex = ::GetWindowLongW(m_hWndPaint, GWL_EXSTYLE);
  // The layered style is added when the window first becomes see-through. Going back to 255 keeps
  // the style and just sets full alpha.
  if (m_nOpacity < 255) {
    ::SetWindowLongW(m_hWndPaint, GWL_EXSTYLE, static_cast<LONG>(ex | WS_EX_LAYERED));
    ::SetLayeredWindowAttributes(m_hWndPaint, 0, static_cast<BYTE>(m_nOpacity), LWA_ALPHA);
  } else if (ex & WS_EX_LAYERED) {
    ::SetLayeredWindowAttributes(m_hWndPaint, 0, 255, LWA_ALPHA);
  }
}

// Only marks the layout as stale; the work is done by the next UpdateLayout, so many changes in a
// row cost one pass.
void CPaintManagerUI::NeedUpdate() { m_bUpdateNeeded = true; }

// Asks for no background erase, since Paint clears the surface itself.
void CPaintManagerUI::Invalidate() {
  if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, nullptr, FALSE);
}

void CPaintManagerUI::Invalidate(RECT& rcItem) {
  if (m_hWndPaint) ::InvalidateRect(m_hWndPaint, &rcItem, FALSE);
}

// ---- Resources -----------------------------------------------------------------------------

bool CPaintManagerUI::UseParentResource(CPaintManagerUI* pm) {
  // Walks up from the new parent. If this manager were found there, look-ups such as GetFontInfo
  // would circle forever. Passing null ends the sharing.
  for (CPaintManagerUI* p = pm; p; p = p->m_pParentResourcePM)
    if (p == this) return false;  // no cycles
  m_pParentResourcePM = pm;
  return true;
}

namespace {

// A size of 0 or less becomes 12, and a missing name the default face.
std::unique_ptr<TFontInfo> MakeFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  auto f = std::make_unique<TFontInfo>();
  f->sFontName = name && *name ? CDuiString(name) : CDuiString(win32::kDefaultFontFace);
  f->iSize = size > 0 ? size : 12;
  f->bBold = bold;
  f->bUnderline = underline;
  f->bItalic = italic;
  // A negative height asks for the size of the characters rather than of the whole line cell.
  f->hFont = ::CreateFontW(-f->iSize, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline, 0, DEFAULT_CHARSET, 0,
                           0, 0, 0, f->sFontName);
  // Measured last, when the record is filled in and the font exists.
  f->iHeight = CRenderEngine::GetFontHeight(f.get());
  return f;
}

}  // namespace

// Own default first, then that of the parent chain; only a manager without a parent creates one. A
// default created that way keeps winning if a parent is set later. Never null.
TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
  if (m_defaultFont) return m_defaultFont.get();
  if (m_pParentResourcePM) return m_pParentResourcePM->GetDefaultFontInfo();
  m_defaultFont = MakeFont(win32::kDefaultFontFace, 12, false, false, false);
  return m_defaultFont.get();
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  // Handles and TFontInfo pointers taken from the old default font are invalid from here on.
  if (m_defaultFont && m_defaultFont->hFont) ::DeleteObject(m_defaultFont->hFont);
  m_defaultFont = MakeFont(pStrFontName, nSize, bBold, bUnderline, bItalic);
  if (m_pRoot) {
    // Text sizes may differ in the new font, so the whole tree is laid out again.
    m_pRoot->NeedUpdate();
    Invalidate();
  }
}

// Takes the next free number: after a font with id 5 was added it gets 6, or more if a higher id
// is in use.
HFONT CPaintManagerUI::AddFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  return AddFont(m_nextFontId, pStrFontName, nSize, bBold, bUnderline, bItalic);
}

HFONT CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  // Ids below 0 are never stored, so looking up -1 ends at the default font.
  if (id < 0) return nullptr;
  auto f = MakeFont(pStrFontName, nSize, bBold, bUnderline, bItalic);
  // Read before the record is moved into the map, which leaves f empty.
  HFONT h = f->hFont;
  auto it = m_fonts.find(id);
  // Adding under an id already in use replaces that font; its old handle must not be used any
  // more.
  if (it != m_fonts.end() && it->second->hFont) ::DeleteObject(it->second->hFont);
  m_fonts[id] = std::move(f);
  if (id >= m_nextFontId) m_nextFontId = id + 1;
  return h;
}

// GetFontInfo falls back to the default font, so there is a record to read even for an unknown id.
HFONT CPaintManagerUI::GetFont(int id) { return GetFontInfo(id)->hFont; }

// Looks for an existing font that matches in all five properties, here and then in the parents. It
// does not create one; null means none matches.
HFONT CPaintManagerUI::GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  for (auto& [id, f] : m_fonts) {
    if (f->sFontName == pStrFontName && f->iSize == nSize && f->bBold == bBold && f->bUnderline == bUnderline &&
        f->bItalic == bItalic)
      return f->hFont;
  }
  return m_pParentResourcePM ? m_pParentResourcePM->GetFont(pStrFontName, nSize, bBold, bUnderline, bItalic)
                             : nullptr;
}

bool CPaintManagerUI::FindFont(HFONT hFont) { return GetFontIndex(hFont) >= 0; }

// Searches the numbered fonts of this manager only, neither the parents' nor the default font; -1
// when the handle is not among them.
int CPaintManagerUI::GetFontIndex(HFONT hFont) {
  for (auto& [id, f] : m_fonts)
    if (f->hFont == hFont) return id;
  return -1;
}

void CPaintManagerUI::RemoveAllFonts() {
  for (auto& [id, f] : m_fonts)
    if (f->hFont) ::DeleteObject(f->hFont);
  m_fonts.clear();
  // Numbering starts again at 0, so fonts added afterwards reuse the old ids.
  m_nextFontId = 0;
}

// The nearest manager wins: id 2 defined here hides id 2 of a parent. An id nobody knows gives the
// default font.
TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
  for (CPaintManagerUI* pm = this; pm; pm = pm->m_pParentResourcePM) {
    auto it = pm->m_fonts.find(id);
    if (it != pm->m_fonts.end()) return it->second.get();
  }
  return GetDefaultFontInfo();
}

// Same search by handle, so a font that belongs to a parent manager is found as well.
TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
  for (CPaintManagerUI* pm = this; pm; pm = pm->m_pParentResourcePM) {
    for (auto& [id, f] : pm->m_fonts)
      if (f->hFont == hFont) return f.get();
  }
  return GetDefaultFontInfo();
}

namespace {
// Keeps one file loaded with different mask colours apart: "a.png" with mask 255 is stored as
// "a.png#mask255", without a mask as "a.png".
std::wstring ImageKey(LPCTSTR bitmap, DWORD mask) {
  std::wstring key = bitmap ? bitmap : L"";
  if (mask) key += L"#mask" + std::to_wstring(mask);
  return key;
}
}  // namespace

// Looks only at images loaded without a mask and never loads one. The first entry found ends the
// search, even when it records a failed load and is null.
const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) {
  for (CPaintManagerUI* pm = this; pm; pm = pm->m_pParentResourcePM) {
    auto it = pm->m_images.find(ImageKey(bitmap, 0));
    if (it != pm->m_images.end()) return it->second;
  }
  return nullptr;
}

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR type, DWORD mask) {
  std::wstring key = ImageKey(bitmap, mask);
  for (CPaintManagerUI* pm = this; pm; pm = pm->m_pParentResourcePM) {
    auto it = pm->m_images.find(key);
    // A failed load remembered here is final, so null is returned at once. One remembered by a
    // parent is passed over, because this manager may still succeed with its own attempt.
    if (it != pm->m_images.end() && (it->second || pm == this)) return it->second;
  }
  return AddImage(bitmap, type, mask);
}

// Loads the file even when the name is known and replaces the old entry; pointers to the old image
// are then invalid. A null or empty name is not remembered.
const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, LPCTSTR, DWORD mask) {
  if (!bitmap || !*bitmap) return nullptr;
  std::wstring key = ImageKey(bitmap, mask);
  // A failed load is remembered too, so a missing file is not read again at every paint.
  TImageInfo* info = CRenderEngine::LoadImageFile(ResolveResourceFile(bitmap), mask);
  auto it = m_images.find(key);
  if (it != m_images.end()) {
    CRenderEngine::FreeImage(it->second);
    it->second = info;
  } else {
    m_images[key] = info;
  }
  return info;
}

bool CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
  bool removed = false;
  for (auto it = m_images.begin(); it != m_images.end();) {
    // Matches the plain entry and its masked variants. The rfind at position 0 is a prefix test,
    // so removing "a.png" takes "a.png#mask255" but leaves "a.png2".
    if (it->first == (bitmap ? bitmap : L"") || it->first.rfind(std::wstring(bitmap ? bitmap : L"") + L"#mask", 0) == 0) {
      CRenderEngine::FreeImage(it->second);
      it = m_images.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

void CPaintManagerUI::RemoveAllImages() {
  for (auto& [k, v] : m_images) CRenderEngine::FreeImage(v);
  m_images.clear();
}

// Only empties the cache; a file is read again when GetImageEx next asks for it.
void CPaintManagerUI::ReloadImages() {
  RemoveAllImages();
  Invalidate();
}

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList) {
  if (!pStrControlName) return;
  // A null list is stored as an empty one. The entry still exists and so hides a parent's list for
  // the same control name.
  m_defaultAttrs[pStrControlName] = pStrControlAttrList ? pStrControlAttrList : L"";
}

// The nearest manager that has an entry wins. The pointer is into the stored string and holds
// until that entry is changed or removed.
LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
  if (!pStrControlName) return nullptr;
  for (const CPaintManagerUI* pm = this; pm; pm = pm->m_pParentResourcePM) {
    auto it = pm->m_defaultAttrs.find(pStrControlName);
    if (it != pm->m_defaultAttrs.end()) return it->second.c_str();
  }
  return nullptr;
}

bool CPaintManagerUI::RemoveDefaultAttributeList(LPCTSTR pStrControlName) {
  return pStrControlName && m_defaultAttrs.erase(pStrControlName) > 0;
}

void CPaintManagerUI::RemoveAllDefaultAttributeList() { m_defaultAttrs.clear(); }

// ---- Control tree --------------------------------------------------------------------------

CControlUI* CPaintManagerUI::__FindControlFromNameHash(CControlUI* pThis, LPVOID pData) {
  // Returning null keeps the walk going, so the whole subtree gets mapped and not just its first
  // control.
  static_cast<CPaintManagerUI*>(pData)->AddToNameMap(pThis);
  return nullptr;
}

CControlUI* CPaintManagerUI::__UnmapNames(CControlUI* pThis, LPVOID pData) {
  // Does more than its name says: ReapObjects drops focus, hover, timers, groups and queued
  // notifications of the control as well.
  static_cast<CPaintManagerUI*>(pData)->ReapObjects(pThis);
  return nullptr;
}

// Accepts whatever it is offered; the point is tested by the walk itself, because of
// UIFIND_HITTEST.
CControlUI* CPaintManagerUI::__FindControlFromPoint(CControlUI* pThis, LPVOID) { return pThis; }

CControlUI* CPaintManagerUI::__FindControlFromName(CControlUI* pThis, LPVOID pData) {
  return pThis->GetName() == static_cast<LPCTSTR>(pData) ? pThis : nullptr;
}

namespace {
// Serves two callbacks: the single search counts index down, the collecting one fills all and
// ignores index.
struct ClassSearch {
  LPCTSTR cls;
  int index;
  CStdPtrArray* all;
};
}  // namespace

CControlUI* CPaintManagerUI::__FindControlFromClass(CControlUI* pThis, LPVOID pData) {
  auto* s = static_cast<ClassSearch*>(pData);
  if (std::wcscmp(pThis->GetClass(), s->cls) != 0) return nullptr;
  // Counts matches from 0: with index 2 the first two matches lower it to 0 and the third is
  // returned.
  if (s->index-- == 0) return pThis;
  return nullptr;
}

CControlUI* CPaintManagerUI::__FindControlsFromClass(CControlUI* pThis, LPVOID pData) {
  auto* s = static_cast<ClassSearch*>(pData);
  if (std::wcscmp(pThis->GetClass(), s->cls) == 0) s->all->Add(pThis);
  return nullptr;
}

CControlUI* CPaintManagerUI::__FindControlsFromUpdate(CControlUI* pThis, LPVOID pData) {
  if (pThis->IsUpdateNeeded()) {
    static_cast<CStdPtrArray*>(pData)->Add(pThis);
    return pThis;
  }
  return nullptr;
}

namespace {
// Filled in the order of the tree walk, which thereby becomes the tab order.
struct TabSearch {
  std::vector<CControlUI*> stops;
};
}  // namespace

CControlUI* CPaintManagerUI::__FindControlFromTab(CControlUI* pThis, LPVOID pData) {
  // Visibility and the enabled state are not tested here; SetNextTabControl asks the walk for them
  // through its flags.
  if ((pThis->GetControlFlags() & UIFLAG_TABSTOP) && pThis->IsKeyboardEnabled())
    static_cast<TabSearch*>(pData)->stops.push_back(pThis);
  return nullptr;
}

CControlUI* CPaintManagerUI::__FindControlFromShortcut(CControlUI* pThis, LPVOID pData) {
  TCHAR ch = *static_cast<TCHAR*>(pData);
  // The caller passes the pressed key in upper case, so both sides compare without regard to case.
  // A control without a shortcut has 0 and must not match.
  TCHAR own = static_cast<TCHAR>(std::towupper(pThis->GetShortcut()));
  return own && own == ch ? pThis : nullptr;
}

// Several controls may share a name; they are kept in the order they came. Adding one again
// changes nothing, so a subtree can be initialised twice.
void CPaintManagerUI::AddToNameMap(CControlUI* pControl) {
  CDuiString name = pControl->GetName();
  if (name.IsEmpty()) return;
  auto& list = m_mNameHash[name.str()];
  if (std::find(list.begin(), list.end(), pControl) == list.end()) list.push_back(pControl);
}

// Takes the name as a parameter, since after a rename the control no longer knows the one it is
// filed under. An emptied list is erased with its key.
void CPaintManagerUI::RemoveFromNameMap(CControlUI* pControl, const CDuiString& name) {
  if (name.IsEmpty()) return;
  auto it = m_mNameHash.find(name.str());
  if (it == m_mNameHash.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), pControl), list.end());
  if (list.empty()) m_mNameHash.erase(it);
}

// To be called after the control has taken its new name: the old one is passed in, the new one is
// read from the control by AddToNameMap.
void CPaintManagerUI::RenameControl(CControlUI* pControl, LPCTSTR pstrOldName) {
  if (!pControl || pControl->GetManager() != this) return;
  CDuiString old(pstrOldName);
  auto it = old.IsEmpty() ? m_mNameHash.end() : m_mNameHash.find(old.str());
  bool mapped = it != m_mNameHash.end() &&
                std::find(it->second.begin(), it->second.end(), pControl) != it->second.end();
  // Only controls that are in the tree are in the map; a control with no name yet is, when its
  // chain of parents reaches the root.
  bool inTree = mapped;
  if (!inTree) {
    CControlUI* top = pControl;
    while (top->GetParent()) top = top->GetParent();
    inTree = top == m_pRoot;
  }
  if (!inTree) return;
  RemoveFromNameMap(pControl, old);
  AddToNameMap(pControl);
}

// Replaces the whole tree. The old root is handed to the delayed clean-up, so one of its own
// controls may ask for the change while its event is still running.
bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  CheckThread("CPaintManagerUI::AttachDialog");
  if (m_pRoot) {
    CControlUI* old = m_pRoot;
    m_pRoot = nullptr;
    AddDelayedCleanup(old);
  }
  m_pRoot = pControl;
  // These three flags make the next UpdateLayout place the new tree, send the window-init
  // notification and set the first focus.
  m_bUpdateNeeded = true;
  m_bFirstLayout = true;
  m_bFocusNeeded = true;
  bool ok = InitControls(pControl);
  Invalidate();
  return ok;
}

// Without a parent given, the control keeps the one it has. Names are mapped after SetManager,
// when the subtree belongs to this manager.
bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (!pControl) return false;
  pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
  pControl->FindControl(__FindControlFromNameHash, this, UIFIND_ALL);
  return true;
}

// Drops the references the manager holds to this one control, so that none outlives it. Children
// are not included; DetachSubtree calls this for each control of a subtree.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (!pControl) return;
  if (pControl == m_pEventKey) m_pEventKey = nullptr;
  if (pControl == m_pEventHover) m_pEventHover = nullptr;
  if (pControl == m_pEventClick) m_pEventClick = nullptr;
  if (pControl == m_pFocus) m_pFocus = nullptr;
  // Hides the tip and also clears m_pTipControl.
  if (pControl == m_pTipControl) UpdateToolTip(false);
  if (pControl == m_pFocusTarget) m_pFocusTarget = nullptr;
  if (pControl == m_pRoot) m_pRoot = nullptr;
  KillTimer(pControl);
  // The qualified call is not dispatched virtually, so it reads the name held by the base class
  // whatever a derived class overrides.
  RemoveFromNameMap(pControl, pControl->CControlUI::GetName());
  for (auto it = m_mOptionGroups.begin(); it != m_mOptionGroups.end();) {
    int i = it->second->Find(pControl);
    if (i >= 0) it->second->Remove(i);
    if (it->second->IsEmpty()) {
      it = m_mOptionGroups.erase(it);
    } else {
      ++it;
    }
  }
  // The slot stays in the queue as null instead of being erased; DeliverPending skips it.
  for (auto& n : m_aAsyncNotify)
    if (n && n->pSender == pControl) n.reset();
}

void CPaintManagerUI::DetachSubtree(CControlUI* pControl) {
  if (pControl) pControl->FindControl(__UnmapNames, this, UIFIND_ALL);
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
  if (!pControl) return;
  // A control listed twice would be deleted twice.
  if (std::find(m_aDelayedCleanup.begin(), m_aDelayedCleanup.end(), pControl) != m_aDelayedCleanup.end()) return;
  // Pending notifications of the control stay queued: they are delivered before it goes.
  std::vector<std::unique_ptr<TNotifyUI>> pending;
  // While the queue is swapped out, ReapObjects finds it empty and cannot reset the entries of
  // this subtree. The second swap puts them back.
  pending.swap(m_aAsyncNotify);
  DetachSubtree(pControl);
  pending.swap(m_aAsyncNotify);
  // The control loses its parent but keeps its manager, so a handler of a pending notification can
  // still reach the manager through it.
  pControl->SetManager(this, nullptr, false);
  m_aDelayedCleanup.push_back(pControl);
  PostKick();
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  if (!pStrGroupName || !*pStrGroupName || !pControl) return false;
  auto& group = m_mOptionGroups[pStrGroupName];
  if (!group) group = std::make_unique<CStdPtrArray>();
  if (group->Find(pControl) >= 0) return false;
  group->Add(pControl);
  return true;
}

// The array belongs to the manager and is gone once its last control leaves the group, so it
// should not be kept.
CStdPtrArray* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
  if (!pStrGroupName) return nullptr;
  auto it = m_mOptionGroups.find(pStrGroupName);
  return it == m_mOptionGroups.end() ? nullptr : it->second.get();
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  if (!pStrGroupName) return;
  auto it = m_mOptionGroups.find(pStrGroupName);
  if (it == m_mOptionGroups.end()) return;
  int i = it->second->Find(pControl);
  if (i >= 0) it->second->Remove(i);
  // A group exists only while it has controls; the next AddOptionGroup creates it anew.
  if (it->second->IsEmpty()) m_mOptionGroups.erase(it);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_mOptionGroups.clear(); }

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (!m_pRoot) return nullptr;
  // Positions may be stale after a change, so the layout is brought up to date before the hit
  // test. That can run handlers, which is why the root is checked a second time.
  const_cast<CPaintManagerUI*>(this)->UpdateLayout();
  if (!m_pRoot) return nullptr;
  return m_pRoot->FindControl(__FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  if (!pstrName) return nullptr;
  auto it = m_mNameHash.find(pstrName);
  if (it == m_mNameHash.end() || it->second.empty()) return nullptr;
  // With several controls of one name, the one mapped first is returned.
  return it->second.front();
}

// Unlike FindControl with a point, it does not update the layout first and tests the rectangles as
// they are. A null parent means the root.
CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
  if (!pParent) pParent = m_pRoot;
  if (!pParent) return nullptr;
  return pParent->FindControl(__FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Walks the subtree instead of using the name map, since the map cannot tell which controls lie
// below the parent.
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
  if (!pParent) pParent = m_pRoot;
  if (!pParent || !pstrName) return nullptr;
  return pParent->FindControl(__FindControlFromName, const_cast<LPTSTR>(pstrName), UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex) {
  if (!pParent) pParent = m_pRoot;
  if (!pParent || !pstrClass) return nullptr;
  ClassSearch s{pstrClass, iIndex, nullptr};
  return pParent->FindControl(__FindControlFromClass, &s, UIFIND_ALL);
}

CStdPtrArray* CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass) {
  // The result array is reused: the next call empties it, so callers must be done with it by then.
  // It is returned even when nothing was found, and is never null.
  m_foundControls->Empty();
  if (!pParent) pParent = m_pRoot;
  if (!pParent || !pstrClass) return m_foundControls.get();
  ClassSearch s{pstrClass, 0, m_foundControls.get()};
  pParent->FindControl(__FindControlsFromClass, &s, UIFIND_ALL);
  return m_foundControls.get();
}

// ---- Focus and capture ---------------------------------------------------------------------

void CPaintManagerUI::SetFocus(CControlUI* pControl, bool bFocusWnd) {
  CheckThread("CPaintManagerUI::SetFocus");
  // Pulls the keyboard focus to the window only when another window has it and the focused control
  // really changes.
  if (bFocusWnd && m_hWndPaint && ::GetFocus() != m_hWndPaint && pControl != m_pFocus) ::SetFocus(m_hWndPaint);
  if (pControl == m_pFocus) return;
  auto alive = m_alive;
  if (CControlUI* old = m_pFocus) {
    // Cleared before the handlers run, so a handler that sets the focus again does not send a
    // second kill-focus to the old control.
    m_pFocus = nullptr;
    TEventUI event;
    event.Type = UIEVENT_KILLFOCUS;
    // The losing control is told who is about to get the focus; this is null when nobody is.
    event.pSender = pControl;
    event.dwTimestamp = ::GetTickCount();
    old->Event(event);
    if (!*alive) return;
    SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
    if (!*alive) return;
  }
  // Comes after the old control has lost the focus, so a null, hidden, disabled or foreign control
  // leaves the window with no focused control.
  if (!pControl || pControl->GetManager() != this || !pControl->IsVisible() || !pControl->IsEnabled()) return;
  m_pFocus = pControl;
  TEventUI event;
  event.Type = UIEVENT_SETFOCUS;
  event.pSender = pControl;
  event.dwTimestamp = ::GetTickCount();
  pControl->Event(event);
  // The handler may have moved the focus on; the notification would then name the wrong control.
  if (!*alive || m_pFocus != pControl) return;
  SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
}

// Remembers the wish and lets the next UpdateLayout carry it out, after the controls have been
// placed. The window itself gets the focus at once.
void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) {
  if (m_hWndPaint) ::SetFocus(m_hWndPaint);
  if (!pControl) return;
  m_pFocusTarget = pControl;
  m_bFocusNeeded = true;
  m_bUpdateNeeded = true;
  Invalidate();
}

bool CPaintManagerUI::SetNextTabControl(bool bForward) {
  // Cleared first: UpdateLayout below would otherwise see the request and call this method again.
  m_bFocusNeeded = false;
  if (!m_pRoot) return false;
  UpdateLayout();
  TabSearch s;
  m_pRoot->FindControl(__FindControlFromTab, &s, UIFIND_VISIBLE | UIFIND_ENABLED);
  if (s.stops.empty()) return false;
  auto it = std::find(s.stops.begin(), s.stops.end(), m_pFocus);
  CControlUI* next;
  // If the focused control is not a tab stop, or nothing has the focus, the walk starts at the
  // first stop, or at the last one going backwards. Otherwise it wraps: with three stops, forward
  // from the third leads to the first.
  if (it == s.stops.end()) {
    next = bForward ? s.stops.front() : s.stops.back();
  } else if (bForward) {
    next = (it + 1 == s.stops.end()) ? s.stops.front() : *(it + 1);
  } else {
    next = (it == s.stops.begin()) ? s.stops.back() : *(it - 1);
  }
  SetFocus(next, true);
  return true;
}

void CPaintManagerUI::SetCapture() {
  if (m_hWndPaint) ::SetCapture(m_hWndPaint);
  m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
  // Has to be cleared before the system call, which triggers WM_CAPTURECHANGED. With the flag
  // still set, that could be taken for a loss to another window and release the pressed control.
  m_bMouseCapture = false;
  ::ReleaseCapture();
}

// ---- Timers --------------------------------------------------------------------------------

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  if (!pControl || !m_hWndPaint) return false;
  CheckThread("CPaintManagerUI::SetTimer");
  // A timer the control already has keeps its window timer and just gets the new interval.
  for (TimerInfo& t : m_aTimers) {
    if (t.pSender == pControl && t.nLocalID == nTimerID) {
      return ::SetTimer(m_hWndPaint, t.uWinTimer, uElapse, nullptr) != 0;
    }
  }
  // Controls choose their ids independently, so two of them may both use 1. Each timer therefore
  // gets a window id of its own from a counter that is not reset, and WM_TIMER maps it back.
  UINT_PTR id = kTimerIdBase + (++m_nextTimerId);
  if (!::SetTimer(m_hWndPaint, id, uElapse, nullptr)) return false;
  m_aTimers.push_back(TimerInfo{pControl, nTimerID, id});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
    if (it->pSender == pControl && it->nLocalID == nTimerID) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->uWinTimer);
      m_aTimers.erase(it);
      return true;
    }
  }
  return false;
}

// Stops all timers of one control; ReapObjects relies on it so that no timer event reaches a
// deleted control.
void CPaintManagerUI::KillTimer(CControlUI* pControl) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
    if (it->pSender == pControl) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->uWinTimer);
      it = m_aTimers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (TimerInfo& t : m_aTimers)
    if (m_hWndPaint && ::IsWindow(m_hWndPaint)) ::KillTimer(m_hWndPaint, t.uWinTimer);
  m_aTimers.clear();
}

// ---- Notifications -------------------------------------------------------------------------

bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) { return AddOnce(m_aNotifiers, pNotifier); }

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) { return RemoveOnce(m_aNotifiers, pNotifier); }

// Fills in pointer position, time and virtual window in the caller's message. A virtual window set
// by the caller is kept.
void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
  CheckThread("CPaintManagerUI::SendNotify");
  Msg.ptMouse = m_ptLastMousePos;
  Msg.dwTimestamp = ::GetTickCount();
  if (Msg.sVirtualWnd.IsEmpty() && Msg.pSender) Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
  if (bAsync) {
    // The queue holds a copy, since the caller's message may be gone when it is delivered. Values
    // in wParam and lParam must still be valid then.
    m_aAsyncNotify.push_back(std::make_unique<TNotifyUI>(Msg));
    PostKick();
    return;
  }
  auto alive = m_alive;
  // Iterates over a copy, because a notifier may add or remove notifiers while it is called.
  std::vector<INotifyUI*> notifiers = m_aNotifiers;
  for (INotifyUI* n : notifiers) {
    // A notifier removed by an earlier one is not called any more.
    if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), n) == m_aNotifiers.end()) continue;
    n->Notify(Msg);
    if (!*alive) return;
  }
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam,
                                 bool bAsync) {
  TNotifyUI msg;
  msg.pSender = pControl;
  msg.sType = pstrMessage;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, bAsync);
}

void CPaintManagerUI::PostKick() {
  // One posted message is enough for anything queued until it arrives; Dispatch clears the flag.
  if (m_bKickPosted || !m_hWndPaint) return;
  // If posting fails the flag stays false, so the next request tries again.
  m_bKickPosted = ::PostMessageW(m_hWndPaint, DeferredMessage(), 0, 0) != FALSE;
}

// Sends queued notifications first and deletes removed controls afterwards, so a handler still
// finds its sender.
void CPaintManagerUI::DeliverPending() {
  if (m_aAsyncNotify.empty() && m_aDelayedCleanup.empty()) return;
  auto alive = m_alive;
  // What is delivered now counts as a message of its own: notifications it queues follow it.
  ++m_nMessageDepth;
  // Runs until the queue is empty, including what the handlers add. The raised depth keeps
  // messages handled meanwhile from starting a second delivery inside this one.
  while (!m_aAsyncNotify.empty()) {
    std::unique_ptr<TNotifyUI> n = std::move(m_aAsyncNotify.front());
    // Taken out before it is sent, so a nested use of the queue cannot deliver it twice.
    m_aAsyncNotify.erase(m_aAsyncNotify.begin());
    if (!n) continue;  // its control was deleted meanwhile
    SendNotify(*n, false);
    if (!*alive) return;
  }
  std::vector<CControlUI*> cleanup;
  // The list is taken over before deleting. Controls that are queued for deletion by the deletes
  // land in the new list and wait for the next delivery.
  cleanup.swap(m_aDelayedCleanup);
  for (CControlUI* c : cleanup) delete c;
  --m_nMessageDepth;
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) { return AddOnce(m_aPreMessageFilters, pFilter); }

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) { return RemoveOnce(m_aPreMessageFilters, pFilter); }

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) { return AddOnce(m_aMessageFilters, pFilter); }

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) { return RemoveOnce(m_aMessageFilters, pFilter); }

namespace {

// Asks each filter of `filters` in turn; one removed by an earlier filter is skipped. True when
// a filter handled the message or the manager went away meanwhile (`filters` is then gone too,
// which is why `alive` is held by value).
bool RunFilters(const std::vector<IMessageFilterUI*>& filters, std::shared_ptr<bool> alive, UINT uMsg,
                WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Filters may register or remove filters while they run, so the loop uses a copy and checks it
  // against the live list.
  std::vector<IMessageFilterUI*> snapshot = filters;
  for (IMessageFilterUI* f : snapshot) {
    if (std::find(filters.begin(), filters.end(), f) == filters.end()) continue;
    bool handled = false;
    LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
    if (!*alive) return true;
    if (handled) {
      // lRes is written only for a handled message; otherwise it keeps the caller's value.
      lRes = r;
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- Messages ------------------------------------------------------------------------------

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Also called by managers of windows inside this one, which offer it their key messages.
  return RunFilters(m_aPreMessageFilters, m_alive, uMsg, wParam, lParam, lRes);
}

// True means that the message is finished and lRes holds its result; false leaves it to the
// window's own handling. Only the outermost message delivers pending work: one handled inside a
// modal loop started by a handler sees a depth above 0 and leaves the queues alone.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (!m_hWndPaint) return false;
  auto alive = m_alive;
  if (m_nMessageDepth == 0) DeliverPending();
  if (!*alive) return true;
  ++m_nMessageDepth;
  bool handled = Dispatch(uMsg, wParam, lParam, lRes);
  // The depth counter went with the manager, so it is not lowered here.
  if (!*alive) return handled;
  --m_nMessageDepth;
  if (m_nMessageDepth == 0) DeliverPending();
  return handled;
}

bool CPaintManagerUI::Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Carries no data: it exists so that MessageHandler runs, and with it DeliverPending, when no
  // other message comes along.
  if (uMsg == DeferredMessage()) {
    m_bKickPosted = false;
    lRes = 0;
    return true;
  }
  auto alive = m_alive;
  // Filters first: this window's, then (for keys) those of the windows it sits in.
  if (PreMessageHandler(uMsg, wParam, lParam, lRes)) return true;
  if (uMsg >= WM_KEYDOWN && uMsg <= WM_SYSCHAR) {
    // Goes outwards from the nearest parent window, so an outer window's pre-message filters can
    // take keys typed in an inner one.
    for (HWND p = ::GetParent(m_hWndPaint); p; p = ::GetParent(p)) {
      CPaintManagerUI* pm = FromWindow(p);
      if (pm && pm != this && pm->PreMessageHandler(uMsg, wParam, lParam, lRes)) return true;
      if (!*alive) return true;
    }
  }
  if (RunFilters(m_aMessageFilters, m_alive, uMsg, wParam, lParam, lRes)) return true;

  switch (uMsg) {
    case WM_ENABLE:
      if (!wParam) UpdateToolTip(false);
      return false;
    case WM_CLOSE: {
      // Controls still hot or pressed are told the pointer left.
      TEventUI event;
      event.ptMouse = m_ptLastMousePos;
      event.wKeyState = MapKeyState();
      event.dwTimestamp = ::GetTickCount();
      if (CControlUI* hover = m_pEventHover) {
        // Cleared before the event, so a message handled during the event does not send a second
        // leave.
        m_pEventHover = nullptr;
        event.Type = UIEVENT_MOUSELEAVE;
        event.pSender = hover;
        hover->Event(event);
        if (!*alive) return true;
      }
      if (CControlUI* click = m_pEventClick) {
        m_pEventClick = nullptr;
        event.Type = UIEVENT_BUTTONUP;
        event.pSender = click;
        // A point outside the client area, so the release does not land on the pressed control.
        event.ptMouse = POINT{-1, -1};
        click->Event(event);
        if (!*alive) return true;
      }
      UpdateToolTip(false);
      return false;
    }
    case WM_ERASEBKGND:
      // Claims that the background is erased; Paint clears and redraws it, which avoids a flash in
      // between.
      lRes = 1;
      return true;
    case WM_PAINT:
      Paint();
      lRes = 0;
      return true;
    case WM_SIZE:
      if (m_pFocus) {
        TEventUI event;
        event.Type = UIEVENT_WINDOWSIZE;
        event.pSender = m_pFocus;
        event.dwTimestamp = ::GetTickCount();
        m_pFocus->Event(event);
        if (!*alive) return true;
      }
      // The message is not consumed, so the window can react to the new size as well.
      if (m_pRoot) m_pRoot->NeedUpdate();
      m_bUpdateNeeded = true;
      Invalidate();
      return false;
    case WM_TIMER:
      for (const TimerInfo& t : m_aTimers) {
        if (t.uWinTimer == wParam) {
          TEventUI event;
          event.Type = UIEVENT_TIMER;
          event.pSender = t.pSender;
          event.wParam = t.nLocalID;
          event.lParam = lParam;
          event.dwTimestamp = ::GetTickCount();
          event.ptMouse = m_ptLastMousePos;
          // The handler may set or kill timers and so change the list; returning right after it
          // keeps the loop from going on with a stale iterator.
          t.pSender->Event(event);
          lRes = 0;
          return true;
        }
      }
      return false;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Only the look changes with the window's focus. m_pFocus is kept, so the same control has
      // the keyboard when the window is active again.
      if (m_pFocus) m_pFocus->Invalidate();
      return false;
    case WM_SETCURSOR: {
      if (LOWORD(lParam) != HTCLIENT) return false;
      if (m_bMouseCapture) {
        // While a button is held the cursor stays as it is, whatever the pointer crosses.
        lRes = TRUE;
        return true;
      }
      POINT pt;
      ::GetCursorPos(&pt);
      ::ScreenToClient(m_hWndPaint, &pt);
      CControlUI* c = FindControl(pt);
      if (!c || !(c->GetControlFlags() & UIFLAG_SETCURSOR)) return false;
      TEventUI event;
      event.Type = UIEVENT_SETCURSOR;
      event.pSender = c;
      event.ptMouse = pt;
      event.wParam = wParam;
      event.lParam = lParam;
      event.wKeyState = MapKeyState();
      event.dwTimestamp = ::GetTickCount();
      c->Event(event);
      lRes = TRUE;
      return true;
    }
    case WM_CAPTURECHANGED:
      if (m_bMouseCapture && reinterpret_cast<HWND>(lParam) != m_hWndPaint) {
        // Another window took the mouse: the pressed control is released where it is.
        m_bMouseCapture = false;
        if (CControlUI* click = m_pEventClick) {
          m_pEventClick = nullptr;
          TEventUI event;
          event.Type = UIEVENT_BUTTONUP;
          event.pSender = click;
          event.ptMouse = POINT{-1, -1};
          event.dwTimestamp = ::GetTickCount();
          click->Event(event);
        }
      }
      return false;
    default:
      break;
  }
  // The range also covers messages without a case in HandleMouse, for example those of the middle
  // button; these come back as not handled.
  if ((uMsg >= WM_MOUSEMOVE && uMsg <= WM_MBUTTONDBLCLK) || uMsg == WM_MOUSEWHEEL || uMsg == WM_MOUSEHOVER ||
      uMsg == WM_MOUSELEAVE || uMsg == WM_CONTEXTMENU)
    return HandleMouse(uMsg, wParam, lParam, lRes);
  if ((uMsg >= WM_KEYDOWN && uMsg <= WM_SYSCHAR) || uMsg == WM_IME_STARTCOMPOSITION ||
      uMsg == WM_IME_COMPOSITION || uMsg == WM_IME_ENDCOMPOSITION)
    return HandleKeyboard(uMsg, wParam, lParam, lRes);
  return false;
}

// Tells the old control that the pointer left, then the new one that it came; a null hover only
// does the first. False means that a handler destroyed the manager and the caller must return at
// once.
bool CPaintManagerUI::MoveHover(CControlUI* hover, POINT pt, WPARAM wParam, LPARAM lParam) {
  auto alive = m_alive;
  TEventUI e;
  e.ptMouse = pt;
  e.wParam = wParam;
  e.lParam = lParam;
  e.wKeyState = MapKeyState();
  e.dwTimestamp = ::GetTickCount();
  if (CControlUI* old = m_pEventHover) {
    m_pEventHover = nullptr;
    e.Type = UIEVENT_MOUSELEAVE;
    e.pSender = old;
    old->Event(e);
    if (!*alive) return false;
  }
  if (hover) {
    m_pEventHover = hover;
    e.Type = UIEVENT_MOUSEENTER;
    e.pSender = hover;
    hover->Event(e);
    if (!*alive) return false;
  }
  return true;
}

bool CPaintManagerUI::HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  auto alive = m_alive;
  UpdateLayout();
  if (!*alive) return true;
  auto makeEvent = [&](int type, CControlUI* sender, POINT pt) {
    TEventUI e;
    e.Type = type;
    e.pSender = sender;
    e.ptMouse = pt;
    e.wParam = wParam;
    e.lParam = lParam;
    e.wKeyState = MapKeyState();
    e.dwTimestamp = ::GetTickCount();
    return e;
  };
  // Signed values: with the mouse captured the pointer can be left of or above the window. Wheel
  // and context menu messages carry screen positions and convert their own point instead.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (uMsg) {
    case WM_MOUSEMOVE: {
      // The system reports hover and leave once per request. Both cases below reset the flag, so
      // the next move asks again.
      if (!m_bMouseTracking) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE | TME_HOVER;
        tme.hwndTrack = m_hWndPaint;
        tme.dwHoverTime = 400;
        ::TrackMouseEvent(&tme);
        m_bMouseTracking = true;
      }
      m_ptLastMousePos = pt;
      CControlUI* hover = FindControl(pt);
      if (hover && hover->GetManager() != this) return false;
      if (hover != m_pEventHover) {
        UpdateToolTip(false);
        if (!MoveHover(hover, pt, wParam, lParam)) return true;
      }
      // A pressed control gets the moves even when the pointer is over another one, which is what
      // dragging relies on.
      if (m_pEventClick) {
        TEventUI e = makeEvent(UIEVENT_MOUSEMOVE, m_pEventClick, pt);
        m_pEventClick->Event(e);
      } else if (hover && hover == m_pEventHover) {
        TEventUI e = makeEvent(UIEVENT_MOUSEMOVE, hover, pt);
        hover->Event(e);
      }
      lRes = 0;
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      ::SetFocus(m_hWndPaint);
      UpdateToolTip(false);
      m_ptLastMousePos = pt;
      CControlUI* c = FindControl(pt);
      if (!c || c->GetManager() != this) return false;
      // Set before the focus changes: if a focus handler removes the control, ReapObjects clears
      // this member and the check below notices.
      m_pEventClick = c;
      c->SetFocus();
      if (!*alive) return true;
      // With the capture, the release reaches this window even when the pointer has left it.
      SetCapture();
      if (m_pEventClick != c) return true;  // the control left the window in a focus notification
      // The second press of a double click arrives as the double-click event in place of a
      // button-down; the release follows as usual.
      TEventUI e = makeEvent(uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, c, pt);
      c->Event(e);
      lRes = 0;
      return true;
    }
    case WM_LBUTTONUP: {
      m_ptLastMousePos = pt;
      CControlUI* c = m_pEventClick;
      // Cleared before the capture is given up, so the resulting WM_CAPTURECHANGED finds no
      // pressed control and only one release is sent.
      m_pEventClick = nullptr;
      if (m_bMouseCapture) ReleaseCapture();
      if (!c) return false;
      TEventUI e = makeEvent(UIEVENT_BUTTONUP, c, pt);
      c->Event(e);
      lRes = 0;
      return true;
    }
    case WM_RBUTTONDOWN: {
      ::SetFocus(m_hWndPaint);
      UpdateToolTip(false);
      m_ptLastMousePos = pt;
      CControlUI* c = FindControl(pt);
      if (!c || c->GetManager() != this) return false;
      c->SetFocus();
      if (!*alive) return true;
      TEventUI e = makeEvent(UIEVENT_RBUTTONDOWN, c, pt);
      c->Event(e);
      lRes = 0;
      return true;
    }
    case WM_CONTEXTMENU: {
      POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ::ScreenToClient(m_hWndPaint, &client);
      m_ptLastMousePos = client;
      CControlUI* c = FindControl(client);
      if (!c) return false;
      TEventUI e = makeEvent(UIEVENT_CONTEXTMENU, c, client);
      // Replaces the screen position with the control under the pointer, so a parent that handles
      // the event can still tell where it started.
      e.lParam = reinterpret_cast<LPARAM>(c);
      c->Event(e);
      lRes = 0;
      return true;
    }
    case WM_MOUSEWHEEL: {
      POINT client{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ::ScreenToClient(m_hWndPaint, &client);
      m_ptLastMousePos = client;
      CControlUI* c = FindControl(client);
      if (!c || c->GetManager() != this) return false;
      int delta = static_cast<SHORT>(HIWORD(wParam));
      // One event per wheel notch of 120: a delta of -240 gives two steps down. A smaller delta
      // such as 60 divides to 0 and still counts as one step.
      int steps = std::max(1, std::abs(delta) / WHEEL_DELTA);
      for (int i = 0; i < steps; ++i) {
        TEventUI e = makeEvent(UIEVENT_SCROLLWHEEL, c, client);
        e.wParam = MAKELPARAM(delta < 0 ? SB_LINEDOWN : SB_LINEUP, 0);
        c->Event(e);
        if (!*alive) return true;
        // Stop when a notification took the control out of the window.
        if (c->GetManager() != this) break;
      }
      // What is under the pointer may have scrolled away.
      UpdateLayout();
      CControlUI* hover = FindControl(client);
      // The content may have moved under a resting pointer, and no mouse move will report that. A
      // pressed control keeps the hover unchanged.
      if (hover != m_pEventHover && !m_pEventClick && !MoveHover(hover, client, wParam, lParam)) return true;
      lRes = 0;
      return true;
    }
    case WM_MOUSEHOVER: {
      m_bMouseTracking = false;
      CControlUI* c = FindControl(pt);
      if (!c) return false;
      if (m_pEventHover) {
        TEventUI e = makeEvent(UIEVENT_MOUSEHOVER, m_pEventHover, pt);
        m_pEventHover->Event(e);
        if (!*alive) return true;
      }
      // Checked again after the hover event, whose handler may have changed what is under the
      // pointer. No tip is shown for a control without text, during a press or over an open
      // drop-down.
      if (c == m_pEventHover && !c->GetToolTip().IsEmpty() && !m_pEventClick && !HasOpenDropDown(c)) {
        m_pTipControl = c;
        UpdateToolTip(true);
      }
      lRes = 0;
      return true;
    }
    case WM_MOUSELEAVE: {
      m_bMouseTracking = false;
      UpdateToolTip(false);
      if (m_pEventClick) return true;  // still pressed: the control keeps the mouse
      if (CControlUI* old = m_pEventHover) {
        m_pEventHover = nullptr;
        // The leave message carries no position, so the last known one is used.
        TEventUI e = makeEvent(UIEVENT_MOUSELEAVE, old, m_ptLastMousePos);
        old->Event(e);
      }
      lRes = 0;
      return true;
    }
    default:
      return false;
  }
}

bool CPaintManagerUI::HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  auto makeEvent = [&](int type, CControlUI* sender) {
    TEventUI e;
    e.Type = type;
    e.pSender = sender;
    e.chKey = static_cast<TCHAR>(wParam);
    e.wParam = wParam;
    e.lParam = lParam;
    e.ptMouse = m_ptLastMousePos;
    e.wKeyState = MapKeyState();
    e.dwTimestamp = ::GetTickCount();
    return e;
  };
  switch (uMsg) {
    case WM_KEYDOWN: {
      UpdateToolTip(false);
      // Tab moves the focus unless the focused control wants it for itself. Shift held down makes
      // GetKeyState negative, which means backwards.
      if (wParam == VK_TAB && !(m_pFocus && (m_pFocus->GetControlFlags() & UIFLAG_WANTTAB))) {
        SetNextTabControl(::GetKeyState(VK_SHIFT) >= 0);
        lRes = 0;
        return true;
      }
      if (!m_pFocus) return false;
      TEventUI e = makeEvent(UIEVENT_KEYDOWN, m_pFocus);
      // Remembers who got the key press, so the release goes to the same control even if the press
      // moved the focus.
      m_pEventKey = m_pFocus;
      m_pFocus->Event(e);
      lRes = 0;
      return true;
    }
    case WM_KEYUP: {
      if (!m_pEventKey) return false;
      TEventUI e = makeEvent(UIEVENT_KEYUP, m_pEventKey);
      CControlUI* c = m_pEventKey;
      m_pEventKey = nullptr;
      c->Event(e);
      lRes = 0;
      return true;
    }
    case WM_CHAR: {
      if (!m_pFocus) return false;
      TEventUI e = makeEvent(UIEVENT_CHAR, m_pFocus);
      m_pFocus->Event(e);
      lRes = 0;
      return true;
    }
    case WM_SYSKEYDOWN: {
      // Alt + a letter activates the control with that shortcut.
      if (!m_pRoot || !(::GetKeyState(VK_MENU) < 0)) return false;
      // Upper case on both sides, see __FindControlFromShortcut; keys that are not letters or
      // digits are left to the window.
      TCHAR ch = static_cast<TCHAR>(std::towupper(static_cast<wint_t>(wParam)));
      if (!std::iswalnum(ch)) return false;
      CControlUI* c = m_pRoot->FindControl(__FindControlFromShortcut, &ch,
                                           UIFIND_ENABLED | UIFIND_VISIBLE | UIFIND_ME_FIRST | UIFIND_TOP_FIRST);
      if (!c) return false;
      auto alive = m_alive;
      // Focus comes before activation, so the previously focused control gets its kill-focus event
      // before the shortcut takes effect.
      c->SetFocus();
      if (!*alive) return true;
      c->Activate();
      lRes = 0;
      return true;
    }
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION: {
      if (!m_pFocus) return false;
      int type = uMsg == WM_IME_STARTCOMPOSITION ? UIEVENT_IME_START
                 : uMsg == WM_IME_COMPOSITION    ? UIEVENT_IME_COMPOSITION
                                                 : UIEVENT_IME_END;
      TEventUI e = makeEvent(type, m_pFocus);
      // wParam is not a typed character in these messages, so the key is cleared; wParam and
      // lParam still carry the original values.
      e.chKey = 0;
      m_pFocus->Event(e);
      lRes = 0;
      return true;
    }
    default:
      return false;
  }
}

// Places what has changed, then does the work that needs a finished layout: the init notification
// and the requested focus. Cheap when nothing is marked.
void CPaintManagerUI::UpdateLayout() {
  if (!m_bUpdateNeeded || !m_pRoot || !m_hWndPaint) return;
  RECT rc{};
  ::GetClientRect(m_hWndPaint, &rc);
  // Leaves the mark set, so the layout is made up for when the window has a size again.
  if (::IsRectEmpty(&rc) || ::IsIconic(m_hWndPaint)) return;
  // Cleared before placing: an update requested during this pass then sets it again and is not
  // lost.
  m_bUpdateNeeded = false;
  auto alive = m_alive;
  // The whole tree is placed when the root is marked or the window size differs. Otherwise only
  // the marked controls are placed again in their present rectangles.
  if (m_pRoot->IsUpdateNeeded() || !(m_pRoot->GetPos() == rc)) {
    m_pRoot->SetPos(rc, true);
  } else {
    CStdPtrArray found;
    // Collected first and placed afterwards, so placing cannot disturb the walk through the tree.
    m_pRoot->FindControl(__FindControlsFromUpdate, &found, UIFIND_VISIBLE | UIFIND_ME_FIRST | UIFIND_UPDATETEST);
    for (int i = 0; i < found.GetSize(); ++i) {
      auto* c = static_cast<CControlUI*>(found.GetAt(i));
      c->SetPos(c->GetPos(), true);
    }
  }
  if (m_bFirstLayout) {
    // Cleared before sending, so a layout caused by the handler does not announce the window a
    // second time.
    m_bFirstLayout = false;
    SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
    if (!*alive) return;
  }
  if (m_bFocusNeeded) {
    // A control named by SetFocusNeeded wins; without one the focus goes to the next tab stop,
    // which is the first one in a new tree.
    if (CControlUI* target = m_pFocusTarget) {
      m_bFocusNeeded = false;
      m_pFocusTarget = nullptr;
      SetFocus(target, true);
    } else {
      SetNextTabControl();
    }
  }
}

void CPaintManagerUI::Paint() {
  auto alive = m_alive;
  // Runs before BeginPaint, so areas that the layout invalidates are still part of this paint.
  UpdateLayout();
  if (!*alive) return;
  PAINTSTRUCT ps;
  HDC hdc = ::BeginPaint(m_hWndPaint, &ps);
  if (!hdc) return;
  // Starts from transparent pixels, so nothing of the previous frame shows through where controls
  // do not draw.
  if (cairo_t* cr = win32::DcCairo(hdc)) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (m_pRoot && !::IsRectEmpty(&ps.rcPaint)) m_pRoot->DoPaint(hdc, ps.rcPaint);
  if (m_bShowUpdateRect) CRenderEngine::DrawRect(hdc, ps.rcPaint, 1, 0xFFFF0000);
  ::EndPaint(m_hWndPaint, &ps);
}

// Showing needs m_pTipControl to be set beforehand; hiding clears it. The tip window is created at
// the first show and reused.
void CPaintManagerUI::UpdateToolTip(bool show) {
  // A window under a modal dialog (which disables it) shows no tooltip over that dialog.
  if (show && m_hWndPaint && !::IsWindowEnabled(m_hWndPaint)) show = false;
  if (!show) {
    m_pTipControl = nullptr;
    if (m_hwndTooltip && ::IsWindow(m_hwndTooltip) && ::IsWindowVisible(m_hwndTooltip))
      ::ShowWindow(m_hwndTooltip, SW_HIDE);
    return;
  }
  if (!m_pTipControl || !m_hWndPaint) return;
  if (!m_hwndTooltip || !::IsWindow(m_hwndTooltip)) {
    WNDCLASSEXW wc;
    // The class is shared by the tips of all managers in the process and registered by the first
    // one that needs it.
    if (!::GetClassInfoExW(nullptr, kTooltipClass, &wc)) {
      wc = WNDCLASSEXW();
      wc.lpfnWndProc = TooltipProc;
      wc.lpszClassName = kTooltipClass;
      ::RegisterClassExW(&wc);
    }
    m_hwndTooltip = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kTooltipClass, L"",
                                      WS_POPUP, 0, 0, 10, 10, ::GetAncestor(m_hWndPaint, GA_ROOT), nullptr, nullptr,
                                      nullptr);
    if (!m_hwndTooltip) return;
    // Belongs to the tip window from here on; TooltipProc deletes it when the window is destroyed.
    auto* tip = new Tooltip;
    tip->manager = this;
    ::SetWindowLongPtrW(m_hwndTooltip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(tip));
  }
  auto* tip = reinterpret_cast<Tooltip*>(::GetWindowLongPtrW(m_hwndTooltip, GWLP_USERDATA));
  if (!tip) return;
  tip->text = m_pTipControl->GetToolTip();
  tip->wrapWidth = std::max(40, m_pTipControl->GetToolTipWidth());
  // Measuring keeps the wrap width and replaces the bottom with the height the wrapped text needs.
  RECT text{0, 0, tip->wrapWidth, 2000};
  CRenderEngine::DrawText(nullptr, this, text, tip->text, 0, -1, DT_CALCRECT | DT_WORDBREAK | DT_LEFT | DT_TOP);
  SIZE single = CRenderEngine::GetTextSize(nullptr, this, tip->text, -1, 0);
  // Short texts get a narrow tip: with a wrap width of 300, a text 80 wide gives 80 + 12 + 1 = 93,
  // one 500 wide gives 313.
  int w = std::min<int>(tip->wrapWidth, single.cx) + 2 * kTipPad + 1;
  int h = (text.bottom - text.top) + 2 * kTipPad;
  POINT at = m_ptLastMousePos;
  ::ClientToScreen(m_hWndPaint, &at);
  RECT work = win32::WorkArea();
  int x = std::min<int>(at.x + 2, work.right - w);
  int y = at.y + 22;
  // No room below the pointer, so the tip goes above it. With the work area ending at 1000, the
  // pointer at 980 and a height of 27, y would be 1002 and becomes 949.
  if (y + h > work.bottom) y = at.y - h - 4;
  ::SetWindowPos(m_hwndTooltip, HWND_TOPMOST, std::max<int>(x, work.left), std::max<int>(y, work.top), w, h,
                 SWP_NOACTIVATE);
  ::InvalidateRect(m_hwndTooltip, nullptr, FALSE);
  ::ShowWindow(m_hwndTooltip, SW_SHOWNOACTIVATE);
}

}  // namespace DuiLib
