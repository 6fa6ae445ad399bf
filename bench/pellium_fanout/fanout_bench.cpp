// pellium_fanout_bench: one 1080p H.264 stream of about 4 Mbit/s, played in real time by
// pellium_feeder (a server process of its own), watched by 1, 10, 100 and 500 own-protocol
// TCP viewers over loopback. For every point it reports the viewers that play, the server's
// processor time per viewer, its memory (RSS, and PSS and USS, which count the pages of
// shared libraries by their share or not at all), the frames delivered and missing, the
// time from a viewer's connect to its first whole key frame, and the latency from the
// feeder's send to the arrival of the whole frame at the viewer (p50/p99). As a peer in the
// same run, some points are measured again with a ring of its own per viewer. The feeder
// runs on processors 0 and 1, the viewers on the others, shared out over one epoll thread
// per processor (one thread reads about 1 Gbit/s: 250 viewers of this stream).
//
//   pellium_fanout_bench [--viewers 1,10,100,500] [--seconds 10] [--fixture F.ts]
//                        [--private 10,100]
//
// Without --fixture it encodes one with the ffmpeg tool into a temporary folder.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "testing/mediapeer/MediaPeer.h"
#include "camera/stream/wire/datahead.h"
#include "camera/stream/wire/msghead.h"

extern char** environ;

namespace {

using mediapeer::FreePort;

int64_t MonoNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::vector<int> ParseList(const char* s) {
  std::vector<int> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(atoi(item.c_str()));
  }
  return out;
}

std::string Message(uint8_t type, const std::string& body) {
  pellium::avmc_msghead h;
  h.type = type;
  h.length = static_cast<uint32_t>(body.size());
  pellium::avm_msg_fill_names(&h, "bench", "bench", "bench");
  uint8_t raw[pellium::kMsgHeadSize];
  pellium::avm_msghead_encode(h, raw);
  return std::string(reinterpret_cast<char*>(raw), sizeof raw) + body;
}

bool SendAll(int fd, const std::string& b) {
  size_t off = 0;
  while (off < b.size()) {
    ssize_t w = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (w <= 0) return false;
    off += static_cast<size_t>(w);
  }
  return true;
}

bool RecvAll(int fd, void* p, size_t n) {
  auto* out = static_cast<char*>(p);
  size_t got = 0;
  while (got < n) {
    ssize_t r = recv(fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// One reply: header and body, read whole (the socket has a receive time-out).
bool RecvReply(int fd, std::string* body) {
  uint8_t raw[pellium::kMsgHeadSize];
  pellium::avmc_msghead h;
  if (!RecvAll(fd, raw, sizeof raw) || !pellium::avm_msghead_decode(raw, &h)) return false;
  body->assign(h.length, '\0');
  return RecvAll(fd, &(*body)[0], h.length) && h.code == 0;
}

// A viewer: asks for the stream, starts it, then reads frames without blocking.
struct Viewer {
  int fd = -1;
  uint8_t head[pellium::kDataHeadSize];
  size_t head_got = 0;
  uint32_t left = 0;  // payload bytes of the current frame still to come
  pellium::avm_datahead cur;
  std::vector<std::pair<uint32_t, int64_t>> arrivals;  // video timestamp, arrival ns
  uint64_t frames = 0;
  int64_t t_connect = 0;    // when the viewer began to connect
  int64_t t_first_key = 0;  // when its first whole key frame arrived
  bool broken = false;
};

bool Connect(Viewer* v, int port, const std::string& name) {
  v->t_connect = MonoNs();
  v->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{5, 0};
  setsockopt(v->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int rcv = 1 << 20;
  setsockopt(v->fd, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof rcv);
  if (connect(v->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
  std::string body;
  if (!SendAll(v->fd, Message(2, "{\"streamname\":\"" + name + "\",\"protocol\":0,\"nDestPort\":0}")) ||
      !RecvReply(v->fd, &body) || !SendAll(v->fd, Message(5, "")) || !RecvReply(v->fd, &body)) {
    return false;
  }
  fcntl(v->fd, F_SETFL, fcntl(v->fd, F_GETFL) | O_NONBLOCK);
  return true;
}

// Reads what arrived; every whole video frame notes its arrival.
void Drain(Viewer* v, std::vector<uint8_t>& buf) {
  for (;;) {
    ssize_t n = recv(v->fd, buf.data(), buf.size(), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      v->broken = true;
      return;
    }
    if (n < 0) return;
    int64_t now = MonoNs();
    size_t off = 0;
    auto size = static_cast<size_t>(n);
    while (off < size) {
      if (v->head_got < sizeof v->head) {
        size_t take = std::min(sizeof v->head - v->head_got, size - off);
        memcpy(v->head + v->head_got, buf.data() + off, take);
        v->head_got += take;
        off += take;
        if (v->head_got < sizeof v->head) break;
        if (!pellium::avm_datahead_decode(v->head, &v->cur)) {
          v->broken = true;
          return;
        }
        v->left = v->cur.length;
      }
      size_t take = std::min<size_t>(v->left, size - off);
      v->left -= static_cast<uint32_t>(take);
      off += take;
      if (v->left == 0) {
        ++v->frames;
        if (v->cur.media_type == 1) v->arrivals.emplace_back(v->cur.timestamp, now);
        if (v->cur.media_type == 1 && v->cur.frame_kind == 2 && v->t_first_key == 0) v->t_first_key = now;
        v->head_got = 0;
      }
    }
  }
}

struct ProcSample {
  double cpu_s = 0;
  long rss_kb = 0;
  long pss_kb = 0, uss_kb = 0;  // shared libraries' pages by their share / not at all
};

ProcSample Sample(pid_t pid) {
  ProcSample s;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t close_paren = line.rfind(')');
  if (close_paren != std::string::npos) {
    std::istringstream in(line.substr(close_paren + 2));
    std::string field;
    std::vector<std::string> f;
    while (in >> field) f.push_back(field);
    // After the name: state is field 3, utime 14 and stime 15 (1-based in proc(5)).
    if (f.size() > 12) s.cpu_s = (atof(f[11].c_str()) + atof(f[12].c_str())) / sysconf(_SC_CLK_TCK);
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) s.rss_kb = atol(line.c_str() + 6);
  }
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
  while (std::getline(smaps, line)) {
    if (line.compare(0, 4, "Pss:") == 0) s.pss_kb = atol(line.c_str() + 4);
    if (line.compare(0, 14, "Private_Clean:") == 0) s.uss_kb += atol(line.c_str() + 14);
    if (line.compare(0, 14, "Private_Dirty:") == 0) s.uss_kb += atol(line.c_str() + 14);
  }
  return s;
}

struct Point {
  int viewers = 0;
  bool own_ring = false;
  double cpu_pct = 0;  // of one core, over the window
  long rss_kb = 0, pss_kb = 0, uss_kb = 0;
  int playing = 0;  // viewers that had frames and kept their connection
  uint64_t expected = 0, delivered = 0;
  double p50_ms = 0, p99_ms = 0, max_ms = 0;
  double first_key_p50_ms = 0, first_key_p90_ms = 0;
  std::string stats;
  std::string load;  // the machine's load average (1 min) at the window's start and end
  bool ok = false;
};

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string first;
  in >> first;
  return first;
}

// Runs the feeder, attaches the viewers, measures one window.
Point Run(const std::string& feeder, const std::string& fixture, int viewers, bool own_ring, double seconds) {
  Point pt;
  pt.viewers = viewers;
  pt.own_ring = own_ring;
  int port = FreePort();
  int out[2];
  if (pipe(out) != 0) return pt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  std::string port_text = std::to_string(port);
  std::vector<const char*> args = {"taskset", "-c", "0,1", feeder.c_str(), "--file", fixture.c_str(),
                                   "--port", port_text.c_str(), "--trace"};
  if (own_ring) args.push_back("--own-ring");
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "taskset", &fa, nullptr, const_cast<char**>(args.data()), environ) != 0) return pt;
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  FILE* feed = fdopen(out[0], "r");
  char line[256];
  if (fgets(line, sizeof line, feed) == nullptr || strncmp(line, "READY", 5) != 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return pt;
  }
  int fd_out = out[0];
  fcntl(fd_out, F_SETFL, fcntl(fd_out, F_GETFL) | O_NONBLOCK);

  // Viewers are connected and read by worker threads, each over its share, spread over one
  // second (reading those that play meanwhile); this thread reads the feeder's trace,
  // samples the server and sends the keep-alives.
  std::vector<Viewer> vs(static_cast<size_t>(viewers));
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  int threads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  threads = std::max(1, std::min({threads, 16, viewers}));
  std::atomic<bool> reading{true};
  std::atomic<int> connected{0}, failed{0};
  const int64_t connect_start = MonoNs();
  auto serve = [&](int t) {
    int ep = epoll_create1(EPOLL_CLOEXEC);
    std::vector<uint8_t> buf(256 * 1024);
    std::vector<epoll_event> events(256);
    size_t next = static_cast<size_t>(t);
    while (reading.load()) {
      // Viewer i connects at i / N s: the viewers' first key frames sample every phase of
      // the one-second GOP.
      bool due = next < vs.size() &&
                 MonoNs() >= connect_start + static_cast<int64_t>(next) * 1000000000 / static_cast<int64_t>(vs.size());
      if (due) {
        Viewer& v = vs[next];
        if (Connect(&v, port, "live/bench")) {
          epoll_event e{};
          e.events = EPOLLIN;
          e.data.u64 = next;
          epoll_ctl(ep, EPOLL_CTL_ADD, v.fd, &e);
          ++connected;
        } else {
          v.broken = true;
          ++failed;
        }
        next += static_cast<size_t>(threads);
      }
      int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), next < vs.size() ? 1 : 20);
      for (int i = 0; i < n; ++i) {
        Viewer& v = vs[events[i].data.u64];
        if (!v.broken) Drain(&v, buf);
        if (v.broken) epoll_ctl(ep, EPOLL_CTL_DEL, v.fd, nullptr);
      }
    }
    close(ep);
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(serve, t);
  auto end_workers = [&] {
    reading = false;
    for (auto& w : workers) w.join();
  };
  const int64_t connect_limit = MonoNs() + 60000000000LL;
  while (connected.load() + failed.load() < viewers && MonoNs() < connect_limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (connected.load() < viewers) {
    fprintf(stderr, "%d of %d viewers could not start\n", viewers - connected.load(), viewers);
    end_workers();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    for (auto& v : vs) close(v.fd);
    return pt;
  }

  std::unordered_map<uint32_t, int64_t> sent;  // video timestamp -> feeder send time
  std::string pending;
  const int64_t warm = MonoNs() + 1000000000LL;
  const int64_t t0 = warm;
  const int64_t t1 = t0 + static_cast<int64_t>(seconds * 1e9);
  const int64_t stop = t1 + 1000000000LL;  // late frames of the window still count
  ProcSample s0, s1;
  bool sampled0 = false, sampled1 = false;
  int64_t last_keepalive = MonoNs();
  while (MonoNs() < stop) {
    int64_t now = MonoNs();
    if (!sampled0 && now >= t0) {
      pt.load = LoadAverage();
      s0 = Sample(pid);
      sampled0 = true;
    }
    if (!sampled1 && now >= t1) {
      pt.load += "-" + LoadAverage();
      s1 = Sample(pid);
      sampled1 = true;
    }
    if (now - last_keepalive > 8000000000LL) {
      std::string ka = Message(1, "");
      for (auto& v : vs) send(v.fd, ka.data(), ka.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      last_keepalive = now;
    }
    pollfd pf{fd_out, POLLIN, 0};
    if (poll(&pf, 1, 20) <= 0) continue;
    char chunk[4096];
    ssize_t r;
    while ((r = read(fd_out, chunk, sizeof chunk)) > 0) pending.append(chunk, static_cast<size_t>(r));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string l = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      long long ts, ns;
      if (sscanf(l.c_str(), "S %lld %lld", &ts, &ns) == 2) sent[static_cast<uint32_t>(ts)] = ns;
    }
  }
  end_workers();
  kill(pid, SIGTERM);
  // The feeder's last words: its statistics.
  fcntl(fd_out, F_SETFL, fcntl(fd_out, F_GETFL) & ~O_NONBLOCK);
  std::string rest = pending;
  char chunk[4096];
  ssize_t r;
  while ((r = read(fd_out, chunk, sizeof chunk)) > 0) rest.append(chunk, static_cast<size_t>(r));
  size_t at = rest.find("STATS ");
  if (at != std::string::npos) pt.stats = rest.substr(at + 6, rest.find('\n', at) - at - 6);
  waitpid(pid, nullptr, 0);
  fclose(feed);
  for (auto& v : vs) close(v.fd);

  // The window: frames the feeder sent within it, and what reached each viewer.
  std::unordered_map<uint32_t, int64_t> window;
  for (auto& [ts, ns] : sent) {
    if (ns >= t0 && ns < t1) window.emplace(ts, ns);
  }
  std::vector<int64_t> lat;
  for (auto& v : vs) {
    for (auto& [ts, at_ns] : v.arrivals) {
      auto it = window.find(ts);
      if (it == window.end()) continue;
      ++pt.delivered;
      lat.push_back(at_ns - it->second);
    }
  }
  pt.expected = window.size() * vs.size();
  std::vector<double> first_key;
  for (auto& v : vs) {
    if (!v.broken && v.frames > 0) ++pt.playing;
    if (v.t_first_key != 0) first_key.push_back((v.t_first_key - v.t_connect) / 1e6);
  }
  std::sort(first_key.begin(), first_key.end());
  if (!first_key.empty()) {
    pt.first_key_p50_ms = first_key[first_key.size() / 2];
    pt.first_key_p90_ms = first_key[std::min(first_key.size() - 1, first_key.size() * 9 / 10)];
  }
  std::sort(lat.begin(), lat.end());
  if (!lat.empty()) {
    pt.p50_ms = lat[lat.size() / 2] / 1e6;
    pt.p99_ms = lat[std::min(lat.size() - 1, lat.size() * 99 / 100)] / 1e6;
    pt.max_ms = lat.back() / 1e6;
  }
  pt.cpu_pct = (s1.cpu_s - s0.cpu_s) / seconds * 100.0;
  pt.rss_kb = s1.rss_kb;
  pt.pss_kb = s1.pss_kb;
  pt.uss_kb = s1.uss_kb;
  pt.ok = sampled0 && sampled1;
  return pt;
}

std::string EncodeFixture(std::string* dir_out) {
  std::string base = (std::filesystem::temp_directory_path() / "pellium-bench-XXXXXX").string();
  std::vector<char> path(base.begin(), base.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr) return "";
  *dir_out = path.data();
  std::string file = *dir_out + "/fixture.ts";
  // 20 s of 1080p at 25 frames/s, 4 Mbit/s, a key frame every second, no B-frames.
  std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 20 -c:v libx264 "
                    "-preset veryfast -b:v 4M -maxrate 4M -bufsize 4M -g 25 -bf 0 -pix_fmt yuv420p -f mpegts '" +
                    file + "'";
  if (system(cmd.c_str()) != 0) return "";
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> points = {1, 10, 100, 500};
  std::vector<int> privates = {10, 100};
  double seconds = 10;
  std::string fixture;
  std::string feeder = FEEDER_PATH;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--viewers") points = ParseList(argv[i + 1]);
    else if (a == "--private") privates = ParseList(argv[i + 1]);
    else if (a == "--seconds") seconds = atof(argv[i + 1]);
    else if (a == "--fixture") fixture = argv[i + 1];
    else if (a == "--feeder") feeder = argv[i + 1];
  }
  signal(SIGPIPE, SIG_IGN);
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  if (cores > 2) {  // the feeder has processors 0 and 1
    cpu_set_t mine;
    CPU_ZERO(&mine);
    for (long c = 2; c < cores; ++c) CPU_SET(static_cast<int>(c), &mine);
    sched_setaffinity(0, sizeof mine, &mine);
  }
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);
  std::string dir;
  if (fixture.empty()) {
    fixture = EncodeFixture(&dir);
    if (fixture.empty()) {
      fprintf(stderr, "could not encode the fixture (is the ffmpeg tool there?)\n");
      return 1;
    }
  }
  printf("fixture %s, %.0f s per point, feeder %s; load average %s\n", fixture.c_str(), seconds, feeder.c_str(),
         LoadAverage().c_str());
  printf("latency: from the feeder's hand-over of a video frame to the server to the read that completes it at\n"
         "the viewer (both on this machine's monotonic clock); the peer is the same server with a ring per viewer\n");
  printf("%-8s %-7s %7s %7s %11s %24s %10s %10s %7s %14s %8s %8s %8s %11s  %s\n", "viewers", "rings", "playing", "cpu%",
         "cpu%/viewer", "MiB rss/pss/uss", "expected", "delivered", "missing", "key ms p50/p90", "p50 ms", "p99 ms",
         "max ms", "load", "server");
  std::vector<Point> results;
  auto report = [&](const Point& p) {
    char mem[64], key[64];
    snprintf(mem, sizeof mem, "%.1f/%.1f/%.1f", p.rss_kb / 1024.0, p.pss_kb / 1024.0, p.uss_kb / 1024.0);
    snprintf(key, sizeof key, "%.0f/%.0f", p.first_key_p50_ms, p.first_key_p90_ms);
    printf("%-8d %-7s %7d %7.1f %11.3f %24s %10llu %10llu %7llu %14s %8.2f %8.2f %8.2f %11s  %s%s\n", p.viewers,
           p.own_ring ? "own" : "shared", p.playing, p.cpu_pct, p.viewers > 0 ? p.cpu_pct / p.viewers : 0.0, mem,
           static_cast<unsigned long long>(p.expected), static_cast<unsigned long long>(p.delivered),
           static_cast<unsigned long long>(p.expected - std::min(p.expected, p.delivered)), key, p.p50_ms, p.p99_ms,
           p.max_ms, p.load.c_str(), p.stats.c_str(), p.ok ? "" : " (incomplete)");
    fflush(stdout);
  };
  for (int n : points) {
    results.push_back(Run(feeder, fixture, n, false, seconds));
    report(results.back());
  }
  for (int n : privates) {
    Point own = Run(feeder, fixture, n, true, seconds);
    report(own);
    for (const Point& shared : results) {
      if (shared.viewers == n && shared.cpu_pct > 0) {
        printf("  own rings / shared ring at %d viewers: cpu x%.2f, rss x%.2f\n", n, own.cpu_pct / shared.cpu_pct,
               static_cast<double>(own.rss_kb) / std::max<long>(shared.rss_kb, 1));
      }
    }
  }
  if (!dir.empty()) {
    unlink(fixture.c_str());
    rmdir(dir.c_str());
  }
  return 0;
}
