// What the Direct3D 9 stand-in offers tests: the adapter's capabilities as switches, lost
// devices, and counts of what was made.
#pragma once

#include <set>

#include "platform/d3d9/d3d9.h"

namespace d3d9::standin {

struct Adapter {
  bool capsFail = false;  // GetDeviceCaps answers D3DERR_NOTAVAILABLE
  DWORD caps2 = D3DCAPS2_DYNAMICTEXTURES;
  DWORD devCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  DWORD pixelShaderVersion = D3DPS_VERSION(3, 0);
  bool createDeviceFails = false;
  std::set<DWORD> refusedTextureFormats;  // CreateTexture answers D3DERR_NOTAVAILABLE
};

// The adapter later calls see (the default one until set again).
void SetAdapter(const Adapter& adapter);
void ResetAdapter();

// Every device made so far is lost: its texture locks and presents answer
// D3DERR_DEVICELOST for the rest of its life. Devices made afterwards work.
void LoseDevices();

struct Counts {
  int devicesMade = 0;
  int devicesLive = 0;
  DWORD lastBehaviour = 0;  // the behaviour flags of the last device made
};
Counts GetCounts();

}  // namespace d3d9::standin
