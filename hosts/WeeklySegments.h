// The rules every weekly schedule editor shares, without any window: the time text of a row's
// buttons, which rows are empty, the order and overlap checks of a day's segments, the days a
// save is copied to, and how weekdays are numbered for each brand.
//
// Weekdays are counted from Monday: index 0 is "星期一", 6 is "星期日". Hikvision blocks use the
// same order; Dahua week tables start with Sunday (DahuaDayOf).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace weekly {

constexpr int kDays = 7;

// Control names the editors' skins share (the rows' time buttons are the time picker's).
constexpr const wchar_t* kDayCombo = L"Comb_VideoDate";
constexpr const wchar_t* kDayBox = L"Week";          // + 1..7: day index 0..6
constexpr const wchar_t* kAllWeekBox = L"ALLWks";    // every day; spelled so in every skin
constexpr const wchar_t* kAllDayBox = L"AllDays";    // all-day recording (Hikvision)

// Texts of the recording-plan editors.
constexpr const wchar_t* kSaveQuestion = L"您确定要重新编辑录像计划！";
constexpr const wchar_t* kSaved = L"录像计划设置成功！";
constexpr const wchar_t* kSaveFailed = L"录像计划设置失败！";
constexpr const wchar_t* kCaption = L"提示";

// "星期一" .. "星期日".
extern const std::array<const wchar_t*, kDays> kWeekdayNames;
// The day index of a weekday name, -1 for any other text.
int DayIndexOfName(const std::wstring& name);

// The Dahua week-table day of a day index.
int DahuaDayOf(int dayIndex);

// "%02d:%02d".
std::wstring TimeText(int hour, int minute);

struct TimeOfDay {
  uint8_t hour = 0;
  uint8_t minute = 0;
  int Minutes() const { return hour * 60 + minute; }
};
// A row button's text read at save: the number before the first ":" and the number after it,
// each as the standard text-to-integer conversion gives it (0 for what is not a number), kept
// as a byte.
TimeOfDay ParseTimeText(const std::wstring& text);

// One non-empty row of a day.
struct Segment {
  int number = 0;  // what the order message calls it: its row number, or its place in the list
  TimeOfDay start;
  TimeOfDay end;
};

// The two order rules: a segment must end after its start, or must merely not end before it.
enum class Order { kEndAfterStart, kEndNotBeforeStart };

// How the overlap message numbers two segments: by their place in the list (1..), or by their
// own numbers (the rows they come from).
enum class Numbering { kPlace, kOwn };

// The first failed check of a day's segments as the message to show, or "" when they pass.
// Order first, then overlap: a overlaps b when a's start or a's end lies strictly inside b, or
// both have the same start and end.
std::wstring CheckSegments(const std::vector<Segment>& segments, Order order,
                           Numbering numbering = Numbering::kPlace);
// The order check alone.
std::wstring CheckOrder(const std::vector<Segment>& segments, Order order);

// A day box: ticked, not ticked, or missing from the skin.
enum class Box { kMissing, kClear, kTicked };

// The target days of a save: "10000000" when every day is chosen, else "0" and one character per
// day index, "1" for the shown day and for every ticked box.
std::string TargetDayMask(int shownDay, bool allWeek, const std::array<Box, kDays>& boxes);
// Whether the mask chooses the day index.
bool MaskChoosesDay(const std::string& mask, int dayIndex);

}  // namespace weekly
