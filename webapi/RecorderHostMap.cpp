#include "webapi/HostRecords.h"

RecorderHostMap& GetRecorderHostMap() {
  static RecorderHostMap hosts;
  return hosts;
}
