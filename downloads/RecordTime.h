// One point in time on the local calendar as recordings and alarms carry it, read from the
// texts the platform and the recorders give, moved by seconds (the date rolls over), compared,
// and turned into and out of the recorders' SDK time records.
#pragma once

#include <string>

struct RecordTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Reads `text` laid out as `layout`, where "YYYY", "MM", "DD", "hh", "mm" and "ss" stand for
// the fields' digits and every other character must stand as it is; a field the layout leaves
// out is 0. False when the text does not fit or the time is not on the calendar.
bool ParseTimeLayout(const std::string& text, const char* layout, RecordTime* out);

// The time that many seconds later (earlier when negative) on the local calendar.
RecordTime AddSeconds(const RecordTime& t, long seconds);
// Seconds from `from` to `to` on the local calendar.
long SecondsBetween(const RecordTime& from, const RecordTime& to);

// The Hikvision and Dahua SDKs' time records hold the same six numbers under the same names.
template <class VendorTime>
VendorTime ToVendorTime(const RecordTime& t) {
  VendorTime v{};
  v.dwYear = static_cast<decltype(v.dwYear)>(t.Year);
  v.dwMonth = static_cast<decltype(v.dwMonth)>(t.Month);
  v.dwDay = static_cast<decltype(v.dwDay)>(t.Day);
  v.dwHour = static_cast<decltype(v.dwHour)>(t.Hour);
  v.dwMinute = static_cast<decltype(v.dwMinute)>(t.Minute);
  v.dwSecond = static_cast<decltype(v.dwSecond)>(t.Second);
  return v;
}

template <class VendorTime>
RecordTime FromVendorTime(const VendorTime& v) {
  return RecordTime{static_cast<int>(v.dwYear), static_cast<int>(v.dwMonth),  static_cast<int>(v.dwDay),
                    static_cast<int>(v.dwHour), static_cast<int>(v.dwMinute), static_cast<int>(v.dwSecond)};
}
