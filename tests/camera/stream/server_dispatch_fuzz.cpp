// Fuzz target: what a peer sends to a message-channel session of the server. The bytes
// arrive on a socket pair as one run of messages; the session reads them as the server
// thread does (header, body, attachment), dispatches every request and answers. A live
// stream and a recording are there to be asked for; the application accepts live and
// generic requests and refuses publishing and ports.
#include <arpa/inet.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera/stream/runtime/library.h"
#include "camera/stream/server/core.h"

namespace {

std::string g_recording;

int Accept(int, const char*, const char*, const char*, const char*, const char*, const char*) { return 0; }
int Recorded(const char* name, const char*, const char*, const char*, const char*, const char*) {
  return g_recording == name ? 0 : 5;  // only the fixture: never an arbitrary file
}
int Generic(avms_session* s, const char*, const char*, const char*, const char*, const char*, const char*,
            const char*) {
  return libavms_sendmsg(s, "{\"nRetVal\":0}", nullptr, 0);
}
int Refuse(avms_publish_info*) { return 1; }
// Ports are judged and refused: a started port would own threads beyond one input.
int RefuseData(avms_dataport_info* info) {
  info->reply = strdup("{\"why\":\"busy\"}");
  return 7;
}
int RefuseMsg(avms_msgport_info*) { return 8; }
int Upload(const char*, const char*, const char*) { return 0; }
int Info(const char*, int, int index, avmc_strminfo* out) {
  out->codec_type = index == 0 ? 1 : 2;
  out->codec_id = index == 0 ? 5 : 7;
  out->width = 1920;
  out->height = 1080;
  out->sample_rate = 48000;
  return 0;
}

void WriteRecording(const std::string& path) {
  auto le = [](std::string* s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
  };
  std::string out = "SNRF";
  le(&out, 1, 2);
  le(&out, 96 + 56, 2);
  le(&out, 1, 4);
  out.append(84, '\0');
  le(&out, 1, 4);
  le(&out, 5, 4);
  out.append(48, '\0');
  for (uint32_t t = 0; t < 3000; t += 500) {
    le(&out, 0x314d5246, 4);
    le(&out, t, 4);
    le(&out, 4, 4);
    out += std::string("\x00\x01", 2) + (t % 1000 == 0 ? '\2' : '\0') + '\0' + "\0\0\0\1";
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
}

bool Setup() {
  libavms_init(1);
  pellium::avms_set_search_responder(false);
  // The recording is asked for by a short relative name, so that inputs can find it: the
  // process works in the library's private folder (corpus paths must be absolute).
  if (chdir(pellium::avm_downdir().c_str()) != 0) abort();
  g_recording = "fuzz.rec";
  WriteRecording(g_recording);
  avms_config c{};
  // A port of its own is needed to run the server whose configuration the requests read.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(probe, reinterpret_cast<sockaddr*>(&sa), &len);
  close(probe);
  c.msg_port = ntohs(sa.sin_port);
  c.live_accept = Accept;
  c.recorded_check = Recorded;
  c.generic_msg = Generic;
  c.publish = Refuse;
  c.dataport_open = RefuseData;
  c.msgport_open = RefuseMsg;
  c.upload_check = Upload;
  c.stream_info = Info;
  if (libavms_start(&c) != 0) abort();
  libavms_addlivestream("cam", 1, 2, 50, 0);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size > 200000) return 0;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  int big = 1 << 20;
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(40000);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  pellium::avms_session_ref s = pellium::avms_session_new(pellium::AVMS_KIND_MSG, sv[0], peer);
  if (s == nullptr || !pellium::avms_msg_session_setup(s.get())) abort();
  size_t off = 0;
  // Feed what the socket takes, let the session read it, until all is in or it closes.
  for (int round = 0; round < 10000; ++round) {
    if (off < size) {
      ssize_t w = send(sv[1], data + off, size - off, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (w > 0) off += static_cast<size_t>(w);
    }
    if (off == size) shutdown(sv[1], SHUT_WR);
    int rc = s->handler->readable(s.get(), POLLIN);
    if (rc != 0 || (s->flags.load() & pellium::kSessionClose) != 0) break;
    if (off == size && round > 0) {
      pollfd p{s->conn->fd(), POLLIN, 0};
      if (s->conn->fd() < 0 || poll(&p, 1, 0) <= 0) break;
    }
    char drain[65536];
    while (recv(sv[1], drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
  }
  s->handler->destroy(s.get());
  s->conn->close_fd();
  close(sv[1]);
  return 0;
}
