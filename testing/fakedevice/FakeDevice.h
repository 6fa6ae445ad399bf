// A fake device on the family's search group (234.200.200.1, devices on port 54352,
// answers to port 54351). Datagrams are message frames: a 112-byte little-endian header
// (magic 0xbb01bb02, body length | type << 24, code, attached length, three 32-byte texts)
// and a JSON body; this file has its own encoder so tests do not check the library against
// itself. Use it only inside a network namespace: it joins a real multicast group.
#pragma once

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakedevice {

constexpr const char* kGroup = "234.200.200.1";
constexpr uint16_t kDevicePort = 54352;
constexpr uint16_t kClientPort = 54351;

// One datagram: header with the device id, the body; `announced` overrides the body length
// written into the header (to make a lying reply).
std::string Frame(const std::string& devid, const std::string& body, int64_t announced = -1);

struct Command {
  std::string name;  // "SapSearch", "SetParam", "FtpUpdate", "SapReboot", ...; "" when not JSON
  Json::Value args;  // the object under the name
  std::string body;  // as received
  std::string user, password, devid;  // header texts
};

struct Answer {
  std::string datagram;
  int delay_ms = 0;  // before this answer is sent
};

class FakeDevice {
 public:
  explicit FakeDevice(std::string devid);
  ~FakeDevice();
  FakeDevice(const FakeDevice&) = delete;
  FakeDevice& operator=(const FakeDevice&) = delete;

  const std::string& devid() const { return devid_; }
  // Answers to every search; by default one good reply with the device id and the search id.
  void SetSearchAnswers(std::vector<Answer> answers);
  // The good reply this device gives to a search with that id.
  std::string GoodReply(const std::string& search_id) const;

  std::vector<Command> Commands();
  bool WaitFor(const std::function<bool()>& cond, int ms);
  // Commands received with that name.
  int Count(const std::string& name);

 private:
  void Loop();
  void Handle(const std::string& datagram);
  void Update(Json::Value args);
  void Send(const std::string& datagram);

  std::string devid_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> updates_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Command> commands_;
  bool scripted_ = false;
  std::vector<Answer> answers_;
};

}  // namespace fakedevice
