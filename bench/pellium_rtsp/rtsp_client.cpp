// Fan-out client of the RTSP benchmark: N viewers of one RTSP URL over interleaved TCP,
// shared out over one epoll thread per processor the client may run on (a single thread
// reads about 1 Gbit/s, a quarter of what 1000 viewers of a 4 Mbit/s stream receive, and
// would measure itself). Each viewer asks DESCRIBE, SETUP for every track, PLAY, then
// counts what arrives. At the end it prints one JSON line with per-viewer first-frame times
// and frame latencies.
//
//   pellium_rtsp_bench_client URL VIEWERS SECONDS
//
// Latency is measured from the source to the viewer: every video frame of the fixture
// carries a mark with its time in the file (frame_mark.h), each server's pacer prints when
// it released each marked frame, and a frame arrives when the read that completes it
// returns (the clock is read after each read, on the same machine's monotonic clock). This
// client prints, per frame, arrival minus mark time; run.py subtracts the moment the
// server's pacer released the file's time 0 (the earliest release minus its mark), so a
// frame's latency is how much later it reached the viewer than it was due at the source.
// Also printed is the older figure, "jitter": how much later than the fastest frame of the
// same RTP stream a frame arrived, against its RTP timestamp (delay variation only).
// Viewers connect spread evenly over one second (so their first key frames sample every
// phase of a one-second GOP); the measurement window starts once every viewer has its PLAY
// reply, and the line "PLAYING" is printed then.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "frame_mark.h"

namespace {

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Url {
  std::string host;
  int port = 554;
  std::string full;
};

bool ParseUrl(const std::string& u, Url* out) {
  if (u.compare(0, 7, "rtsp://") != 0) return false;
  size_t slash = u.find('/', 7);
  std::string hostport = u.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
  size_t colon = hostport.find(':');
  out->host = hostport.substr(0, colon);
  if (colon != std::string::npos) out->port = std::atoi(hostport.c_str() + colon + 1);
  out->full = u;
  return true;
}

enum class Phase { Describe, Setup, Play, Playing, Dead };

struct Viewer {
  int fd = -1;
  Phase phase = Phase::Describe;
  std::string in;
  int cseq = 0;
  std::string session;
  std::string base;  // Content-Base
  std::vector<std::string> controls;
  size_t setup_next = 0;
  int64_t t_connect = 0;
  int64_t t_first_packet = 0;
  int64_t t_first_key = 0;
  uint64_t bytes = 0;
  uint64_t video_frames = 0;
  uint64_t audio_packets = 0;
  uint64_t lost = 0;
  bool settled = false;  // counted once it plays or failed
  bool have_seq = false;
  uint16_t next_seq = 0;
  bool frame_key = false;
  struct Sample {
    uint32_t ssrc;
    uint32_t ts;      // video RTP timestamp
    int64_t arrival;  // of the frame's last packet
    int64_t mark;     // the frame's time in the fixture (ms), -1 without a mark
  };
  int64_t frame_mark = -1;
  std::vector<Sample> samples;
};

std::string g_url;

void SendRequest(Viewer* v, const std::string& method, const std::string& url, const std::string& extra) {
  std::string req = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++v->cseq) +
                    "\r\nUser-Agent: pellium-bench\r\n";
  if (!v->session.empty()) req += "Session: " + v->session + "\r\n";
  req += extra + "\r\n";
  if (send(v->fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) v->phase = Phase::Dead;
}

std::string Header(const std::string& head, const char* name) {
  std::string lower = head;
  for (auto& c : lower) c = static_cast<char>(tolower(c));
  std::string key = std::string("\r\n") + name + ":";
  size_t p = lower.find(key);
  if (p == std::string::npos) return "";
  size_t b = p + key.size();
  while (b < head.size() && head[b] == ' ') ++b;
  size_t e = head.find("\r\n", b);
  return head.substr(b, e - b);
}

std::string Resolve(const Viewer& v, const std::string& control) {
  if (control.find("://") != std::string::npos) return control;
  std::string base = v.base.empty() ? g_url : v.base;
  if (base.back() != '/') base += '/';
  return base + control;
}

void NextSetup(Viewer* v) {
  if (v->setup_next >= v->controls.size()) {
    v->phase = Phase::Play;
    // No Range: a server may take npt=0 as a seek of the shared stream back to its start.
    SendRequest(v, "PLAY", v->base.empty() ? g_url : v->base, "");
    return;
  }
  size_t i = v->setup_next++;
  std::string t = "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(2 * i) + "-" + std::to_string(2 * i + 1) + "\r\n";
  SendRequest(v, "SETUP", Resolve(*v, v->controls[i]), t);
}

void OnReply(Viewer* v, int status, const std::string& head, const std::string& body) {
  if (status != 200) {
    std::fprintf(stderr, "viewer: status %d in phase %d\n", status, static_cast<int>(v->phase));
    v->phase = Phase::Dead;
    return;
  }
  std::string s = Header(head, "session");
  if (!s.empty()) v->session = s.substr(0, s.find(';'));
  switch (v->phase) {
    case Phase::Describe: {
      v->base = Header(head, "content-base");
      // One control per media section, in order; the video section is the first one here.
      size_t pos = 0;
      bool in_media = false;
      while (pos < body.size()) {
        size_t e = body.find('\n', pos);
        std::string line = body.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = e == std::string::npos ? body.size() : e + 1;
        if (line.compare(0, 2, "m=") == 0) in_media = true;
        if (in_media && line.compare(0, 10, "a=control:") == 0) v->controls.push_back(line.substr(10));
      }
      v->phase = Phase::Setup;
      NextSetup(v);
      break;
    }
    case Phase::Setup:
      NextSetup(v);
      break;
    case Phase::Play:
      v->phase = Phase::Playing;
      break;
    default:
      break;
  }
}

// An IDR slice: a decoder can start there (parameter sets alone are not enough; a server
// may repeat them ahead of a frame that is not a key frame).
bool IsKeyStart(const uint8_t* p, size_t n) {
  if (n < 1) return false;
  int type = p[0] & 0x1f;
  if (type == 5) return true;
  if (type == 28 && n >= 2) return (p[1] & 0x80) && (p[1] & 0x1f) == 5;  // FU-A start
  if (type == 24) {                                                      // STAP-A
    for (size_t off = 1; off + 3 <= n;) {
      size_t len = size_t(p[off]) << 8 | p[off + 1];
      if ((p[off + 2] & 0x1f) == 5) return true;
      off += 2 + len;
    }
  }
  return false;
}

void OnPacket(Viewer* v, int channel, const uint8_t* p, size_t n, int64_t now) {
  if (n < 12) return;
  if (v->t_first_packet == 0) v->t_first_packet = now;
  if (channel == 0) {
    uint16_t seq = static_cast<uint16_t>(p[2] << 8 | p[3]);
    if (v->have_seq && seq != v->next_seq) v->lost += static_cast<uint16_t>(seq - v->next_seq);
    v->have_seq = true;
    v->next_seq = static_cast<uint16_t>(seq + 1);
    size_t head = 12 + 4 * (p[0] & 0x0f);
    if ((p[0] & 0x10) && n >= head + 4) head += 4 + 4 * (size_t(p[head + 2]) << 8 | p[head + 3]);
    if (head < n && IsKeyStart(p + head, n - head)) v->frame_key = true;
    // The mark travels as an SEI unit of its own, or in an aggregate of small units.
    if (head < n && ((p[head] & 0x1f) == 6 || (p[head] & 0x1f) == 24)) {
      int64_t m = bench_mark::find_mark(p + head, n - head);
      if (m >= 0) v->frame_mark = m;
    }
    if (p[1] & 0x80) {
      if (v->frame_key && v->t_first_key == 0) v->t_first_key = now;
      if (v->t_first_key != 0) {
        ++v->video_frames;
        uint32_t ts = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
        uint32_t ssrc = uint32_t(p[8]) << 24 | uint32_t(p[9]) << 16 | uint32_t(p[10]) << 8 | p[11];
        v->samples.push_back({ssrc, ts, now, v->frame_mark});
      }
      v->frame_key = false;
      v->frame_mark = -1;
    }
  } else if (channel == 2) {
    ++v->audio_packets;
  }
}

// Consumes what the buffer holds: replies and interleaved packets.
void Consume(Viewer* v, int64_t now) {
  size_t off = 0;
  std::string& b = v->in;
  while (off < b.size() && v->phase != Phase::Dead) {
    if (b[off] == '$') {
      if (b.size() - off < 4) break;
      size_t len = static_cast<uint8_t>(b[off + 2]) << 8 | static_cast<uint8_t>(b[off + 3]);
      if (b.size() - off < 4 + len) break;
      OnPacket(v, static_cast<uint8_t>(b[off + 1]), reinterpret_cast<const uint8_t*>(b.data() + off + 4), len, now);
      off += 4 + len;
      continue;
    }
    size_t end = b.find("\r\n\r\n", off);
    if (end == std::string::npos) break;
    std::string head = b.substr(off, end + 2 - off);
    size_t cl = static_cast<size_t>(std::atoi(Header(head, "content-length").c_str()));
    if (b.size() < end + 4 + cl) break;
    int status = 0;
    std::sscanf(head.c_str(), "RTSP/1.0 %d", &status);
    OnReply(v, status, head, b.substr(end + 4, cl));
    off = end + 4 + cl;
  }
  b.erase(0, off);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * (v.size() - 1));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s URL VIEWERS SECONDS\n", argv[0]);
    return 2;
  }
  g_url = argv[1];
  int count = std::atoi(argv[2]);
  double seconds = std::atof(argv[3]);
  Url url;
  if (!ParseUrl(g_url, &url) || count <= 0) return 2;

  std::vector<Viewer> viewers(static_cast<size_t>(count));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(url.port));
  inet_pton(AF_INET, url.host.c_str(), &sa.sin_addr);
  const int64_t start = NowNs();
  const int64_t setup_limit = start + 30LL * 1000000000;
  std::atomic<size_t> started{0}, settled{0};
  std::atomic<int64_t> window_start{0}, end_at{0};

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  int threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  threads = std::max(1, std::min({threads, 16, count}));

  // Thread t serves viewers t, t + threads, ...; viewer i connects at start + i / N s.
  auto serve = [&](int t) {
    int ep = epoll_create1(0);
    std::vector<char> buf(1 << 16);
    epoll_event events[256];
    size_t next = static_cast<size_t>(t);
    for (;;) {
      int64_t now = NowNs();
      while (next < viewers.size() && now >= start + int64_t(next) * 1000000000 / int64_t(viewers.size())) {
        Viewer& v = viewers[next];
        v.fd = socket(AF_INET, SOCK_STREAM, 0);
        int rcv = 1 << 20;
        setsockopt(v.fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
        v.t_connect = NowNs();
        if (connect(v.fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
          std::perror("connect");
          std::exit(1);
        }
        fcntl(v.fd, F_SETFL, O_NONBLOCK);
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = next;
        epoll_ctl(ep, EPOLL_CTL_ADD, v.fd, &ev);
        SendRequest(&v, "DESCRIBE", g_url, "Accept: application/sdp\r\n");
        ++started;
        next += static_cast<size_t>(threads);
      }
      if (window_start.load() != 0 && now >= end_at.load()) break;
      int n = epoll_wait(ep, events, 256, next < viewers.size() ? 1 : 50);
      for (int i = 0; i < n; ++i) {
        Viewer& v = viewers[events[i].data.u64];
        for (;;) {
          ssize_t r = recv(v.fd, buf.data(), buf.size(), 0);
          if (r > 0) {
            // Bytes are dated by the clock read after the read that took them: a time read
            // before it (say, once per epoll_wait) would date bytes that came in while this
            // thread served other viewers too early, and one early frame moves every
            // other frame's latency up by as much.
            v.bytes += static_cast<uint64_t>(r);
            v.in.append(buf.data(), static_cast<size_t>(r));
            Consume(&v, NowNs());
            continue;
          }
          if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
            v.phase = Phase::Dead;
            epoll_ctl(ep, EPOLL_CTL_DEL, v.fd, nullptr);
          }
          break;
        }
        if (!v.settled && (v.phase == Phase::Playing || v.phase == Phase::Dead)) {
          v.settled = true;
          ++settled;
        }
      }
    }
    close(ep);
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(serve, t);
  // The window opens once every viewer plays (or failed), or when set-up takes too long.
  for (;;) {
    int64_t now = NowNs();
    if (started.load() == viewers.size() && (settled.load() == viewers.size() || now > setup_limit)) {
      end_at = now + static_cast<int64_t>(seconds * 1e9);
      window_start = now;
      std::printf("PLAYING\n");
      std::fflush(stdout);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (auto& w : workers) w.join();
  const int64_t window_open = window_start.load();

  // Per RTP stream: its first timestamp in the window (timestamps count on from there
  // across a wrap) and the earliest time at which its timestamp 0 could arrive.
  struct Origin {
    uint32_t ts0 = 0;
    double t0 = 1e300;
  };
  std::map<uint32_t, Origin> origins;
  auto media_ns = [](const Origin& o, uint32_t ts) { return static_cast<int32_t>(ts - o.ts0) * 1e9 / 90000; };
  for (auto& v : viewers) {
    for (auto& s : v.samples) {
      if (s.arrival < window_open) continue;
      auto it = origins.find(s.ssrc);
      if (it == origins.end()) it = origins.emplace(s.ssrc, Origin{s.ts, 1e300}).first;
      it->second.t0 = std::min(it->second.t0, s.arrival - media_ns(it->second, s.ts));
    }
  }
  std::vector<double> first_key_ms, first_packet_ms, latency_ms;
  std::vector<int64_t> lag_ns;  // arrival minus mark time; run.py subtracts the source's time 0
  uint64_t unmarked = 0;
  uint64_t frames = 0, audio = 0, lost = 0, bytes = 0;
  int playing = 0;
  for (auto& v : viewers) {
    if (v.fd < 0) continue;
    if (v.phase == Phase::Playing) ++playing;
    if (v.t_first_key) first_key_ms.push_back((v.t_first_key - v.t_connect) / 1e6);
    if (v.t_first_packet) first_packet_ms.push_back((v.t_first_packet - v.t_connect) / 1e6);
    for (auto& s : v.samples) {
      if (s.arrival < window_open) continue;
      ++frames;
      const Origin& o = origins[s.ssrc];
      latency_ms.push_back((s.arrival - o.t0 - media_ns(o, s.ts)) / 1e6);
      if (s.mark >= 0) {
        lag_ns.push_back(s.arrival - s.mark * 1000000);
      } else {
        ++unmarked;
      }
    }
    audio += v.audio_packets;
    lost += v.lost;
    bytes += v.bytes;
    close(v.fd);
  }
  double window_s = (NowNs() - window_open) / 1e9;
  std::sort(lag_ns.begin(), lag_ns.end());
  auto lag = [&](double p) -> long long {
    return lag_ns.empty() ? 0 : static_cast<long long>(lag_ns[static_cast<size_t>(p * (lag_ns.size() - 1))]);
  };
  std::printf(
      "{\"viewers\": %d, \"playing\": %d, \"window_s\": %.2f, \"video_fps_per_viewer\": %.2f, "
      "\"audio_packets\": %llu, \"lost_packets\": %llu, \"mbit_s\": %.1f, "
      "\"first_key_ms_p50\": %.1f, \"first_key_ms_p90\": %.1f, \"first_packet_ms_p50\": %.1f, "
      "\"jitter_ms_p50\": %.2f, \"jitter_ms_p99\": %.2f, \"lag_ns_p50\": %lld, \"lag_ns_p99\": %lld, "
      "\"lag_ns_max\": %lld, \"unmarked_frames\": %llu}\n",
      count, playing, window_s, playing > 0 ? frames / window_s / playing : 0.0,
      static_cast<unsigned long long>(audio), static_cast<unsigned long long>(lost), bytes * 8 / 1e6 / ((NowNs() - start) / 1e9),
      Percentile(first_key_ms, 0.5), Percentile(first_key_ms, 0.9), Percentile(first_packet_ms, 0.5),
      Percentile(latency_ms, 0.5), Percentile(latency_ms, 0.99), lag(0.5), lag(0.99), lag(1.0),
      static_cast<unsigned long long>(unmarked));
  return 0;
}
