// Device bytes through the Dahua log record decoder (input shorter than a record is padded with
// zeros): whatever the bytes, the texts come from inside their fields and an event with a
// channel is part of the context. The information text of Hikvision records goes through the
// false-alarm test as well.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/DeviceLogs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace devicelogs;
  std::vector<unsigned char> record(data, data + size);
  if (record.size() < kDahuaLogRecordSize) record.resize(kDahuaLogRecordSize, 0);
  DahuaLogEntry entry;
  if (!DecodeDahuaLogRecord(record.data(), record.size(), &entry)) std::abort();
  if (entry.user.size() > kDahuaOperatorSize || entry.event.size() > kDahuaContextSize) std::abort();
  const std::string context(reinterpret_cast<const char*>(record.data()) + kDahuaContextOffset,
                            kDahuaContextSize);
  if (context.find(entry.event) == std::string::npos) std::abort();
  IsFalseAlarm(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
