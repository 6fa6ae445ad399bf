// The camera sheet "摄像头信息": one camera per row below the header marker "区域名字".
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "examparser/CameraChecks.h"
#include "examparser/CellText.h"
#include "examparser/ExcelHelper.h"
#include "examparser/TabulonLog.h"

namespace tabulon {
namespace {

enum class Further { kSpecial, kIPv4, kDigits };

struct Check {
  const char* log;
  const char* message;
};

struct Column {
  bool emptyAllowed;
  size_t longest;  // UTF-16 code units
  Further further;
  Check empty, tooLong, invalid;
};

// In sheet order, offset from the marker's column. Log texts take the row prefix.
const Column kColumns[8] = {
    {false, 20, Further::kSpecial,
     {"[CExcelHelper]%s摄像头区域名字为空!\n", "摄像头区域名字为空"},
     {"[CExcelHelper] %s摄像头区域名字长度超过20!\n", "摄像头区域名字长度不能超过20"},
     {"[CExcelHelper] %s摄像头区域名字存在特殊字符!\n", "摄像头区域名字不允许存在特殊字符"}},
    {false, 20, Further::kSpecial,
     {"[CExcelHelper] %s摄像头名字为空!\n", "摄像头名字为空"},
     {"[CExcelHelper] %s摄像头名字长度超过20!\n", "摄像头名字长度不能超过20"},
     {"[CExcelHelper] %s摄像头名字存在特殊字符!\n", "摄像头名字不允许存在特殊字符"}},
    {false, 20, Further::kIPv4,
     {"[CExcelHelper] %s摄像头IP为空!\n", "摄像头IP为空"},
     {"[CExcelHelper] %s摄像头IP长度超过20!\n", "摄像头IP长度不能超过20"},
     {"[CExcelHelper] %s摄像头IP格式不合法!\n", "摄像头IP格式不合法"}},
    {false, 8, Further::kDigits,
     {"[CExcelHelper] %s摄像头端口为空!\n", "摄像头端口为空"},
     {"[CExcelHelper] %s摄像头端口号长度超过8!\n", "摄像头端口号长度不能超过8"},
     {"[CExcelHelper] %s摄像头端口号不为数字!\n", "摄像头端口号必须为数字"}},
    {false, 20, Further::kSpecial,
     {"[CExcelHelper] %s摄像头登陆账号为空!\n", "摄像头登陆账号为空"},
     {"[CExcelHelper] %s摄像头登陆账号长度超过20!\n", "摄像头登陆账号长度不能超过20"},
     {"[CExcelHelper] %s摄像头登陆账号存在特殊字符!\n", "摄像头登陆账号不允许存在特殊字符"}},
    {false, 20, Further::kSpecial,
     {"[CExcelHelper] %s摄像头密码为空!\n", "摄像头密码为空"},
     {"[CExcelHelper]%s摄像头密码长度超过20!\n", "摄像头密码长度不能超过20"},
     {"[CExcelHelper]%s摄像头密码存在特殊字符!\n", "摄像头密码不允许存在特殊字符"}},
    {false, 10, Further::kSpecial,
     {"[CExcelHelper] %s摄像头品牌为空!\n", "摄像头品牌为空"},
     {"[CExcelHelper] %s摄像头品牌超长度过10!\n", "摄像头品牌长度不能超过10"},
     {"[CExcelHelper] %s摄像头品牌存在特殊字符!\n", "摄像头品牌不允许存在特殊字符"}},
    {true, 40, Further::kSpecial,
     {nullptr, nullptr},
     {"[CExcelHelper] %s备注信息长度超过40!\n", "备注信息长度不能超过40"},
     {"[CExcelHelper] %s备注信息存在特殊字符!\n", "备注信息不允许存在特殊字符"}},
};

[[noreturn]] void Refuse(const Check& check, const std::string& prefix) {
  LogWrite(kLogError, check.log, prefix.c_str());
  throw std::runtime_error(prefix + check.message);
}

// `text` is the cell's text narrowed; `wide` as read. A character the 8-bit code page of the
// sheet's rules (GBK) lacks would narrow to a question mark, so it counts as special.
bool PassesFurther(Further test, const std::string& text, const std::wstring& wide) {
  switch (test) {
    case Further::kSpecial: return HasNoSpecialCharacters(text) && FitsGbk(wide);
    case Further::kIPv4: return IsCameraIPv4(text);
    case Further::kDigits: return IsAllDigits(text);
  }
  return false;
}

}  // namespace

bool HasNoSpecialCharacters(const std::string& text) {
  static const std::string kPunctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80 && kPunctuation.find(c) != std::string::npos) return false;
  }
  return true;
}

bool IsCameraIPv4(const std::string& text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  if (b == e) return false;
  int dots = 0;
  size_t i = b;
  while (true) {
    // One segment: digits only, at least one.
    const size_t start = i;
    int value = 0;
    while (i < e && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + (text[i] - '0');
      if (value > 255) return false;
      ++i;
    }
    if (i == start) return false;
    if (value > 0 && text[start] == '0') return false;
    if (i == e) break;
    if (text[i] != '.' || ++dots > 3) return false;
    ++i;
  }
  return dots == 3;
}

bool IsAllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void CExcelHelper::ReadStudentInfo() {
  if (!OpenSheet(L"摄像头信息")) {
    LogWrite(kLogError, "[CExcelHelper::ReadStudentInfo] 打开摄像头信息表失败\n");
    throw std::runtime_error("无考生表");
  }
  int lastRow = 0, lastColumn = 0;
  SizeToRead(&lastRow, &lastColumn);
  int markerRow = 0, markerColumn = 0;
  if (!FindMarker(L"区域名字", lastRow, lastColumn, &markerRow, &markerColumn)) {
    LogWrite(kLogError, "[CExcelHelper::ReadExamMonitor] 摄像头信息表的开始行标识字不匹配!\n");
    throw std::runtime_error("摄像头信息表头异常");
  }

  std::vector<CIntlgnCamInfo> cameras;
  for (int r = markerRow + 1; r <= lastRow; ++r) {
    const std::string prefix = "表格第" + std::to_string(r) + "行";
    std::string fields[8];
    for (int k = 0; k < 8; ++k) {
      const Column& col = kColumns[k];
      const std::wstring text = ReadCellText(r, markerColumn + k);
      const std::string narrow = Narrow(text);
      if (text.empty()) {
        if (!col.emptyAllowed) Refuse(col.empty, prefix);
      } else if (Utf16Length(text) > col.longest) {
        Refuse(col.tooLong, prefix);
      } else if (!PassesFurther(col.further, narrow, text)) {
        Refuse(col.invalid, prefix);
      }
      fields[k] = narrow;
    }
    CIntlgnCamInfo cam{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
    LogWrite(kLogInfo, "[CExcelHelper::ReadStudentInfo] %s 区域:%s 名称:%s IP:%s 端口:%s 账号:%s 品牌:%s 备注:%s\n",
             prefix.c_str(), cam.areaName.c_str(), cam.cameraName.c_str(), cam.ip.c_str(), cam.port.c_str(),
             cam.account.c_str(), cam.brand.c_str(), cam.remark.c_str());
    cameras.push_back(std::move(cam));
  }

  for (size_t i = 0; i < cameras.size(); ++i) {
    for (size_t j = 0; j < cameras.size(); ++j) {
      if (i == j) continue;
      if (cameras[i].ip == cameras[j].ip) {
        LogWrite(kLogError, "[CExcelHelper] 存在摄像头IP相同!\n");
        throw std::runtime_error("表格摄像头IP不能相同");
      }
      if (cameras[i].cameraName == cameras[j].cameraName) {
        LogWrite(kLogError, "[CExcelHelper] 存在摄像头名字相同!\n");
        throw std::runtime_error("表格中摄像头名字不能相同");
      }
    }
  }
  if (!cameras.empty()) cameraResult_->cameras = std::move(cameras);
}

}  // namespace tabulon
