// Short reads of the session for the web calls.
#pragma once

#include <string>

#include "CommonTools/Session.h"

namespace webapi {

inline const global_singleton& SessionState() {
  return boost::serialization::singleton<global_singleton>::get_const_instance();
}

inline int StartModule() { return SessionState().StartModule; }

}  // namespace webapi
