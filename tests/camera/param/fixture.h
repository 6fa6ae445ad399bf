// Dovetta against the fake camera: the camera's configuration is JSON written by the test,
// the library's records are read at the byte offsets the camera family defines.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "camera/param/dovetta.h"
#include "testing/fakecamera/FakeCamera.h"

namespace dovetta_test {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "Pa55-secret";
constexpr const char* kDevice = "KQ-CAM-01";

Json::Value ParseJson(const std::string& text);

// A record of `size` bytes followed by a guard area that no call may touch.
class Record {
 public:
  explicit Record(size_t size, uint8_t fill = 0);
  uint8_t* data() { return bytes_.data(); }
  int size() const { return static_cast<int>(size_); }
  bool GuardIntact() const;
  int64_t Int(size_t off) const;
  int Word(size_t off) const;
  int Byte(size_t off) const { return bytes_[off]; }
  // The text at `off`, up to its terminator or `max` bytes.
  std::string Text(size_t off, size_t max) const;
  bool Zero() const;
  template <typename T>
  T* As() {
    return reinterpret_cast<T*>(bytes_.data());
  }
  std::vector<uint8_t> Bytes() const { return {bytes_.begin(), bytes_.begin() + size_}; }

 private:
  static constexpr size_t kGuard = 64;
  size_t size_;
  std::vector<uint8_t> bytes_;
};

class DovettaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  int Get(const char* section, Record& r);
  int Set(const char* section, Record& r);
  int Query(const char* state, Record& r);
  int Control(const char* command, int size, const void* record);
  // The bodies of the JSON requests the camera received.
  std::vector<std::string> Bodies();

  fakecamera::FakeCamera cam_;
};

// A loopback port whose listener never completes another handshake: connects to it wait
// until their time-out.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  uint16_t port_ = 0;
};

}  // namespace dovetta_test
