// A recording host as the host map holds it after the platform's list: the tests' recorders all
// take the account "admin" and number their network channels from 33.
#pragma once

#include <string>

#include "webapi/HostRecords.h"

namespace webapitest {

inline OtherVideoServer RecorderHostEntry(const std::string& id, int brand, const std::string& name,
                                          const std::string& address, int port, const std::string& password,
                                          int channels) {
  OtherVideoServer h;
  h.ID = id;
  h.iBrand = brand;
  h.Name = name;
  h.IP = address;
  h.Port = port;
  h.Account = "admin";
  h.Pwd = password;
  h.iStartDChan = 33;
  h.iAllDChan = channels;
  return h;
}

}  // namespace webapitest
