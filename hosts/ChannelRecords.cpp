#include "hosts/ChannelRecords.h"

#include <cstring>
#include <utility>

#include "webapi/PlatformApi.h"

namespace hosts {

std::string FieldText(const void* field, size_t size) {
  const char* p = static_cast<const char*>(field);
  return std::string(p, strnlen(p, size));
}

std::string ChannelName(const std::string* deviceName, std::initializer_list<const char*> defaults, int channel,
                        const std::string& hostName) {
  if (deviceName) {
    bool isDefault = false;
    for (const char* d : defaults) isDefault = isDefault || deviceName->find(d) != std::string::npos;
    if (!isDefault) return *deviceName;
  }
  return "cam" + std::to_string(channel) + "_" + hostName;
}

CameraInfo DeviceChannel(const OtherVideoServer& host, int channel, std::string address, int port) {
  CameraInfo c;
  c.CameraID = host.ID + "_" + std::to_string(channel);
  c.HostID = host.ID;
  c.Channel = channel;
  c.CameraIP = std::move(address);
  c.CameraPort = port;
  return c;
}

bool TakePlatformCamera(CameraInfo& record, CameraInfo& known) {
  known = CPlatformApi().GetCamerasNameByIp(record.CameraIP);
  if (known.CameraIP.empty()) return false;
  record.CameraID = known.CameraID;
  record.CameraName = known.CameraName;
  record.AreaID = known.AreaID;
  record.AreaName = known.AreaName;
  record.Brand = known.Brand;
  record.AccessPwd = known.AccessPwd;
  record.CameraPort = known.CameraPort;
  return true;
}

}  // namespace hosts
