// The "Excel.Application" automation server: an in-process class whose objects read .xlsx
// workbooks (workbook.h) and answer the members of dispids.h through IDispatch::Invoke.
//
// Object model: Application -> Workbooks -> Open(path) -> Workbook -> Sheets -> Item(i) ->
// Worksheet -> Name, UsedRange, Cells; a Range has Rows/Columns (each with Count), Row/Column
// (its top-left corner), Item(row, column) relative to its corner, and Value2 for one cell.
// Value2 gives VT_EMPTY, VT_R8 (numbers, dates as serials), VT_BSTR, VT_BOOL or VT_ERROR
// (the error's code plus 0x800A0000). A failing member answers DISP_E_EXCEPTION with its reason
// in the EXCEPINFO description; members that do not exist answer DISP_E_MEMBERNOTFOUND.
//
// The library registers the class (ProgID "Excel.Application") in the process's class table
// when it is loaded, as an installed application would be found by its clients.
#pragma once

#include "platform/com/guid.h"

namespace excel {

extern const CLSID kApplicationClsid;
constexpr const wchar_t* kApplicationProgId = L"Excel.Application";

// Puts the class into the process's class table / takes it out (as if the application were
// not installed). Both may be called any number of times.
void RegisterApplicationClass();
void RevokeApplicationClass();

// What the server has seen in this process, for tests that check a client releases and quits
// what it started.
struct ServerCounters {
  long liveObjects = 0;  // automation objects not yet released
  long applicationsCreated = 0;
  long quits = 0;
};
ServerCounters Counters();

}  // namespace excel
