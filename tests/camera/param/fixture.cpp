/*
 * Lets tests call the camera parameter library against a fake camera on loopback and inspect the
 * raw records it fills. The DovettaTest helpers add the address, port and login, and pass a
 * Record's size and data to the library. Record keeps a patterned tail behind those bytes, so a
 * test can tell whether a call wrote past the size it was given. SilentPort works apart from the
 * fake camera, for tests of connects that time out.
 */
#include "tests/camera/param/fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace dovetta_test {

Json::Value ParseJson(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(text);
  if (!Json::parseFromStream(b, in, &v, &errs)) throw std::runtime_error("bad JSON in test: " + errs);
  return v;
}

// The whole buffer starts as 0xA5 and only the first size bytes are refilled, so Record(100) holds
// 164 bytes with the last 64 as guard.
Record::Record(size_t size, uint8_t fill) : size_(size), bytes_(size + kGuard, 0xA5) {
  memset(bytes_.data(), fill, size);
}

bool Record::GuardIntact() const {
  for (size_t i = size_; i < bytes_.size(); ++i) {
    if (bytes_[i] != 0xA5) return false;
  }
  return true;
}

// Copied with memcpy because off need not be aligned; the value is signed, in the host's byte
// order.
int64_t Record::Int(size_t off) const {
  int32_t v;
  memcpy(&v, bytes_.data() + off, 4);
  return v;
}

// Low byte first: 0x34, 0x12 reads as 0x1234.
int Record::Word(size_t off) const { return bytes_[off] | bytes_[off + 1] << 8; }

std::string Record::Text(size_t off, size_t max) const {
  const char* p = reinterpret_cast<const char*>(bytes_.data() + off);
  return std::string(p, strnlen(p, max));
}

bool Record::Zero() const {
  for (size_t i = 0; i < size_; ++i) {
    if (bytes_[i] != 0) return false;
  }
  return true;
}

void DovettaTest::SetUp() {
  libkqavparam_init();
  libkqavparam_set_timeout(2000);
}

void DovettaTest::TearDown() {
  libkqavparam_set_timeout(RMCONFC_DEFAULT_TIMEOUT_MS);
  libkqavparam_cleanup();
}

int DovettaTest::Get(const char* section, Record& r) {
  return librmconfc_env_get("127.0.0.1", cam_.port(), kUser, kPassword, kDevice, section, r.size(), r.data());
}
int DovettaTest::Set(const char* section, Record& r) {
  return librmconfc_env_set("127.0.0.1", cam_.port(), kUser, kPassword, kDevice, section, r.size(), r.data());
}
int DovettaTest::Query(const char* state, Record& r) {
  return librmconfc_state_query("127.0.0.1", cam_.port(), kUser, kPassword, kDevice, state, r.size(), r.data());
}
int DovettaTest::Control(const char* command, int size, const void* record) {
  return librmconfc_syscontrol("127.0.0.1", cam_.port(), kUser, kPassword, kDevice, command, size, record);
}

std::vector<std::string> DovettaTest::Bodies() {
  std::vector<std::string> out;
  for (const auto& r : cam_.Requests()) {
    if (r.type == 0) out.push_back(r.body);
  }
  return out;
}

SilentPort::SilentPort() {
  // A backlog of 0 holds one completed connection; with it taken, further handshakes are
  // dropped by the kernel and the connecting side waits.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener_, 0) != 0) {
    throw std::runtime_error("cannot listen");
  }
  socklen_t len = sizeof sa;
  // The bind left the port at 0, so the kernel chose one; it must be read back before the filler
  // can connect.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // Non-blocking, so the connect may still be in progress on return; the poll below waits up to
  // five seconds for it to settle.
  connect(filler_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  pollfd pf{filler_, POLLOUT, 0};
  if (poll(&pf, 1, 5000) != 1) throw std::runtime_error("the filler connection did not complete");
}

SilentPort::~SilentPort() {
  close(filler_);
  close(listener_);
}

}  // namespace dovetta_test
