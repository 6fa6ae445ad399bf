// One alarm event of a recorder, as the device alarm tab lists it and as the alarm recording
// player and the electric-fence strip take it (by value). Every field starts defined: numbers 0,
// texts and the channel list empty.
#pragma once

#include <list>
#include <string>

#include "webapi/HostBrand.h"

struct AlarmInfo {
  int kind = 0;              // the recorder's HostBrand for the player: Hikvision or Dahua
  std::string time;          // "YYYY-MM-DD HH:MM:SS", the device's own clock
  std::string endTime;       // end of the alarm's recording, "YYYYMMDDhhmmss" (Dahua alarms)
  std::wstring type;         // the alarm kind's name
  std::string description;   // the log entry's information text, or "--"
  int channel = 0;           // the alarm's channel on the recorder
  std::string hostName;      // the recorder's name
  std::string hostId;        // the recorder's key in the map of recording hosts
  int login = 0;             // the recorder's SDK login when the alarm was read
  int spare = 0;
  std::list<int> channels;   // the recorder's channels offered by the electric-fence strip
};
