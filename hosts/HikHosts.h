// Hikvision recorders of the map of recording hosts: logging in and enumerating the IP
// channels, and the queries and changes the settings and recording-plan windows make. Every
// call blocks on the SDK; none shows a window. A host is named by its ID; an unknown ID gives the
// failure result.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "webapi/HostRecords.h"

// Starts the Hikvision SDK (again): connection wait 2000 ms with one attempt, reconnection every
// 10000 ms.
void StartHikSdk();

// The channel's own name from the device's picture configuration, or the made-up name when the
// device keeps a default name there or does not answer.
std::string HikChannelName(LONG login, int channel, const std::string& hostName);

// Logs the host in and stores it with its login handle and channels. A failed login leaves the
// entry as it was (login handle -1), so the next caller tries again.
void LoginHikHost(std::string id);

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

// Reads the channel's recording plan and writes it back without any recording day or segment.
// False when the host is unknown, the plan could not be read (nothing is written then) or the
// device refused it. planIndex has no effect.
bool ClearHikRecordSchedule(std::string id, int planIndex, int channel);
