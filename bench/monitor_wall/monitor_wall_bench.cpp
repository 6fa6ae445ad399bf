// monitor_wall_bench: the monitoring page's live wall, as the program makes it (its 25 live
// cells with their back-ends), playing live streams from a local server, against the ffmpeg tool
// doing the decode-and-scale work on the same streams in the same run:
//
//   wall       16 cells of 1080p25 H.264 (split 4) and 25 cells of D1 (720x576, split 5): this
//              process's processor time against N `ffmpeg -i URL -an -vf scale=W:H -f null -` at the
//              cells' size, in cores busy and per picture (a loaded machine decodes fewer pictures,
//              so only the cost per picture compares); pictures per cell and second;
//   first      a click on a camera of the page's tree to its first picture in the wall's cell,
//              against ffplay -fflags nobuffer -flags low_delay on the same stream, median of
//              several starts each;
//   --soak S   16 cells for S seconds, printing the resident memory and the thread count every
//              30 s (scripts/soak runs it for ten minutes).
//
//   monitor_wall_bench [--seconds 10] [--warmup 3] [--starts 5] [--soak SECONDS]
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
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchProcess.h"
#include "CommonTools/Config.h"
#include "CommonTools/Session.h"
#include "CommonTools/Text.h"
#include "app/session/global_singleton.h"
#include "monitor/page/MonitorPage.h"
#include "platform/display/display.h"
#include "platform/display/video.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "platform/win32/window.h"
#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "testing/mediapeer/MediaPeer.h"

namespace {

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

struct Result {
  double cpu = 0;      // cores busy
  double pictures = 0;  // pictures per second, all cells together
  bool ok = true;
};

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
  uint64_t p0 = 0;
  for (int i = 0; i < n; ++i) p0 += Pictures(wall.CellAt(i));
  const int64_t t0 = NowUs(), cpu0 = SelfCpuUs();
  Pump(seconds * 1000);
  const int64_t t1 = NowUs(), cpu1 = SelfCpuUs();
  uint64_t p1 = 0;
  for (int i = 0; i < n; ++i) {
    p1 += Pictures(wall.CellAt(i));
    r.ok = r.ok && wall.CellAt(i)->IsPlaying();
  }
  r.cpu = double(cpu1 - cpu0) / double(t1 - t0);
  r.pictures = double(p1 - p0) * 1e6 / double(t1 - t0);
  for (int i = 0; i < n; ++i) wall.CellAt(i)->Stop(false);
  Pump(100);
  return r;
}

Result RunFfmpeg(const std::vector<std::string>& urls, int n, SIZE cell, int warmupS, int seconds) {
  Result r;
  std::vector<std::unique_ptr<Proc>> procs;
  const std::string scale = "scale=" + std::to_string(cell.cx) + ":" + std::to_string(cell.cy);
  for (int i = 0; i < n; ++i) {
    procs.push_back(std::make_unique<Proc>());
    procs.back()->Start({"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i",
                         urls[static_cast<size_t>(i)], "-an", "-vf", scale, "-f", "null", "-", "-nostats", "-progress",
                         "pipe:1"});
  }
  std::vector<Proc*> raw;
  for (auto& p : procs) raw.push_back(p.get());
  auto wait = [&raw](int ms) { bench::SleepDraining(raw, ms); };
  wait((warmupS + 2) * 1000);
  int64_t cpu0 = 0, f0 = 0;
  for (auto& p : procs) cpu0 += p->CpuUs(), f0 += p->frames;
  const int64_t t0 = NowUs();
  wait(seconds * 1000);
  const int64_t t1 = NowUs();
  int64_t cpu1 = 0, f1 = 0;
  for (auto& p : procs) cpu1 += p->CpuUs(), f1 += p->frames;
  for (auto& p : procs) r.ok = r.ok && kill(p->pid, 0) == 0;
  r.cpu = double(cpu1 - cpu0) / double(t1 - t0);
  r.pictures = double(f1 - f0) * 1e6 / double(t1 - t0);
  return r;
}

bool Encode(const std::string& size, const std::string& file, const std::string& log) {
  return mediapeer::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                         "testsrc2=size=" + size + ":rate=25:duration=12", "-c:v", "libx264", "-preset", "veryfast",
                         "-tune", "zerolatency", "-g", "25", "-pix_fmt", "yuv420p", "-f", "mpegts", file},
                        log, 600000);
}

// A click on the camera "一食堂后厨" of the page's tree to its first picture in the wall, in ms.
double FirstPictureByClick(HWND main) {
  CLoadingMonitorCameraWnd page;
  page.m_rcPage = RECT{0, 0, 1920, 1040};
  page.Create(main, L"岚盾", DuiLib::UI_WNDSTYLE_CHILD, 0x100);
  page.ReloadMonitorGroups();
  Pump(100);
  auto* box = static_cast<DuiLib::COptionUI*>(page.m_PaintManager.FindControl(L"cam_101"));
  if (!box || !page.Holder()) return -1;
  const int64_t start = NowUs();
  page.m_PaintManager.SendNotify(box, DUI_MSGTYPE_CLICK);
  box->Selected(true);
  CSmartPlayerWndEx* cell = page.Holder()->CellAt(0);
  double ms = -1;
  while (NowUs() - start < 20 * 1000000LL) {
    Pump(2);
    if (Pictures(cell) > 0) {
      ms = (NowUs() - start) / 1000.0;
      break;
    }
  }
  cell->Stop(false);
  Pump(50);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10, warmup = 3, starts = 5, soak = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--warmup" && i + 1 < argc) {
      warmup = std::atoi(argv[++i]);
    } else if (a == "--starts" && i + 1 < argc) {
      starts = std::atoi(argv[++i]);
    } else if (a == "--soak" && i + 1 < argc) {
      soak = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: monitor_wall_bench [--seconds 10] [--warmup 3] [--starts 5] [--soak SECONDS]\n");
      return 2;
    }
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

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("\nthe live wall against ffmpeg decoding and scaling the same streams to the cells' size, "
              "%d s measured after %d s; machine: %ld cores, load average %.1f\n",
              seconds, warmup, sysconf(_SC_NPROCESSORS_ONLN), load[0]);
  std::printf("%-16s %10s | %6s %6s | %7s %7s | %9s\n", "wall", "cell", "wall", "ffmpeg", "wall/s", "ff/s",
              "per pic");
  const struct {
    const char* name;
    const std::vector<std::string>* urls;
    int split;
  } walls[] = {{"16 x 1080p25", &hdUrls, 4}, {"25 x D1", &d1Urls, 5}};
  for (const auto& w : walls) {
    SIZE cell{};
    const Result ours = RunWall(main, *w.urls, w.split, warmup, seconds, 0, &cell);
    const Result ff = RunFfmpeg(*w.urls, w.split * w.split, cell, warmup, seconds);
    const double per = ours.pictures > 0 && ff.pictures > 0 && ff.cpu > 0
                           ? (ours.cpu / ours.pictures) / (ff.cpu / ff.pictures)
                           : 0;
    std::printf("%-16s %5ldx%-4ld | %6.2f %6.2f | %7.0f %7.0f | %9.2f%s\n", w.name, static_cast<long>(cell.cx), static_cast<long>(cell.cy), ours.cpu, ff.cpu,
                ours.pictures, ff.pictures, per, ours.ok && ff.ok ? "" : "  (a player failed)");
    std::fflush(stdout);
  }
  std::printf("(cores busy; pictures per second of all cells; per pic = the wall's processor time per picture "
              "over ffmpeg's)\n");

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
  std::vector<double> ours, ffplay;
  const std::string rtmp = server.Rtmp("live/1-101_480P");
  for (int i = 0; i < starts; ++i) {
    const double ms = FirstPictureByClick(main);
    if (ms > 0) ours.push_back(ms);
    Proc b;
    b.Start({"ffplay", "-hide_banner", "-loglevel", "info", "-fflags", "nobuffer", "-flags", "low_delay", "-an", "-vf",
             "showinfo", rtmp},
            true);
    const int64_t us = b.WaitFor("n:   0", 20000);
    if (us > 0) {
      ffplay.push_back(us / 1000.0);
    } else {
      std::fprintf(stderr, "ffplay showed no picture:\n%s\n", b.tail.c_str());
    }
    b.Kill();
  }
  const double mo = Median(ours), mf = Median(ffplay);
  std::printf("\nclick on a camera to its first picture in the wall (RTMP 480P, 1080p source), median of %d: "
              "wall %.0f ms, ffplay (nobuffer, low_delay, from its start) %.0f ms, ratio %.2f\n",
              starts, mo, mf, mf > 0 ? mo / mf : 0);
  platform.Stop();
  DestroyWindow(main);
  display::Shutdown();
  std::filesystem::remove_all(tmp);
  return 0;
}
