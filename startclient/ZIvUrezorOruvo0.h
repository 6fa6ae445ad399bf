// Wrapper of the platform's start control: the two members the start client calls.
#pragma once

#include <string>

#include "platform/sdk/startcontrol/StartControl.h"

class CZIvUrezorOruvo0 {
 public:
  // The control's ready state: exactly "ok" when it can take a payload.
  std::string ReadyState() const { return control_.ReadyState(); }
  // 1 when the control accepted the payload; any other value means refused.
  short Launch(const std::string& payload) { return control_.Launch(payload); }

 private:
  startcontrol::StartControl control_;
};
