// live_wall_bench: a wall of N live cells (1, 4, 9, 16, 25) playing 1080p25 H.264 from a local
// server (sentrella-liveserver) through the media pipeline into windows sized like wall cells on
// a 1920x1080 screen, against the ffmpeg tool on the same streams over the same transport, in
// the same run, side after side, pinned to the same processors:
//
//   processor  processor time per picture shown (put into a cell), against N single-thread
//              `ffmpeg -threads 1 -i URL -an -vf scale=W:H:flags=bilinear -f null -` (decode and
//              scale with the same scaler) and against N single-thread decodes alone (`-f null`
//              without a filter), as ratios; the median of several rounds;
//   pictures   shown per cell and second (25 is every one), the fewest and the most of one cell
//              (under overload every cell should keep a third of the best one), and apart from
//              them the pictures decoded without the deblocking filter and decoded but not drawn;
//   first      time from starting a player process to its first picture, the pipeline's against
//              ffplay -fflags nobuffer -flags low_delay, median of several starts each.
//
//   live_wall_bench [--cells 1,4,9,16,25] [--seconds 8] [--warmup 3] [--rounds 3]
//                   [--transport tcp|udp] [--cpus LIST] [--bgrx] [--starts 7] [--fixture F.ts]
//
// --bgrx measures the cells as a desktop drawn in software gets them: converted to BGRX.
//
// Build it in a Release tree. Without --fixture it encodes one with the ffmpeg tool.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchProcess.h"
#include "platform/display/display.h"
#include "platform/display/video.h"
#include "platform/media/player.h"
#include "platform/win32/window.h"
#include "testing/mediapeer/MediaPeer.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;

std::vector<int> ParseList(const std::string& s) {
  std::vector<int> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(std::atoi(item.c_str()));
  }
  return out;
}

using bench::Median;
using bench::NowUs;
using bench::Proc;
using bench::SelfCpuUs;

struct Cell {
  HWND hwnd = nullptr;
  std::unique_ptr<media::Player> player;
  std::atomic<bool> first{false};
};

using Result = bench::WallSide;

std::string Url(uint16_t port, int i) { return "rtsp://127.0.0.1:" + std::to_string(port) + "/live/c" + std::to_string(i); }

Result RunPipeline(uint16_t port, int n, int w, int h, media::RtspTransport transport, int warmupS, int seconds) {
  Result r;
  HWND top = CreateWindowExW(0, L"SentrellaBenchWall", L"wall", WS_POPUP | WS_VISIBLE, 0, 0, kScreenW, kScreenH,
                             nullptr, nullptr, nullptr, nullptr);
  std::vector<std::unique_ptr<Cell>> cells;
  std::mutex mu;
  std::condition_variable cv;
  int cols = static_cast<int>(std::ceil(std::sqrt(n)));
  for (int i = 0; i < n; ++i) {
    auto c = std::make_unique<Cell>();
    c->hwnd = CreateWindowExW(0, L"SentrellaBenchWall", L"", WS_CHILD | WS_VISIBLE, (i % cols) * w, (i / cols) * h, w,
                              h, top, nullptr, nullptr, nullptr);
    c->player = std::make_unique<media::Player>();
    media::PlayerEvents e;
    Cell* raw = c.get();
    e.firstPicture = [raw, &mu, &cv](int, int) {
      std::lock_guard<std::mutex> lock(mu);
      raw->first = true;
      cv.notify_all();
    };
    c->player->SetEvents(e);
    c->player->SetWindow(c->hwnd);
    cells.push_back(std::move(c));
  }
  media::OpenOptions o;
  o.live = true;
  o.rtspTransport = transport;
  o.audio = false;
  for (int i = 0; i < n; ++i) cells[i]->player->Open(Url(port, i + 1), o);
  {
    std::unique_lock<std::mutex> lock(mu);
    if (!cv.wait_for(lock, std::chrono::seconds(20), [&] {
          for (auto& c : cells)
            if (!c->first) return false;
          return true;
        })) {
      std::fprintf(stderr, "live_wall: not every cell showed a picture\n");
      r.ok = false;
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(warmupS));
  std::vector<media::PlayerStats> s0(n);
  int64_t t0 = NowUs(), cpu0 = SelfCpuUs();
  for (int i = 0; i < n; ++i) s0[i] = cells[i]->player->Stats();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  int64_t t1 = NowUs(), cpu1 = SelfCpuUs();
  r.seconds = double(t1 - t0) / 1e6;
  r.minCell = 1e9;
  for (int i = 0; i < n; ++i) {
    media::PlayerStats s1 = cells[i]->player->Stats();
    const double shown = double(s1.framesShown - s0[i].framesShown);
    r.shown += shown;
    r.minCell = std::min(r.minCell, shown / r.seconds);
    r.maxCell = std::max(r.maxCell, shown / r.seconds);
    r.fast += double(s1.framesFast - s0[i].framesFast);
    r.skipped += double(s1.framesSkipped - s0[i].framesSkipped);
    r.damaged += double(s1.framesDamaged - s0[i].framesDamaged);
    if (cells[i]->player->State() != media::PlayerState::kPlaying) r.ok = false;
  }
  r.cpuUs = double(cpu1 - cpu0);
  for (auto& c : cells) c->player->Stop();
  cells.clear();
  DestroyWindow(top);
  return r;
}

// One ffmpeg per stream, a single thread each for the decoder and the filters; `filter` empty
// decodes alone.
std::vector<std::vector<std::string>> PeerCommands(uint16_t port, int n, const std::string& transport,
                                                   const std::string& filter) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", transport, "-threads", "1",
                                  "-i", Url(port, i + 1), "-an", "-filter_threads", "1"};
    if (!filter.empty()) a.insert(a.end(), {"-vf", filter});
    a.insert(a.end(), {"-fps_mode", "passthrough", "-f", "null", "-", "-nostats", "-progress", "pipe:1"});
    out.push_back(a);
  }
  return out;
}

int FirstPictureChild(const std::string& url) {
  display::Initialize("headless");
  media::Player p;
  std::mutex mu;
  std::condition_variable cv;
  bool first = false;
  media::PlayerEvents e;
  e.firstPicture = [&](int, int) {
    std::lock_guard<std::mutex> lock(mu);
    first = true;
    cv.notify_all();
  };
  p.SetEvents(e);
  HWND w = CreateWindowExW(0, L"SentrellaBenchWall", L"cell", WS_POPUP | WS_VISIBLE, 0, 0, 480, 270, nullptr, nullptr,
                           nullptr, nullptr);
  p.SetWindow(w);
  media::OpenOptions o;
  o.live = true;
  o.rtspTransport = media::RtspTransport::kTcp;
  p.Open(url, o);
  std::unique_lock<std::mutex> lock(mu);
  bool ok = cv.wait_for(lock, std::chrono::seconds(20), [&] { return first; });
  std::printf(ok ? "first picture\n" : "no picture\n");
  std::fflush(stdout);
  lock.unlock();
  p.Stop();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> cellCounts = {1, 4, 9, 16, 25};
  int seconds = 8, warmup = 3, rounds = 3, starts = 7;
  std::string fixture, transport = "tcp", cpus;
  bool bgrx = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--first-picture" && i + 1 < argc) return FirstPictureChild(argv[i + 1]);
    if (a == "--cells" && i + 1 < argc) {
      cellCounts = ParseList(argv[++i]);
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--warmup" && i + 1 < argc) {
      warmup = std::atoi(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--transport" && i + 1 < argc && (std::string(argv[i + 1]) == "tcp" || std::string(argv[i + 1]) == "udp")) {
      transport = argv[++i];
    } else if (a == "--bgrx") {
      bgrx = true;
    } else if (a == "--cpus" && i + 1 < argc) {
      cpus = argv[++i];
    } else if (a == "--starts" && i + 1 < argc) {
      starts = std::atoi(argv[++i]);
    } else if (a == "--fixture" && i + 1 < argc) {
      fixture = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: live_wall_bench [--cells 1,4,9,16,25] [--seconds 8] [--warmup 3] [--rounds 3] "
                   "[--transport tcp|udp] [--cpus LIST] [--bgrx] [--starts 7] [--fixture F.ts]\n");
      return 2;
    }
  }
  if (!cpus.empty() && !bench::PinToCpus(cpus)) {
    std::fprintf(stderr, "cannot keep to processors %s\n", cpus.c_str());
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::string tmp = std::filesystem::temp_directory_path().string() + "/live_wall_" + std::to_string(getpid());
  std::filesystem::create_directories(tmp);
  if (fixture.empty()) {
    fixture = tmp + "/wall.ts";
    std::printf("encoding a 1080p25 H.264 fixture (12 s, 4 Mbit/s, a key frame a second)...\n");
    std::fflush(stdout);
    if (!mediapeer::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc2=size=1920x1080:rate=25:duration=12", "-c:v", "libx264", "-preset", "veryfast",
                         "-tune", "zerolatency", "-b:v", "4M", "-maxrate", "4M", "-bufsize", "2M", "-g", "25",
                         "-pix_fmt", "yuv420p", "-f", "mpegts", fixture},
                        tmp + "/encode.log", 600000)) {
      std::fprintf(stderr, "cannot encode the fixture\n");
      return 1;
    }
  }
  int maxCells = *std::max_element(cellCounts.begin(), cellCounts.end());
  std::vector<std::string> streams;
  for (int i = 1; i <= maxCells; ++i) streams.push_back("live/c" + std::to_string(i) + "=" + fixture);
  mediapeer::LiveServerProcess server(LIVESERVER, streams);
  if (!server.ok()) {
    std::fprintf(stderr, "the live server did not start:\n%s\n", server.Log().c_str());
    return 1;
  }
  std::string error;
  if (!display::Initialize("headless", &error)) {
    std::fprintf(stderr, "display: %s\n", error.c_str());
    return 1;
  }
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"SentrellaBenchWall";
  RegisterClassExW(&wc);
  // As on a desktop drawn in software: every picture converted to BGRX on the player's thread.
  if (bgrx) display::SetPresentsYuv(false);

  const media::RtspTransport ourTransport = transport == "udp" ? media::RtspTransport::kUdp : media::RtspTransport::kTcp;
  std::printf("\nwall of N cells on %dx%d, 1080p25 H.264 over RTSP/%s, %d s measured after %d s, median of %d "
              "rounds (pipeline, decode+scale, decode alone, in turn)\n",
              kScreenW, kScreenH, transport == "udp" ? "UDP" : "TCP", seconds, warmup, rounds);
  std::printf("machine: %ld cores, this run on processors %s (the peers too), load average at start %s\n",
              sysconf(_SC_NPROCESSORS_ONLN), bench::AllowedCpus().c_str(), bench::LoadAverage().c_str());
  std::printf("cells get %s\n", display::PresentsYuv() ? "the decoder's YUV planes (scaled down to the cell when it is smaller)"
                                                        : "BGRX pictures converted and scaled on the players' threads");
  std::printf("ratios: the pipeline's processor time per picture shown over ffmpeg's per picture (at most 1.0 "
              "against decode+scale, 1.3 against decode alone)\n");
  std::printf("pictures per cell and second: shown (median cell), fewest and most of one cell; fast = decoded "
              "without deblocking, undrawn = decoded, not drawn; damaged: pictures the decoder patched, all rounds\n\n");
  std::printf("%5s %10s |%s | %s\n", "cells", "cell", bench::WallRounds::Header(), "load");
  for (int n : cellCounts) {
    int cols = static_cast<int>(std::ceil(std::sqrt(n)));
    int w = kScreenW / cols, h = kScreenH / cols;
    const std::string scale = "scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=bilinear";
    const auto scaleCmds = PeerCommands(server.rtspPort(), n, transport, scale);
    const auto decodeCmds = PeerCommands(server.rtspPort(), n, transport, "");
    bench::WallRounds figures;
    const std::string load0 = bench::LoadAverage();
    for (int round = 0; round < rounds; ++round) {
      const Result ours = RunPipeline(server.rtspPort(), n, w, h, ourTransport, warmup, seconds);
      const bench::PeerRun sc = bench::RunPeers(scaleCmds, warmup * 1000, seconds * 1000);
      const bench::PeerRun de = bench::RunPeers(decodeCmds, warmup * 1000, seconds * 1000);
      figures.Add(ours, n, sc, de);
    }
    std::printf("%5d %5dx%-4d | %s | %s -> %s%s\n", n, w, h, figures.Figures().c_str(), load0.c_str(),
                bench::LoadAverage().c_str(), figures.ok() ? "" : "  (a player failed)");
    std::printf("      peer, one per cell: %s\n", bench::CommandLine(scaleCmds.front()).c_str());
    std::printf("      peer, one per cell: %s\n", bench::CommandLine(decodeCmds.front()).c_str());
    std::fflush(stdout);
  }

  // First picture: a fresh process each start, the pipeline's and ffplay's, one after the other.
  std::vector<double> oursMs, ffplayMs;
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (int i = 0; i < starts; ++i) {
    std::string url = Url(server.rtspPort(), 1);
    Proc a;
    a.Start({self, "--first-picture", url});
    int64_t us = a.WaitFor("first picture", 20000);
    if (us > 0) oursMs.push_back(us / 1000.0);
    a.Kill();
    Proc b;
    b.Start({"ffplay", "-hide_banner", "-loglevel", "info", "-fflags", "nobuffer", "-flags", "low_delay",
             "-rtsp_transport", "tcp", "-an", "-vf", "showinfo", url},
            true);
    us = b.WaitFor("n:   0", 20000);
    if (us > 0) ffplayMs.push_back(us / 1000.0);
    b.Kill();
  }
  double mo = Median(oursMs), mf = Median(ffplayMs);
  std::printf("\nfirst picture after start, median of %d: pipeline %.0f ms, ffplay (nobuffer, low_delay) %.0f ms, "
              "ratio %.2f\n",
              starts, mo, mf, mf > 0 ? mo / mf : 0);
  display::Shutdown();
  std::filesystem::remove_all(tmp);
  return 0;
}
