/*
 * Keeps three fixed tables of entry pointers and finds an entry by walking one table from the
 * front. Of takes the count from the array's type, so a new entry needs no count to be updated.
 * The lists own nothing: they point at arrays and entries of static storage.
 */
#include "camera/param/sections.h"

#include <cstring>

namespace dovetta {
namespace {

const Entry* const kSectionList[] = {&kSysAttr,   &kSysTime,    &kSysUser,      &kAudio,
                                     &kVideoOut,  &kVideoOsd,   &kVideoEncode,  &kVideoParam,
                                     &kNetWork,   &kStreamPublish, &kStreamRTPMulticast, &kFontSize,
                                     &kTTFFontSize, &kPTZAttr};
const Entry* const kStateList[] = {&kGetDevAttr, &kQuerySysTime, &kQueryWifiNode, &kQueryVersion};
const Entry* const kCommandList[] = {&kDefault, &kReboot,           &kPtzCtrl,    &kSyncNtp,
                                     &kSetTime, &kTriggleOnePushWb, &kWifiConnect};

template <size_t N>
EntryList Of(const Entry* const (&list)[N]) {
  return EntryList{list, N};
}

}  // namespace

EntryList Sections() { return Of(kSectionList); }
EntryList States() { return Of(kStateList); }
EntryList Commands() { return Of(kCommandList); }

const Entry* Lookup(EntryList list, const char* name) {
  if (name == nullptr) return nullptr;
  const size_t len = strlen(name);
  for (size_t i = 0; i < list.n; ++i) {
    // Compares strlen(name) characters, so a prefix matches and table order decides: "Sys" gives
    // kSysAttr, "SysT" gives kSysTime.
    if (strncmp(list.entries[i]->name, name, len) == 0) return list.entries[i];
  }
  return nullptr;
}

}  // namespace dovetta
