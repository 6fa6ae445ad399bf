// The folders snapshots and downloaded recordings are saved into ([SystemSetting]
// "PictureSavePath" and "ReplaySavePath"), and the file names saved there.
#pragma once

#include <string>

namespace CommonTools {

enum class SaveFolderKind { Pictures, Downloads };

// "PictureSavePath" or "ReplaySavePath".
const wchar_t* SaveFolderKey(SaveFolderKind kind);

// Makes the user's own pictures (downloads) folder when it is missing and stores it under the
// kind's key. A folder that cannot be made is not stored: the key keeps its value and an empty
// text comes back.
std::wstring StoreDefaultSaveFolder(SaveFolderKind kind);

// The stored folder; an empty key first gets the default above.
std::wstring SaveFolder(SaveFolderKind kind);

// Gives each empty key its default; every start of the program calls it.
void FillEmptySaveFolders();

// Why nothing can be saved into the folder ("未设置保存路径", "文件夹不存在", ...); empty when it can.
std::wstring SaveFolderProblem(const std::wstring& folder);

// The failure text the user sees: the screen's own words first, then where the file was to go
// and why it is not there.
std::wstring SaveFailureText(const std::wstring& text, const std::wstring& where, const std::wstring& why);

// A path in the folder for stem + extension (".png") that names no file on disk and none given
// out before by this process: the stem, else the stem with "(2)", "(3)", ... Names made from the
// time to the second stay apart when two pictures are taken within a second, even while the
// first is still being written.
std::wstring FreeSavePath(const std::wstring& folder, const std::wstring& stem, const std::wstring& extension);

}  // namespace CommonTools
