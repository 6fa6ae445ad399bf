// Connecting a Hikvision or Dahua recorder that the host dialog is about to add: log in with the
// form's values, fill the host record from the device and read its channels. Runs on a worker: no
// window is touched; a fault comes back as the text the dialog shows.
#pragma once

#include <list>
#include <set>
#include <string>

#include "webapi/HostRecords.h"

namespace hosts {

// The brand combo's items.
constexpr int kFormBrandHik = 0;
constexpr int kFormBrandDahua = 1;

// The recorder form as typed (the texts narrow, as the platform gets them).
struct RecorderForm {
  std::string name, address, port, account, password, position, remark;
  int brand = -1;  // the brand combo's selection
  int module = 0;  // the session's start module, given to the host and its channels

  // Whether the device would be reached the same way (address, port, login and brand).
  bool SameDevice(const RecorderForm& other) const;
};

struct RecorderConnection {
  bool connected = false;
  std::wstring fault;  // the message to show; empty also for a silent failure
  OtherVideoServer host;
};

// What the connection is for. A recorder to add is refused when it is a Hikvision one whose
// serial number the map of recording hosts holds already, and a channel at a platform camera's
// address becomes that camera (its identifier too); unknown Hikvision and Dahua cameras take
// their brands' ports. A recorder being edited is the map's own, and its channels keep the
// recorder's identifiers and ports: a platform camera lends only its name, area, brand and
// password.
enum class RecorderUse { kAdd, kEdit };

// Logs in to the recorder of the form and fills the host: the device's serial number as ID, the
// form's texts, the area named by the position (the last area of that name), the login and the
// channels (at most the 64 of the device's first channel group). A refused recorder's new login
// stays with the returned host. A failed login touches no other login.
// A recorder to add whose serial number is among `knownIds` (the map's keys, copied on the map's
// thread before a worker connects) is refused as one that exists already.
RecorderConnection ConnectRecorder(const RecorderForm& form, const std::list<AreaCameras>& areas, RecorderUse use,
                                   const std::set<std::string>& knownIds = {});
inline RecorderConnection ConnectNewRecorder(const RecorderForm& form, const std::list<AreaCameras>& areas,
                                             const std::set<std::string>& knownIds = {}) {
  return ConnectRecorder(form, areas, RecorderUse::kAdd, knownIds);
}

// The form's name, remark and area written into a host connected earlier.
void TakeFormTexts(const RecorderForm& form, const std::list<AreaCameras>& areas, OtherVideoServer& host);

}  // namespace hosts
