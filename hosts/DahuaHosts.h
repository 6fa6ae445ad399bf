// Dahua recorders of the map of recording hosts: logging in and enumerating the remote channels,
// and the state queries and record-state changes the settings, recording-plan and recorded-video
// windows make. Every call blocks on the SDK (bound by ordinal, hosts/DahuaSdk.h), which the
// start-up has initialised; none shows a window. An unknown host ID gives the failure result.
// Channels are numbered as the SDK numbers them, from 0.
#pragma once

#include <string>
#include <vector>

#include "platform/sdk/dahua/dhnetsdk.h"
#include "webapi/HostRecords.h"

// Logs the host in and stores it with its login handle, its channel count and its channels. A
// failed login leaves the entry as it was. On the map's thread; it waits on the device.
void LoadDahuaChannels(std::string id);
// Logs the copy in and reads its channel count and channels: the device's work alone, on any
// thread; the map is not touched. False when the device refused or did not answer.
bool LogInDahuaRecorder(OtherVideoServer& host);

// A login identifier (> 0), or -1 after the SDK's harmless call that follows a failed login.
// With `serial`, a successful login also gives the device's serial number.
LLONG LoginDahuaHost(const std::string& address, const std::string& account, const std::string& password, int port,
                     std::string* serial = nullptr);

// The channel's title as the device shows it, or the made-up name when the device keeps a
// default title or does not answer.
std::string DahuaChannelTitle(LLONG login, int channel, const std::string& hostName);

// The remote channels whose camera is enabled, in device order, appended to `channels`. False
// when either the channel count or the list could not be read.
bool QueryDahuaRemoteChannels(LLONG login, std::vector<DH_MATRIX_CAMERA_INFO>& channels);

// The device's video-input channel count; 0 on any failure (unknown host, not logged in).
int GetDahuaChannelCount(std::string id);
int GetDahuaChannelCountByLogin(LLONG login);

// 0 when the device says it is online, else -1.
int IsDahuaHostOnline(std::string id);
int IsDahuaLoginOnline(LLONG login);

// 1 when one of the device's 256 disk entries is working, 0 when none is, -1 when the query
// failed (or none is working and the host is not logged in).
int QueryDahuaDiskState(std::string id);
// The same for a copy of the host (its login), on any thread.
int QueryDahuaDiskState(const OtherVideoServer& host);

// Fills one byte per channel (0 off, 1 manual, 2 by schedule) into `states`, which holds
// `length` bytes (the channel count the caller read with GetDahuaChannelCount). True when the
// device filled it; false when the device has more channels than that.
bool QueryDahuaRecordState(std::string id, char* states, int length);
bool QueryDahuaRecordStateByLogin(LLONG login, char* states, int length);
// Every channel's record state over a login, on any thread: `channels` is the device's channel
// count (0 when it told none: not logged in, or no answer), `states` one byte per channel as
// above, empty when the device did not fill them.
struct DahuaRecordStates {
  int channels = 0;
  std::vector<char> states;
};
DahuaRecordStates ReadDahuaRecordStates(LLONG login);

// Sets one channel's record state and sends every channel's state back. False for an unknown
// host, one not logged in, a channel index beyond the device's channels, a failed read or a
// refused change.
bool SetDahuaRecordState(std::string id, int channel, char state);
// The same over a login (-1: not logged in), on any thread.
bool SetDahuaRecordStateByLogin(LLONG login, int channel, char state);
