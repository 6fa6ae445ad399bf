// The class of every cell the replay wall makes: a recorded-video player window as it is.
#pragma once

#include "playback/player/CWrapperVlcWnd.h"

class CReplayPlayer : public CWrapperVlcWnd {
 public:
  using CWrapperVlcWnd::CWrapperVlcWnd;
};
