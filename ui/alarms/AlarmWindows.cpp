/*
 * Keeps two window callbacks for the life of the process, both empty until a setter fills them. A
 * runner calls its callback directly, so it returns only after the installed function has
 * returned.
 */
#include "ui/alarms/AlarmWindows.h"

#include <utility>

namespace {

// Built on first use, so a setter called during another file's static initialisation still finds
// it constructed.
AlarmPlayerWindow& Player() {
  static AlarmPlayerWindow window;
  return window;
}

AlarmEventSettingsWindow& EventSettings() {
  static AlarmEventSettingsWindow window;
  return window;
}

}  // namespace

void SetAlarmPlayerWindow(AlarmPlayerWindow window) { Player() = std::move(window); }

bool RunAlarmPlayerWindow(HWND owner, const AlarmInfo& alarm) {
  if (!Player()) return false;
  Player()(owner, alarm);
  return true;
}

void SetAlarmEventSettingsWindow(AlarmEventSettingsWindow window) { EventSettings() = std::move(window); }

bool RunAlarmEventSettingsWindow(HWND owner, int login, const std::list<CameraInfo>& channels,
                                 const std::string& address) {
  if (!EventSettings()) return false;
  EventSettings()(owner, login, channels, address);
  return true;
}
