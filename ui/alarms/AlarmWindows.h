// How the device alarm tab reaches windows that other parts of the program own: the alarm
// recording player of recorded video and the alarm-event settings dialog of recording hosts.
// Each part installs its window at start-up; until one is installed the tab's button does
// nothing. User-interface thread only.
#pragma once

#include <functional>
#include <list>
#include <string>

#include "platform/win32/types.h"
#include "ui/alarms/AlarmInfo.h"
#include "webapi/Records.h"

// Runs the alarm recording player modally over `owner` for the alarm (its kind, host ID and
// channel list filled).
using AlarmPlayerWindow = std::function<void(HWND owner, const AlarmInfo& alarm)>;
void SetAlarmPlayerWindow(AlarmPlayerWindow window);
// False when no player is installed.
bool RunAlarmPlayerWindow(HWND owner, const AlarmInfo& alarm);

// Runs the alarm-event settings dialog of a Hikvision recorder modally over `owner`: its login,
// its channels and its address.
using AlarmEventSettingsWindow =
    std::function<void(HWND owner, int login, const std::list<CameraInfo>& channels, const std::string& address)>;
void SetAlarmEventSettingsWindow(AlarmEventSettingsWindow window);
// False when no dialog is installed.
bool RunAlarmEventSettingsWindow(HWND owner, int login, const std::list<CameraInfo>& channels,
                                 const std::string& address);
