// The settings page with the demo school's recorders on the simulated network (both SDKs
// started, the map of recording hosts loaded as at start-up) for the device alarm and system log
// tabs. The recorders' day is kDay; their logs hold what happened up to its evening.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/devsim/network.h"
#include "tests/settings/SettingsFixture.h"

namespace settingstest {

constexpr const char* kHikRecorder = "DS-7608NI-K2-001";
constexpr const char* kDahuaRecorder = "DH-NVR4108-003";
constexpr const wchar_t* kDay = L"2026-03-02";

class RecorderPageTest : public SettingsPageTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The demo school's recorders and cameras at the evening of kDay.
  std::vector<devsim::Device> DemoDevices() const;
  // Puts these devices on the network in place of the others and loads the map again.
  void UseDevices(const std::vector<devsim::Device>& devices);
  // The demo recorder of that brand ("hikvision" or "dahua"), without log entries.
  devsim::Device EmptyLogRecorder(const std::string& brand) const;

  // The day and times of a tab (date box, start and end buttons).
  void SetRange(const wchar_t* date, const wchar_t* start, const wchar_t* end, const std::wstring& day,
                const std::wstring& from, const std::wstring& to);
  // Chooses an item of a combo of the page by its text, as a user does.
  void Choose(const wchar_t* combo, const std::wstring& text);
  // The texts of the controls of that name in the rows of a table, row by row.
  std::vector<std::wstring> Column(const wchar_t* list, const wchar_t* cell);
  // The row control of that name whose row shows `text` in a cell named `cell`.
  DuiLib::CControlUI* InTableRow(const wchar_t* list, const wchar_t* cell, const std::wstring& text,
                                 const wchar_t* control);
  static std::vector<devsim::Call> CallsOf(const std::string& function);
  // The stalls of the page's thread (no visit to its queue for a quarter second, on the real
  // clock) while `act` runs and the page then takes what is pending.
  static uint64_t StallsWhile(const std::function<void()>& act);
};

}  // namespace settingstest
