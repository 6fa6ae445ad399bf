// What the Hikvision and Dahua channel walks share when they turn a device channel into a
// camera record: device texts of fixed fields, the camera brands, the names the program makes up
// for channels with a device default name, and the platform's camera at the channel's address.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include "webapi/HostRecords.h"

namespace hosts {

constexpr int kDahuaCameraPort = 37777;
constexpr int kHikCameraPort = 8000;

// A device text of a fixed field: up to its first zero, never past the field.
std::string FieldText(const void* field, size_t size);

// The device's channel name, or "cam" + channel + "_" + host name when it holds one of the
// device defaults (or is absent: pass nullptr).
std::string ChannelName(const std::string* deviceName, std::initializer_list<const char*> defaults, int channel,
                        const std::string& hostName);

// A recorder channel's record as the device gives it, before the platform is asked: its
// identifier (host ID + "_" + channel), host, number, address and port.
CameraInfo DeviceChannel(const OtherVideoServer& host, int channel, std::string address, int port);

// Asks the platform for a camera at the record's address. When it knows one, the record takes
// its identity, name, area, brand, password and port, and the platform's camera is returned in
// `known`; true then.
bool TakePlatformCamera(CameraInfo& record, CameraInfo& known);

}  // namespace hosts
