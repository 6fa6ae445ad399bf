// The system's folder and open-file choosers (SHBrowseForFolderW, GetOpenFileNameW) drawn by
// the skin kit.
//
// Once turned on (on the UI thread, after the display is set up), a chooser is a kit window run
// modally over its owner: the folder it shows with a button one level up, an edit where a path
// can be typed (Return goes there), and the folder's entries. A click on a folder opens it; in
// the file chooser a click on a file marks it. "确定" answers the shown folder (folder chooser)
// or the marked file (file chooser); "取消", Escape and the close button cancel. The first
// folder is the request's, else the user's home folder. The file chooser lists the files of
// the request's filter (its patterns separated by ";", letter case ignored), every file when
// the filter has no pattern.
#pragma once

#include "platform/duilib/base.h"
#include "platform/win32/choosers.h"

namespace DuiLib {

UILIB_API void UseSkinnedChoosers(bool on = true);

// Shows one chooser now on the calling thread (what the chooser calls do once the kit shows them).
UILIB_API win32::ChooserAnswer ShowSkinnedChooser(const win32::ChooserRequest& request);

}  // namespace DuiLib
