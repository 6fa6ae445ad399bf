// Device search, device commands and firmware update over the devices' multicast group.
#include "camera/stream/search/netsearch.h"

#include <arpa/inet.h>
#include <jansson.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"
#include "camera/stream/wire/msghead.h"

namespace pellium {
namespace {

// A text as a JSON string literal; false when it is not valid UTF-8.
bool Quote(const char* text, std::string* out) {
  json_t* s = json_string(text);
  if (s == nullptr) return false;
  char* dumped = json_dumps(s, JSON_ENCODE_ANY);
  json_decref(s);
  if (dumped == nullptr) return false;
  *out = dumped;
  free(dumped);
  return true;
}

}  // namespace

std::string avm_search_id(uint64_t epoch_ms) {
  char id[17];
  snprintf(id, sizeof id, "%08X%08X", static_cast<unsigned>(epoch_ms & 0xFFFFFFFFu),
           static_cast<unsigned>(epoch_ms >> 32));
  return id;
}

bool avm_search_parse_reply(const uint8_t* d, size_t n, avm_search_reply* out) {
  if (d == nullptr || n < kMsgHeadSize) return false;
  avmc_msghead h;
  if (!avm_msghead_decode(d, &h)) return false;
  if (static_cast<size_t>(h.length) > n - kMsgHeadSize) return false;  // announces more than arrived
  out->devid = h.devid;
  out->body.assign(reinterpret_cast<const char*>(d + kMsgHeadSize), h.length);
  return true;
}

bool avm_update_parse_report(const uint8_t* d, size_t n, char* out, size_t out_size) {
  if (d == nullptr || out == nullptr || out_size == 0 || n < kMsgHeadSize) return false;
  avmc_msghead h;
  if (!avm_msghead_decode(d, &h)) return false;
  size_t len = std::min({static_cast<size_t>(h.length), n - kMsgHeadSize, out_size - 1});
  memcpy(out, d + kMsgHeadSize, len);
  out[len] = '\0';
  return true;
}

bool avm_search_body(const std::string& id, std::string* body) {
  std::string q;
  if (!Quote(id.c_str(), &q)) return false;
  *body = "{\"NetSearch\":{\"SapSearch\":{\"id\":" + q + "}}}";
  return true;
}

bool avm_setparam_body(const char* devid, const char* cmd_json, std::string* body) {
  if (devid == nullptr || cmd_json == nullptr) return false;
  // The command goes in as it stands, so it must be one whole JSON value.
  json_error_t err;
  json_t* cmd = json_loads(cmd_json, JSON_DECODE_ANY, &err);
  if (cmd == nullptr) return false;
  json_decref(cmd);
  std::string q;
  if (!Quote(devid, &q)) return false;
  *body = "{\"NetSearch\":{\"SetParam\":{\"szDeviceID\":" + q + ", \"szCmd\":" + cmd_json + "}}}";
  return true;
}

bool avm_control_body(const char* devid, const char* command, std::string* body) {
  if (devid == nullptr || command == nullptr) return false;
  if (strcmp(command, "SapReboot") != 0 && strcmp(command, "SapDefault") != 0) return false;
  std::string q;
  if (!Quote(devid, &q)) return false;
  *body = std::string("{\"NetSearch\":{\"") + command + "\":{\"szDeviceID\":" + q + "}}}";
  return true;
}

bool avm_update_body(const char* host, uint16_t port, const char* dir, const char* user, const char* password,
                     const char* file, std::string* body) {
  std::string qh, qd, qu, qp, qf;
  if (host == nullptr || dir == nullptr || user == nullptr || password == nullptr || file == nullptr) return false;
  if (!Quote(host, &qh) || !Quote(dir, &qd) || !Quote(user, &qu) || !Quote(password, &qp) || !Quote(file, &qf)) {
    return false;
  }
  *body = "{\"NetSearch\":{\"FtpUpdate\":{\"szFtpIP\":" + qh + ", \"wFtpPort\":" + std::to_string(port) +
          ", \t\t\"szFtpDir\":" + qd + ", \"szFtpName\":" + qu + ", \"szFtpPsw\":" + qp + ", \"szFileName\":" + qf +
          "}}}";
  return true;
}

std::string avm_search_datagram(const std::string& body) {
  avmc_msghead h;
  h.type = AVM_MSG_JSON;
  h.length = static_cast<uint32_t>(body.size());
  uint8_t raw[kMsgHeadSize];
  avm_msghead_encode(h, raw);
  std::string d(reinterpret_cast<const char*>(raw), sizeof raw);
  d += body;
  return d;
}

}  // namespace pellium

using namespace pellium;

namespace {

constexpr size_t kBodyMax = tun::kDatagramMax - kMsgHeadSize;

sockaddr_in DeviceGroup() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(tun::kSearchDevicePort);
  inet_pton(AF_INET, tun::kSearchGroup, &to.sin_addr);
  return to;
}

bool SendToDevices(int fd, const std::string& body) {
  std::string d = avm_search_datagram(body);
  sockaddr_in to = DeviceGroup();
  return sendto(fd, d.data(), d.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(d.size());
}

// A command on an unbound socket; a failed send is not reported.
int SendCommand(const std::string& body) {
  int fd = avm_udp_socket();
  if (fd < 0) return AVM_ERR_SOCKET;
  SendToDevices(fd, body);
  close(fd);
  return 0;
}

uint64_t EpochMs() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
}

// Update handles are sockets; only those this library opened are read or closed through
// them, and a stop waits until no reader is inside before the number is given back.
struct Updates {
  std::mutex mutex;
  std::condition_variable cv;
  std::map<int, int> readers;  // handle -> readers inside a receive
};
Updates& UpdateReaders() {
  static auto* u = new Updates;
  return *u;
}

}  // namespace

extern "C" {

PELLIUM_API int libavmc_netsearch_start(const char* iface, int timeout_ms, avmc_netsearch_cb cb, void* user) {
  if (cb == nullptr) return AVM_ERR_ARG;
  int fd = avm_multicast_socket(iface, tun::kSearchClientPort, tun::kSearchGroup, 0);
  if (fd < 0) return AVM_ERR_SOCKET;
  int rcvbuf = tun::kSearchRecvBuffer;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);

  std::string body;
  avm_search_body(avm_search_id(EpochMs()), &body);
  SendToDevices(fd, body);

  // Each reply earns the full time-out again, but the whole collection stays bounded: a
  // device that keeps answering cannot hold the caller for ever.
  std::vector<avm_search_reply> replies;
  std::vector<uint8_t> buf(tun::kSearchReplyMax);
  const uint32_t start = avm_real_tick();
  const int64_t hard = std::min<int64_t>(static_cast<int64_t>(std::max(timeout_ms, 0)) * tun::kMaxBudgetsPerCall,
                                         tun::kMaxCallMs);
  uint32_t wait_from = start;
  for (;;) {
    int left = timeout_ms - static_cast<int>(avm_real_since(wait_from));
    int hard_left = static_cast<int>(hard - static_cast<int64_t>(avm_real_since(start)));
    left = std::min(left, hard_left);
    if (left <= 0) break;
    if (avm_wait_readable(fd, left) <= 0) break;
    ssize_t n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0) continue;
    avm_search_reply r;
    if (!avm_search_parse_reply(buf.data(), static_cast<size_t>(n), &r)) continue;  // ignored, no new wait
    if (replies.size() == replies.capacity()) replies.reserve(replies.size() + 1024);
    replies.push_back(std::move(r));
    wait_from = avm_real_tick();
  }
  avm_multicast_leave(fd, tun::kSearchGroup);
  close(fd);
  for (const auto& r : replies) cb(r.devid.c_str(), r.body.c_str(), user);
  return static_cast<int>(replies.size());
}

PELLIUM_API int libavmc_netsearch_setparam(const char* devid, const char* json) {
  std::string body;
  if (json == nullptr || !avm_setparam_body(devid, json, &body) || body.size() > kBodyMax) return AVM_ERR_ARG;
  return SendCommand(body);
}

PELLIUM_API int libavmc_netsearch_control(const char* devid, const char* cmd) {
  std::string body;
  if (!avm_control_body(devid, cmd, &body) || body.size() > kBodyMax) return AVM_ERR_ARG;
  return SendCommand(body);
}

PELLIUM_API int libavmc_netsearch_sendcmd(const char* body, int len) {
  if (body == nullptr || len <= 0 || static_cast<size_t>(len) > kBodyMax) return AVM_ERR_ARG;
  return SendCommand(std::string(body, static_cast<size_t>(len)));
}

PELLIUM_API int libavmc_netsearch_fptupdate(const char* ftp_host, uint16_t ftp_port, const char* dir,
                                            const char* user, const char* password, const char* file) {
  std::string body;
  if (!avm_update_body(ftp_host, ftp_port, dir, user, password, file, &body) || body.size() > kBodyMax) {
    return AVM_ERR_ARG;
  }
  int fd = avm_multicast_socket(nullptr, tun::kSearchClientPort, tun::kSearchGroup, tun::kUpdateTtl);
  if (fd < 0) return AVM_ERR_SOCKET;
  {
    std::lock_guard<std::mutex> lock(UpdateReaders().mutex);
    UpdateReaders().readers[fd] = 0;
  }
  SendToDevices(fd, body);
  return fd;
}

PELLIUM_API int libavmc_netsearch_fptupdatedevice(int handle, char* out) {
  if (out == nullptr) return -1;
  Updates& u = UpdateReaders();
  {
    std::lock_guard<std::mutex> lock(u.mutex);
    auto it = u.readers.find(handle);
    if (it == u.readers.end() || it->second < 0) return -1;
    ++it->second;
  }
  uint8_t buf[tun::kUpdateReportMax];
  ssize_t n;
  do {
    n = recv(handle, buf, sizeof buf, 0);  // no time-out: stopping the handle ends the wait
  } while (n < 0 && errno == EINTR);
  {
    std::lock_guard<std::mutex> lock(u.mutex);
    --u.readers[handle];
    u.cv.notify_all();
  }
  if (n <= 0) return -1;
  return avm_update_parse_report(buf, static_cast<size_t>(n), out, tun::kUpdateReportOut) ? 0 : -1;
}

PELLIUM_API int libavmc_netsearch_fptupdatedevicestop(int handle) {
  Updates& u = UpdateReaders();
  std::unique_lock<std::mutex> lock(u.mutex);
  auto it = u.readers.find(handle);
  if (it == u.readers.end() || it->second < 0) return AVM_ERR_HANDLE;
  it->second -= 1 << 20;  // marks it stopping: no new reader gets in
  avm_shutdown_socket(handle);  // wakes a reader waiting for a report
  u.cv.wait(lock, [&] { return u.readers[handle] == -(1 << 20); });
  u.readers.erase(handle);
  lock.unlock();
  avm_multicast_leave(handle, tun::kSearchGroup);
  close(handle);
  return 0;
}

}  // extern "C"
