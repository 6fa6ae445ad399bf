// What the recording-plan tab hands the recording-plan windows: the channel to edit or show and
// a copy of its recording host.
#pragma once

#include <string>

#include "platform/sdk/hik/hcnetsdk_structs.h"
#include "webapi/HostRecords.h"

// The channel a recording-plan editor edits: the tile's user data (the channel number in
// decimal) and the channel's host.
struct VideoPlanTarget {
  std::wstring ChannelText;
  OtherVideoServer Host;
};

// The channel the details window shows: its state as the recorder's work state reported it, and
// its host.
struct VideoPlanDetail {
  NET_DVR_CHANNELSTATE_V40 State{};
  OtherVideoServer Host;
};
