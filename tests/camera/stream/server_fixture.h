// Shared pieces of the stream server tests: a server on a free loopback port whose
// callbacks record what they were given and answer what the test says, and a raw peer
// that speaks message-channel frames byte by byte.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "camera/stream/pellium.h"
#include "camera/stream/wire/datahead.h"
#include "camera/stream/wire/msghead.h"
#include "testing/mediapeer/MediaPeer.h"

namespace servertest {

// What the callbacks saw, and what they answer. One per process: callbacks have no user
// value, so the fixture resets it for every test.
struct Hooks {
  std::mutex m;
  std::condition_variable cv;
  // answers
  std::atomic<int> upload{0}, live{0}, recorded{0}, login{0}, publish{0}, generic{0};
  std::atomic<bool> open_on_demand_registers{false};
  std::function<int(avms_session*, const std::string&, const std::string&)> on_generic;
  std::function<int(avms_publish_info*)> on_publish;
  std::function<int(avms_dataport_info*)> on_dataport;
  std::function<int(avms_msgport_info*)> on_msgport;
  std::vector<avmc_strminfo> infos;  // per track index, for the stream-info callback
  // what happened
  std::vector<std::string> log;  // one line per callback, e.g. "presence cam 1"
  std::vector<std::string> generic_bodies;
  std::string last_user, last_password, last_devid, last_peer;
  uint16_t last_port = 0;
  std::atomic<int> tokens_out{0};

  void Add(const std::string& line);
  int Count(const std::string& prefix);
  bool WaitFor(const std::function<bool()>& cond, int ms = 5000);
};

Hooks& ServerHooks();
void ResetHooks();
avms_config Config(int msg_port);
using mediapeer::FreePort;
// Starts the server on a config that `make` fills with free ports. Another process may take
// a free port before the server binds it, so each of a few attempts makes a config with fresh
// ones. True once started, with the config that started in `started`.
bool StartOnFreePorts(const std::function<avms_config()>& make, avms_config* started = nullptr);
std::string TempName(const char* tag);

// The library's clock by hand for one test: the server's periodic pass, its deadlines and
// back-offs follow it. It starts where the real clock stands; make it before the server, so
// that the clock is real again only after the server has stopped.
class ManualClock {
 public:
  ManualClock();
  ~ManualClock();
  // Lets the server handle what came so far, moves the clock, and returns once the server
  // has run its turns on the new time.
  void Advance(uint32_t ms);
};
// Returns once the server has handled what its sockets had and freed the sessions that
// closed meanwhile (two whole turns).
void Settle();

// Starts the server (search responder off) on a free port and stops it at the end.
class Server {
 public:
  explicit Server(std::function<void(avms_config&)> tweak = nullptr);
  ~Server();
  int port() const { return port_; }
  bool ok() const { return ok_; }

 private:
  int port_ = 0;
  bool ok_ = false;
};

struct Msg {
  pellium::avmc_msghead head;
  std::string body;
  std::string attached;
};

struct Frame {
  pellium::avm_datahead head;
  std::string payload;
};

class Peer {
 public:
  // Connects from the loopback address `from` (any 127.x.y.z) when given.
  explicit Peer(int port, const char* from = nullptr);
  ~Peer();
  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool Send(uint8_t type, const std::string& body = "", int32_t code = 0, const std::string& attached = "",
            const char* user = "admin", const char* password = "secret", const char* devid = "dev-1");
  bool SendRaw(const std::string& bytes);
  // One message within ms; false on time-out, close or a wrong magic.
  bool Recv(Msg* m, int ms = 3000);
  bool RecvFrame(Frame* f, int ms = 3000);
  // True when the server closed the connection within ms.
  bool Closed(int ms = 3000);
  // True when the server has closed the connection already (what it sent is read and dropped).
  bool ClosedNow();
  // The peer's own address and port, as the server sees them.
  sockaddr_in Local() const;
  void Close();

 private:
  bool ReadExact(void* p, size_t n, int ms);
  int fd_ = -1;
};

// Sends every byte and returns once the peer's socket holds them (they are acknowledged),
// so that a test that then syncs with the server knows the server has read them. The
// socket should have TCP_NODELAY. False when the send fails.
bool SendDelivered(int fd, const std::string& bytes);

// True while the server holds a session for the peer that is not closing: exact once the
// server has settled (what the peer sent is in the server's socket before Send returns).
bool Held(const Peer& p);
bool Held(int fd);  // the same for a socket of the test's own

// The reply's "nRetVal" (or INT32_MIN when the body has none).
int RetVal(const std::string& body);

}  // namespace servertest
