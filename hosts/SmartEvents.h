// What the smart-event editors share on a Hikvision recorder, without any window: the channel
// condition of the device-configuration commands, the STD requests, the default detection
// region, and writing a day's rows into a week of segments.
#pragma once

#include <string>
#include <vector>

#include "hosts/WeeklySegments.h"
#include "platform/sdk/hik/HCNetSDK.h"

namespace smartevents {

// The channel of a device-configuration command: channels up to 64 are channel n of group 0,
// higher ones channel n - 63 of group 1 (65 is channel 2 of group 1).
NET_DVR_CHANNEL_GROUP ChannelCondition(int channel);

// One block read or written with NET_DVR_GetDeviceConfig / NET_DVR_SetDeviceConfig for the
// channel (its condition as above).
bool GetDeviceBlock(LONG login, DWORD command, int channel, void* block, DWORD size);
bool SetDeviceBlock(LONG login, DWORD command, int channel, void* block, DWORD size);
// One block read or written with NET_DVR_GetSTDConfig / NET_DVR_SetSTDConfig; the condition is
// the channel number itself.
bool GetStdBlock(LONG login, DWORD command, int channel, void* block, DWORD size);
bool SetStdBlock(LONG login, DWORD command, int channel, void* block, DWORD size);

// The default region: a polygon just inside the picture's edges, and the middle vertical line.
void SetDefaultPolygon(NET_VCA_POLYGON& polygon);
bool IsDefaultPolygon(const NET_VCA_POLYGON& polygon);  // its first four points, within 0.001
void SetDefaultLine(NET_VCA_LINE& line);
bool IsDefaultLine(const NET_VCA_LINE& line);  // within 0.01

using HikWeek = NET_DVR_SCHEDTIME[MAX_DAYS][MAX_TIMESEGMENT_V30];

// A row as its two buttons show it.
struct RowText {
  int row = 0;  // from 1: the row fills segment row - 1
  std::wstring start;
  std::wstring end;
};

// Checks the rows (each must not end before it starts; no two of them may overlap) and, when
// they pass, writes them into segments 0.. of every day the mask chooses (day indexes as the
// week's). An empty row (same start and end text) clears its segment; segments beyond the rows
// keep what they held. On a failed check the week is not touched and the message is returned;
// "" otherwise. `checkOverlap` false leaves the overlap out.
std::wstring WriteRows(HikWeek& week, const std::vector<RowText>& rows, const std::string& mask,
                       bool checkOverlap = true);

}  // namespace smartevents
