/*
 * Checks how a record is turned into a task key, a transfer family, a parsed time and a local file
 * path. The key and the family both follow from the host kind together with that vendor's own key,
 * so one table tests them side by side. Paths draw on the same fields plus camera name and times,
 * which is why the cases start from one small record builder and then change single fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "downloads/RecordKeys.h"

namespace {

// The default login 7 is where the "7#" in the expected keys comes from.
ResourceInfo Rec(int kind, const std::string& hik, const std::string& dahua, const std::string& resId, int login = 7) {
  ResourceInfo r;
  r.HostKind = kind;
  r.HikKey = hik;
  r.DahuaKey = dahua;
  r.ResID = resId;
  r.LoginId = login;
  return r;
}

TEST(RecordKeys, KeyAndFamilyFollowKindAndVendorKey) {
  struct Case {
    ResourceInfo rec;
    std::string key;
    bool sdk;
  } cases[] = {
      {Rec(2, "ch01_0001", "", "R1"), "7#ch01_0001", true},
      {Rec(2, "", "", "R1"), "R1", false},  // no vendor key: keyed and fetched like an own-server record
      {Rec(3, "", "d.dav", "R2"), "7#d.dav", true},
      {Rec(3, "h", "", "R2"), "R2", false},
      {Rec(1, "h", "d", "R3"), "R3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TaskKey(c.rec), c.key);
    EXPECT_EQ(IsSdkTransfer(c.rec), c.sdk) << c.key;
  }
  // The same file name on two recorders is two tasks; a record that names its host is keyed by it.
  EXPECT_NE(TaskKey(Rec(2, "ch01_0001", "", "", 1)), TaskKey(Rec(2, "ch01_0001", "", "", 2)));
  // HostId takes precedence over the login: the key starts with "h9", not "1".
  ResourceInfo named = Rec(3, "", "d.dav", "", 1);
  named.HostId = "h9";
  EXPECT_EQ(TaskKey(named), "h9#d.dav");
}

TEST(RecordKeys, CopiesKeepTheDahuaRecordBytes) {
  ResourceInfo r = Rec(3, "", "d", "");
  // Gives 1, 8, 15 and so on, wrapping at 256. Neighbouring bytes differ, so a shifted or
  // shortened copy would show up.
  for (size_t i = 0; i < r.RecordFile.size(); ++i) r.RecordFile[i] = static_cast<uint8_t>(i * 7 + 1);
  ResourceInfo copy = r;
  ResourceInfo assigned;
  // Copy construction and copy assignment are separate operations, so the bytes pass through both.
  assigned = copy;
  EXPECT_EQ(0, std::memcmp(assigned.RecordFile.data(), r.RecordFile.data(), r.RecordFile.size()));
}

TEST(RecordKeys, TimeForms) {
  struct Case {
    const char* text;
    bool ok;
    RecordTime t;
  } cases[] = {
      {"2021/03/04/08:05:07", true, {2021, 3, 4, 8, 5, 7}},
      {"2021/03/04/08:05", true, {2021, 3, 4, 8, 5, 0}},
      {"2021-03-04 08:05", true, {2021, 3, 4, 8, 5, 0}},
      {"2021-03-04 24:05", false, {}},
      {"2021/13/04/08:05", false, {}},
      {"2021/02/30/08:05", false, {}},
      {"2021-04-31 08:05", false, {}},
      {"2024-02-29 08:05", true, {2024, 2, 29, 8, 5, 0}},
      {"2021-03-04T08:05", false, {}},
      {"2021-03-04 8:05", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    RecordTime t;
    ASSERT_EQ(ParseRecordTime(c.text, &t), c.ok) << c.text;
    // After a refused text the content of t is left unchecked.
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<int>({t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second}),
              std::vector<int>({c.t.Year, c.t.Month, c.t.Day, c.t.Hour, c.t.Minute, c.t.Second}))
        << c.text;
  }
}

TEST(RecordKeys, LocalPathsOfEveryFamily) {
  ResourceInfo hikByTime = Rec(2, "7&2021-03-04 08:05&2021-03-04 09:30", "", "");
  // With RequestType 1 the name is built from camera and times: date, start and end give "20210304
  // 08050930".
  hikByTime.RequestType = 1;
  hikByTime.CameraName = "东门";
  hikByTime.StartTime = "2021-03-04 08:05";
  hikByTime.EndTime = "2021-03-04 09:30";
  ResourceInfo dahuaByTime = Rec(3, "", "9&2021-03-04 08:05&2021-03-04 09:30", "");
  dahuaByTime.RequestType = 1;
  dahuaByTime.DahuaCameraName = "操场";
  dahuaByTime.StartTime = hikByTime.StartTime;
  dahuaByTime.EndTime = hikByTime.EndTime;
  ResourceInfo hikFound = Rec(2, "ch01_00000000123", "", "");
  ResourceInfo dahuaFound = Rec(3, "", "/mnt/dvr/x.dav", "");
  dahuaFound.DahuaCameraName = "操场";
  dahuaFound.StartTime = "2021/03/04/08:05";
  ResourceInfo own = Rec(1, "", "", "R1");
  own.ResName = "语文第一课";
  // Slashes become underscores while dots stay, so the name remains a single path component.
  ResourceInfo hostile = Rec(2, "../../etc/passwd", "", "");
  ResourceInfo dots = Rec(1, "", "", "R2");
  ResourceInfo badTime = dahuaFound;
  // A found Dahua file has its time in the name, so an unreadable time yields an empty path.
  badTime.StartTime = "yesterday";

  struct Case {
    ResourceInfo rec;
    std::string remote;
    std::string path;
  } cases[] = {
      {hikByTime, "", "dl/东门_20210304 08050930.mp4"},
      {dahuaByTime, "", "dl/操场_20210304 08050930.dav"},
      {hikFound, "", "dl/ch01_00000000123.mp4"},
      {dahuaFound, "", "dl/操场_202103040805.dav"},
      {own, "/监控资源/三年二班/2021/a.mp4", "dl/三年二班-语文第一课"},
      {hostile, "", "dl/.._.._etc_passwd.mp4"},
      {dots, "/监控资源/../x", "dl/..-"},
      {own, "/录像/2021/a.mp4", "dl/a.mp4-语文第一课"},
      {badTime, "", ""},
  };
  // For own-server records the prefix comes from the remote path: the folder after "/监控资源/", or
  // the last component "a.mp4" for the path under "/录像/".
  for (const Case& c : cases) EXPECT_EQ(DownloadLocalPath("dl", c.rec, c.remote), c.path) << c.path;
  EXPECT_EQ(SafeFileName(".."), "_");
  EXPECT_EQ(SafeFileName("a\nb:c"), "a_b_c");
  EXPECT_EQ(SafeFileName(std::string(300, 'x')).size(), 255u);
  // The last character takes three bytes in UTF-8, making 257. A cut at 255 would keep one of
  // them, so the whole character is dropped.
  EXPECT_EQ(SafeFileName(std::string(254, 'x') + "语").size(), 254u);  // never cut inside a character
}

}  // namespace
