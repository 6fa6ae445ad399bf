// monitor_wall_bench: the monitoring page's live wall, as the program makes it (its 25 live
// cells with their back-ends), playing live streams from a local server, against the ffmpeg tool
// on the same streams over the same transport (RTSP over UDP, as the wall plays), side after
// side in the same run, pinned to the same processors:
//
//   wall       16 cells of 1080p25 H.264 (split 4) and 25 cells of D1 (720x576, split 5): this
//              process's processor time per picture shown (put into a cell) against N single-thread
//              `ffmpeg -threads 1 -i URL -an -vf scale=W:H:flags=bilinear -f null -` at the cells'
//              size and against N single-thread decodes alone, median of several rounds; pictures
//              shown per cell and second (the fewest and the most of one cell), and apart from them
//              those decoded without the deblocking filter and those decoded but not drawn;
//   first      a click on a camera of the page's tree to its first picture in the wall's cell,
//              against ffplay on the same stream given what the pipeline opens a live stream
//              with (its probe size and analysis time, low-delay decoding, one decoding thread),
//              started at the click so that both wait for the same key frame of the server, and
//              against ffplay with its own default probing, alone; median of several starts, with
//              the load average and ffplay's command lines;
//   --soak S   16 cells for S seconds, printing the resident memory and the thread count every
//              30 s (scripts/soak runs it for ten minutes).
//
//   monitor_wall_bench [--seconds 8] [--warmup 3] [--rounds 3] [--cpus LIST] [--starts 5] [--soak SECONDS]
//                      [--only wall|first]
//
// Build it in a Release tree.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "bench/common/BenchProcess.h"
#include "CommonTools/Config.h"
#include "CommonTools/Session.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "monitor/page/MonitorPage.h"
#include "platform/display/display.h"
#include "platform/display/video.h"
#include "platform/media/player.h"
#include "platform/media/tunables.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "platform/win32/window.h"
#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "testing/mediapeer/MediaPeer.h"

namespace {

using bench::LoadAverage;
using bench::Median;
using bench::NowUs;
using bench::Proc;
using bench::SelfCpuUs;

// Resident memory in KiB and the thread count of this process.
void SelfMemory(long* rssKiB, long* threads) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) *rssKiB = std::atol(line.c_str() + 6);
    if (line.rfind("Threads:", 0) == 0) *threads = std::atol(line.c_str() + 8);
  }
}

// Runs the windows' messages for that long.
void Pump(int ms) {
  const int64_t end = NowUs() + int64_t(ms) * 1000;
  MSG m;
  while (NowUs() < end) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

using Result = bench::WallSide;

PlayerUrl StreamRecord(const std::string& url, int i) {
  PlayerUrl r;
  r.url[kRtspSub] = url;
  r.url[kCameraId] = std::to_string(1000 + i);
  r.url[kCameraName] = "bench" + std::to_string(i);
  r.Brand = 3;
  return r;
}

uint64_t Pictures(CSmartPlayerWndEx* cell) {
  auto surface = display::FindVideoSurface(cell->GetHWND());
  return surface ? surface->PictureCount() : 0;
}

// The wall in a main window at the split, its first split*split cells playing the streams.
Result RunWall(HWND main, const std::vector<std::string>& urls, int split, int warmupS, int seconds, int soakS,
               SIZE* cellSize) {
  Result r;
  CHoldMonitorPlayerWnd wall;
  wall.m_rcPlacement = RECT{265, 80, 1920, 1040};
  wall.Create(main, L"监控分屏窗口", DuiLib::UI_WNDSTYLE_CHILD, 0, wall.m_rcPlacement);
  wall.RequestSplit(split);
  Pump(200);
  const int n = split * split;
  for (int i = 0; i < n; ++i) wall.CellAt(i)->Play(StreamRecord(urls[static_cast<size_t>(i)], i));
  RECT rc{};
  GetClientRect(wall.CellAt(0)->GetHWND(), &rc);
  *cellSize = SIZE{rc.right, rc.bottom};
  // Every cell shows a picture first (a minute at most).
  const int64_t deadline = NowUs() + 60 * 1000000LL;
  bool all = false;
  while (!all && NowUs() < deadline) {
    Pump(100);
    all = true;
    for (int i = 0; i < n; ++i) all = all && Pictures(wall.CellAt(i)) > 0;
  }
  if (!all) {
    std::fprintf(stderr, "monitor_wall: not every cell showed a picture\n");
    r.ok = false;
  }
  Pump(warmupS * 1000);
  if (soakS > 0) {
    for (int at = 0; at <= soakS; at += 30) {
      long rss = 0, threads = 0;
      SelfMemory(&rss, &threads);
      uint64_t pictures = 0;
      for (int i = 0; i < n; ++i) pictures += Pictures(wall.CellAt(i));
      std::printf("soak %4d s: rss %7ld KiB, threads %3ld, pictures %llu\n", at, rss, threads,
                  static_cast<unsigned long long>(pictures));
      std::fflush(stdout);
      if (at < soakS) Pump(30000);
    }
  }
  std::vector<uint64_t> p0(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p0[static_cast<size_t>(i)] = Pictures(wall.CellAt(i));
  const media::PlayerStats s0 = media::ProcessPictureStats();
  const int64_t t0 = NowUs(), cpu0 = SelfCpuUs();
  Pump(seconds * 1000);
  const int64_t t1 = NowUs(), cpu1 = SelfCpuUs();
  const media::PlayerStats s1 = media::ProcessPictureStats();
  r.seconds = double(t1 - t0) / 1e6;
  r.minCell = 1e9;
  for (int i = 0; i < n; ++i) {
    const double shown = double(Pictures(wall.CellAt(i)) - p0[static_cast<size_t>(i)]);
    r.shown += shown;
    r.minCell = std::min(r.minCell, shown / r.seconds);
    r.maxCell = std::max(r.maxCell, shown / r.seconds);
    r.ok = r.ok && wall.CellAt(i)->IsPlaying();
  }
  r.fast = double(s1.framesFast - s0.framesFast);
  r.skipped = double(s1.framesSkipped - s0.framesSkipped);
  r.damaged = double(s1.framesDamaged - s0.framesDamaged);
  r.cpuUs = double(cpu1 - cpu0);
  for (int i = 0; i < n; ++i) wall.CellAt(i)->Stop(false);
  Pump(100);
  return r;
}

// One single-thread ffmpeg per stream over RTSP/UDP; `filter` empty decodes alone.
std::vector<std::vector<std::string>> PeerCommands(const std::vector<std::string>& urls, int n,
                                                   const std::string& filter) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "udp", "-threads", "1",
                                  "-i", urls[static_cast<size_t>(i)], "-an", "-filter_threads", "1"};
    if (!filter.empty()) a.insert(a.end(), {"-vf", filter});
    a.insert(a.end(), {"-fps_mode", "passthrough", "-f", "null", "-", "-nostats", "-progress", "pipe:1"});
    out.push_back(a);
  }
  return out;
}

bool Encode(const std::string& size, const std::string& file, const std::string& log) {
  return mediapeer::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc2=size=" + size + ":rate=25:duration=12", "-c:v", "libx264", "-preset", "veryfast",
                         "-tune", "zerolatency", "-g", "25", "-pix_fmt", "yuv420p", "-f", "mpegts", file},
                        log, 600000);
}

// ffplay with extra options before the address, its output watched for its first picture.
struct Ffplay {
  Proc proc;
  std::string seen;
  double ms = -1;  // from its start to its first picture

  void Start(const std::vector<std::string>& options, const std::string& rtmp) {
    std::vector<std::string> argv = {"ffplay", "-hide_banner", "-loglevel", "info"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-an", "-vf", "showinfo", rtmp});
    proc.Start(argv, true);
  }
  // Reads what ffplay wrote without waiting; true once its first picture came.
  bool Poll() {
    char buf[4096];
    for (;;) {
      pollfd q{proc.out, POLLIN, 0};
      ssize_t n = 0;
      if (ms >= 0 || poll(&q, 1, 0) <= 0 || (n = read(proc.out, buf, sizeof buf)) <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
      if (seen.find("n:   0") != std::string::npos) ms = (NowUs() - proc.startUs) / 1000.0;
      if (seen.size() > 65536) seen.erase(0, seen.size() - 1024);
    }
    return ms >= 0;
  }
};

// Time from now to the server's first packet of rtmp, read raw (nothing decoded, nothing shown):
// the connection and the wait for the server's key frame, which both players share. ms, -1
// when none came.
double FirstPacketMs(const std::string& rtmp) {
  const int64_t start = NowUs();
  AVFormatContext* fc = nullptr;
  AVDictionary* o = nullptr;
  av_dict_set(&o, "tcp_nodelay", "1", 0);
  av_dict_set(&o, "rw_timeout", "20000000", 0);
  double ms = -1;
  if (avformat_open_input(&fc, rtmp.c_str(), nullptr, &o) >= 0) {
    AVPacket* pkt = av_packet_alloc();
    if (av_read_frame(fc, pkt) >= 0) ms = (NowUs() - start) / 1000.0;
    av_packet_free(&pkt);
    avformat_close_input(&fc);
  }
  av_dict_free(&o);
  return ms;
}

// A click on the camera "一食堂后厨" of the page's tree to its first picture in the wall, in ms;
// `peer`, started at the click, is watched until its own first picture meanwhile, and the
// server's first packet to a raw reader started with them goes to floorMs.
double FirstPictureByClick(HWND main, Ffplay& peer, const std::vector<std::string>& options, const std::string& rtmp,
                           std::future<double>* floorMs) {
  CLoadingMonitorCameraWnd page;
  page.m_rcPage = RECT{0, 0, 1920, 1040};
  page.Create(main, L"岚盾", DuiLib::UI_WNDSTYLE_CHILD, 0x100);
  page.ReloadMonitorGroups();
  Pump(100);
  auto* box = static_cast<DuiLib::COptionUI*>(page.m_PaintManager.FindControl(L"cam_101"));
  if (!box || !page.Holder()) return -1;
  peer.Start(options, rtmp);
  *floorMs = std::async(std::launch::async, FirstPacketMs, rtmp);
  const int64_t start = NowUs();
  page.m_PaintManager.SendNotify(box, DUI_MSGTYPE_CLICK);
  box->Selected(true);
  CSmartPlayerWndEx* cell = page.Holder()->CellAt(0);
  double ms = -1;
  while (NowUs() - start < 20 * 1000000LL) {
    Pump(2);
    if (ms < 0 && Pictures(cell) > 0) ms = (NowUs() - start) / 1000.0;
    if (peer.Poll() && ms >= 0) break;
  }
  if (peer.ms < 0) std::fprintf(stderr, "ffplay showed no picture:\n%s\n", peer.seen.c_str());
  peer.proc.Kill();
  cell->Stop(false);
  Pump(50);
  return ms;
}

// ffplay alone, from its start to its first picture, -1 when it showed none.
double FfplayFirstPicture(const std::vector<std::string>& options, const std::string& rtmp) {
  Ffplay f;
  f.Start(options, rtmp);
  const int64_t deadline = NowUs() + 20 * 1000000LL;
  while (!f.Poll() && NowUs() < deadline) {
    pollfd q{f.proc.out, POLLIN, 0};
    poll(&q, 1, 100);
  }
  if (f.ms < 0) std::fprintf(stderr, "ffplay showed no picture:\n%s\n", f.seen.c_str());
  f.proc.Kill();
  return f.ms;
}

std::string CommandLine(const std::vector<std::string>& options) {
  std::string line = "ffplay -hide_banner -loglevel info";
  for (const auto& o : options) line += " " + o;
  return line + " -an -vf showinfo URL";
}

// The click's first picture against ffplay opening the same stream as the pipeline opens a live
// one (its probe limits, no demuxer flags, low-delay decoding on one thread), started together
// with the click, and against ffplay probing with its defaults, alone after them.
void FirstPictures(HWND main, const std::string& rtmp, int starts) {
  const std::string loadStart = LoadAverage();
  const std::vector<std::string> same = {"-probesize", std::to_string(media::tun::kFastProbeBytes),
                                         "-analyzeduration", std::to_string(media::tun::kFastAnalyzeUs),
                                         "-flags", "low_delay", "-threads", "1"};
  const std::vector<std::string> defaults = {"-fflags", "nobuffer", "-flags", "low_delay"};
  std::vector<double> ours, sameMs, defaultMs, ratios, floors, ourExcess, ffExcess;
  std::mt19937 random(std::random_device{}());
  std::printf("\nclick on a camera to its first picture in the wall (RTMP 480P, 1080p source), in ms\n");
  std::printf("%5s | %6s %12s %14s | %6s | %12s\n", "start", "wall", "ffplay same", "ffplay default", "ratio",
              "first packet");
  for (int i = 0; i < starts; ++i) {
    // Each start at another moment of the server's key frame interval (the fixture's is 1 s).
    Pump(std::uniform_int_distribution<int>(0, 1000)(random));
    // ffplay starts with the click: both wait for the same key frame of the server.
    Ffplay peer;
    std::future<double> floorMs;
    const double ms = FirstPictureByClick(main, peer, same, rtmp, &floorMs);
    const double f = peer.ms;
    const double first = floorMs.valid() ? floorMs.get() : -1;
    if (first > 0) floors.push_back(first);
    if (first > 0 && ms > 0) ourExcess.push_back(ms - first);
    if (first > 0 && f > 0) ffExcess.push_back(f - first);
    const double d = FfplayFirstPicture(defaults, rtmp);
    if (ms > 0) ours.push_back(ms);
    if (f > 0) sameMs.push_back(f);
    if (d > 0) defaultMs.push_back(d);
    if (ms > 0 && f > 0) ratios.push_back(ms / f);
    std::printf("%5d | %6.0f %12.0f %14.0f | %6.2f | %12.0f\n", i + 1, ms, f, d, ms > 0 && f > 0 ? ms / f : 0, first);
    std::fflush(stdout);
  }
  const double mo = Median(ours), mf = Median(sameMs), md = Median(defaultMs);
  std::printf("median | %6.0f %12.0f %14.0f | %6.2f (goal <= 0.5); against default probing %.2f\n", mo, mf, md,
              Median(ratios), md > 0 ? mo / md : 0);
  std::printf("(the wall from the click, ffplay from its process's start; first packet: a raw reader started with\n"
              " them, the connection and the server's wait for a key frame that both players share, median %.0f)\n",
              Median(floors));
  const double oe = Median(ourExcess), fe = Median(ffExcess);
  std::printf("beyond the first packet, median: wall %.0f ms, ffplay same %.0f ms, ratio %.2f\n", oe, fe,
              fe > 0 ? oe / fe : 0);
  std::printf("ffplay same:    %s\n", CommandLine(same).c_str());
  std::printf("ffplay default: %s\n", CommandLine(defaults).c_str());
  std::printf("load average: start %s, end %s\n", loadStart.c_str(), LoadAverage().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 8, warmup = 3, rounds = 3, starts = 5, soak = 0;
  std::string cpus;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--warmup" && i + 1 < argc) {
      warmup = std::atoi(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--cpus" && i + 1 < argc) {
      cpus = argv[++i];
    } else if (a == "--starts" && i + 1 < argc) {
      starts = std::atoi(argv[++i]);
    } else if (a == "--soak" && i + 1 < argc) {
      soak = std::atoi(argv[++i]);
    } else if (a == "--only" && i + 1 < argc && (std::string(argv[i + 1]) == "wall" || std::string(argv[i + 1]) == "first")) {
      only = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: monitor_wall_bench [--seconds 8] [--warmup 3] [--rounds 3] [--cpus LIST] [--starts 5] "
                   "[--soak SECONDS] [--only wall|first]\n");
      return 2;
    }
  }
  if (!cpus.empty() && !bench::PinToCpus(cpus)) {
    std::fprintf(stderr, "cannot keep to processors %s\n", cpus.c_str());
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const std::string tmp = std::filesystem::temp_directory_path().string() + "/monitor_wall_" + std::to_string(getpid());
  std::filesystem::create_directories(tmp + "/program");
  std::printf("encoding the 1080p25 and D1 H.264 fixtures...\n");
  std::fflush(stdout);
  const std::string hd = tmp + "/hd.ts", d1 = tmp + "/d1.ts";
  if (!Encode("1920x1080", hd, tmp + "/hd.log") || !Encode("720x576", d1, tmp + "/d1.log")) {
    std::fprintf(stderr, "cannot encode the fixtures\n");
    return 1;
  }
  std::vector<std::string> streams = {"live/1-101_480P=" + hd};
  for (int i = 1; i <= 16; ++i) streams.push_back("live/hd" + std::to_string(i) + "=" + hd);
  for (int i = 1; i <= 25; ++i) streams.push_back("live/d" + std::to_string(i) + "=" + d1);
  mediapeer::LiveServerProcess server(LIVESERVER, streams);
  if (!server.ok()) {
    std::fprintf(stderr, "the live server did not start:\n%s\n", server.Log().c_str());
    return 1;
  }
  std::vector<std::string> hdUrls, d1Urls;
  for (int i = 1; i <= 16; ++i) hdUrls.push_back(server.Rtsp("live/hd" + std::to_string(i)));
  for (int i = 1; i <= 25; ++i) d1Urls.push_back(server.Rtsp("live/d" + std::to_string(i)));

  std::string error;
  if (!display::Initialize("headless", &error)) {
    std::fprintf(stderr, "display: %s\n", error.c_str());
    return 1;
  }
  ScreenWidth = 1920;
  ScreenHeight = 1080;
  win32::SetProgramDirForTesting(CommonTools::StringToWString(tmp + "/program"));
  DuiLib::CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"SentrellaBenchMain";
  RegisterClassExW(&wc);
  HWND main = CreateWindowExW(0, L"SentrellaBenchMain", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1040, nullptr,
                              nullptr, nullptr, nullptr);

  if (soak > 0) {
    SIZE cell{};
    std::printf("soak: 16 cells of 1080p25 for %d s\n", soak);
    const Result r = RunWall(main, hdUrls, 4, warmup, 1, soak, &cell);
    std::printf("soak done%s\n", r.ok ? "" : " (a cell stopped playing)");
    display::Shutdown();
    std::filesystem::remove_all(tmp);
    return r.ok ? 0 : 1;
  }

  if (only != "first") {
    std::printf("\nthe live wall against ffmpeg on the same streams over RTSP/UDP, %d s measured after %d s, median "
                "of %d rounds (wall, decode+scale, decode alone, in turn)\n",
                seconds, warmup, rounds);
    std::printf("machine: %ld cores, this run on processors %s (the peers too), load average at start %s\n",
                sysconf(_SC_NPROCESSORS_ONLN), bench::AllowedCpus().c_str(), bench::LoadAverage().c_str());
    std::printf("ms/pic: processor time per picture shown (wall) or put out (ffmpeg); /scale, /dec: the wall's over "
                "ffmpeg's (at most 1.0 and 1.3)\npictures per cell and second: shown (all cells), fewest and most of "
                "one cell; fast = decoded without deblocking, undrawn = decoded, not drawn; damaged: pictures the\ndecoder patched, all rounds\n");
    std::printf("%-13s %9s |%s | %s\n", "wall", "cell", bench::WallRounds::Header(), "load");
    const struct {
      const char* name;
      const std::vector<std::string>* urls;
      int split;
    } walls[] = {{"16 x 1080p25", &hdUrls, 4}, {"25 x D1", &d1Urls, 5}};
    for (const auto& w : walls) {
      const int n = w.split * w.split;
      std::vector<std::vector<std::string>> scaleCmds, decodeCmds;
      bench::WallRounds figures;
      SIZE cell{};
      const std::string load0 = bench::LoadAverage();
      for (int round = 0; round < rounds; ++round) {
        const Result ours = RunWall(main, *w.urls, w.split, warmup, seconds, 0, &cell);
        scaleCmds = PeerCommands(*w.urls, n,
                                 "scale=" + std::to_string(cell.cx) + ":" + std::to_string(cell.cy) + ":flags=bilinear");
        decodeCmds = PeerCommands(*w.urls, n, "");
        const bench::PeerRun sc = bench::RunPeers(scaleCmds, (warmup + 2) * 1000, seconds * 1000);
        const bench::PeerRun de = bench::RunPeers(decodeCmds, (warmup + 2) * 1000, seconds * 1000);
        figures.Add(ours, n, sc, de);
      }
      const std::string cellSize = std::to_string(cell.cx) + "x" + std::to_string(cell.cy);
      std::printf("%-13s %9s | %s | %s -> %s%s\n", w.name, cellSize.c_str(), figures.Figures().c_str(), load0.c_str(),
                  bench::LoadAverage().c_str(), figures.ok() ? "" : "  (a player failed)");
      std::printf("      peer, one per cell: %s\n", bench::CommandLine(scaleCmds.front()).c_str());
      std::printf("      peer, one per cell: %s\n", bench::CommandLine(decodeCmds.front()).c_str());
      std::fflush(stdout);
    }
  }

  // The platform of the demo school, its 480P stream server being the bench's server.
  auto school = std::make_shared<fakeplatform::DemoSchool>();
  for (fakeplatform::SchoolStreamServer& s : school->streamServers) s.port = server.rtmpPort();
  fakeplatform::Server platform;
  fakeplatform::RegisterSchoolRoutes(platform, school);
  if (!platform.Start(&error)) {
    std::fprintf(stderr, "platform: %s\n", error.c_str());
    return 1;
  }
  global_singleton& s = boost::serialization::singleton<global_singleton>::get_mutable_instance();
  s.BaseAddr = platform.BaseUrl();
  s.ServerAddr = platform.BaseUrl() + "m10/";
  s.StartModule = 4;
  s.AllAreas = 1;
  s.PlaySound = 0;
  if (only != "wall") FirstPictures(main, server.Rtmp("live/1-101_480P"), starts);
  platform.Stop();
  DestroyWindow(main);
  display::Shutdown();
  std::filesystem::remove_all(tmp);
  return 0;
}
