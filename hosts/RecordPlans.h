// Recording plans inside the recorders' own blocks, without any window or device: clearing a
// Hikvision schedule, and copying an edited day to the days a save chooses, for both brands.
// Days are day indices counted from Monday (hosts/WeeklySegments.h).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "hosts/WeeklySegments.h"
#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"
#include "platform/sdk/hik/hcnetsdk_structs.h"

namespace recordplan {

// The eight segments of one Hikvision day as an editor holds them.
using HikDay = std::array<NET_DVR_SCHEDTIME, MAX_TIMESEGMENT_V30>;

// Every day loses its all-day recording and its segments (00:00-00:00, type 0); the rest of the
// block stays as read.
void ClearHikSchedule(NET_DVR_RECORD_V40* block);

// The schedule is switched on; every chosen day takes the all-day flag with type 0 and, when the
// flag is off or every day is chosen, the eight segments of `day` with type 0. Days not chosen
// stay as read.
void ApplyHikDay(NET_DVR_RECORD_V40* block, const HikDay& day, bool allDay, const std::string& mask);

// A day's time sections on a Dahua recorder.
constexpr int kDahuaSections = DH_CFG_DAY_SECTIONS;
// The record mask an edited section is written with.
constexpr int32_t kDahuaEditedMask = 5;

// Every chosen day gets the segments in order in its first sections (start and end seconds 0)
// and its other sections cleared. False, with the block untouched, for more segments than a day
// has sections.
bool ApplyDahuaDay(DH_CFG_RECORD_INFO* block, const std::vector<weekly::Segment>& segments, const std::string& mask);

}  // namespace recordplan
