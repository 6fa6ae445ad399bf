// WindowImplBase: a window built from a skin file. It loads the skin when the window is
// created (InitWindow follows), forwards notifications to Notify, drags the window by the
// skin's caption band, keeps round corners, and handles the title-bar buttons by name:
// "closebtn" closes with IDCANCEL, "minbtn", "maxbtn" and "restorebtn" minimise, maximise and
// restore. Escape does nothing by default, so neither it nor "closebtn" ever ends a modal run
// with a code that means success.
//
// A skin that cannot be loaded shows "加载资源文件失败" and ends the process with exit code 1;
// tests (and programs that prefer it) install a handler instead, and the window is then not
// created.
#pragma once

#include <functional>

#include "platform/duilib/builder.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/window.h"

namespace DuiLib {

enum UILIB_RESOURCETYPE {
  UILIB_FILE = 1,
  UILIB_ZIP,
  UILIB_RESOURCE,
  UILIB_ZIPRESOURCE,
};

class UILIB_API WindowImplBase : public CWindowWnd,
                                 public INotifyUI,
                                 public IMessageFilterUI,
                                 public IDialogBuilderCallback {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  // Called with the skin file when it cannot be loaded, instead of ending the process.
  using SkinLoadFailureHandler = std::function<void(const CDuiString& skinFile)>;
  static void SetSkinLoadFailureHandler(SkinLoadFailureHandler handler);

  virtual void InitWindow() {}
  void OnFinalMessage(HWND hWnd) override;
  void Notify(TNotifyUI& msg) override;
  virtual void OnClick(TNotifyUI& msg);

  // The paint manager of the window (public so that helpers and tests can find controls).
  CPaintManagerUI m_PaintManager;

 protected:
  virtual CDuiString GetSkinFolder() { return CDuiString(); }
  virtual CDuiString GetSkinFile() = 0;
  LPCTSTR GetWindowClassName() const override = 0;
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_FILE; }
  virtual CDuiString GetZIPFileName() const { return CDuiString(); }
  virtual LPCTSTR GetResourceID() const { return _T(""); }
  virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);

  CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcActivate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcCalcSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnMouseHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  virtual LONG GetStyle();
};

// The keys of a dialog. Escape presses its cancel button, else its close button; Enter presses
// its default button (OK or save) whichever control has the focus, but for a multi-line edit,
// which keeps its Enter. A button is found by its name, letter case aside: "btn_cancel",
// "btncancel" or "cancelbtn"; a name beginning "btn_close" or "btnclose", or "closebtn"; "btn_ok",
// "btnok" or "btn_save"; only a visible, enabled push button counts. The press is the button's
// "click", so the dialog answers with the code its own button gives. True when a button was
// pressed.
UILIB_API bool PressDialogKeyButton(CPaintManagerUI& pm, WPARAM key);

// Whether the window is a dialog that runs modally: a top-level window whose owner is disabled.
UILIB_API bool IsModalDialog(HWND hwnd);

}  // namespace DuiLib
