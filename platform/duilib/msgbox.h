// The system's plain message box (MessageBoxW) drawn by the skin kit.
//
// Once turned on (on the UI thread, after the display is set up), every MessageBoxW shows a
// kit window: the caption, an icon for MB_ICON*, the text, and the buttons of the box's type,
// run modally over its owner. The default button (MB_DEFBUTTON*) has the focus, so Return
// presses it. Escape and the close button answer IDCANCEL when the box has a Cancel button and
// IDOK for an OK-only box; boxes without either (Yes/No, Abort/Retry/Ignore) must be answered
// with a button. A box asked for on another thread is shown by the UI thread, and the caller
// waits for the answer.
#pragma once

#include "platform/duilib/base.h"

namespace DuiLib {

UILIB_API void UseSkinnedMessageBoxes(bool on = true);

// Shows one box now on the calling thread (what MessageBoxW does once the kit shows them).
UILIB_API int ShowSkinnedMessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);

}  // namespace DuiLib
