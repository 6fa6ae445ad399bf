// RTMP fan-out: Pellium's server against nginx with the RTMP module, measured the same way.
//
// A fixture (H.264 1080p25 at 4 Mbit/s by default, a key frame a second, AAC) is played in
// real time by two feeder processes, one per server, each pushing it on: to the Pellium
// server process over its message channel (a publish that the server turns into its live
// stream), and to nginx over RTMP. Neither server runs a feeder, so what is measured in
// each is only the server. Both servers run the whole time, pinned to the same CPUs, and
// every round measures one and then the other at every point (which goes first alternates
// from round to round), so a change in the machine's load meets both alike.
//
// The players run on several threads of this process, each serving its share of the
// connections over its own epoll; every player connects from an address of its own. Every video message is matched to the moment its feeder
// sent the frame (a hash of its NAL units; the send log gives each frame its place), which
// gives the latency on one clock, the exact count of frames a player lost (sends missing
// between the first and the last frame it received in the window), and the time from a
// player's connect to its first frame. Server CPU, RSS, PSS and USS come from /proc.
//
//   pellium_rtmp_bench [--viewers 1,100,500,1000] [--seconds 10] [--rounds 3] [--threads N]
//                      [--video 1920x1080:4000] [--cpus 4-7|none]
//   pellium_rtmp_bench --server RTMP_PORT MSG_PORT                       (the Pellium server)
//   pellium_rtmp_bench --feed FIXTURE SENDLOG msg HOST:PORT | rtmp URL    (a feeder)
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "bench/common/BenchProcess.h"
#include "camera/stream/pellium.h"
#include "camera/stream/rtmp/amf0.h"
#include "camera/stream/rtmp/chunk.h"
#include "camera/stream/rtmp/handshake.h"
#include "camera/stream/rtmp/protocol.h"
#include "camera/stream/server/core.h"
#include "platform/sdk/recfile/codec_config.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"

using namespace pellium::rtmp;

namespace {

int64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint64_t Fnv(const uint8_t* d, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ d[i]) * 1099511628211ull;
  return h;
}

// Tells the fixture's frames apart by their length, their first bytes (slice headers)
// and their last ones, without reading every byte: hashing whole frames made the players
// of the large points slower than the servers they measure.
uint64_t FrameId(const uint8_t* d, size_t n) {
  constexpr size_t kEdge = 256;
  if (n <= 2 * kEdge) return Fnv(d, n, n);
  return Fnv(d + n - kEdge, kEdge, Fnv(d, kEdge, n));
}

// ---- the feeder processes and the Pellium server process ------------------------------

std::atomic<bool> g_run{true};
std::vector<avmc_strminfo> g_info;

int StreamInfo(const char*, int, int index, avmc_strminfo* out) {
  if (index < 0 || static_cast<size_t>(index) >= g_info.size()) return -1;
  *out = g_info[static_cast<size_t>(index)];
  return 0;
}

struct Packet {
  int index, media, kind;
  int64_t ms;
  std::string data;
  uint64_t hash;  // video: FrameId of its NAL units as RTMP carries them
};

void StopOnSignals() {
  signal(SIGINT, [](int) { g_run = false; });
  signal(SIGTERM, [](int) { g_run = false; });
}

// A Pellium server of the feeder's own (pushes are sessions of a server); no player uses it.
bool StartQuietServer() {
  libavms_init(0);
  pellium::avms_set_search_responder(false);
  avms_config c{};
  c.rtmp_port = static_cast<int>(mediapeer::FreePort());
  c.msg_port = static_cast<int>(mediapeer::FreePort());
  c.stream_info = StreamInfo;
  return libavms_start(&c) == 0;
}

// Plays the fixture in real time into a live stream pushed to `target` (kind "msg":
// host:port of a message channel; "rtmp": an RTMP address) and logs each video send.
int Feed(const char* fixture, const char* sendlog, const std::string& kind, const std::string& target) {
  StopOnSignals();
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, fixture, nullptr, nullptr) < 0 || avformat_find_stream_info(fc, nullptr) < 0) return 1;
  std::vector<int> index_of(fc->nb_streams, -1);
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVCodecParameters* p = fc->streams[i]->codecpar;
    avmc_strminfo si{};
    si.stream_number = static_cast<int>(g_info.size());
    if (p->codec_id == AV_CODEC_ID_H264) {
      si.codec_type = 1, si.codec_id = AVM_CODEC_H264, si.width = p->width, si.height = p->height, si.frame_rate = 25;
    } else if (p->codec_id == AV_CODEC_ID_AAC) {
      si.codec_type = 2, si.codec_id = AVM_CODEC_AAC, si.sample_rate = p->sample_rate;
      si.channels = p->ch_layout.nb_channels, si.sample_bits = 16;
    } else {
      continue;
    }
    index_of[i] = static_cast<int>(g_info.size());
    g_info.push_back(si);
  }
  std::vector<Packet> packets;
  AVPacket* pkt = av_packet_alloc();
  int64_t first = AV_NOPTS_VALUE;
  while (av_read_frame(fc, pkt) >= 0) {
    int idx = index_of[static_cast<size_t>(pkt->stream_index)];
    if (idx >= 0 && pkt->pts != AV_NOPTS_VALUE) {
      int64_t ms = av_rescale_q(pkt->pts, fc->streams[pkt->stream_index]->time_base, AVRational{1, 1000});
      if (first == AV_NOPTS_VALUE) first = ms;
      Packet p{idx, g_info[static_cast<size_t>(idx)].codec_type, 0, ms - first,
               std::string(reinterpret_cast<char*>(pkt->data), static_cast<size_t>(pkt->size)), 0};
      p.kind = p.media == 2 ? AVM_FRAME_AUDIO : (pkt->flags & AV_PKT_FLAG_KEY) ? AVM_FRAME_KEY : 1;
      if (p.media == 1) {
        std::string avcc;
        recfile::codec::AnnexBToLengthPrefixed(reinterpret_cast<const uint8_t*>(p.data.data()), p.data.size(), &avcc);
        p.hash = FrameId(reinterpret_cast<const uint8_t*>(avcc.data()), avcc.size());
      }
      packets.push_back(std::move(p));
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fc);
  std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.ms < b.ms; });
  std::vector<uint64_t> ids;
  for (const Packet& p : packets) {
    if (p.media == 1) ids.push_back(p.hash);
  }
  std::sort(ids.begin(), ids.end());
  if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
    fprintf(stderr, "two frames of the fixture share an id: latencies would be matched wrongly\n");
    return 1;
  }
  int64_t length = packets.empty() ? 0 : packets.back().ms + 40;

  if (!StartQuietServer()) {
    fprintf(stderr, "the feeder's server did not start\n");
    return 1;
  }
  avms_stream* s = libavms_addlivestream("live/cam", 1, static_cast<int>(g_info.size()), 400, 0);
  avms_session* push = nullptr;
  avms_push_param pp{};
  pp.stream = s;
  std::string host = target;
  if (kind == "msg") {
    size_t colon = target.rfind(':');
    if (colon == std::string::npos) return 1;
    host = target.substr(0, colon);
    pp.mode = AVMS_PUSH_MSGCHN;
    pp.port = static_cast<uint16_t>(std::stoi(target.substr(colon + 1)));
    pp.channel = 1;
    pp.stream_type = 1;
    pp.user = "bench";  // the message channel's push signs its request
    pp.password = "bench";
  } else {
    pp.mode = AVMS_PUSH_RTMP;
    pp.publish_name = "cam";
  }
  pp.host = host.c_str();
  pp.event_cb = [](avms_session*, avms_stream*, int, int event) { fprintf(stderr, "push event %d\n", event); };
  if (int rc = libavms_stream_push_start(&push, &pp); rc != 0) {
    fprintf(stderr, "the push to %s did not start (%d)\n", target.c_str(), rc);
    return 1;
  }
  FILE* log = fopen(sendlog, "wb");
  if (log == nullptr) return 1;
  int64_t start = NowUs();
  for (int64_t loop = 0; g_run.load(); ++loop) {
    for (const Packet& p : packets) {
      if (!g_run.load()) break;
      int64_t due = start + (loop * length + p.ms) * 1000;
      int64_t now = NowUs();
      if (due > now) std::this_thread::sleep_for(std::chrono::microseconds(due - now));
      int64_t sent_at = NowUs();
      libavms_stream_sendframe(s, static_cast<uint8_t>(p.index), static_cast<uint8_t>(p.media),
                               static_cast<uint8_t>(p.kind), static_cast<uint32_t>(loop * length + p.ms),
                               reinterpret_cast<const uint8_t*>(p.data.data()), static_cast<int>(p.data.size()));
      if (p.media == 1) {
        int64_t rec[3] = {static_cast<int64_t>(p.hash), sent_at, p.kind == AVM_FRAME_KEY ? 1 : 0};
        fwrite(rec, sizeof rec, 1, log);
        fflush(log);
      }
    }
  }
  fclose(log);
  libavms_stream_push_stop(push);
  libavms_stop();
  return 0;
}

// The Pellium server: the stream its feeder publishes becomes the live stream "live/cam",
// as a camera's stream would reach it.
std::mutex g_pub_mutex;
avmc_stream* g_pub = nullptr;
avms_stream* g_live = nullptr;

int PublishedInfo(const char*, int, int index, avmc_strminfo* out) {
  std::lock_guard<std::mutex> lock(g_pub_mutex);
  return g_pub != nullptr ? libavmc_stream_getstrminfo(g_pub, index, out) : -1;
}

void PublishedFrame(avmc_stream* s, void*, const avmc_avframe* f) {
  avms_stream* live;
  {
    std::lock_guard<std::mutex> lock(g_pub_mutex);
    if (g_live == nullptr) {
      g_live = libavms_addlivestream("live/cam", 1, libavmc_stream_stream_nb(s), 400, 0);
      fprintf(stderr, "live stream %s with %d tracks\n", g_live != nullptr ? "made" : "failed", libavmc_stream_stream_nb(s));
    }
    live = g_live;
  }
  if (live == nullptr || f->size <= 0) return;
  libavms_stream_sendframe(live, static_cast<uint8_t>(f->stream_index), static_cast<uint8_t>(f->media_type),
                           static_cast<uint8_t>(f->frame_kind), f->timestamp, f->data, f->size);
}

int OnPublish(avms_publish_info* info) {
  std::lock_guard<std::mutex> lock(g_pub_mutex);
  if (g_pub != nullptr) return -1;  // one feeder
  g_pub = info->stream;
  info->frame_cb = PublishedFrame;
  fprintf(stderr, "publish %s from %s\n", info->stream_name, info->peer_addr);
  return 0;
}

int RunServer(int rtmp_port, int msg_port) {
  StopOnSignals();
  libavms_init(0);
  pellium::avms_set_search_responder(false);
  avms_config c{};
  c.rtmp_port = rtmp_port;
  c.msg_port = msg_port;
  c.stream_info = PublishedInfo;
  c.publish = OnPublish;
  if (libavms_start(&c) != 0) return 1;
  while (g_run.load()) pause();
  libavms_stop();
  return 0;
}

// ---- the players --------------------------------------------------------------------------

struct Arrival {
  uint64_t hash;
  int64_t us;
};

struct Player {
  int fd = -1;
  int phase = 0;  // 0 handshake, 1 connecting, 2 creating, 3 playing
  std::string hs;
  std::unique_ptr<ChunkReader> reader;
  std::string out;
  int64_t connect_us = 0;
  int64_t play_us = 0;  // when the play command went out
  int64_t first_video_us = 0;
  int closed_in_phase = -1;  // the phase in which the server closed the connection
  std::vector<Arrival> arrivals;  // video messages in the measured window
};

// One thread's share of the players, served over its own epoll.
class Players {
 public:
  Players(uint16_t port, const std::string& path) : port_(port), path_(path) { ep_ = epoll_create1(0); }
  ~Players() {
    for (auto& p : players_) close(p->fd);
    close(ep_);
  }

  // Players number `first` and on; each comes from an address of its own in 127/8, as
  // separate viewers would (a server may limit what one address holds before it plays).
  bool Add(int first, int n) {
    for (int i = 0; i < n; ++i) {
      auto p = std::make_unique<Player>();
      p->connect_us = NowUs();
      p->fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in from{};
      from.sin_family = AF_INET;
      uint32_t k = static_cast<uint32_t>(first + i);
      from.sin_addr.s_addr = htonl(0x7F010000u | ((k / 250) << 8) | (k % 250 + 1));
      if (bind(p->fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        fprintf(stderr, "player %u: bind: %s\n", k, strerror(errno));
        return false;
      }
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(port_);
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(p->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        fprintf(stderr, "player %u: connect: %s\n", k, strerror(errno));
        return false;
      }
      fcntl(p->fd, F_SETFL, O_NONBLOCK);
      p->reader = std::make_unique<ChunkReader>(16u << 20, 64);
      p->out = handshake_client_hello(1);
      Flush(*p);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = p.get();
      epoll_ctl(ep_, EPOLL_CTL_ADD, p->fd, &ev);
      players_.push_back(std::move(p));
      Run(NowUs() + 2000, INT64_MAX);  // keeps the handshakes going while the others connect
    }
    return true;
  }

  // Serves every connection until `until_us`; video arrivals from `count_from_us` on are kept.
  void Run(int64_t until_us, int64_t count_from_us) {
    epoll_event evs[256];
    std::vector<uint8_t> buf(1 << 16);
    std::vector<Message> msgs;
    for (;;) {
      int64_t left = (until_us - NowUs()) / 1000;
      if (left <= 0) break;
      int n = epoll_wait(ep_, evs, 256, static_cast<int>(std::min<int64_t>(left, 100)));
      for (int i = 0; i < n; ++i) {
        auto* p = static_cast<Player*>(evs[i].data.ptr);
        for (;;) {
          ssize_t r = recv(p->fd, buf.data(), buf.size(), 0);
          if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
          if (r <= 0) {  // the server closed it: noted, and no longer polled
            p->closed_in_phase = p->phase;
            epoll_ctl(ep_, EPOLL_CTL_DEL, p->fd, nullptr);
            break;
          }
          int64_t now = NowUs();
          size_t at = 0;
          if (p->phase == 0) {
            size_t take = std::min(static_cast<size_t>(r), 1 + 2 * kHandshakeBytes - p->hs.size());
            p->hs.append(reinterpret_cast<char*>(buf.data()), take);
            at = take;
            if (p->hs.size() == 1 + 2 * kHandshakeBytes) {
              std::string c2;
              handshake_client_reply(reinterpret_cast<const uint8_t*>(p->hs.data()), &c2);
              p->out += c2;
              Command(p, "connect", 1);
              p->phase = 1;
            }
          }
          msgs.clear();
          p->reader->feed(buf.data() + at, static_cast<size_t>(r) - at, &msgs);
          for (const Message& m : msgs) OnMessage(p, m, now, now >= count_from_us);
          Flush(*p);
        }
      }
    }
  }

  const std::vector<std::unique_ptr<Player>>& players() const { return players_; }

 private:
  void Command(Player* p, const char* name, double txn, uint32_t sid = 0, const std::string& arg = "") {
    std::string body;
    amf_put_string(body, name);
    amf_put_number(body, txn);
    if (std::string(name) == "connect") {
      std::string app = path_.substr(0, path_.find('/'));
      amf_encode(body, AmfValue::Object()
                           .set("app", AmfValue::String(app))
                           .set("tcUrl", AmfValue::String("rtmp://127.0.0.1/" + app)));
    } else {
      amf_put_null(body);
      if (!arg.empty()) amf_put_string(body, arg);
    }
    chunk_write(p->out, sid == 0 ? 3 : 8, kMsgCommandAmf0, sid, 0, body.data(), body.size(), 128);
  }

  void OnMessage(Player* p, const Message& m, int64_t now, bool counting) {
    if (m.type == kMsgCommandAmf0) {
      pellium::rtmp::Command c;
      if (!parse_command(m.type, m.body, &c) || c.name != "_result") return;
      if (p->phase == 1 && c.transaction() == 1) {
        Command(p, "createStream", 2);
        p->phase = 2;
      } else if (p->phase == 2 && c.transaction() == 2) {
        Command(p, "play", 3, static_cast<uint32_t>(c.number(3)), path_.substr(path_.find('/') + 1));
        p->play_us = NowUs();
        p->phase = 3;
      }
      return;
    }
    if (m.type != kMsgVideo || m.body.size() < 5 || m.body[1] != 1) return;
    if (p->first_video_us == 0) p->first_video_us = now;
    if (counting) p->arrivals.push_back({FrameId(reinterpret_cast<const uint8_t*>(m.body.data()) + 5, m.body.size() - 5), now});
  }

  void Flush(Player& p) {
    while (!p.out.empty()) {
      ssize_t w = send(p.fd, p.out.data(), p.out.size(), MSG_NOSIGNAL);
      if (w <= 0) return;
      p.out.erase(0, static_cast<size_t>(w));
    }
  }

  uint16_t port_;
  std::string path_;
  int ep_;
  std::vector<std::unique_ptr<Player>> players_;
};

// ---- measuring ------------------------------------------------------------------------------

double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(s.substr(close + 2));
  std::string f;
  unsigned long long ut = 0, st = 0;
  for (int i = 3; i <= 15 && rest >> f; ++i) {
    if (i == 14) ut = std::stoull(f);
    if (i == 15) st = std::stoull(f);
  }
  return static_cast<double>(ut + st) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Memory {
  long rss_kb = 0, pss_kb = 0, uss_kb = 0;  // USS: private clean + private dirty
};

Memory MemoryOf(pid_t pid) {
  Memory m;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string l; std::getline(in, l);) {
    auto field = [&](const char* name) { return l.compare(0, strlen(name), name) == 0 ? std::stol(l.substr(strlen(name))) : 0L; };
    m.rss_kb += field("Rss:");
    m.pss_kb += field("Pss:");
    m.uss_kb += field("Private_Clean:") + field("Private_Dirty:");
  }
  return m;
}

pid_t PidOnPort(uint16_t port) {
  std::string out;
  FILE* p = popen(("ss -Hltnp 'sport = :" + std::to_string(port) + "'").c_str(), "r");
  if (p == nullptr) return -1;
  char buf[512];
  while (fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  size_t at = out.find("pid=");
  return at == std::string::npos ? -1 : static_cast<pid_t>(std::atol(out.c_str() + at + 4));
}

// Pins every thread of a process to the CPUs of `cpus` ("4-7", "2,3"); threads it starts
// later inherit it from their parent thread.
bool Pin(pid_t pid, const std::string& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::istringstream in(cpus);
  for (std::string part; std::getline(in, part, ',');) {
    size_t dash = part.find('-');
    int lo = std::stoi(part.substr(0, dash));
    int hi = dash == std::string::npos ? lo : std::stoi(part.substr(dash + 1));
    for (int c = lo; c <= hi; ++c) CPU_SET(c, &set);
  }
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (d == nullptr) return false;
  bool ok = true;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    ok = sched_setaffinity(static_cast<pid_t>(std::atoi(e->d_name)), sizeof set, &set) == 0 && ok;
  }
  closedir(d);
  return ok;
}

std::string CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

// The figures of one server at one point; with several rounds each is the median.
struct Point {
  double playing = 0;  // players that got a frame
  double cpu_pct = 0;
  double rss_mib = 0, pss_mib = 0, uss_mib = 0;
  double p50_ms = 0, p99_ms = 0;
  double frames = 0, lost = 0;  // video frames received in the window, and lost between them
  double closed = 0, closed_before_play = 0;  // players the server closed (before they played)
  // Medians over the players: connect to first video frame; connect to the play command
  // (handshake and commands); and the first frame against the first key frame the feeder
  // sent once the player had asked to play. Both servers start a player at a key frame,
  // so the last figure is what the server adds; the first also holds where the stream's
  // key-frame cycle happened to be, which differs from one measurement to the next.
  double first_ms = 0, play_ms = 0, after_key_ms = 0;
  double first_max_ms = 0;
};

// What one server serves: its port, process and its feeder's send log.
struct Server {
  uint16_t port;
  pid_t pid;
  std::string sendlog;
};

// Runs `fn` on `threads` threads at once and waits for all.
template <typename Fn>
void OnThreads(int threads, Fn fn) {
  std::vector<std::thread> ts;
  for (int t = 0; t < threads; ++t) ts.emplace_back(fn, t);
  for (auto& t : ts) t.join();
}

double Percentile(std::vector<double> v, int q) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[std::min(v.size() - 1, v.size() * static_cast<size_t>(q) / 100)];
}

// When the feeder last sent a key frame, or 0.
int64_t LastKeySent(const std::string& sendlog) {
  std::ifstream log(sendlog, std::ios::binary);
  int64_t rec[3], last = 0;
  while (log.read(reinterpret_cast<char*>(rec), sizeof rec)) {
    if (rec[2] != 0) last = rec[1];
  }
  return last;
}

// Players start connecting `phase_ms` after one of the feeder's key frames (a key frame a
// second), so that both servers meet their players at the same point of the cycle: how
// long a player waits for its first frame depends on that point more than on the server.
Point Measure(const Server& server, int viewers, int seconds, int threads, int phase_ms) {
  Point pt;
  threads = std::max(1, std::min(threads, viewers));
  if (int64_t key = LastKeySent(server.sendlog); key != 0) {
    int64_t start = key + phase_ms * 1000;
    while (start < NowUs() + 50000) start += 1000000;
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(start)));
  }
  std::vector<std::unique_ptr<Players>> groups;
  for (int t = 0; t < threads; ++t) groups.push_back(std::make_unique<Players>(server.port, "live/cam"));
  std::atomic<bool> failed{false};
  OnThreads(threads, [&](int t) {
    int share = viewers / threads + (t < viewers % threads ? 1 : 0);
    int first = t * (viewers / threads) + std::min(t, viewers % threads);
    if (!groups[static_cast<size_t>(t)]->Add(first, share)) failed = true;
  });
  if (failed.load()) {
    fprintf(stderr, "connecting %d players failed\n", viewers);
    return pt;
  }
  // Warm-up: every player is playing from a key frame; then the window.
  int64_t from = NowUs() + 2500 * 1000;
  int64_t until = from + static_cast<int64_t>(seconds) * 1000000;
  double cpu0 = 0, cpu1 = 0;
  Memory mem;
  std::thread clock([&] {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(from)));
    cpu0 = CpuSeconds(server.pid);
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(until)));
    cpu1 = CpuSeconds(server.pid);
    mem = MemoryOf(server.pid);
  });
  OnThreads(threads, [&](int t) { groups[static_cast<size_t>(t)]->Run(until, from); });
  clock.join();
  pt.cpu_pct = 100.0 * (cpu1 - cpu0) / seconds;
  pt.rss_mib = mem.rss_kb / 1024.0;
  pt.pss_mib = mem.pss_kb / 1024.0;
  pt.uss_mib = mem.uss_kb / 1024.0;

  // The feeder's sends in order: each frame's place, found by its hash and the time.
  std::unordered_map<uint64_t, std::vector<std::pair<int64_t, size_t>>> sent;
  std::vector<int64_t> keys;  // when the feeder sent each key frame
  std::ifstream log(server.sendlog, std::ios::binary);
  int64_t rec[3];
  for (size_t place = 0; log.read(reinterpret_cast<char*>(rec), sizeof rec); ++place) {
    sent[static_cast<uint64_t>(rec[0])].push_back({rec[1], place});
    if (rec[2] != 0) keys.push_back(rec[1]);
  }
  std::vector<double> lat, first, play, after_key;
  for (const auto& g : groups) {
    for (const auto& p : g->players()) {
      if (p->closed_in_phase >= 0) {
        ++pt.closed;
        if (p->closed_in_phase < 3) ++pt.closed_before_play;
      }
      if (p->first_video_us != 0) {
        ++pt.playing;
        first.push_back((p->first_video_us - p->connect_us) / 1000.0);
        play.push_back((p->play_us - p->connect_us) / 1000.0);
        auto key = std::lower_bound(keys.begin(), keys.end(), p->play_us);
        if (key != keys.end()) after_key.push_back((p->first_video_us - *key) / 1000.0);
      }
      std::vector<size_t> places;
      for (const Arrival& a : p->arrivals) {
        auto it = sent.find(a.hash);
        if (it == sent.end()) continue;
        // The fixture loops: the send of the same frame that came last before the arrival.
        auto& v = it->second;
        auto up = std::upper_bound(v.begin(), v.end(), std::make_pair(a.us, SIZE_MAX));
        if (up == v.begin()) continue;
        --up;
        lat.push_back((a.us - up->first) / 1000.0);
        places.push_back(up->second);
      }
      std::sort(places.begin(), places.end());
      places.erase(std::unique(places.begin(), places.end()), places.end());
      pt.frames += static_cast<double>(places.size());
      if (!places.empty()) pt.lost += static_cast<double>(places.back() - places.front() + 1 - places.size());
    }
  }
  pt.p50_ms = Percentile(lat, 50);
  pt.p99_ms = Percentile(lat, 99);
  pt.first_ms = Percentile(first, 50);
  pt.play_ms = Percentile(play, 50);
  pt.after_key_ms = Percentile(after_key, 50);
  pt.first_max_ms = first.empty() ? 0 : *std::max_element(first.begin(), first.end());
  return pt;
}

// The median of every figure over the rounds; memory from the first round, in which each
// server has served no more players than the point's before (memory a process took for
// more players stays with it).
Point MedianOf(const std::vector<Point>& rounds) {
  Point m;
  auto med = [&](double Point::*field) {
    std::vector<double> v;
    for (const Point& p : rounds) v.push_back(p.*field);
    m.*field = bench::Median(v);
  };
  for (double Point::*f : {&Point::playing, &Point::cpu_pct, &Point::p50_ms, &Point::p99_ms, &Point::frames, &Point::lost, &Point::closed,
                           &Point::closed_before_play, &Point::first_ms, &Point::play_ms, &Point::after_key_ms,
                           &Point::first_max_ms}) {
    med(f);
  }
  m.rss_mib = rounds.front().rss_mib;
  m.pss_mib = rounds.front().pss_mib;
  m.uss_mib = rounds.front().uss_mib;
  return m;
}

std::vector<std::string> Words(const std::string& cmd) {
  std::vector<std::string> out;
  std::istringstream in(cmd);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc >= 4 && strcmp(argv[1], "--server") == 0) return RunServer(atoi(argv[2]), atoi(argv[3]));
  if (argc >= 6 && strcmp(argv[1], "--feed") == 0) return Feed(argv[2], argv[3], argv[4], argv[5]);
  std::vector<int> counts = {1, 100, 500, 1000};
  int seconds = 10;
  int threads = std::max(2, static_cast<int>(std::thread::hardware_concurrency()) / 2);
  std::string video = "1920x1080:4000";
  int rounds = 3;
  // Both servers on the same CPUs, so their processor times compare (the upper half).
  unsigned cores = std::thread::hardware_concurrency();
  std::string cpus = cores >= 4 ? std::to_string(cores / 2) + "-" + std::to_string(cores - 1) : "";
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--viewers") == 0 && i + 1 < argc) {
      counts.clear();
      std::istringstream in(argv[++i]);
      for (std::string n; std::getline(in, n, ',');) counts.push_back(std::stoi(n));
    } else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::stoi(argv[++i]);
    } else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::stoi(argv[++i]);
    } else if (strcmp(argv[i], "--video") == 0 && i + 1 < argc) {
      video = argv[++i];
    } else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::stoi(argv[++i]));
    } else if (strcmp(argv[i], "--cpus") == 0 && i + 1 < argc) {
      cpus = argv[++i];
      if (cpus == "none") cpus.clear();
    }
  }
  size_t colon = video.find(':');
  if (colon == std::string::npos) return 2;
  std::string size = video.substr(0, colon);
  int kbps = std::stoi(video.substr(colon + 1));
  if (!mediapeer::NginxRtmp::Available()) {
    fprintf(stderr, "nginx with the RTMP module is missing\n");
    return 1;
  }
  // Enough descriptors for the players of the largest point (the servers raise their own).
  rlimit nofile{};
  getrlimit(RLIMIT_NOFILE, &nofile);
  nofile.rlim_cur = nofile.rlim_max;
  setrlimit(RLIMIT_NOFILE, &nofile);

  testing_support::TempDir dir;
  std::string fixture = dir.file("fixture.ts");
  std::string rate = std::to_string(kbps) + "k";
  std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=" + size +
                     ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 10 -c:v libx264 -preset veryfast "
                     "-tune zerolatency -g 25 -b:v " + rate + " -maxrate " + rate + " -bufsize " +
                     std::to_string(kbps / 2) + "k -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 " + fixture;
  if (system(make.c_str()) != 0) return 1;
  char self_buf[4096];
  ssize_t n = readlink("/proc/self/exe", self_buf, sizeof self_buf - 1);
  if (n <= 0) return 1;
  self_buf[n] = 0;
  std::string self = self_buf;

  // Pellium's server and its feeder.
  uint16_t prtmp = mediapeer::FreePort(), pmsg = mediapeer::FreePort();
  mediapeer::Child pserver(Words(self + " --server " + std::to_string(prtmp) + " " + std::to_string(pmsg)),
                           dir.file("pellium-server.log"));
  if (!pserver.WaitUntil([&] { return mediapeer::Listening(prtmp) && mediapeer::Listening(pmsg); })) return 1;
  Server pellium{prtmp, PidOnPort(prtmp), dir.file("send-pellium.bin")};
  mediapeer::Child pfeeder(Words(self + " --feed " + fixture + " " + pellium.sendlog + " msg 127.0.0.1:" +
                                 std::to_string(pmsg)),
                           dir.file("pellium-feeder.log"));
  // nginx and its feeder.
  std::string ndir = dir.file("nginx");
  mkdir(ndir.c_str(), 0700);
  mediapeer::NginxRtmp nginx_server(ndir);
  if (!nginx_server.ok()) return 1;
  Server nginx{nginx_server.port(), PidOnPort(nginx_server.port()), dir.file("send-nginx.bin")};
  mediapeer::Child nfeeder(Words(self + " --feed " + fixture + " " + nginx.sendlog + " rtmp rtmp://127.0.0.1:" +
                                 std::to_string(nginx.port) + "/live"),
                           dir.file("nginx-feeder.log"));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // both pushes are up and past a key frame
  if (!cpus.empty() && (!Pin(pellium.pid, cpus) || !Pin(nginx.pid, cpus))) {
    fprintf(stderr, "the servers could not be pinned to CPUs %s\n", cpus.c_str());
    return 1;
  }

  // Other work on the machine moves both servers' figures: the load is printed with them,
  // and every round measures both at every point, in turn, the first of the two changing
  // from round to round (A B, then B A), so a change of load meets both alike.
  double load_before = LoadAverage();
  std::sort(counts.begin(), counts.end());  // the first round's memory figures rise with the points
  std::map<int, std::vector<Point>> pel_rounds, ngx_rounds;
  for (int r = 0; r < rounds; ++r) {
    // Each round meets the key-frame cycle at another point, the same for both servers.
    int phase = 100 + 1000 * r / rounds;
    for (int v : counts) {
      if (r % 2 == 0) {
        pel_rounds[v].push_back(Measure(pellium, v, seconds, threads, phase));
        ngx_rounds[v].push_back(Measure(nginx, v, seconds, threads, phase));
      } else {
        ngx_rounds[v].push_back(Measure(nginx, v, seconds, threads, phase));
        pel_rounds[v].push_back(Measure(pellium, v, seconds, threads, phase));
      }
    }
  }
  double load_after = LoadAverage();

  printf("RTMP fan-out, %s H.264 %d kbit/s + AAC (a key frame a second), %d s per point, %d round%s (medians), %d "
         "player threads, servers pinned to CPUs %s, machine load %.1f -> %.1f on %u cores; P = Pellium, n = "
         "nginx-rtmp\n",
         size.c_str(), kbps, seconds, rounds, rounds == 1 ? "" : "s", threads, cpus.empty() ? "(none)" : cpus.c_str(),
         load_before, load_after, std::thread::hardware_concurrency());
  printf("nginx: %s\n", CommandLine(nginx.pid).c_str());
  {
    std::ifstream conf(ndir + "/nginx.conf");
    for (std::string l; std::getline(conf, l);) printf("  | %s\n", l.c_str());
  }
  printf("(memory: at the end of the first round's window; the rest: medians over the rounds)\n");
  printf("%7s | %13s | %15s | %15s | %15s | %19s | %13s | %15s | %15s | %13s | %15s\n", "viewers", "playing P / n",
         "CPU % P / n", "RSS MiB P / n", "USS MiB P / n", "frames lost P / n", "p50 ms P / n", "p99 ms P / n",
         "1st frame ms P / n", "play ms P / n", "after key ms P / n");
  std::map<int, Point> pel, ngx;
  for (int v : counts) {
    pel[v] = MedianOf(pel_rounds[v]);
    ngx[v] = MedianOf(ngx_rounds[v]);
    const Point& a = pel[v];
    const Point& b = ngx[v];
    printf("%7d | %5.0f / %5.0f | %6.1f / %6.1f | %6.1f / %6.1f | %6.1f / %6.1f | %8.0f / %8.0f | %5.1f / %5.1f | %6.1f / "
           "%6.1f | %6.0f / %6.0f | %5.0f / %5.0f | %6.0f / %6.0f\n",
           v, a.playing, b.playing, a.cpu_pct, b.cpu_pct, a.rss_mib, b.rss_mib, a.uss_mib, b.uss_mib, a.lost, b.lost,
           a.p50_ms, b.p50_ms, a.p99_ms, b.p99_ms, a.first_ms, b.first_ms, a.play_ms, b.play_ms, a.after_key_ms,
           b.after_key_ms);
  }
  for (int v : counts) {
    const Point& a = pel[v];
    const Point& b = ngx[v];
    if (a.closed + b.closed == 0) continue;
    printf("(players the server closed at %d: P %.0f, %.0f of them before playing; n %.0f, %.0f before playing)\n", v,
           a.closed, a.closed_before_play, b.closed, b.closed_before_play);
  }
  auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
  printf("ratios P/n: viewers, CPU, USS, PSS, p99, first frame, first frame after the key frame (ms, a difference)\n");
  for (int v : counts) {
    const Point& a = pel[v];
    const Point& b = ngx[v];
    printf("  %5d: CPU %.2f, USS %.2f, PSS %.2f, p99 %.2f, first frame %.2f, after key %+.0f ms\n", v,
           ratio(a.cpu_pct, b.cpu_pct), ratio(a.uss_mib, b.uss_mib), ratio(a.pss_mib, b.pss_mib),
           ratio(a.p99_ms, b.p99_ms), ratio(a.first_ms, b.first_ms), a.after_key_ms - b.after_key_ms);
  }
  printf("(frames received in the windows at %d: P %.0f, n %.0f; slowest first frame ms there: P %.0f, n %.0f)\n",
         counts.back(), pel[counts.back()].frames, ngx[counts.back()].frames, pel[counts.back()].first_max_ms,
         ngx[counts.back()].first_max_ms);
  return 0;
}
