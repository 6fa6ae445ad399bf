/*
 * Rewrites the weekly schedule inside a recorder's configuration block in memory; nothing here
 * talks to the device. Both brands walk the days from Monday and ask the mask about each, so days
 * it leaves out keep what the block held.
 */
#include "hosts/RecordPlans.h"

#include <cstring>

namespace recordplan {

void ClearHikSchedule(NET_DVR_RECORD_V40* block) {
  for (int d = 0; d < MAX_DAYS; ++d) {
    block->struRecAllDay[d].byAllDayRecord = 0;
    block->struRecAllDay[d].byRecordType = 0;
    for (NET_DVR_RECORDSCHED_V40& s : block->struRecordSched[d]) {
      s.struRecordTime = NET_DVR_SCHEDTIME{0, 0, 0, 0};
      s.byRecordType = 0;
    }
  }
}

void ApplyHikDay(NET_DVR_RECORD_V40* block, const HikDay& day, bool allDay, const std::string& mask) {
  const bool everyDay = mask == "10000000";
  block->dwRecord = 1;
  for (int d = 0; d < MAX_DAYS; ++d) {
    if (!weekly::MaskChoosesDay(mask, d)) continue;
    block->struRecAllDay[d].byRecordType = 0;
    block->struRecAllDay[d].byAllDayRecord = allDay ? 1 : 0;
    // A single all-day day keeps its old segments underneath, while an all-day save for the whole
    // week writes the segments as well.
    if (allDay && !everyDay) continue;
    for (int s = 0; s < MAX_TIMESEGMENT_V30; ++s) {
      block->struRecordSched[d][s].struRecordTime = day[static_cast<size_t>(s)];
      block->struRecordSched[d][s].byRecordType = 0;
    }
  }
}

bool ApplyDahuaDay(DH_CFG_RECORD_INFO* block, const std::vector<weekly::Segment>& segments, const std::string& mask) {
  // Tested before the first write, so a refusal cannot leave some days changed and others not.
  if (segments.size() > static_cast<size_t>(kDahuaSections)) return false;
  for (int d = 0; d < weekly::kDays; ++d) {
    if (!weekly::MaskChoosesDay(mask, d)) continue;
    // The block has its own day order, so the Monday-first index is converted before use.
    DH_CFG_TIME_SECTION* sections = block->stuTimeSection[weekly::DahuaDayOf(d)];
    std::memset(sections, 0, sizeof(DH_CFG_TIME_SECTION) * kDahuaSections);
    for (size_t i = 0; i < segments.size(); ++i) {
      const weekly::Segment& s = segments[i];
      sections[i] = DH_CFG_TIME_SECTION{kDahuaEditedMask, s.start.hour, s.start.minute, 0, s.end.hour, s.end.minute, 0};
    }
  }
  return true;
}

}  // namespace recordplan
