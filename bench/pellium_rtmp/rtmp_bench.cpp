// RTMP fan-out: Pellium's server against nginx with the RTMP module.
//
// One fixture (H.264 720p25 with a key frame a second, AAC) is played in real time by a
// feeder process that hands every frame to a Pellium live stream. In the Pellium run the
// players connect to that process; in the nginx run the same process pushes the stream to
// nginx over RTMP and the players connect to nginx. The players are one epoll process
// (this one) that plays N connections at once; each video message is matched to the
// moment the feeder sent its frame (by a hash of its NAL units), so the latency is
// feeder send to player arrival on one clock. Server CPU and RSS come from /proc.
//
//   pellium_rtmp_bench [--viewers 1,10,50,100] [--seconds 10] [--pin]
//   pellium_rtmp_bench --serve PORT FIXTURE SENDLOG [PUSH_URL]     (the feeder process)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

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

uint64_t Fnv(const uint8_t* d, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ d[i]) * 1099511628211ull;
  return h;
}

// ---- the feeder process ---------------------------------------------------------------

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
  uint64_t hash;  // video: of its NAL units as RTMP carries them
};

int Serve(int port, const char* fixture, const char* sendlog, const char* push_url) {
  signal(SIGINT, [](int) { g_run = false; });
  signal(SIGTERM, [](int) { g_run = false; });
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
        p.hash = Fnv(reinterpret_cast<const uint8_t*>(avcc.data()), avcc.size());
      }
      packets.push_back(std::move(p));
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fc);
  std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.ms < b.ms; });
  int64_t length = packets.empty() ? 0 : packets.back().ms + 40;

  libavms_init(0);
  pellium::avms_set_search_responder(false);
  avms_config c{};
  c.rtmp_port = port;
  c.msg_port = static_cast<int>(mediapeer::FreePort());
  c.stream_info = StreamInfo;
  if (libavms_start(&c) != 0) return 1;
  avms_stream* s = libavms_addlivestream("live/cam", 1, static_cast<int>(g_info.size()), 400, 0);
  avms_session* push = nullptr;
  if (push_url != nullptr) {
    avms_push_param pp{};
    pp.stream = s;
    pp.mode = AVMS_PUSH_RTMP;
    pp.host = push_url;
    pp.publish_name = "cam";
    if (libavms_stream_push_start(&push, &pp) != 0) return 1;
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
        int64_t rec[2] = {static_cast<int64_t>(p.hash), sent_at};
        fwrite(rec, sizeof rec, 1, log);
        fflush(log);
      }
    }
  }
  fclose(log);
  if (push != nullptr) libavms_stream_push_stop(push);
  libavms_stop();
  return 0;
}

// ---- the players --------------------------------------------------------------------------

struct Player {
  int fd = -1;
  int phase = 0;  // 0 handshake, 1 connecting, 2 creating, 3 playing
  std::string hs;
  std::unique_ptr<ChunkReader> reader;
  std::string out;
  uint64_t video = 0, audio = 0;
  bool counting = false;
};

struct Arrival {
  uint64_t hash;
  int64_t us;
};

class Players {
 public:
  Players(uint16_t port, const std::string& path) : port_(port), path_(path) { ep_ = epoll_create1(0); }
  ~Players() {
    for (auto& p : players_) close(p->fd);
    close(ep_);
  }

  bool Add(int n) {
    for (int i = 0; i < n; ++i) {
      auto p = std::make_unique<Player>();
      p->fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(port_);
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(p->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
      fcntl(p->fd, F_SETFL, O_NONBLOCK);
      p->reader = std::make_unique<ChunkReader>(16u << 20, 64);
      p->out = handshake_client_hello(1);
      Flush(*p);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.ptr = p.get();
      epoll_ctl(ep_, EPOLL_CTL_ADD, p->fd, &ev);
      players_.push_back(std::move(p));
      Run(2);  // keeps the handshakes going while the others connect
    }
    return true;
  }

  // Serves every connection until `until_us`; when `count` arrivals are recorded.
  void Run(int64_t ms, bool count = false) {
    int64_t until = NowUs() + ms * 1000;
    for (auto& p : players_) p->counting = count;
    epoll_event evs[256];
    uint8_t buf[1 << 16];
    std::vector<Message> msgs;
    for (;;) {
      int64_t left = (until - NowUs()) / 1000;
      if (left <= 0) break;
      int n = epoll_wait(ep_, evs, 256, static_cast<int>(std::min<int64_t>(left, 100)));
      for (int i = 0; i < n; ++i) {
        auto* p = static_cast<Player*>(evs[i].data.ptr);
        for (;;) {
          ssize_t r = recv(p->fd, buf, sizeof buf, 0);
          if (r <= 0) break;
          int64_t now = NowUs();
          size_t at = 0;
          if (p->phase == 0) {
            size_t take = std::min(static_cast<size_t>(r), 1 + 2 * kHandshakeBytes - p->hs.size());
            p->hs.append(reinterpret_cast<char*>(buf), take);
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
          p->reader->feed(buf + at, static_cast<size_t>(r) - at, &msgs);
          for (const Message& m : msgs) OnMessage(p, m, now);
          Flush(*p);
        }
      }
    }
  }

  uint64_t VideoFrames() const {
    uint64_t n = 0;
    for (auto& p : players_) n += p->video;
    return n;
  }
  uint64_t MinVideo() const {
    uint64_t n = UINT64_MAX;
    for (auto& p : players_) n = std::min(n, p->video);
    return players_.empty() ? 0 : n;
  }
  void ResetCounts() {
    for (auto& p : players_) p->video = p->audio = 0;
    arrivals_.clear();
  }
  const std::vector<Arrival>& arrivals() const { return arrivals_; }
  size_t size() const { return players_.size(); }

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

  void OnMessage(Player* p, const Message& m, int64_t now) {
    if (m.type == kMsgCommandAmf0) {
      pellium::rtmp::Command c;
      if (!parse_command(m.type, m.body, &c) || c.name != "_result") return;
      if (p->phase == 1 && c.transaction() == 1) {
        Command(p, "createStream", 2);
        p->phase = 2;
      } else if (p->phase == 2 && c.transaction() == 2) {
        Command(p, "play", 3, static_cast<uint32_t>(c.number(3)), path_.substr(path_.find('/') + 1));
        p->phase = 3;
      }
      return;
    }
    if (m.type == kMsgAudio) ++p->audio;
    if (m.type != kMsgVideo || m.body.size() < 5 || m.body[1] != 1) return;
    ++p->video;
    if (p->counting) {
      arrivals_.push_back({Fnv(reinterpret_cast<const uint8_t*>(m.body.data()) + 5, m.body.size() - 5), now});
    }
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
  std::vector<Arrival> arrivals_;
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

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string l; std::getline(in, l);) {
    if (l.compare(0, 6, "VmRSS:") == 0) return std::stol(l.substr(6));
  }
  return 0;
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

struct Point {
  int viewers = 0;
  double cpu_pct = 0;
  long rss_kb = 0;
  double p50_ms = 0, p99_ms = 0;
  double delivered = 0;  // share of the expected video frames that arrived
};

Point Measure(uint16_t port, const std::string& path, pid_t server, const std::string& sendlog, int viewers,
              int seconds) {
  Point pt;
  pt.viewers = viewers;
  Players players(port, path);
  if (!players.Add(viewers)) {
    fprintf(stderr, "connecting %d players failed\n", viewers);
    return pt;
  }
  players.Run(2500);  // warm-up: every player is playing from a key frame
  players.ResetCounts();
  double cpu0 = CpuSeconds(server);
  int64_t t0 = NowUs();
  players.Run(static_cast<int64_t>(seconds) * 1000, true);
  double cpu1 = CpuSeconds(server);
  double wall = (NowUs() - t0) / 1e6;
  pt.cpu_pct = 100.0 * (cpu1 - cpu0) / wall;
  pt.rss_kb = RssKb(server);
  pt.delivered = static_cast<double>(players.VideoFrames()) / (viewers * 25.0 * wall);

  std::unordered_map<uint64_t, std::vector<int64_t>> sent;
  std::ifstream log(sendlog, std::ios::binary);
  int64_t rec[2];
  while (log.read(reinterpret_cast<char*>(rec), sizeof rec)) sent[static_cast<uint64_t>(rec[0])].push_back(rec[1]);
  std::vector<double> lat;
  for (const Arrival& a : players.arrivals()) {
    auto it = sent.find(a.hash);
    if (it == sent.end()) continue;
    // The fixture loops: the send of the same frame that came last before the arrival.
    auto& v = it->second;
    auto up = std::upper_bound(v.begin(), v.end(), a.us);
    if (up == v.begin()) continue;
    lat.push_back((a.us - *(up - 1)) / 1000.0);
  }
  std::sort(lat.begin(), lat.end());
  if (!lat.empty()) {
    pt.p50_ms = lat[lat.size() / 2];
    pt.p99_ms = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)];
  }
  return pt;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc >= 5 && strcmp(argv[1], "--serve") == 0) {
    return Serve(atoi(argv[2]), argv[3], argv[4], argc >= 6 ? argv[5] : nullptr);
  }
  std::vector<int> counts = {1, 10, 50, 100};
  int seconds = 10;
  bool pin = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--viewers") == 0 && i + 1 < argc) {
      counts.clear();
      std::istringstream in(argv[++i]);
      for (std::string n; std::getline(in, n, ',');) counts.push_back(std::stoi(n));
    } else if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::stoi(argv[++i]);
    } else if (strcmp(argv[i], "--pin") == 0) {
      pin = true;
    }
  }
  if (!mediapeer::NginxRtmp::Available()) {
    fprintf(stderr, "nginx with the RTMP module is missing\n");
    return 1;
  }
  testing_support::TempDir dir;
  std::string fixture = dir.file("fixture.ts");
  std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i "
                     "sine=frequency=440:sample_rate=48000 -t 10 -c:v libx264 -preset veryfast -tune zerolatency "
                     "-g 25 -b:v 2M -maxrate 2M -bufsize 1M -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 " + fixture;
  if (system(make.c_str()) != 0) return 1;
  // Servers on core 0, the players elsewhere (with --pin).
  std::string pin_server = pin ? "taskset -c 0 " : "";
  if (pin) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 1; c < static_cast<int>(std::thread::hardware_concurrency()); ++c) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;

  std::map<int, Point> pellium, nginx;
  {
    uint16_t port = mediapeer::FreePort();
    std::string log = dir.file("send-pellium.bin");
    std::string cmd = pin_server + self + " --serve " + std::to_string(port) + " " + fixture + " " + log;
    std::vector<std::string> argv_v;
    std::istringstream in(cmd);
    for (std::string w; in >> w;) argv_v.push_back(w);
    mediapeer::Child feeder(argv_v, dir.file("serve-pellium.log"));
    if (!mediapeer::WaitFor([&] { return mediapeer::Listening(port); }, 10000)) return 1;
    pid_t pid = PidOnPort(port);
    for (int v : counts) pellium[v] = Measure(port, "live/cam", pid, log, v, seconds);
  }
  {
    std::string ndir = dir.file("nginx");
    mkdir(ndir.c_str(), 0700);
    mediapeer::NginxRtmp server(ndir);
    if (!server.ok()) return 1;
    pid_t pid = PidOnPort(server.port());
    if (pin) system(("taskset -pc 0 " + std::to_string(pid) + " >/dev/null").c_str());
    std::string log = dir.file("send-nginx.bin");
    std::string cmd = pin_server + self + " --serve " + std::to_string(mediapeer::FreePort()) + " " + fixture + " " +
                      log + " rtmp://127.0.0.1:" + std::to_string(server.port()) + "/live";
    std::vector<std::string> argv_v;
    std::istringstream in(cmd);
    for (std::string w; in >> w;) argv_v.push_back(w);
    mediapeer::Child feeder(argv_v, dir.file("serve-nginx.log"));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the push is up and past a key frame
    for (int v : counts) nginx[v] = Measure(server.port(), "live/cam", pid, log, v, seconds);
  }

  printf("RTMP fan-out, 720p25 H.264 2 Mbit/s + AAC, %d s per point%s; P = Pellium, n = nginx-rtmp\n", seconds,
         pin ? ", servers on core 0" : "");
  printf("%7s | %15s | %15s | %13s | %13s | %15s | %19s\n", "viewers", "CPU % P / n", "RSS MiB P / n",
         "frames % P/n", "p50 ms P / n", "p99 ms P / n", "ratios P/n: cpu/viewer rss/viewer p50 p99");
  const Point& a1 = pellium[counts.front()];
  const Point& b1 = nginx[counts.front()];
  for (int v : counts) {
    const Point& a = pellium[v];
    const Point& b = nginx[v];
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    // Per viewer: what the server costs beyond the first point, shared over the added viewers.
    int added = v - counts.front();
    double cpu_ratio = added > 0 ? ratio(a.cpu_pct - a1.cpu_pct, b.cpu_pct - b1.cpu_pct) : ratio(a.cpu_pct, b.cpu_pct);
    double rss_ratio = added > 0 ? ratio(a.rss_kb - a1.rss_kb, b.rss_kb - b1.rss_kb) : ratio(a.rss_kb, b.rss_kb);
    printf("%7d | %6.1f / %6.1f | %6.1f / %6.1f | %5.1f / %5.1f | %5.2f / %5.2f | %6.1f / %6.1f | %.2f %.2f %.2f %.2f\n", v,
           a.cpu_pct, b.cpu_pct, a.rss_kb / 1024.0, b.rss_kb / 1024.0, 100 * a.delivered, 100 * b.delivered, a.p50_ms,
           b.p50_ms, a.p99_ms, b.p99_ms, cpu_ratio, rss_ratio, ratio(a.p50_ms, b.p50_ms), ratio(a.p99_ms, b.p99_ms));
  }
  return 0;
}
