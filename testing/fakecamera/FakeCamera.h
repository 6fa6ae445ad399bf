// A fake camera on a loopback port. It speaks the family's message channel (112-byte
// header, JSON body, attached file) and its own stream protocol (16-byte data header in
// front of each frame) with an encoder and decoder of its own, so that tests of the
// stream library do not check the library against itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/fakecamera/ConfigStore.h"
#include "testing/fakecamera/FixtureMedia.h"

namespace fakecamera {

struct Request {
  uint8_t type = 0;
  int32_t code = 0;
  std::string user, password, devid;
  std::string body;
  std::string attachment;
};

struct Reply {
  int32_t code = 0;
  std::string body;
  std::string attachment;
  bool send = true;  // false: no reply at all
};

// Faults of a stream connection, after a number of frames.
enum class Fault { kNone, kSilence, kDrop, kBadMagic, kHugeLength };

class FakeCamera {
 public:
  // Listens on that loopback port (0: a free one).
  explicit FakeCamera(uint16_t port = 0);
  ~FakeCamera();
  FakeCamera(const FakeCamera&) = delete;
  FakeCamera& operator=(const FakeCamera&) = delete;

  uint16_t port() const { return port_; }

  // Stream and JSON requests must carry this account, else they are refused (nRetVal 7).
  void SetAccount(const std::string& user, const std::string& password);
  // Answers every JSON request; without one, configuration requests go to Config() and
  // the rest get {"nRetVal":0}.
  void OnJson(std::function<Reply(const Request&)> handler);
  ConfigStore& Config() { return config_; }
  void SetLive(const std::string& name, Media media);
  void SetRecorded(const std::string& name, Media media, std::string index);
  // Stream requests answer {"nRetVal": value}.
  void RefuseStreams(int value);
  // The first `connections` stream connections suffer the fault after `after_frames` frames.
  void SetStreamFault(Fault fault, int after_frames, int connections = 1);
  // Live frames are paced by their timestamps divided by this factor.
  void SetSpeed(double factor);
  // A camera slow to honour a pause: it notes the request and goes on sending.
  void IgnorePause(bool on);
  // A camera slow to answer an index request: the answer waits until the hold is lifted.
  void HoldIndex(bool on);
  // The timestamp of the frame being sent, or of the next one: every frame of a later
  // timestamp leaves after the call.
  uint32_t NextTs() const { return next_ts_.load(); }
  // Downloads answer with the announced size and send the blocks, then {"nRetVal":final}.
  // A block whose text begins with "!" is sent with "seektohead":1.
  void SetDownload(uint64_t announced, std::vector<std::string> blocks, int final_retval);
  void RefuseUploads(int code);
  void PushUpload(const std::string& json, const std::string& attachment = "");
  void DropConnections();

  // What the camera saw.
  std::vector<Request> Requests();
  int Count(uint8_t type);
  int StreamConnections() const { return stream_connections_.load(); }
  int Connections() const { return connections_.load(); }
  int UploadSubscribers();
  bool WaitFor(const std::function<bool()>& cond, int ms);

 private:
  struct Conn;
  void AcceptLoop();
  void Serve(int fd);
  bool HandleMessage(Conn& c, const Request& r);
  void SendFrame(Conn& c, const MediaFrame& f, bool head);
  bool Send(int fd, const std::string& bytes);
  bool SendMsg(int fd, uint8_t type, int32_t code, const std::string& body, const std::string& attachment);

  uint16_t port_ = 0;
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::vector<int> open_fds_;
  std::vector<Request> requests_;
  std::string user_, password_;
  bool check_account_ = false;
  std::function<Reply(const Request&)> json_handler_;
  ConfigStore config_;
  std::map<std::string, Media> live_;
  std::map<std::string, std::pair<Media, std::string>> recorded_;
  int refuse_ = 0;
  Fault fault_ = Fault::kNone;
  int fault_after_ = 0;
  int fault_connections_ = 0;
  double speed_ = 4.0;
  uint64_t download_size_ = 0;
  std::vector<std::string> download_blocks_;
  int download_final_ = 0;
  int upload_refuse_ = 0;
  std::vector<int> upload_fds_;
  std::atomic<int> stream_connections_{0};
  std::atomic<int> connections_{0};
  std::atomic<bool> ignore_pause_{false};
  bool hold_index_ = false;
  std::condition_variable index_cv_;
  std::atomic<uint32_t> next_ts_{0};
};

}  // namespace fakecamera
