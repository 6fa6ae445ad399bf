// The XML reply readers of the platform client.
#include <cstdint>
#include <string>

#include "tests/webapi/fuzz/QuietLogs.h"
#include "webapi/BasePlatform.h"
#include "webapi/Classroom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLogs();
  const std::string xml(reinterpret_cast<const char*>(data), size);
  ParseSubSystemReply(xml, false);
  ParseSubSystemReply(xml, true);
  std::list<BuildingRooms> buildings;
  ParseSchoolRoomCameraInfo(xml.c_str(), buildings);
  return 0;
}
