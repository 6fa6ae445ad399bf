// PlayCtrl, the player the SDK's live views and playbacks draw through: the one call the program
// makes on it. Ports are the numbers NET_DVR_GetRealPlayerIndex and
// NET_DVR_GetPlayBackPlayerIndex give.
#pragma once

#include "platform/win32/types.h"

#define PLAYM4_API extern "C" __attribute__((visibility("default")))

// Kinds of the player's own drawings over the picture (rules, targets, motion marks).
constexpr int PLAYM4_RENDER_ANA_INTEL_DATA = 1;
constexpr int PLAYM4_RENDER_MD = 2;
constexpr int PLAYM4_RENDER_ADD_POS = 3;

// Shows (bTrue) or hides the player's drawings of that kind. FALSE for a port that plays nothing.
PLAYM4_API BOOL PlayM4_RenderPrivateData(LONG nPort, int nIntelType, BOOL bTrue);
