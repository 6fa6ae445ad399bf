// The settings page's rules that need no window.
#include <gtest/gtest.h>

#include <climits>

#include "ui/forms/SettingsRules.h"

namespace {

using namespace settings;

// The expected widths fit (width - 648) / 8: 1920 gives 1272 / 8 = 159, and 630 gives -18 / 8 =
// -2.25, which is cut to -2 where rounding down would give -3. A narrow window thus yields a
// negative width, not zero.
TEST(SettingsRules, AreaOptionsAndFloors) {
  EXPECT_EQ(AreaOptionWidth(1920), 159);
  EXPECT_EQ(AreaOptionWidth(1280), 79);
  EXPECT_EQ(AreaOptionWidth(630), -2);  // rounded towards zero
  // The option width becomes both the left and the right edge of dest.
  EXPECT_EQ(AreaSeparatorImage(159), L"file='系统设置/二级脖子分栏线.png' dest='157,10,159,38'");
  EXPECT_EQ(FloorText(1, 2), L"第2层");
  EXPECT_EQ(FloorText(kBuildingsAreaId, 3), L"3号楼");
  BuildingInfo building;
  building.flag = 2;
  building.buildingType = "A";
  EXPECT_EQ(AreaTypeOf(building), "2-A");
}

// An empty search lists the camera, since an empty text is part of any text. The two "12" rows
// match by address and by name in turn, so a hit in either field is enough.
TEST(SettingsRules, SearchIsACaseSensitiveSubstringOfNameOrAddress) {
  const struct {
    const wchar_t* search;
    const wchar_t* name;
    const wchar_t* address;
    bool listed;
  } cases[] = {
      {L"", L"cam1", L"10.0.0.12", true},      {L"12", L"cam1", L"10.0.0.12", true},
      {L"12", L"Cam-12", L"10.0.0.5", true},   {L"CAM", L"cam1", L"10.0.0.12", false},
      {L"后厨", L"一食堂后厨", L"10.20.1.11", true}, {L"13", L"cam1", L"10.0.0.12", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CameraMatchesSearch(c.search, c.name, c.address), c.listed) << c.search;
}

TEST(SettingsRules, NumbersAndInputs) {
  EXPECT_EQ(DecimalValue(std::string("80ab")), 80);
  EXPECT_EQ(DecimalValue(std::string("abc")), 0);
  EXPECT_EQ(DecimalValue(std::string("")), 0);
  EXPECT_EQ(DecimalValue(std::wstring(L"-7")), -7);
  // A number too large for an int stops at INT_MAX instead of wrapping round.
  EXPECT_EQ(DecimalValue(std::string("99999999999999")), INT_MAX);
  EXPECT_EQ(TrimInput(L"  名字 \r\r"), L"名字");
  EXPECT_EQ(TrimInput(L"   "), L"");
  // Blanks and carriage returns go only from the ends; those between other characters stay.
  EXPECT_EQ(TrimInput(L"a\r b"), L"a\r b");
}

TEST(SettingsRules, DeviceAddressesAreOneHostWithAnOptionalPort) {
  const struct {
    const char* text;
    bool accepted;
  } cases[] = {
      {"10.20.1.11", true},      {"10.20.1.11:8080", true}, {"nvr-1.school.local", true},
      {"", false},               {"-n", false},             {"--help", false},
      {"10.0.0.1 x", false},     {"a;b", false},            {"h/p", false},
      {"10.0.0.1:0", false},     {"10.0.0.1:65536", false}, {"10.0.0.1:", false},
      {"10.0.0.1:80:81", false}, {"h?q", false},            {"host\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsDeviceAddress(c.text), c.accepted) << c.text;
}

// "80ab" is refused here although DecimalValue reads 80 from it, so the form's port check is
// stricter than that conversion.
TEST(SettingsRules, ACameraFormTakesOnlyAPortFrom1To65535) {
  const struct {
    const wchar_t* port;
    bool accepted;
  } cases[] = {
      {L"1", true},      {L"8000", true}, {L"65535", true}, {L"0", false},     {L"65536", false},
      {L"99999", false}, {L"-1", false},  {L"abc", false},  {L"80ab", false},  {L"123456", false},
  };
  for (const auto& c : cases) {
    // The texts are told apart by position alone. Only the third, the port, varies, so it alone
    // decides the result.
    const std::wstring texts[6] = {L"北门", L"10.20.9.36", c.port, L"admin", L"pw", L""};
    AreaCamera camera;
    EXPECT_EQ(ReadCameraForm(texts, true, camera), c.accepted ? std::wstring() : std::wstring(kPortRangeFault))
        << c.port;
    // A refused form must leave the camera unfilled, so the address stays empty.
    EXPECT_EQ(camera.IP.empty(), !c.accepted) << c.port;
  }
}

TEST(SettingsRules, TokenPagesEncodeTheirValues) {
  EXPECT_EQ(TokenPageAddress("http://h/e54/", "tk-1", "", "#6|-1|0"), "http://h/e54/?tz_tk=tk-1#6|-1|0");
  // Values are percent-encoded, a blank as %20 and not as a plus. The fragment in the case above
  // is appended as it stands, and an empty third argument leaves tz_ic out.
  EXPECT_EQ(TokenPageAddress("http://h/e01/", "a&b=c", "IC 1", ""), "http://h/e01/?tz_tk=a%26b%3Dc&tz_ic=IC%201");
}

TEST(SettingsRules, PlanTilesAndPositions) {
  EXPECT_EQ(PlanColumns(1919), 2);
  EXPECT_EQ(PlanColumns(1920), 3);

  // RemovePlan changes the list it gets, so each case starts from a fresh one. Type 1 holds the
  // ids 1, 3, 4 and type 3 holds 2, 5.
  auto plans = [] {
    std::list<MonitorPlan> list;
    for (auto [id, type] : {std::pair{1, 1}, {2, 3}, {3, 1}, {4, 1}, {5, 3}, {6, 7}}) {
      MonitorPlan p;
      p.ID = id;
      p.Type = type;
      list.push_back(p);
    }
    return list;
  };
  const struct {
    int id, type;
    int position;  // among the plans of that type
    size_t left;   // plans after a removal
  } cases[] = {
      {4, 1, 2, 5}, {1, 1, 0, 5}, {5, 3, 1, 5},
      {9, 1, 3, 6},  // none: the count of that type
      {4, 3, 2, 6},  // the id is a plan, not a group
      {6, 7, 0, 5},  // other types are removed but not counted
  };
  for (const auto& c : cases) {
    std::list<MonitorPlan> list = plans();
    // This must be asked before the removal, after which the plan is gone.
    const bool held = PlanPosition(list, c.id, c.type) >= 0;
    // For id 4 of type 1, ids 1 and 3 come first, so the result is 2 and five plans stay.
    EXPECT_EQ(RemovePlan(list, c.id, c.type), c.position) << c.id << "/" << c.type;
    EXPECT_EQ(list.size(), c.left) << c.id << "/" << c.type;
    if (held && c.type != 7) {
      EXPECT_EQ(PlanPosition(plans(), c.id, c.type), c.position);
    }
  }
  // A missing plan gives -1 here, while RemovePlan gives the count of the type, 3.
  EXPECT_EQ(PlanPosition(plans(), 9, 1), -1);
}

TEST(SettingsRules, EmployeeRoles) {
  const std::pair<int, const wchar_t*> roles[] = {
      {1, L"主厨"},   {2, L"厨师"}, {3, L"配餐员"}, {4, L"清洁工"}, {5, L"洗碗工"},
      {6, L"采购员"}, {7, L"其他"}, {0, L""},       {8, L""},       {-1, L""},
  };
  // Numbers outside 1 to 7 give an empty text, not the catch-all role, which belongs to 7.
  for (const auto& r : roles) EXPECT_EQ(EmployeeRole(r.first), r.second) << r.first;
}

}  // namespace
