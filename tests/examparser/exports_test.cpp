// The exports as a host sees them: results, failures that leave the caller's pointer alone,
// the spreadsheet application quit on every path, and the plug-in loaded by name.
#include <dlfcn.h>

#include "platform/sdk/excel/application.h"
#include "platform/sdk/excel/dispids.h"
#include "tests/examparser/fixture.h"

namespace {

class Exports : public TabulonTest {
 protected:
  std::string CameraBook() {
    const std::string path = Path("cams.xlsx");
    XlsxBuilder b(path);
    b.Sheet("摄像头信息")
        .Row(1, 1, {"区域名字", "名称", "IP", "端口", "账号", "密码", "品牌", "备注"})
        .Row(2, 1, {"教学楼", "大门", "10.0.0.1", 554, "admin", "abc123", "大华", ""});
    EXPECT_TRUE(b.Close());
    return path;
  }
};

}  // namespace

TEST_F(Exports, FailuresLeaveTheCallersResultAndQuitTheApplication) {
  const std::string book = CameraBook();
  const std::string text = Path("notes.xlsx");
  testing_support::WriteFile(text, "这不是工作簿");
  const std::string truncated = Path("cut.xlsx");
  testing_support::WriteFile(truncated, testing_support::ReadFile(book).substr(0, 300));

  struct Case {
    const char* what;
    std::string path;
    DISPID failing;  // 0: none
    const char* message;
  } cases[] = {
      {"missing file", Path("none.xlsx"), 0, "文件不存在"},
      {"not a workbook", text, 0, "文件不存在"},
      {"truncated workbook", truncated, 0, "文件不存在"},
      {"open fails", book, excel::dispid::kOpen, "文件不存在"},
      {"reading a cell fails", book, excel::dispid::kValue2, "excl解析， 未知异常!"},
      {"the used range fails", book, excel::dispid::kUsedRange, "excl解析， 未知异常!"},
      {"the sheet collection fails", book, excel::dispid::kSheets, "excl解析， 未知异常!"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<FailingApplication> failing;
    if (c.failing) failing = std::make_unique<FailingApplication>(c.failing);
    auto before = std::make_shared<CIntlgnExlInfo>();
    std::shared_ptr<CIntlgnExlInfo> out = before;
    const long quits = excel::Counters().quits;
    EXPECT_EQ(GetCamInfo(c.path.c_str(), out), c.message) << c.what;
    EXPECT_EQ(out, before) << c.what;
    EXPECT_EQ(excel::Counters().quits, quits + 1) << c.what;
    // The camera workbook has no exam sheets: only failures before any sheet is read
    // give the exam export the same message.
    if (c.failing != excel::dispid::kValue2 && c.failing != excel::dispid::kUsedRange) {
      EXPECT_EQ(GetTestInfo(c.path.c_str(), out), c.message) << c.what;
      EXPECT_EQ(out, before) << c.what;
    }
  }
  // The reason of a failed opening goes to the log beside the user's message.
  EXPECT_TRUE(LogsContain("not a zip archive"));
  EXPECT_TRUE(Logged(3, "[GetCamInfo] 错误:文件不存在\n"));
}

// One formatted cell in the sheet's last corner makes the used range 17 billion cells. The
// readers give what the used range asks for (a formatted row below the data is a blank row)
// without walking the empty cells: a few thousand reads at most, or the reading fails. Values
// spread that far are refused as a workbook the parser cannot read.
TEST_F(Exports, FarFormattingIsNotWalkedAndOversizedSheetsAreRefused) {
  const std::vector<Cell> header = {"区域名字", "名称", "IP", "端口", "账号", "密码", "品牌", "备注"};
  const std::vector<Cell> camera = {"教学楼", "大门", "10.0.0.1", 554, "admin", "abc123", "大华", ""};
  const std::vector<Cell> roomHeader = {"考试场次", "考场名称", "考场地址", "监考员", "考试科目", "考生人数", "年级"};
  const std::vector<Cell> room = {1, "第一考场", "教学楼101", "王老师", "语文", 40, "七年级"};
  enum Far { kFormatted, kValue };
  auto exam = [&](const std::string& name, bool sessionMarker, Far far) {
    const std::string path = Path(name);
    XlsxBuilder b(path);
    b.Sheet("考试信息").Row(1, 1, {"考试名称", "期中考试"}).Row(2, 1, {"考试类型", "统考"});
    b.Row(4, 1, {sessionMarker ? "考试场次" : "场次", "开始时间", "结束时间"});
    b.Row(5, 1, {1, Cell::Date(2024, 5, 11, 9, 0), Cell::Date(2024, 5, 11, 10, 0)});
    b.Set(1048576, 16384, far == kValue ? Cell("远处") : Cell::Blank());
    b.Sheet("监考教室信息").Row(1, 1, roomHeader).Row(2, 1, room).Set(1048576, 16384, Cell::Blank());
    EXPECT_TRUE(b.Close());
    return path;
  };
  auto cameras = [&](const std::string& name, bool marker) {
    const std::string path = Path(name);
    XlsxBuilder b(path);
    b.Sheet("摄像头信息").Row(1, 1, marker ? header : std::vector<Cell>{"区域"}).Row(2, 1, camera);
    b.Set(1048576, 16384, Cell::Blank());
    EXPECT_TRUE(b.Close());
    return path;
  };
  struct Case {
    const char* what;
    std::string path;
    bool examExport;
    const char* message;
  } cases[] = {
      {"cameras: the formatted row below the data", cameras("c1.xlsx", true), false, "表格第3行摄像头区域名字为空"},
      {"cameras: no marker", cameras("c2.xlsx", false), false, "摄像头信息表头异常"},
      {"exam: read whole", exam("e1.xlsx", true, kFormatted), true, ""},
      {"exam: no session marker", exam("e2.xlsx", false, kFormatted), true, "考试场次表头异常"},
  };
  for (const Case& c : cases) {
    FailingApplication boundedReads(excel::dispid::kValue2, 5000);
    std::shared_ptr<CIntlgnExlInfo> out;
    const std::string error = c.examExport ? GetTestInfo(c.path.c_str(), out) : GetCamInfo(c.path.c_str(), out);
    EXPECT_EQ(error, c.message) << c.what;
  }
  std::shared_ptr<CIntlgnExlInfo> out;
  EXPECT_EQ(GetTestInfo(exam("e3.xlsx", true, kValue).c_str(), out), "excl解析， 未知异常!");
  EXPECT_FALSE(out);
  EXPECT_TRUE(Logged(3, "[CExcelHelper] 表格过大，读取的单元格超过131072个\n"));
}

TEST_F(Exports, NoSpreadsheetApplication) {
  excel::RevokeApplicationClass();
  std::shared_ptr<CIntlgnExlInfo> out;
  EXPECT_EQ(GetCamInfo(CameraBook().c_str(), out), "电脑未安装Office或者WPS");
  EXPECT_FALSE(out);
  EXPECT_TRUE(Logged(3, "[GetCamInfo] 电脑未安装Office或者WPS\n"));
  excel::RegisterApplicationClass();
  EXPECT_EQ(GetCamInfo(CameraBook().c_str(), out), "");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->cameras.size(), 1u);
}

TEST_F(Exports, EachCallHasItsOwnSession) {
  const std::string book = CameraBook();
  const long created = excel::Counters().applicationsCreated;
  std::shared_ptr<CIntlgnExlInfo> first, second;
  EXPECT_EQ(GetCamInfo(book.c_str(), first), "");
  EXPECT_EQ(GetCamInfo(book.c_str(), second), "");
  EXPECT_NE(first, second);
  EXPECT_EQ(excel::Counters().applicationsCreated, created + 2);
  EXPECT_TRUE(Logged(6, "[GetCamInfo] excle path:" + book + "\n"));
}

TEST_F(Exports, LoadedByNameLikeAHost) {
  void* lib = dlopen(TABULON_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using Export = std::string (*)(const char*, std::shared_ptr<CIntlgnExlInfo>&);
  auto cameras = reinterpret_cast<Export>(dlsym(lib, "GetCamInfo"));
  auto exam = reinterpret_cast<Export>(dlsym(lib, "GetTestInfo"));
  ASSERT_NE(cameras, nullptr);
  ASSERT_NE(exam, nullptr);
  EXPECT_EQ(dlsym(lib, "_ZN7tabulon12CExcelHelperC1Ev"), nullptr);  // nothing else is exported

  std::shared_ptr<CIntlgnExlInfo> out;
  EXPECT_EQ(cameras(CameraBook().c_str(), out), "");
  ASSERT_TRUE(out);
  ASSERT_EQ(out->cameras.size(), 1u);
  EXPECT_EQ(out->cameras[0].port, "554");
  EXPECT_EQ(exam(CameraBook().c_str(), out), "缺失考试信息表");
  dlclose(lib);
}
