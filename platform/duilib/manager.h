// The paint manager: one per window built from a skin. It owns the control tree of the window,
// turns window messages into control events, lays out and paints the tree, and delivers
// notifications to the window's notifiers.
//
// Order of things (the rules windows rely on):
// - SendNotify(..., bAsync=false) calls every notifier before it returns.
// - SendNotify(..., bAsync=true) queues the notification; it is delivered once the message
//   being handled now (and every message it nests) is finished, before the next message.
// - A control removed from a container while the window handles a message is deleted only
//   after that message; a notification queued for it is still delivered first.
// - Nothing is sent for controls that are not in a window yet.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/duilib/base.h"

namespace DuiLib {

class CControlUI;

using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, LPVOID);

class UILIB_API CPaintManagerUI {
 public:
  CPaintManagerUI();
  ~CPaintManagerUI();
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // ---- Process-wide ------------------------------------------------------------------
  // The program's folder (with a trailing "/"), and the folder skins and images are read from.
  static HINSTANCE GetInstance();
  static void SetInstance(HINSTANCE hInst);
  static CDuiString GetInstancePath();
  static CDuiString GetCurrentPath();
  static void SetCurrentPath(LPCTSTR pStrPath);
  static const CDuiString& GetResourcePath();
  // Relative paths are taken from the program's folder; a trailing "/" is added.
  static void SetResourcePath(LPCTSTR pStrPath);
  static void SetResourceZip(LPCTSTR pstrZip, bool bCachedResourceZip = false);  // not supported: ignored
  // The thread's message loop; returns when WM_QUIT arrives.
  static void MessageLoop();
  // Lets the paint managers of the message's window and its ancestors see a message before
  // it is dispatched; true when one of them handled it.
  static bool TranslateMessage(const MSG* pMsg);
  static void Term();
  // The manager of a window (nullptr when the window has none).
  static CPaintManagerUI* FromWindow(HWND hWnd);

  // ---- Window --------------------------------------------------------------------------
  void Init(HWND hWnd, LPCTSTR pstrName = nullptr);
  HWND GetPaintWindow() const { return m_hWndPaint; }
  HWND GetTooltipWindow() const { return m_hwndTooltip; }
  HDC GetPaintDC() const { return m_hDcPaint; }
  LPCTSTR GetName() const { return m_sName; }
  POINT GetMousePos() const { return m_ptLastMousePos; }
  SIZE GetClientSize() const;
  SIZE GetInitSize() const { return m_szInitWindowSize; }
  void SetInitSize(int cx, int cy);
  RECT& GetSizeBox() { return m_rcSizeBox; }
  void SetSizeBox(RECT& rcSizeBox) { m_rcSizeBox = rcSizeBox; }
  RECT& GetCaptionRect() { return m_rcCaption; }
  void SetCaptionRect(RECT& rcCaption) { m_rcCaption = rcCaption; }
  SIZE GetRoundCorner() const { return m_szRoundCorner; }
  void SetRoundCorner(int cx, int cy);
  SIZE GetMinInfo() const { return m_szMinWindow; }
  void SetMinInfo(int cx, int cy);
  SIZE GetMaxInfo() const { return m_szMaxWindow; }
  void SetMaxInfo(int cx, int cy);
  int GetTransparent() const { return m_nOpacity; }
  void SetTransparent(int nOpacity);
  void SetBackgroundTransparent(bool bTrans) { m_bAlphaBackground = bTrans; }
  bool IsBackgroundTransparent() const { return m_bAlphaBackground; }
  void SetShowUpdateRect(bool show) { m_bShowUpdateRect = show; }

  bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
  void NeedUpdate();
  void Invalidate();
  void Invalidate(RECT& rcItem);

  // ---- Resources -----------------------------------------------------------------------
  // Resources missing here are looked up in the parent's (fonts, images, default attributes).
  bool UseParentResource(CPaintManagerUI* pm);
  CPaintManagerUI* GetParentResource() const { return m_pParentResourcePM; }

  DWORD GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
  void SetDefaultDisabledColor(DWORD dwColor) { m_dwDefaultDisabledColor = dwColor; }
  DWORD GetDefaultFontColor() const { return m_dwDefaultFontColor; }
  void SetDefaultFontColor(DWORD dwColor) { m_dwDefaultFontColor = dwColor; }
  DWORD GetDefaultLinkFontColor() const { return m_dwDefaultLinkFontColor; }
  void SetDefaultLinkFontColor(DWORD dwColor) { m_dwDefaultLinkFontColor = dwColor; }
  DWORD GetDefaultLinkHoverFontColor() const { return m_dwDefaultLinkHoverFontColor; }
  void SetDefaultLinkHoverFontColor(DWORD dwColor) { m_dwDefaultLinkHoverFontColor = dwColor; }
  DWORD GetDefaultSelectedBkColor() const { return m_dwDefaultSelectedBkColor; }
  void SetDefaultSelectedBkColor(DWORD dwColor) { m_dwDefaultSelectedBkColor = dwColor; }

  // Fonts are numbered: by the skin's id attribute, or in the order they were added.
  TFontInfo* GetDefaultFontInfo();
  void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  DWORD GetCustomFontCount() const { return static_cast<DWORD>(m_fonts.size()); }
  HFONT AddFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  HFONT AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  HFONT GetFont(int id);
  HFONT GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
  bool FindFont(HFONT hFont);
  int GetFontIndex(HFONT hFont);
  void RemoveAllFonts();
  // The font with this id, else the parent's, else the default font (never nullptr).
  TFontInfo* GetFontInfo(int id);
  TFontInfo* GetFontInfo(HFONT hFont);

  const TImageInfo* GetImage(LPCTSTR bitmap);
  // Loads (once) and keeps an image; nullptr when it cannot be read.
  const TImageInfo* GetImageEx(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
  const TImageInfo* AddImage(LPCTSTR bitmap, LPCTSTR type = nullptr, DWORD mask = 0);
  bool RemoveImage(LPCTSTR bitmap);
  void RemoveAllImages();
  void ReloadImages();
  // The file an image name stands for (resource path + name, separators normalised).
  static CDuiString ResolveResourceFile(LPCTSTR name);

  void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
  LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
  bool RemoveDefaultAttributeList(LPCTSTR pStrControlName);
  void RemoveAllDefaultAttributeList();

  // ---- Control tree --------------------------------------------------------------------
  // Makes pControl the root; an earlier root is deleted after the current message.
  bool AttachDialog(CControlUI* pControl);
  bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
  // Forgets everything that refers to a control being deleted.
  void ReapObjects(CControlUI* pControl);
  // A removed control (with its children) is deleted after the current message.
  void AddDelayedCleanup(CControlUI* pControl);
  // Forgets a subtree that leaves the window without being deleted (names, focus, hot and
  // pushed control, timers, option groups).
  void DetachSubtree(CControlUI* pControl);
  // Called by controls whose name changes while they are in the tree.
  void RenameControl(CControlUI* pControl, LPCTSTR pstrOldName);

  bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  CStdPtrArray* GetOptionGroup(LPCTSTR pStrGroupName);
  void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
  void RemoveAllOptionGroups();

  CControlUI* GetRoot() const { return m_pRoot; }
  CControlUI* FindControl(POINT pt) const;
  CControlUI* FindControl(LPCTSTR pstrName) const;
  CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
  CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
  CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
  CStdPtrArray* FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass);

  // ---- Focus, capture, hot control -------------------------------------------------------
  CControlUI* GetFocus() const { return m_pFocus; }
  void SetFocus(CControlUI* pControl, bool bFocusWnd = true);
  // Focuses the control once the window is laid out (instead of the first control taking keys).
  void SetFocusNeeded(CControlUI* pControl);
  bool SetNextTabControl(bool bForward = true);
  CControlUI* GetHotControl() const { return m_pEventHover; }
  CControlUI* GetPushedControl() const { return m_pEventClick; }
  void SetCapture();
  void ReleaseCapture();
  bool IsCaptured() const { return m_bMouseCapture; }

  // ---- Timers of controls: UIEVENT_TIMER with wParam = the control's own id ---------------
  bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
  bool KillTimer(CControlUI* pControl, UINT nTimerID);
  void KillTimer(CControlUI* pControl);
  void RemoveAllTimers();

  // ---- Notifications and filters -------------------------------------------------------
  bool AddNotifier(INotifyUI* pControl);
  bool RemoveNotifier(INotifyUI* pControl);
  void SendNotify(TNotifyUI& Msg, bool bAsync = false);
  void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                  bool bAsync = false);

  bool AddPreMessageFilter(IMessageFilterUI* pFilter);
  bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
  bool AddMessageFilter(IMessageFilterUI* pFilter);
  bool RemoveMessageFilter(IMessageFilterUI* pFilter);

  // Handles a message of the window; true (with lRes) when it is done with it.
  bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  // Lays the tree out now when something asked for it (painting and input do this themselves).
  void UpdateLayout();

  // Checks that the calling thread owns the window (a fault report otherwise).
  void CheckThread(const char* what) const;

 private:
  struct TimerInfo {
    CControlUI* pSender;
    UINT nLocalID;
    UINT_PTR uWinTimer;
  };

  static CControlUI* __FindControlFromPoint(CControlUI* pThis, LPVOID pData);
  static CControlUI* __FindControlFromTab(CControlUI* pThis, LPVOID pData);
  static CControlUI* __FindControlFromShortcut(CControlUI* pThis, LPVOID pData);
  static CControlUI* __FindControlsFromUpdate(CControlUI* pThis, LPVOID pData);
  static CControlUI* __FindControlFromNameHash(CControlUI* pThis, LPVOID pData);
  static CControlUI* __FindControlFromName(CControlUI* pThis, LPVOID pData);
  static CControlUI* __FindControlFromClass(CControlUI* pThis, LPVOID pData);
  static CControlUI* __FindControlsFromClass(CControlUI* pThis, LPVOID pData);
  static CControlUI* __UnmapNames(CControlUI* pThis, LPVOID pData);

  void AddToNameMap(CControlUI* pControl);
  void RemoveFromNameMap(CControlUI* pControl, const CDuiString& name);
  bool Dispatch(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  void DeliverPending();
  void PostKick();
  void Paint();
  void UpdateToolTip(bool show);
  // Tells the hot control the pointer left and the new one it came; false when the manager is gone.
  bool MoveHover(CControlUI* hover, POINT pt, WPARAM wParam, LPARAM lParam);
  bool HandleMouse(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
  bool HandleKeyboard(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

  HWND m_hWndPaint = nullptr;
  HDC m_hDcPaint = nullptr;
  HWND m_hwndTooltip = nullptr;
  CDuiString m_sName;
  DWORD m_ownerThread = 0;

  CControlUI* m_pRoot = nullptr;
  CControlUI* m_pFocus = nullptr;
  CControlUI* m_pEventHover = nullptr;
  CControlUI* m_pEventClick = nullptr;
  CControlUI* m_pEventKey = nullptr;
  CControlUI* m_pTipControl = nullptr;
  CControlUI* m_pFocusTarget = nullptr;  // focused at the first layout (SetFocusNeeded)

  POINT m_ptLastMousePos;
  SIZE m_szMinWindow;
  SIZE m_szMaxWindow;
  SIZE m_szInitWindowSize;
  RECT m_rcSizeBox;
  SIZE m_szRoundCorner;
  RECT m_rcCaption;
  int m_nOpacity = 255;
  bool m_bAlphaBackground = false;
  bool m_bShowUpdateRect = false;
  bool m_bFirstLayout = true;
  bool m_bUpdateNeeded = false;
  bool m_bFocusNeeded = false;
  bool m_bMouseTracking = false;
  bool m_bMouseCapture = false;
  bool m_bKickPosted = false;
  int m_nMessageDepth = 0;
  UINT_PTR m_nextTimerId = 0;

  std::vector<INotifyUI*> m_aNotifiers;
  std::vector<IMessageFilterUI*> m_aPreMessageFilters;
  std::vector<IMessageFilterUI*> m_aMessageFilters;
  std::vector<TimerInfo> m_aTimers;
  std::vector<std::unique_ptr<TNotifyUI>> m_aAsyncNotify;
  std::vector<CControlUI*> m_aDelayedCleanup;
  std::map<std::wstring, std::vector<CControlUI*>> m_mNameHash;
  std::map<std::wstring, std::unique_ptr<CStdPtrArray>> m_mOptionGroups;
  std::unique_ptr<CStdPtrArray> m_foundControls;
  std::shared_ptr<bool> m_alive;  // false once the manager is gone (checked after callbacks)

  CPaintManagerUI* m_pParentResourcePM = nullptr;
  DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
  DWORD m_dwDefaultFontColor = 0xFF000000;
  DWORD m_dwDefaultLinkFontColor = 0xFF0000FF;
  DWORD m_dwDefaultLinkHoverFontColor = 0xFFD3215F;
  DWORD m_dwDefaultSelectedBkColor = 0xFFBAE4FF;
  std::unique_ptr<TFontInfo> m_defaultFont;
  std::map<int, std::unique_ptr<TFontInfo>> m_fonts;
  int m_nextFontId = 0;
  std::map<std::wstring, TImageInfo*> m_images;  // nullptr: could not be read
  std::map<std::wstring, std::wstring> m_defaultAttrs;
};

}  // namespace DuiLib
