// One spreadsheet automation session per export call: starts the spreadsheet application,
// opens the workbook, and offers the sheet readers their primitives (sheets by name, the used
// range, header markers, cells as text or as dates). The readers throw std::runtime_error with
// the message the export returns; automation failures surface as CAutomationException, and so
// does a workbook that needs more than tunables::kMaxCellsRead cells read.
#pragma once

#include <memory>
#include <string>

#include "examparser/DispatchDriver.h"
#include "examparser/TabulonExports.h"

namespace tabulon {

class CExcelHelper {
 public:
  CExcelHelper();
  virtual ~CExcelHelper();  // releases every object and quits the application
  CExcelHelper(const CExcelHelper&) = delete;
  CExcelHelper& operator=(const CExcelHelper&) = delete;

  // Reads a sheet of user ids and card ids on the current sheet (header row 1 with "UserID"
  // and "CardID" in any letter case) into "user,card|user,card". 0 on success, 1 when a
  // column is missing, 2 when a row has only one of the two (text then holds the message),
  // -1 on any failure.
  virtual int ReadUserCardList(int lastRow, int lastColumn, std::string& text);

  // The workers of the two exports: start, open, read. Throw on the first failure.
  void RunCameraWorker(const char* path);
  void RunExamWorker(const char* path);

  const std::shared_ptr<CIntlgnExlInfo>& cameraResult() const { return cameraResult_; }
  const std::shared_ptr<CIntlgnExlInfo>& examResult() const { return examResult_; }

  // Primitives.
  bool StartApplication();
  bool OpenWorkbook(const std::string& path);
  bool OpenSheet(const std::wstring& name);
  // The last row and column of the current sheet's used range, as sheet coordinates.
  void UsedSize(int* lastRow, int* lastColumn);
  // The part of the used range the readers walk: no column past the last that holds a value,
  // and no row past the one below the last row that holds a value. Cells beyond carry at most
  // formatting and all read as empty, so walking them could change nothing but the time taken
  // (one such row is kept: a reader that stops at an empty row reports it).
  void SizeToRead(int* lastRow, int* lastColumn);
  std::wstring ReadCellText(int row, int column);
  std::wstring ReadCellDate(int row, int column);
  // Where the sheet's values end: the last row and the last column holding one (0 for none).
  void LastDataCell(int* row, int* column);
  // The first cell (rows 1..lastRow, each over columns 1..lastColumn) whose text is `marker`.
  bool FindMarker(const std::wstring& marker, int lastRow, int lastColumn, int* row, int* column);

  // The sheet readers.
  void ReadStudentInfo();  // the camera sheet
  void ReadTestInfo();     // the exam information, then the rooms
  void ReadExamMonitor();  // the invigilation rooms

 private:
  void StartWorker(const char* path);
  void ReadCell(int row, int column, VARIANT* value);

  std::shared_ptr<CIntlgnExlInfo> cameraResult_;
  std::shared_ptr<CIntlgnExlInfo> examResult_;
  CDispatchDriver application_;
  CDispatchDriver workbooks_;
  CDispatchDriver workbook_;
  CDispatchDriver sheets_;
  CDispatchDriver sheet_;
  CDispatchDriver range_;
  CIntlgnTestInfo exam_;
  long cellsRead_ = 0;
};

}  // namespace tabulon
