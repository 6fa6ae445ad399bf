// Which camera plays in which cell of the live wall: the monitoring page keeps one entry per
// playing camera (a camera plays in at most one cell) and hands the wall a copy after every
// change.
#pragma once

#include <map>
#include <string>

#include "platform/duilib/UIlib.h"

class CSmartPlayerWndEx;

struct PlayingCamera {
  std::string CameraId;
  // Name of the tree check box that started the camera; the box is found again by it after the
  // tree was built anew.
  std::wstring NodeName;
  // That check box while it exists (not owned); none once the tree dropped it.
  DuiLib::CCheckBoxUI* CheckBox = nullptr;
  CSmartPlayerWndEx* Cell = nullptr;  // not owned
};

// Keyed by camera id, in id order.
using PlayingMap = std::map<std::string, PlayingCamera>;
