// Folder and file choosers. The dialog itself is not drawn here: whoever shows choosers
// (the skin kit, a desktop chooser, or a test that scripts the answers) installs a handler;
// the calls below turn its answer into what the Win32 calls return. Without a handler every
// chooser counts as cancelled.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

// ---- Folder browser -------------------------------------------------------------------

struct ITEMIDLIST;  // the chosen folder; free it with ILFree
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;

struct BROWSEINFOW {
  HWND hwndOwner = nullptr;
  LPCITEMIDLIST pidlRoot = nullptr;
  LPWSTR pszDisplayName = nullptr;  // MAX_PATH characters: receives the folder's name
  LPCWSTR lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;  // not called
  LPARAM lParam = 0;
  int iImage = 0;
};

// nullptr when cancelled. A chosen item without a file-system path gives an item list whose
// SHGetPathFromIDListW fails.
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info);
// `path` holds MAX_PATH characters; FALSE (and "") when the item has no path that fits.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST item, LPWSTR path);
void ILFree(LPITEMIDLIST item);

// ---- Open-file chooser ----------------------------------------------------------------

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

struct OPENFILENAMEW {
  DWORD lStructSize = 0;
  HWND hwndOwner = nullptr;
  HINSTANCE hInstance = nullptr;
  LPCWSTR lpstrFilter = nullptr;  // pairs of description and pattern, ending with an empty text
  LPWSTR lpstrCustomFilter = nullptr;
  DWORD nMaxCustFilter = 0;
  DWORD nFilterIndex = 0;
  LPWSTR lpstrFile = nullptr;  // receives the choice
  DWORD nMaxFile = 0;          // in characters
  LPWSTR lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  LPCWSTR lpstrInitialDir = nullptr;
  LPCWSTR lpstrTitle = nullptr;
  DWORD Flags = 0;
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  LPCWSTR lpstrDefExt = nullptr;
  LPARAM lCustData = 0;
  void* lpfnHook = nullptr;  // not called
  LPCWSTR lpTemplateName = nullptr;
  void* pvReserved = nullptr;
  DWORD dwReserved = 0;
  DWORD FlagsEx = 0;
};

// TRUE when files were chosen. One file: lpstrFile holds its full path. Several (with
// OFN_ALLOWMULTISELECT | OFN_EXPLORER): the folder, then each file name, each ended by a
// "\0", and one more "\0" at the end; nFileOffset is where the first name begins. FALSE
// when cancelled (CommDlgExtendedError() 0) or on an error (CommDlgExtendedError() says
// which; FNERR_BUFFERTOOSMALL puts the characters needed into lpstrFile[0]).
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
DWORD CommDlgExtendedError();

namespace win32 {

struct ChooserRequest {
  enum class Kind { Folder, OpenFile };
  Kind kind = Kind::Folder;
  HWND owner = nullptr;
  std::wstring title;
  // OpenFile only: (description, pattern) pairs in order, the pattern empty when the list
  // ends on a description; the filter index (1-based, 0 = none), the first folder shown,
  // and whether several files may be chosen.
  std::vector<std::pair<std::wstring, std::wstring>> filters;
  DWORD filterIndex = 0;
  std::wstring initialFolder;
  bool multiple = false;
  DWORD flags = 0;
};

struct ChooserAnswer {
  bool chosen = false;              // false: cancelled
  std::vector<std::wstring> paths;  // Folder: one path ("" for an item outside the file system)
};

using ChooserHandler = std::function<ChooserAnswer(const ChooserRequest&)>;

// Installs the handler that shows choosers (nullptr: every chooser is cancelled). It runs
// on the thread that called the chooser function.
void SetChooserHandler(ChooserHandler handler);

}  // namespace win32
