// The rules of plans that have no window: the stay time and the camera text a card saves.
#include <gtest/gtest.h>

#include "plans/PlanRules.h"

namespace {

TEST(PlanRules, StayTimeIsADecimalNumberFromTenToAThousand) {
  struct Case {
    const wchar_t* text;
    const wchar_t* refusal;  // empty: accepted
    int seconds;
  };
  const Case cases[] = {
      {L"10", L"", 10},
      {L"1000", L"", 1000},
      {L"0030", L"", 30},
      {L"9", L"停留时长不能低于10秒", 0},
      {L"", L"停留时长不能低于10秒", 0},
      {L"1001", L"停留时长不能超过1000秒", 0},
      // Far past any integer: refused as too long, never read into a wrapped-around number.
      {L"4294967306", L"停留时长不能超过1000秒", 0},
      {L"99999999999999999999999999", L"停留时长不能超过1000秒", 0},
      {L"abc", L"停留时长必须为数字", 0},
      {L"-5", L"停留时长必须为数字", 0},
      {L" 30", L"停留时长必须为数字", 0},
      {L"３０", L"停留时长必须为数字", 0},  // full-width digits are not digits
  };
  for (const Case& c : cases) {
    int seconds = -1;
    EXPECT_EQ(plans::CheckStayTime(c.text, &seconds), c.refusal) << c.text;
    if (*c.refusal == L'\0') {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
}

TEST(PlanRules, CameraTextHoldsOnlyCellsWithACamera) {
  const std::vector<plans::CellCamera> cells = {
      {L"102", L"一食堂备餐间"}, {L"", L"待添加"},   {L"9", L"待添加"},  // a placeholder, even with an id
      {L"203", L"二食堂就餐区"}, {L"", L"无编号"},   {L"7", L""},
  };
  EXPECT_EQ(plans::CamInfoText(cells), "102,一食堂备餐间|203,二食堂就餐区|");
  EXPECT_EQ(plans::CamInfoText({}), "");
  // Three cameras stay three entries whatever their names hold.
  const std::vector<plans::CellCamera> separators = {{L"101", L"后厨|东"}, {L"102", L"备餐,间"}, {L"103", L"仓库"}};
  EXPECT_EQ(plans::CamInfoText(separators), "101,后厨东|102,备餐间|103,仓库|");
}

}  // namespace
