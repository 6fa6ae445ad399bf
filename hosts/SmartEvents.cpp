/*
 * Gives the smart-event editors one way to exchange configuration blocks with a Hikvision recorder
 * and one way to turn edited rows into its week of segments. The device-configuration pair names a
 * channel by group and number, the STD pair by the bare channel number; each call builds its own
 * condition and status, so nothing is kept between calls. WriteRows changes only the week in
 * memory, and sending that to the recorder is a separate step.
 */
#include "hosts/SmartEvents.h"

#include <cmath>
#include <cstring>

namespace smartevents {

namespace {

constexpr int kFirstGroupChannels = 64;
constexpr DWORD kStdStatusSize = 16384;
constexpr float kDefaultPolygon[4][2] = {{0.02f, 0.02f}, {0.98f, 0.02f}, {0.98f, 0.98f}, {0.02f, 0.98f}};

// The request merely points at the condition and the status, so both must outlive the SDK call.
// The status vector must hold at least kStdStatusSize bytes, as the size comes from the constant
// and not from the vector. The data buffers stay null until the caller sets the one for its
// direction.
NET_DVR_STD_CONFIG StdRequest(int32_t* condition, std::vector<char>& status) {
  NET_DVR_STD_CONFIG request{};
  request.lpCondBuffer = condition;
  request.dwCondSize = sizeof *condition;
  request.lpStatusBuffer = status.data();
  request.dwStatusSize = kStdStatusSize;
  return request;
}

}  // namespace

NET_DVR_CHANNEL_GROUP ChannelCondition(int channel) {
  NET_DVR_CHANNEL_GROUP c{};
  c.dwSize = sizeof c;
  if (channel <= kFirstGroupChannels) {
    c.dwChannel = static_cast<DWORD>(channel);
    c.dwGroup = 0;
  } else {
    c.dwChannel = static_cast<DWORD>(channel - (kFirstGroupChannels - 1));
    c.dwGroup = 1;
  }
  return c;
}

bool GetDeviceBlock(LONG login, DWORD command, int channel, void* block, DWORD size) {
  NET_DVR_CHANNEL_GROUP condition = ChannelCondition(channel);
  DWORD status = 0;
  // The count of 1 goes with one condition and one status word; a larger count would need arrays
  // of both.
  return NET_DVR_GetDeviceConfig(login, command, 1, &condition, sizeof condition, &status, block, size) != FALSE;
}

bool SetDeviceBlock(LONG login, DWORD command, int channel, void* block, DWORD size) {
  NET_DVR_CHANNEL_GROUP condition = ChannelCondition(channel);
  DWORD status = 0;
  return NET_DVR_SetDeviceConfig(login, command, 1, &condition, sizeof condition, &status, block, size) != FALSE;
}

bool GetStdBlock(LONG login, DWORD command, int channel, void* block, DWORD size) {
  int32_t condition = channel;
  std::vector<char> status(kStdStatusSize);
  NET_DVR_STD_CONFIG request = StdRequest(&condition, status);
  request.lpOutBuffer = block;
  request.dwOutSize = size;
  return NET_DVR_GetSTDConfig(login, command, &request) != FALSE;
}

bool SetStdBlock(LONG login, DWORD command, int channel, void* block, DWORD size) {
  int32_t condition = channel;
  std::vector<char> status(kStdStatusSize);
  NET_DVR_STD_CONFIG request = StdRequest(&condition, status);
  request.lpInBuffer = block;
  request.dwInSize = size;
  return NET_DVR_SetSTDConfig(login, command, &request) != FALSE;
}

void SetDefaultPolygon(NET_VCA_POLYGON& polygon) {
  polygon.dwPointNum = 4;
  for (int i = 0; i < 4; ++i) {
    polygon.struPos[i].fX = kDefaultPolygon[i][0];
    polygon.struPos[i].fY = kDefaultPolygon[i][1];
  }
}

bool IsDefaultPolygon(const NET_VCA_POLYGON& polygon) {
  for (int i = 0; i < 4; ++i) {
    // A tolerance is used because floats seldom compare exactly equal: 0.9805 still passes for
    // 0.98, 0.982 does not.
    if (std::fabs(polygon.struPos[i].fX - kDefaultPolygon[i][0]) >= 0.001f ||
        std::fabs(polygon.struPos[i].fY - kDefaultPolygon[i][1]) >= 0.001f) {
      return false;
    }
  }
  return true;
}

void SetDefaultLine(NET_VCA_LINE& line) {
  line.struStart = {0.5f, 0.0f};
  line.struEnd = {0.5f, 1.0f};
}

bool IsDefaultLine(const NET_VCA_LINE& line) {
  // The ends are compared in order, so the same line with start and end swapped does not count as
  // the default.
  return std::fabs(line.struStart.fX - 0.5f) < 0.01f && std::fabs(line.struStart.fY) < 0.01f &&
         std::fabs(line.struEnd.fX - 0.5f) < 0.01f && std::fabs(line.struEnd.fY - 1.0f) < 0.01f;
}

std::wstring WriteRows(HikWeek& week, const std::vector<RowText>& rows, const std::string& mask, bool checkOverlap) {
  std::vector<weekly::Segment> segments;
  for (const RowText& r : rows) {
    // Empty rows stay out of the check, since two rows of 00:00 to 00:00 would otherwise be
    // reported as duplicates.
    if (r.start == r.end) continue;
    segments.push_back({r.row, weekly::ParseTimeText(r.start), weekly::ParseTimeText(r.end)});
  }
  const std::wstring refusal =
      checkOverlap ? weekly::CheckSegments(segments, weekly::Order::kEndNotBeforeStart, weekly::Numbering::kOwn)
                   : weekly::CheckOrder(segments, weekly::Order::kEndNotBeforeStart);
  if (!refusal.empty()) return refusal;
  // Every chosen day gets the same rows, so one check covers them all and the week changes
  // only once every day can take them.
  for (int d = 0; d < MAX_DAYS; ++d) {
    if (!weekly::MaskChoosesDay(mask, d)) continue;
    for (const RowText& r : rows) {
      // Keeps the index below inside the day's segments; row 1 is segment 0.
      if (r.row < 1 || r.row > MAX_TIMESEGMENT_V30) continue;
      NET_DVR_SCHEDTIME& t = week[d][r.row - 1];
      // Cleared before the empty-row test, so an emptied row removes the segment it held earlier.
      t = NET_DVR_SCHEDTIME{};
      if (r.start == r.end) continue;
      const weekly::TimeOfDay s = weekly::ParseTimeText(r.start);
      const weekly::TimeOfDay e = weekly::ParseTimeText(r.end);
      // Row 2 with 08:30 and 12:00 puts 8, 30, 12, 0 into segment 1.
      t = NET_DVR_SCHEDTIME{s.hour, s.minute, e.hour, e.minute};
    }
  }
  return L"";
}

}  // namespace smartevents
