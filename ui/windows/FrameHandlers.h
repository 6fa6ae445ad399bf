// Window-frame handling shared by skinned windows that are not WindowImplBase windows (the
// message box, the patrol plan chooser): the skin loaded at creation, dragging by the skin's
// caption band, round corners, the maximised size, the system menu's Close, and a dialog's Enter
// and Escape (`DuiLib::PressDialogKeyButton`).
#pragma once

#include "platform/duilib/UIlib.h"

namespace app {

// HTCAPTION inside the skin's caption band, except over a button, an option, a "TextUI" label
// or nothing at all (HTCLIENT). Always handled.
LRESULT OnNcHitTest(DuiLib::CPaintManagerUI& pm, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
// Gives the window its rounded region (not while minimised); default processing continues.
LRESULT OnSize(DuiLib::CPaintManagerUI& pm, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
// The maximised position and size: the work area of the window's monitor.
LRESULT OnGetMinMaxInfo(DuiLib::CPaintManagerUI& pm, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
// SC_CLOSE becomes WM_CLOSE sent to the window; every other command is the default's.
LRESULT OnSysCommand(DuiLib::CPaintManagerUI& pm, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

// WM_CREATE of such a window: clips its children and siblings, loads the skin into pm and lets
// notifier hear its controls. False when the skin cannot be loaded (the window is then not made).
bool CreateSkinnedWindow(DuiLib::CPaintManagerUI& pm, HWND hwnd, LPCWSTR skin, DuiLib::INotifyUI* notifier);

// The frame messages of such a window (the four above, no non-client area, activation drawn
// by nobody): true when the message is done with *result; false leaves it to the paint
// manager and the default.
bool HandleFrameMessage(DuiLib::CPaintManagerUI& pm, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT* result);

}  // namespace app
