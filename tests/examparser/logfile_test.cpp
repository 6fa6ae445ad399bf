// The plug-in's own log files, in a process of their own: the logger starts once per process,
// in the folder "log" beside the host program.
#include <gtest/gtest.h>

#include "examparser/TabulonExports.h"
#include "examparser/TabulonLog.h"
#include "platform/sdk/excel/application.h"
#include "testing/support/TempDir.h"
#include "testing/xlsxfixture/XlsxBuilder.h"

TEST(PluginLog, FilesBesideTheHostProgramWithoutPasswords) {
  excel::RegisterApplicationClass();  // the spreadsheet application is installed
  testing_support::TempDir home;
  testing_support::ScopedEnv programDir("SENTRELLA_PROGRAM_DIR", home.path());
  const std::string book = home.file("cams.xlsx");
  {
    testing_xlsx::XlsxBuilder b(book);
    b.Sheet("摄像头信息")
        .Row(1, 1, {"区域名字", "名称", "IP", "端口", "账号", "密码", "品牌", "备注"})
        .Row(2, 1, {"教学楼", "大门", "10.0.0.1", 554, "admin", "Zq81secret", "大华", ""});
  }
  std::shared_ptr<CIntlgnExlInfo> out;
  EXPECT_EQ(GetCamInfo(book.c_str(), out), "");
  EXPECT_EQ(GetCamInfo(home.file("missing.xlsx").c_str(), out), "文件不存在");
  tabulon::StopLogForTesting();

  const std::string folder = home.path() + "/log/";
  const std::string error = testing_support::ReadFile(folder + "TabulonParseDll_error.log");
  const std::string debug = testing_support::ReadFile(folder + "TabulonParseDll_debug.log");
  EXPECT_NE(error.find("[GetCamInfo] 错误:文件不存在\n"), std::string::npos) << error;
  EXPECT_EQ(error.find("excle path"), std::string::npos);  // information stays out of the error file
  EXPECT_NE(debug.find("log path dir is: " + home.path() + "\n"), std::string::npos) << debug;
  EXPECT_NE(debug.find("[GetCamInfo] excle path:" + book), std::string::npos);
  EXPECT_NE(debug.find("大门"), std::string::npos);
  for (const char* level : {"emerg", "alert", "crit", "error", "warn", "notice", "info", "debug"}) {
    const std::string text = testing_support::ReadFile(folder + "TabulonParseDll_" + level + ".log");
    EXPECT_EQ(text.find("Zq81secret"), std::string::npos) << level;
  }
}
