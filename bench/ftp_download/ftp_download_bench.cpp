// FTP download throughput of one large file on loopback: the download worker against the
// curl tool, both fetching from the same pyftpdlib server in the same run, alternately.
// Prints MB/s of each, their ratio, and CPU seconds per (MB/s) of each client.
//
//   ftp_download_bench [--mb 1024] [--rounds 2]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/test_api.h"
#include "playback/CMyFtpDownloadEx.h"
#include "playback/DownloadMessages.h"
#include "testing/ftppeer/FtpServer.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"

namespace {

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double Cpu(int who) {
  rusage u{};
  getrusage(who, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Result {
  double mbps = 0, cpu = 0;
};

}  // namespace

int main(int argc, char** argv) {
  long mb = 1024;
  int rounds = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb")) mb = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  display::test::Session session;
  testing_support::TempDir dir;
  const std::string src = dir.file("srv/big.mp4");
  testing_support::WriteFile(src, "");
  {
    int fd = open(src.c_str(), O_WRONLY);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (long i = 0; i < mb; ++i) {
      if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
    }
    close(fd);
  }
  ftppeer::FtpServer server(dir.file("srv"));
  if (!server.ok()) {
    std::fprintf(stderr, "FTP server did not start: %s\n", server.Log().c_str());
    return 1;
  }
  const auto& o = server.options();
  const double bytes = static_cast<double>(mb) * (1 << 20);

  Result worker, tool;
  for (int r = 0; r < rounds; ++r) {
    // The curl tool.
    unlink(dir.file("curl.out").c_str());
    double c0 = Cpu(RUSAGE_CHILDREN), t0 = Now();
    bool ok = mediapeer::Run({"curl", "-s", "-o", dir.file("curl.out"), "-u", o.user + ":" + o.password,
                              "ftp://127.0.0.1:" + std::to_string(server.port()) + "/big.mp4"},
                             dir.file("curl.log"), 600000);
    double t1 = Now(), c1 = Cpu(RUSAGE_CHILDREN);
    if (!ok) return 1;
    tool.mbps += bytes / (1 << 20) / (t1 - t0) / rounds;
    tool.cpu += (c1 - c0) / rounds;

    // The worker, into a fresh file as the tool's (emptying the last round's file is not
    // the transfer's cost).
    unlink(dir.file("worker.out").c_str());
    bool done = false;
    HWND sink = display::test::CreateWindowForTest(L"row", RECT{0, 0, 10, 10}, nullptr,
                                                   [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
                                                     if (m == WM_DOWNLOAD_DONE || m == WM_FTP_FAILED) done = true;
                                                     return false;
                                                   });
    c0 = Cpu(RUSAGE_SELF);
    t0 = Now();
    {
      CMyFtpDownloadEx w;
      if (w.Start("127.0.0.1", server.port(), o.user, o.password, sink, "/big.mp4", dir.file("worker.out")) != 0) {
        std::fprintf(stderr, "start failed: %s\n", w.Error().c_str());
        return 1;
      }
      w.Resume();
      display::test::PumpUntil([&] { return done; }, 600000);
      if (w.Received() != w.Size()) return 1;
    }
    t1 = Now();
    c1 = Cpu(RUSAGE_SELF);
    DestroyWindow(sink);
    worker.mbps += bytes / (1 << 20) / (t1 - t0) / rounds;
    worker.cpu += (c1 - c0) / rounds;
  }
  std::printf("file %ld MB, %d rounds\n", mb, rounds);
  std::printf("curl tool : %8.1f MB/s, %.3f CPU s per MB/s\n", tool.mbps, tool.cpu / tool.mbps);
  std::printf("worker    : %8.1f MB/s, %.3f CPU s per MB/s\n", worker.mbps, worker.cpu / worker.mbps);
  std::printf("ratio     : %.2f (goal >= 0.90)\n", worker.mbps / tool.mbps);
  return 0;
}
