// Independent peers of the stream library's tests, all on loopback: a child process that
// ends with its object, free ports, and nginx serving RTMP.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mediapeer {

// A child process, ended by its id (TERM, then KILL) when the object goes. Its standard
// output and error are appended to `log`; with `stdin_pipe` the test can write to its
// standard input, else it reads /dev/null.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& log, bool stdin_pipe = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  void Stop();
  bool ok() const { return pid_ > 0; }
  // Sends a signal (SIGSTOP freezes the peer, SIGKILL makes it vanish); false when gone.
  bool Signal(int sig);
  // Waits up to ms for the child to end; its exit status, or -1 when it did not end (it is
  // then stopped).
  int Wait(int ms);
  // Waits until cond holds (true) or the child has ended (false): a peer starting under
  // any load is waited for as long as it lives, a peer that failed is seen at once.
  bool WaitUntil(const std::function<bool()>& cond);
  // Writes a line to the child's standard input (stdin_pipe only).
  bool Say(const std::string& line);

 private:
  pid_t pid_ = -1;
  int in_ = -1;
};

// Runs a program to its end (at most ms); true when it exited with status 0.
bool Run(const std::vector<std::string>& argv, const std::string& log, int ms = 60000);

// A TCP port number free on every address at the moment of the call. Another process may
// take it before the caller binds it: whatever starts a server on it retries with a fresh one.
uint16_t FreePort();
// Starts a server with `start` on a fresh free port until `start` says it came up, a few times
// at most: the port it came up on, 0 when none did.
uint16_t StartOnFreePort(const std::function<bool(uint16_t port)>& start);
bool WaitFor(const std::function<bool()>& cond, int ms);
// True when something accepts TCP connections on the loopback port.
bool Listening(uint16_t port);

// True when a TCP port on this machine is in the listening state, seen without connecting
// (a peer that serves only one client must not be spent on the check).
bool ListeningQuietly(uint16_t port);

// sentrella-liveserver (testing/liveserver) on free loopback ports, serving each
// "NAME=FILE" of `streams` as the live stream NAME; digest "user:password" guards RTSP.
class LiveServerProcess {
 public:
  LiveServerProcess(const std::string& program, const std::vector<std::string>& streams,
                    const std::string& digest = "");
  ~LiveServerProcess();
  // True once every stream is registered.
  bool ok() const { return ok_; }
  uint16_t rtspPort() const { return rtsp_; }
  uint16_t rtmpPort() const { return rtmp_; }
  std::string Rtsp(const std::string& name, const std::string& userinfo = "") const;
  std::string Rtmp(const std::string& name) const;
  Child& child() { return *child_; }
  std::string Log() const;

 private:
  std::string log_;
  uint16_t rtsp_ = 0, rtmp_ = 0;
  std::unique_ptr<Child> child_;
  bool ok_ = false;
};

// nginx with the RTMP module, listening on a free loopback port with one application
// "live" (live on, record off, wait_key on), its files in `dir`.
class NginxRtmp {
 public:
  static bool Available();
  explicit NginxRtmp(const std::string& dir);
  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::string ErrorLog() const;

 private:
  std::string dir_;
  uint16_t port_ = 0;
  bool ok_ = false;
  std::unique_ptr<Child> child_;
};

}  // namespace mediapeer
