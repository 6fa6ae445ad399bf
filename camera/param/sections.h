// The section, state and command tables: names, record sizes and the field tables of their
// records.
#pragma once

#include "camera/param/codec.h"

namespace dovetta {

// GetEnv/SetEnv sections, QueryState states and SysCtrl commands, in lookup order.
struct EntryList {
  const Entry* const* entries;
  size_t n;
};
EntryList Sections();
EntryList States();
EntryList Commands();

// The first entry whose name begins with `name` (null for an unknown or null name).
const Entry* Lookup(EntryList list, const char* name);

// The records of each group of sections, defined beside their field tables.
extern const Entry kSysAttr, kSysTime, kSysUser, kAudio, kVideoOut, kFontSize, kTTFFontSize, kPTZAttr;
extern const Entry kVideoOsd, kVideoEncode, kVideoParam;
extern const Entry kNetWork, kStreamPublish, kStreamRTPMulticast;
extern const Entry kGetDevAttr, kQuerySysTime, kQueryWifiNode, kQueryVersion;
extern const Entry kDefault, kReboot, kPtzCtrl, kSyncNtp, kSetTime, kTriggleOnePushWb, kWifiConnect;

}  // namespace dovetta
