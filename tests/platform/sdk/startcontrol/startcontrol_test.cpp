#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/sdk/startcontrol/StartControl.h"
#include "testing/support/TempDir.h"

using startcontrol::LaunchRequest;
using startcontrol::ParseLaunchRequest;
using startcontrol::StartControl;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

const std::string kPayload =
    "5$http://192.0.2.10:8080/,Broadcast,Chimewell,..\\TZ_Chimewell\\Chimewell.exe#Vq9Rx://tok3n$192.0.2.10:8080$ID42";

}  // namespace

TEST(StartControlForm, SplitsAHandOverIntoItsParts) {
  LaunchRequest r;
  ASSERT_TRUE(ParseLaunchRequest(kPayload, &r));
  EXPECT_EQ(r.kind, 5);
  EXPECT_EQ(r.baseUrl, "http://192.0.2.10:8080/");
  EXPECT_EQ(r.appName, "Broadcast");
  EXPECT_EQ(r.programName, "Chimewell");
  EXPECT_EQ(r.programPath, "..\\TZ_Chimewell\\Chimewell.exe");
  EXPECT_EQ(r.token, "tok3n");
  EXPECT_EQ(r.host, "192.0.2.10:8080");
  EXPECT_EQ(r.identity, "ID42");

  // A token holding "$" and a program path holding commas, blanks and "#" keep them.
  ASSERT_TRUE(ParseLaunchRequest("12$https://h/,A,B,C:\\a, b#c\\x.exe#Vq9Rx://t$k$n$h:1$", &r));
  EXPECT_EQ(r.kind, 12);
  EXPECT_EQ(r.programPath, "C:\\a, b#c\\x.exe");
  EXPECT_EQ(r.token, "t$k$n");
  EXPECT_EQ(r.host, "h:1");
  EXPECT_EQ(r.identity, "");
}

TEST(StartControlForm, RefusesMalformedHandOvers) {
  const std::string tooLong = "5$http://h/,A,B,C#Vq9Rx://" + std::string(startcontrol::kMaxPayload, 't') + "$h$i";
  for (const std::string& bad : {
           std::string(""),
           std::string("5$x"),
           std::string("$http://h/,A,B,C#Vq9Rx://t$h$i"),           // no kind
           std::string("5x$http://h/,A,B,C#Vq9Rx://t$h$i"),          // kind not a number
           std::string("1234567890$http://h/,A,B,C#Vq9Rx://t$h$i"),  // kind too long
           std::string("5$ftp://h/,A,B,C#Vq9Rx://t$h$i"),            // not a web address
           std::string("5$http://,A,B,C#Vq9Rx://t$h$i"),             // no host in it
           std::string("5$http://h/,A,B#Vq9Rx://t$h$i"),             // a field missing
           std::string("5$http://h/,,B,C#Vq9Rx://t$h$i"),            // empty app name
           std::string("5$http://h/,A,B,#Vq9Rx://t$h$i"),            // empty program path
           std::string("5$http://h/,A,B,C#vq9rx://t$h$i"),           // target scheme
           std::string("5$http://h/,A,B,C#Vq9Rx://t$h"),             // identity part missing
           std::string("5$http://h/,A,B,C#Vq9Rx://$h$i"),            // empty token
           std::string("5$http://h/,A,B,C#Vq9Rx://t$$i"),            // empty host
           std::string("5$http://h/,A,B,C#Vq9Rx://t\n$h$i"),         // control character
           tooLong,
       }) {
    EXPECT_FALSE(ParseLaunchRequest(bad)) << bad;
  }
}

TEST(StartControl, RecordsEachHandOverPrivatelyAndReplacesTheLastOne) {
  TempDir dir;
  const std::string record = dir.file("handover");
  ScopedEnv env("SENTRELLA_STARTCONTROL_RECORD", record);
  StartControl control;
  ASSERT_EQ(control.ReadyState(), "ok");

  EXPECT_EQ(control.Launch(kPayload), 1);
  EXPECT_EQ(ReadFile(record), "accepted\n" + kPayload);
  struct stat st {};
  ASSERT_EQ(::stat(record.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(control.Launch("5$x"), 0);
  EXPECT_EQ(ReadFile(record), "refused\n5$x");

  // A link planted at the record path is replaced, and what it pointed at stays untouched.
  testing_support::WriteFile(dir.file("victim"), "keep");
  std::filesystem::remove(record);
  std::filesystem::create_symlink(dir.file("victim"), record);
  EXPECT_EQ(control.Launch(kPayload), 1);
  EXPECT_EQ(ReadFile(dir.file("victim")), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(record));
  EXPECT_EQ(ReadFile(record), "accepted\n" + kPayload);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(StartControl, IsNotReadyWhereItCannotRecordAndThenTakesNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  for (const std::string& record : {dir.file("missing/handover"), dir.file("folder")}) {
    ScopedEnv env("SENTRELLA_STARTCONTROL_RECORD", record);
    StartControl control;
    EXPECT_EQ(control.ReadyState(), "not ready") << record;
    EXPECT_EQ(control.Launch(kPayload), 0) << record;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(StartControl, RecordsInThePerUserFolderByDefault) {
  TempDir dir;
  ScopedEnv noRecord("SENTRELLA_STARTCONTROL_RECORD", "");
  ScopedEnv config("XDG_CONFIG_HOME", dir.path());
  EXPECT_EQ(startcontrol::RecordPath(), dir.path() + "/sentrella/startcontrol.handover");
  StartControl control;
  EXPECT_EQ(control.ReadyState(), "ok");
  EXPECT_EQ(control.Launch(kPayload), 1);
  EXPECT_EQ(ReadFile(dir.path() + "/sentrella/startcontrol.handover"), "accepted\n" + kPayload);
}
