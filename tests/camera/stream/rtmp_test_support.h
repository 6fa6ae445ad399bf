// Helpers of the RTMP tests: a raw RTMP player built from the protocol pieces, a feeder
// that plays encoded media into a live stream, and running a command line.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/pellium.h"
#include "camera/stream/rtmp/chunk.h"
#include "testing/fakecamera/FixtureMedia.h"

namespace rtmptest {

class RtmpPeer {
 public:
  explicit RtmpPeer(int port);
  ~RtmpPeer();
  bool SendRaw(const std::string& bytes);
  int fd() const { return fd_; }
  bool Handshake();
  bool Connect(const char* app, double txn);
  // A command: name, transaction id, null, then an optional string argument.
  bool Command(const char* name, double txn, const char* arg = nullptr);
  bool Play(uint32_t stream_id, const std::string& name, uint32_t csid);
  // Reads messages into *out until one satisfies `until` (included); false on a time-out
  // or a close first.
  bool ReadUntil(std::vector<pellium::rtmp::Message>* out, const std::function<bool(const pellium::rtmp::Message&)>& until,
                 int ms = 5000);
  // True when the server closes the connection within ms (what it sends meanwhile is read).
  bool Closed(int ms = 3000);

 private:
  int fd_ = -1;
  pellium::rtmp::ChunkReader reader_;
  std::vector<pellium::rtmp::Message> pending_;
};

// Sends the media's frames into the stream in a loop, `speed` times faster than real time,
// with timestamps that keep rising across loops, until destroyed.
class Feeder {
 public:
  Feeder(avms_stream* s, const fakecamera::Media& media, double speed);
  ~Feeder();

 private:
  std::atomic<bool> run_{true};
  std::thread thread_;
};

// The stream-info answers for the media's tracks.
void SetTrackInfos(const fakecamera::Media& media);
// Up to n datagrams from a UDP socket, each within ms of the one before.
std::vector<std::string> Datagrams(int fd, size_t n, int ms);
// Runs a shell command line; returns what it printed on its standard output.
std::string Run(const std::string& cmd);

}  // namespace rtmptest
