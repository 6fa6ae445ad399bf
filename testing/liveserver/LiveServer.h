// A live stream server for tests, benchmarks and examples: Pellium's stream server (RTSP and
// RTMP) whose live streams play media files in real time, from the start again at their end,
// as a camera would send them. Files are anything libavformat reads with H.264 or H.265 video
// in Annex B form (MPEG-TS) and AAC sound.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace liveserver {

struct Config {
  int rtsp = 0;  // ports; 0: none
  int rtmp = 0;
  int msg = 0;  // the message channel, whose live requests are all accepted
  std::string user, password;  // RTSP asks for Digest authorization when a user is given
};

// One process holds one server. False when it does not start.
bool Start(const Config& config);
void Stop();

// Plays `file` into the server's live stream `name` (e.g. "live/cam1") until destroyed.
class Feeder {
 public:
  Feeder(const std::string& name, const std::string& file);
  ~Feeder();
  Feeder(const Feeder&) = delete;
  Feeder& operator=(const Feeder&) = delete;
  // False when the file cannot be read or holds nothing to serve.
  bool ok() const { return ok_; }

 private:
  void Run();
  std::string name_, file_;
  bool ok_ = false;
  std::atomic<bool> run_{true};
  struct State;
  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace liveserver
