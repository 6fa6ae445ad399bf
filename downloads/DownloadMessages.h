// Messages between the FTP download worker, the download rows and the download list.
#pragma once

#include "platform/win32/message.h"

// A recording to download: the control bar or the download-by-time dialog -> the replay wall ->
// the download list. lparam: a heap ResourceInfo that belongs to the receiver, which frees it
// (the wall after posting its own copy on).
constexpr UINT WM_DOWNLOAD_ADDTASK = WM_USER + 241;  // 1265
// The download list -> the replay wall: one queued download ended.
constexpr UINT WM_DOWNLOAD_FINISHED = WM_USER + 266;  // 1290

// Worker -> row. Sizes travel as 64-bit lparams, so files of 2 GiB and more keep their size.
constexpr UINT WM_FTP_PROGRESS = 0xfff1;   // lparam: bytes received so far
constexpr UINT WM_FTP_TOTAL = 0xfff2;      // lparam: size of the remote file
constexpr UINT WM_DOWNLOAD_DONE = 0xfff3;  // lparam: the worker
constexpr UINT WM_DOWNLOAD_REMOVE = 0xfff4;
// Worker -> row: the transfer ended without the whole file (stall, lost connection, server or
// disk error); lparam: the worker, whose Error() tells why.
constexpr UINT WM_FTP_FAILED = 0xfff5;

// Rows and windows -> download list. A row is named by its id (lparam), never by a pointer:
// a posted message may arrive after the row is gone, and the list then finds no such row.
constexpr UINT WM_DOWNLOAD_START = 1266;        // lparam: row id, prepared and ready to start
constexpr UINT WM_DOWNLOAD_PAUSE = 1267;        // lparam: row id of a running FTP row
constexpr UINT WM_DOWNLOAD_RESUME = 1268;       // lparam: row id of a paused FTP row
constexpr UINT WM_DOWNLOADLIST_TOGGLE = 1269;
constexpr UINT WM_DOWNLOAD_CANCEL = 1293;       // lparam: row id
// Row -> list: the row's transfer broke off; the row keeps its failure text until cancelled.
constexpr UINT WM_DOWNLOAD_FAILED = 0xfff6;     // lparam: row id
// A Dahua progress callback -> its row's window: wparam the total, lparam the received size.
constexpr UINT WM_DAHUA_PROGRESS = 0xfff7;
