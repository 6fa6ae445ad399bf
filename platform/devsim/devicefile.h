// The device file: JSON describing the simulated devices (format in README.md). Reading checks
// every field and bounds every count; media paths are taken relative to the file's folder.
#pragma once

#include <string>
#include <vector>

#include "platform/devsim/model.h"

namespace devsim {

// Limits of a device file.
constexpr size_t kMaxFileBytes = 32u << 20;
constexpr size_t kMaxDevices = 1024;
constexpr size_t kMaxChannels = 1024;
constexpr size_t kMaxEntries = 200000;  // log entries, recordings
constexpr size_t kMaxText = 1u << 20;   // one text field
constexpr size_t kMaxRegionPoints = 32;
constexpr int kMaxGridSide = 32;

bool ReadDeviceFile(const std::string& path, std::vector<Device>* devices, std::string* error);
// baseDir resolves relative media paths ("" leaves them as they are).
bool ParseDevices(const std::string& json, const std::string& baseDir, std::vector<Device>* devices,
                  std::string* error);
std::string WriteDevices(const std::vector<Device>& devices);
bool WriteDeviceFile(const std::string& path, const std::vector<Device>& devices, std::string* error);

}  // namespace devsim
