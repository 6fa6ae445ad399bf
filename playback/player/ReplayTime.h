// Local calendar times of the recorder playbacks: read from a record, moved by seconds (the
// date rolls over) and compared.
#pragma once

#include "webapi/ResourceInfo.h"

struct ReplayTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// A record's time text ("YYYY/MM/DD/hh:mm:ss" and the other forms records carry); false when
// it cannot be read.
bool ReadRecordTime(const std::string& text, ReplayTime* out);
// The record's start.
bool ReadReplayStart(const ResourceInfo& record, ReplayTime* out);
ReplayTime AddSeconds(const ReplayTime& t, long seconds);
long SecondsBetween(const ReplayTime& from, const ReplayTime& to);
