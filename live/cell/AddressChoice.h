// Which of a camera's four stream addresses a cell plays, and how long its watchdog waits, for
// each way a cell starts or switches a stream.
#pragma once

#include <string>

#include "live/address/PlayerUrl.h"
#include "platform/win32/types.h"

enum class CellPlay {
  kPlay,              // a camera started from the tree, a plan or a group
  kPlayByStreamType,  // the chosen stream whatever the cell's full screen
  kRtspPlay,          // RTSP only
  kDistantPlay,       // a patrol's camera
  kSwitchUrl,         // a playing cell takes another camera's RTSP stream
  kSwitchCamera,      // a playing cell takes another camera's stream (patrol, switch strip)
};

struct AddressChoice {
  std::string address;  // empty when the record has none for this way
  UINT_PTR timer = 0;   // the first-picture watchdog, or the switch watchdog
  unsigned periodMs = 0;
};

// streamType is `LoginInfo`/`StreamType` as it stands ("1" asks for the main stream);
// fullScreen tells whether the cell is in its own full screen.
AddressChoice ChooseAddress(CellPlay way, const PlayerUrl& url, const std::wstring& streamType, bool fullScreen);
