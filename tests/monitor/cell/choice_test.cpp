// The address a cell plays and its watchdog, for every way of playing, by `StreamType`, the
// cell's full screen and the addresses the record has.
#include <gtest/gtest.h>

#include "live/cell/AddressChoice.h"
#include "live/player/LiveMessages.h"

namespace {

PlayerUrl Record(bool high, bool low) {
  PlayerUrl url;
  url.url[kRtspMain] = "main";
  url.url[kRtspSub] = "sub";
  if (high) url.url[kRtmpHigh] = "1080P";
  if (low) url.url[kRtmpLow] = "480P";
  return url;
}

TEST(AddressChoice, EachWayTakesItsAddressAndWatchdog) {
  struct Case {
    CellPlay way;
    const wchar_t* streamType;
    bool fullScreen, high, low;
    const char* address;
    UINT_PTR timer;
    unsigned ms;
  } cases[] = {
      {CellPlay::kPlay, L"1", false, true, true, "1080P", kTimerFirstPicture, 3000},
      {CellPlay::kPlay, L"1", false, false, true, "main", kTimerFirstPicture, 5000},
      {CellPlay::kPlay, L"", false, true, true, "480P", kTimerFirstPicture, 3000},
      {CellPlay::kPlay, L"2", false, true, false, "sub", kTimerFirstPicture, 3000},
      {CellPlay::kPlay, L"2", true, true, true, "1080P", kTimerFirstPicture, 3000},  // full screen: 1080P
      {CellPlay::kPlay, L"", true, false, false, "main", kTimerFirstPicture, 5000},
      {CellPlay::kPlayByStreamType, L"1", true, false, true, "main", kTimerFirstPicture, 4000},
      {CellPlay::kPlayByStreamType, L"2", true, true, true, "480P", kTimerFirstPicture, 4000},
      {CellPlay::kRtspPlay, L"1", false, true, true, "main", kTimerFirstPicture, 4000},
      {CellPlay::kRtspPlay, L"", false, true, true, "sub", kTimerFirstPicture, 4000},
      {CellPlay::kDistantPlay, L"2", false, true, true, "480P", kTimerFirstPicture, 4000},
      {CellPlay::kDistantPlay, L"", false, true, false, "main", kTimerFirstPicture, 4000},
      {CellPlay::kDistantPlay, L"1", false, false, false, "main", kTimerFirstPicture, 4000},
      {CellPlay::kDistantPlay, L"2", false, true, false, "sub", kTimerFirstPicture, 4000},
      {CellPlay::kSwitchUrl, L"1", false, true, true, "sub", kTimerSwitchCheck, 2000},
      {CellPlay::kSwitchUrl, L"", true, true, true, "main", kTimerSwitchCheck, 2000},
      {CellPlay::kSwitchCamera, L"", true, true, true, "1080P", kTimerSwitchCheck, 1000},
      {CellPlay::kSwitchCamera, L"1", false, false, false, "sub", kTimerSwitchCheck, 1000},
      {CellPlay::kSwitchCamera, L"1", false, false, true, "480P", kTimerSwitchCheck, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "way " << static_cast<int>(c.way) << " StreamType \"" << c.streamType
                                    << "\" full screen " << c.fullScreen << " 1080P " << c.high << " 480P " << c.low);
    const AddressChoice choice = ChooseAddress(c.way, Record(c.high, c.low), c.streamType, c.fullScreen);
    EXPECT_EQ(choice.address, c.address);
    EXPECT_EQ(choice.timer, c.timer);
    EXPECT_EQ(choice.periodMs, c.ms);
  }
}

TEST(AddressChoice, ARecordWithoutTheAddressGivesNone) {
  EXPECT_EQ(ChooseAddress(CellPlay::kPlay, PlayerUrl(), L"1", false).address, "");
  EXPECT_EQ(ChooseAddress(CellPlay::kSwitchUrl, Record(true, true), L"", false).address, "sub");
  PlayerUrl rtmpOnly;
  rtmpOnly.url[kRtmpHigh] = "1080P";
  EXPECT_EQ(ChooseAddress(CellPlay::kSwitchUrl, rtmpOnly, L"1", true).address, "");
}

}  // namespace
