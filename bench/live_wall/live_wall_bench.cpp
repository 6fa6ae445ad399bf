// live_wall_bench: a wall of N live cells (1, 4, 9, 16) playing 1080p25 H.264 from a local
// server (sentrella-liveserver, RTSP over TCP) through the media pipeline into windows sized
// like wall cells on a 1920x1080 screen, against the ffmpeg tool doing the same work on the
// same streams in the same run:
//
//   processor  the pipeline's process time for N cells, against N `ffmpeg -i URL -vf scale=W:H
//              -f null -` (the decode-and-scale floor, as asked), and against N ffmpeg doing
//              exactly the pipeline's work (one decoder thread, bilinear scaling to BGRX); in
//              cores busy, and per picture decoded (a loaded machine decodes fewer pictures, so
//              only the cost per picture compares);
//   pictures   pictures decoded per cell and second (25 is every one), and the fewest shown by
//              one cell;
//   lag drift  how far each cell's stream time falls behind the clock over the measuring
//              window (a queue that grows shows as a drift that grows);
//   first      time from starting a player process to its first picture, the pipeline's against
//              ffplay -fflags nobuffer -flags low_delay, median of several starts each.
//
//   live_wall_bench [--cells 1,4,9,16] [--seconds 10] [--warmup 3] [--starts 7] [--fixture F.ts]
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

void SleepDraining(std::vector<std::unique_ptr<Proc>>& procs, int ms) {
  std::vector<Proc*> raw;
  for (auto& p : procs) raw.push_back(p.get());
  bench::SleepDraining(raw, ms);
}

struct Cell {
  HWND hwnd = nullptr;
  std::unique_ptr<media::Player> player;
  std::atomic<bool> first{false};
};

struct Result {
  double cpu = 0;          // cores busy (1.0 = one core)
  double decoded = 0;      // pictures decoded per second, all cells together
  double fps = 0;          // pictures shown per cell and second, the lowest cell
  double driftMs = 0;      // the largest growth of a cell's lag over the window
  bool ok = true;
};

std::string Url(uint16_t port, int i) { return "rtsp://127.0.0.1:" + std::to_string(port) + "/live/c" + std::to_string(i); }

Result RunPipeline(uint16_t port, int n, int w, int h, int warmupS, int seconds) {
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
  o.rtspTransport = media::RtspTransport::kTcp;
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
  std::vector<int64_t> lag0(n);
  int64_t t0 = NowUs(), cpu0 = SelfCpuUs();
  for (int i = 0; i < n; ++i) {
    s0[i] = cells[i]->player->Stats();
    lag0[i] = t0 / 1000 - cells[i]->player->PositionMs();
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  int64_t t1 = NowUs(), cpu1 = SelfCpuUs();
  r.fps = 1e9;
  for (int i = 0; i < n; ++i) {
    media::PlayerStats s1 = cells[i]->player->Stats();
    int64_t lag1 = t1 / 1000 - cells[i]->player->PositionMs();
    r.fps = std::min(r.fps, (s1.framesShown - s0[i].framesShown) * 1e6 / double(t1 - t0));
    r.decoded += (s1.framesDecoded - s0[i].framesDecoded) * 1e6 / double(t1 - t0);
    r.driftMs = std::max(r.driftMs, double(lag1 - lag0[i]));
    if (cells[i]->player->State() != media::PlayerState::kPlaying) r.ok = false;
  }
  r.cpu = double(cpu1 - cpu0) / double(t1 - t0);
  for (auto& c : cells) c->player->Stop();
  cells.clear();
  DestroyWindow(top);
  return r;
}

Result RunFfmpeg(uint16_t port, int n, const std::string& filter, bool oneThread, int warmupS, int seconds) {
  Result r;
  std::vector<std::unique_ptr<Proc>> procs;
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp"};
    if (oneThread) a.insert(a.end(), {"-threads", "1"});
    a.insert(a.end(), {"-i", Url(port, i + 1), "-an", "-vf", filter, "-f", "null", "-", "-nostats", "-progress",
                       "pipe:1"});
    procs.push_back(std::make_unique<Proc>());
    procs.back()->Start(a);
  }
  SleepDraining(procs, warmupS * 1000);
  int64_t t0 = NowUs(), cpu0 = 0, frames0 = 0;
  for (auto& p : procs) cpu0 += p->CpuUs(), frames0 += p->frames;
  SleepDraining(procs, seconds * 1000);
  int64_t t1 = NowUs(), cpu1 = 0, frames1 = 0;
  for (auto& p : procs) cpu1 += p->CpuUs(), frames1 += p->frames;
  r.decoded = (frames1 - frames0) * 1e6 / double(t1 - t0);
  for (auto& p : procs) r.ok = r.ok && kill(p->pid, 0) == 0;
  r.cpu = double(cpu1 - cpu0) / double(t1 - t0);
  return r;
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
  std::vector<int> cellCounts = {1, 4, 9, 16};
  int seconds = 10, warmup = 3, starts = 7;
  std::string fixture;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--first-picture" && i + 1 < argc) return FirstPictureChild(argv[i + 1]);
    if (a == "--cells" && i + 1 < argc) {
      cellCounts = ParseList(argv[++i]);
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--warmup" && i + 1 < argc) {
      warmup = std::atoi(argv[++i]);
    } else if (a == "--starts" && i + 1 < argc) {
      starts = std::atoi(argv[++i]);
    } else if (a == "--fixture" && i + 1 < argc) {
      fixture = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: live_wall_bench [--cells 1,4,9,16] [--seconds 10] [--warmup 3] [--starts 7] "
                   "[--fixture F.ts]\n");
      return 2;
    }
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

  std::printf("\nwall of N cells on %dx%d, 1080p25 H.264 over RTSP/TCP, %d s measured after %d s\n", kScreenW, kScreenH,
              seconds, warmup);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("machine: %ld cores, load average %.1f\n", sysconf(_SC_NPROCESSORS_ONLN), load[0]);
  std::printf("processor in cores busy, and per picture decoded; ratios = pipeline / ffmpeg per picture "
              "(below 1: the pipeline needs less)\n\n");
  std::printf("%5s %10s | %6s %6s %6s | %7s %7s %7s | %7s %7s | %6s %6s %8s\n", "cells", "cell", "pipe", "ffmpeg",
              "same", "pipe/s", "ff/s", "same/s", "/ffmpeg", "/same", "pics/s", "min/c", "drift ms");
  for (int n : cellCounts) {
    int cols = static_cast<int>(std::ceil(std::sqrt(n)));
    int w = kScreenW / cols, h = kScreenH / cols;
    Result ours = RunPipeline(server.rtspPort(), n, w, h, warmup, seconds);
    std::string scale = "scale=" + std::to_string(w) + ":" + std::to_string(h);
    Result ff = RunFfmpeg(server.rtspPort(), n, scale, false, warmup, seconds);
    Result same = RunFfmpeg(server.rtspPort(), n, scale + ":flags=bilinear,format=bgr0", true, warmup, seconds);
    auto per = [](const Result& r) { return r.decoded > 0 ? r.cpu / r.decoded : 0; };
    std::printf("%5d %5dx%-4d | %6.2f %6.2f %6.2f | %7.0f %7.0f %7.0f | %7.2f %7.2f | %6.1f %6.1f %8.0f%s\n", n, w,
                h, ours.cpu, ff.cpu, same.cpu, ours.decoded, ff.decoded, same.decoded, per(ours) / per(ff),
                per(ours) / per(same), ours.decoded / n, ours.fps, ours.driftMs,
                ours.ok && ff.ok && same.ok ? "" : "  (a player failed)");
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
