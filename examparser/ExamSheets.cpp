// The exam sheets: "考试信息" (name, type and the sessions below "考试场次") and "监考教室信息"
// (one invigilation room per row, each naming its session).
#include <cstdint>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <vector>

#include "examparser/CellText.h"
#include "examparser/Clock.h"
#include "examparser/ExcelHelper.h"
#include "examparser/TabulonLog.h"

namespace tabulon {
namespace {

// A local date and time in wall-clock terms, comparable to the second.
struct Moment {
  int64_t day = 0;  // days since 1899-12-30
  int64_t second = 0;  // of the day
  int64_t total() const { return day * 86400 + second; }
};

bool ToMoment(const SYSTEMTIME& t, Moment* out) {
  DATE serial = 0;
  if (!SystemTimeToVariantTime(&t, &serial) || serial < 0) return false;
  out->day = static_cast<int64_t>(serial);
  out->second = t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
  return true;
}

const std::regex& TimePattern() {
  static const std::regex pattern(R"((\d{4})-(\d{1,2})-(\d{1,2})\s+(\d{1,2}):(\d{2}))", std::regex::ECMAScript);
  return pattern;
}

// A session time text that matched the pattern, as a moment (seconds 0).
Moment ParseSessionTime(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, TimePattern())) throw std::invalid_argument("不是日期时间: " + text);
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(std::stoi(m[1]));
  t.wMonth = static_cast<WORD>(std::stoi(m[2]));
  t.wDay = static_cast<WORD>(std::stoi(m[3]));
  t.wHour = static_cast<WORD>(std::stoi(m[4]));
  t.wMinute = static_cast<WORD>(std::stoi(m[5]));
  t.wSecond = 0;
  Moment moment;
  if (!ToMoment(t, &moment)) throw std::out_of_range("日期时间不存在: " + text);
  return moment;
}

std::string Format(const char* format, int a, int b = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

struct AcceptedSession {
  int number;
  Moment start, end;
};

}  // namespace

void CExcelHelper::ReadTestInfo() {
  const std::wstring sheetName = L"考试信息";
  if (!OpenSheet(sheetName)) {
    LogWrite(kLogError, "[CExcelHelper::ReadTestInfo] 打开\"%s\"表失败!请检查该表是否存在\n", Narrow(sheetName).c_str());
    throw std::runtime_error("缺失考试信息表");
  }
  int lastRow = 0, lastColumn = 0;
  SizeToRead(&lastRow, &lastColumn);

  int row = 0, column = 0;
  const std::wstring nameMarker = L"考试名称";
  if (!FindMarker(nameMarker, lastRow, lastColumn, &row, &column)) {
    LogWrite(kLogError, "[ReadTestInfo] 没有找到\"%s\"的标识\n", Narrow(nameMarker).c_str());
    throw std::runtime_error("考试信息表头无考试名称");
  }
  const std::wstring name = ReadCellText(row, column + 1);
  if (name.empty()) {
    LogWrite(kLogError, "[ReadTestInfo]读取考试名称异常，考试名称为空\n");
    throw std::runtime_error("考试名称为空!");
  }
  if (Utf16Length(name) > 30) {
    LogWrite(kLogError, "[CExcelHelper]考试名称长度不能超过30!\n");
    throw std::runtime_error("考试名称长度不能超过30");
  }
  LogWrite(kLogInfo, "[ReadTestInfo]:考试名称: %s\n", Narrow(name).c_str());

  if (!FindMarker(L"考试类型", lastRow, lastColumn, &row, &column)) {
    LogWrite(kLogError, "[ReadTestInfo] 未找到考试类型\n");
    throw std::runtime_error("未找到考试类型");
  }
  const std::wstring type = ReadCellText(row, column + 1);
  if (type.empty()) {
    LogWrite(kLogError, "[ReadTestInfo]读取考试类型异常，考试类型为空\n");
    throw std::runtime_error("考试类型为空!");
  }
  LogWrite(kLogInfo, "[ReadTestInfo]:考试类型: %s\n", Narrow(type).c_str());

  const SYSTEMTIME now = LocalNow();
  char identifier[64];
  std::snprintf(identifier, sizeof identifier, "%d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  exam_.name = Narrow(name);
  exam_.type = Narrow(type);
  exam_.identifier = identifier;
  Moment nowMoment;
  ToMoment(now, &nowMoment);

  if (!FindMarker(L"考试场次", lastRow, lastColumn, &row, &column)) throw std::runtime_error("考试场次表头异常");
  std::vector<CIntlgnSession> sessions;
  std::vector<AcceptedSession> accepted;
  for (int r = row + 1; r <= lastRow; ++r) {
    const std::wstring numberText = ReadCellText(r, column);
    if (numberText.empty()) continue;
    int number = 0;
    if (!ToInt(numberText, &number)) throw std::runtime_error("考试场次只能为数字!");
    const std::string start = Narrow(ReadCellDate(r, column + 1));
    if (!std::regex_match(start, TimePattern())) throw std::runtime_error("考试开始时间格式错误!");
    const std::string end = Narrow(ReadCellDate(r, column + 2));
    if (!std::regex_match(end, TimePattern())) throw std::runtime_error("考试结束时间格式错误!");

    try {
      const Moment s = ParseSessionTime(start);
      const Moment e = ParseSessionTime(end);
      if (s.total() < nowMoment.total()) {
        throw std::runtime_error(Format("禁止创建已经开始或已经结束的考试!\n考试场次为:%d", number));
      }
      if (e.total() < s.total()) throw std::runtime_error(Format("\"考试场次:%d\"的结束时间异常!", number));
      if (e.day != s.day) throw std::runtime_error("仅支持同一天内的一场考试!");
      for (const AcceptedSession& before : accepted) {
        // Touching ends count as an overlap.
        if (!(before.end.total() < s.total() || e.total() < before.start.total())) {
          throw std::runtime_error(Format("场次%d和场次%d的时间重叠!", number, before.number));
        }
      }
      accepted.push_back({number, s, e});
    } catch (const std::exception& ex) {
      LogWrite(kLogError, "[CExcelHelper::ReadTestInfo]异常:%s, timeInfo:%s", ex.what(), start.c_str());
      throw;
    } catch (...) {
      LogWrite(kLogError, "[CExcelHelper::ReadTestInfo]未知异常! timeInfo:%s\n", start.c_str());
      throw std::runtime_error("解析考试信息表的未知异常");
    }
    CIntlgnSession session;
    session.number = number;
    session.start = start;
    session.end = end;
    sessions.push_back(std::move(session));
  }
  exam_.sessions = std::move(sessions);
  ReadExamMonitor();
}

void CExcelHelper::ReadExamMonitor() {
  if (!OpenSheet(L"监考教室信息")) {
    LogWrite(kLogError,
             "[CExcelHelper::ReadExamMonitor] 打开监考老师表失败， 请检查 表格是否存在？ 或命名异常\n");
    throw std::runtime_error("无监考教室信息表");
  }
  int lastRow = 0, lastColumn = 0;
  SizeToRead(&lastRow, &lastColumn);
  int markerRow = 0, s = 0;
  if (!FindMarker(L"考试场次", lastRow, lastColumn, &markerRow, &s)) {
    LogWrite(kLogError, "[CExcelHelper::ReadExamMonitor] 监考教室信息表的开始行标识字不匹配!\n");
    throw std::runtime_error("监考教室信息表表头异常");
  }

  std::vector<CIntlgnRoom> rooms;
  for (int r = markerRow + 1; r <= lastRow; ++r) {
    const std::wstring session = ReadCellText(r, s);
    if (session.empty()) {
      for (int k = 1; k <= 6; ++k) {
        if (!ReadCellText(r, s + k).empty()) {
          throw std::runtime_error("第" + std::to_string(r) + "的监考场次不能为空!");
        }
      }
      continue;
    }
    if (Utf16Length(session) > 12) throw std::runtime_error("考试场次长度不能大于12!");
    if (!IsDigits(session)) throw std::runtime_error("考试场次只能为数字!");
    int number = 0;
    bool known = false;
    if (ToInt(session, &number)) {
      for (const CIntlgnSession& ses : exam_.sessions) known = known || ses.number == number;
    }
    if (!known) throw std::runtime_error("监考教室信息子表中考试场次" + Narrow(session) + "不存在!");

    const std::wstring invigilator = ReadCellText(r, s + 3);
    if (invigilator.empty()) throw std::runtime_error("监考员名称不能为空!");
    if (GbkLength(invigilator) > 30) throw std::runtime_error("监考员名称长度不应大于30!");
    const std::string inv = Narrow(invigilator);

    struct Field {
      int offset;
      size_t longest;
      const char* empty;
      const char* tooLong;
    };
    static const Field kFields[] = {
        {1, 30, "的考场名称不能为空!", "的考场名称长度不能大于30!"},
        {2, 30, "的考场地址不能为空!", "的考场地址长度不能大于30!"},
        {4, 12, "的考试科目不能为空!", "的考试科目长度不能大于12!"},
        {5, 12, "的考生人数不能为空!", "的考生人数长度不能大于12!"},
        {6, 12, "的年级不能为空!", "的年级长度不能大于12!"},
    };
    std::wstring values[7];
    for (const Field& f : kFields) {
      const std::wstring text = ReadCellText(r, s + f.offset);
      if (text.empty()) throw std::runtime_error(inv + f.empty);
      if (Utf16Length(text) > f.longest) throw std::runtime_error(inv + f.tooLong);
      int examinees = 0;
      if (f.offset == 5 && !ToInt(text, &examinees)) throw std::runtime_error("考生人数只能为数字!");
      values[f.offset] = text;
    }
    CIntlgnRoom room;
    room.invigilator = inv;
    room.session = number;
    room.roomName = Narrow(values[1]);
    room.roomAddress = Narrow(values[2]);
    room.subject = Narrow(values[4]);
    ToInt(values[5], &room.examinees);
    room.grade = Narrow(values[6]);
    rooms.push_back(std::move(room));
  }

  for (const CIntlgnRoom& room : rooms) {
    for (CIntlgnSession& session : exam_.sessions) {
      if (session.number == room.session) session.rooms.push_back(room);
    }
  }
  if (examResult_ && !exam_.name.empty()) examResult_->test = exam_;
}

}  // namespace tabulon
