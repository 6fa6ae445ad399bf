// Messages between the FTP download worker, the download rows and the download list.
#pragma once

#include "platform/win32/types.h"

// Worker -> row. Sizes travel as 64-bit lparams, so files of 2 GiB and more keep their size.
constexpr UINT WM_FTP_PROGRESS = 0xfff1;   // lparam: bytes received so far
constexpr UINT WM_FTP_TOTAL = 0xfff2;      // lparam: size of the remote file
constexpr UINT WM_DOWNLOAD_DONE = 0xfff3;  // lparam: the worker
constexpr UINT WM_DOWNLOAD_REMOVE = 0xfff4;
// Worker -> row: the transfer ended without the whole file (stall, lost connection, server or
// disk error); lparam: the worker, whose Error() tells why.
constexpr UINT WM_FTP_FAILED = 0xfff5;
