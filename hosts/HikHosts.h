// Hikvision recorders of the map of recording hosts: logging in and enumerating the IP
// channels, and the queries and changes the settings and recording-plan windows make. Every
// call blocks on the SDK; none shows a window. A host is named by its ID; an unknown ID gives the
// failure result.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/sdk/hik/hcnetsdk_structs.h"
#include "platform/win32/types.h"
#include "webapi/HostRecords.h"

// Starts the Hikvision SDK (again): connection wait 2000 ms with one attempt, reconnection every
// 10000 ms.
void StartHikSdk();

// The channel's own name from the device's picture configuration, or the made-up name when the
// device keeps a default name there or does not answer.
std::string HikChannelName(LONG login, int channel, const std::string& hostName);

// Logs the host in and stores it with its login handle and channels. A failed login leaves the
// entry as it was (login handle -1), so the next caller tries again. On the map's thread; it
// waits on the device.
void LoginHikHost(std::string id);
// Logs the copy in and reads its channels: the device's work alone, on any thread; the map is
// not touched. False when the device refused or did not answer.
bool LogInHikRecorder(OtherVideoServer& host);

// Rebuilds the record's channel list from the device's IP channels (one or two groups of 64),
// each channel matched against the platform's cameras by address. -1 when the record is not
// logged in (the list is then empty), else 0.
int ReadHikIpChannels(OtherVideoServer& host);

// The channel's online byte (1 online) as the device reports it now, 0 when the device has no
// such channel. Works on the copy; the map is not changed.
int IsHikChannelOnline(OtherVideoServer host, int channel);

// The device's state word (0 normal, 1 processor too busy, 2 hardware fault, ...), or -1 when
// the host is unknown, not logged in, or the device did not answer.
int GetHikHostWorkStatus(std::string id);
int GetHikWorkStatus(LONG login);

// Channel states that fit in the work-state reply after its head, whatever count a caller holds.
constexpr int kHikReplyChannelStates =
    static_cast<int>((sizeof(NET_DVR_WORKSTATE_V40) - offsetof(NET_DVR_WORKSTATE_V40, struChanStatic)) /
                     sizeof(NET_DVR_CHANNELSTATE_V40));

// The channel states of the device's work state, in its order: up to the first whose channel is
// the end mark, at most `allDChan` and never more than the reply holds. None when the device did
// not fill the reply (a failed call leaves nothing to read, whatever its status word says).
std::vector<NET_DVR_CHANNELSTATE_V40> ReadHikChannelStates(LONG login, int allDChan);

// Reads the channel's recording plan and writes it back without any recording day or segment.
// False when the host is unknown, the plan could not be read (nothing is written then) or the
// device refused it. planIndex has no effect.
bool ClearHikRecordSchedule(std::string id, int planIndex, int channel);
// The same over a login, on any thread.
bool ClearHikRecordScheduleByLogin(LONG login, int channel);
