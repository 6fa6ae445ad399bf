// Between the SDK's blocks and the simulated devices' records. A conversion into a device record
// refuses values the device would refuse (times out of range, segments ending before they start,
// too many region points, sensitivities above 100).
#pragma once

#include <string>

#include "platform/devsim/model.h"
#include "platform/sdk/hik/hcnetsdk_structs.h"

namespace hiksdk {

// The smart event a command or ability type is about, or "" when none.
std::string EventKindOfDeviceCommand(DWORD command, bool* set);
// STD commands: the event kind and the operation (base offset), or "" when none.
std::string EventKindOfStdCommand(DWORD command, DWORD* operation);
std::string EventKindOfStdAbility(DWORD abilityType);

// Device channel named by a device-configuration condition.
int ChannelOfGroup(const NET_DVR_CHANNEL_GROUP& cond);

void FillIpChannels(const devsim::Device& d, int group, NET_DVR_IPPARACFG_V40* out);
void FillRecordSchedule(const devsim::WeekSchedule& week, NET_DVR_RECORD_V40* out);
bool ReadRecordSchedule(const NET_DVR_RECORD_V40& in, devsim::WeekSchedule* week);
void FillWorkState(const devsim::Device& d, NET_DVR_WORKSTATE_V40* out);

// Smart-event blocks by command: size of the block, fill it from / read it into the event set-up.
size_t DeviceEventBlockSize(DWORD command);
void FillDeviceEventBlock(DWORD command, const devsim::EventSetup& e, void* out);
bool ReadDeviceEventBlock(DWORD command, const void* in, devsim::EventSetup* e);
size_t StdBlockSize(DWORD operation);
void FillStdBlock(DWORD operation, const devsim::EventSetup& e, void* out);
bool ReadStdBlock(DWORD operation, const void* in, devsim::EventSetup* e);

// Capability documents.
std::string EventAbilityXml(const devsim::Channel& c);
std::string StdAbilityXml(const std::string& kind);
// The channel number of an event capability request; -1 when it has none.
int AbilityRequestChannel(const char* request, size_t length);

// Device log and recordings.
DWORD MinorTypeOf(const devsim::LogEntry& e);
DWORD MajorTypeOf(const devsim::LogKind kind);
void FillLogRecord(const devsim::LogEntry& e, NET_DVR_LOG_V50* out);
DWORD FileTypeOf(const std::string& type);
void FillFindData(const devsim::Recording& r, DWORD index, NET_DVR_FINDDATA_V40* out);
// A search or play time; hour 24 ends a day. False for impossible values.
bool ReadTime(const NET_DVR_TIME& t, devsim::DateTime* out);
bool ReadSearchTime(const NET_DVR_TIME_SEARCH& t, devsim::DateTime* out);

}  // namespace hiksdk
