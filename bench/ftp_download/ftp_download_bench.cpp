// FTP download of one large file on loopback: the download worker against the curl tool, both
// fetching from the same pyftpdlib server (sendfile) in the same run, alternately (A B, then
// B A). The clients share one set of cores and the server has another, so the clients' processor
// times compare; each round prints both sides, and the end prints the medians:
//   - throughput in MB/s and its ratio (worker / curl),
//   - processor time (user + system) per GB and its ratio (worker / curl),
// with the load average at the start and the end and the curl command line as run.
//
//   ftp_download_bench [--mb 1024] [--rounds 5] [--client-cpus 2,3] [--server-cpus 4,5]
//
// Build it in a Release tree.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/BenchProcess.h"
#include "platform/display/test_api.h"
#include "downloads/CMyFtpDownloadEx.h"
#include "downloads/DownloadMessages.h"
#include "testing/ftppeer/FtpServer.h"
#include "testing/support/TempDir.h"

extern char** environ;

namespace {

using bench::LoadAverage;
using bench::Median;
using bench::NowUs;

struct Cpu {
  double user = 0, sys = 0;  // seconds
  double total() const { return user + sys; }
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

Cpu SelfCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return {Seconds(u.ru_utime), Seconds(u.ru_stime)};
}

struct Sample {
  double seconds = 0;
  Cpu cpu;
  bool ok = false;
};

// Runs argv to its end; its wall time and its own processor time (from wait4).
Sample RunTool(const std::vector<std::string>& argv) {
  Sample s;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int64_t t0 = NowUs();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return s;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return s;
  s.seconds = double(NowUs() - t0) / 1e6;
  s.cpu = {Seconds(u.ru_utime), Seconds(u.ru_stime)};
  s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return s;
}

// The worker fetching the file into local, its end awaited by a window as the download row's is.
Sample RunWorker(uint16_t port, const ftppeer::FtpServerOptions& o, const std::string& local) {
  Sample s;
  bool done = false;
  HWND sink = display::test::CreateWindowForTest(L"row", RECT{0, 0, 10, 10}, nullptr,
                                                 [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
                                                   if (m == WM_DOWNLOAD_DONE || m == WM_FTP_FAILED) done = true;
                                                   return false;
                                                 });
  const Cpu c0 = SelfCpu();
  const int64_t t0 = NowUs();
  {
    CMyFtpDownloadEx w;
    if (w.Start("127.0.0.1", port, o.user, o.password, sink, "/big.mp4", local) != 0) {
      std::fprintf(stderr, "start failed: %s\n", w.Error().c_str());
      DestroyWindow(sink);
      return s;
    }
    w.Resume();
    display::test::PumpUntil([&] { return done; }, 600000);
    s.ok = w.Size() > 0 && w.Received() == w.Size();
  }
  s.seconds = double(NowUs() - t0) / 1e6;
  const Cpu c1 = SelfCpu();
  s.cpu = {c1.user - c0.user, c1.sys - c0.sys};
  DestroyWindow(sink);
  return s;
}

bool PinTo(const std::string& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream in(cpus);
  std::string one;
  while (std::getline(in, one, ',')) CPU_SET(std::atoi(one.c_str()), &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// This process's children started so far (the server is the only one that lives on).
std::vector<pid_t> Children() {
  std::vector<pid_t> out;
  std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
  pid_t pid;
  while (in >> pid) out.push_back(pid);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  long mb = 1024;
  int rounds = 5;
  std::string clientCpus = "2,3", serverCpus = "4,5";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--mb") {
      mb = std::atol(argv[i + 1]);
    } else if (a == "--rounds") {
      rounds = std::atoi(argv[i + 1]);
    } else if (a == "--client-cpus") {
      clientCpus = argv[i + 1];
    } else if (a == "--server-cpus") {
      serverCpus = argv[i + 1];
    } else {
      std::fprintf(stderr,
                   "usage: ftp_download_bench [--mb 1024] [--rounds 5] [--client-cpus 2,3] [--server-cpus 4,5]\n");
      return 2;
    }
  }
  const std::string loadStart = LoadAverage();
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
  // The server inherits the server cores; the worker's thread and curl the client cores.
  if (!PinTo(serverCpus)) {
    std::fprintf(stderr, "cannot pin to cores %s\n", serverCpus.c_str());
    return 1;
  }
  ftppeer::FtpServer server(dir.file("srv"));
  if (!server.ok()) {
    std::fprintf(stderr, "FTP server did not start: %s\n", server.Log().c_str());
    return 1;
  }
  const std::vector<pid_t> serverPids = Children();
  auto serverCpu = [&] {
    double total = 0;
    for (pid_t p : serverPids) total += double(bench::ProcessCpuUs(p)) / 1e6;
    return total;
  };
  if (!PinTo(clientCpus)) {
    std::fprintf(stderr, "cannot pin to cores %s\n", clientCpus.c_str());
    return 1;
  }
  const auto& o = server.options();
  const double bytes = double(mb) * (1 << 20);
  const std::string curlOut = dir.file("curl.out"), workerOut = dir.file("worker.out");
  const std::vector<std::string> curl = {"curl", "-s", "-o", curlOut, "-u", o.user + ":" + o.password,
                                         "ftp://127.0.0.1:" + std::to_string(server.port()) + "/big.mp4"};

  std::printf("file %ld MB, %d rounds, clients on cores %s, server (pyftpdlib, sendfile) on cores %s\n", mb, rounds,
              clientCpus.c_str(), serverCpus.c_str());
  std::printf("%5s | %9s %9s %6s | %9s %9s %6s\n", "round", "curl MB/s", "ours MB/s", "ratio", "curl s/GB",
              "ours s/GB", "ratio");
  std::vector<double> curlRate, ourRate, rateRatio, curlCost, ourCost, costRatio;
  std::vector<double> ourUser, ourSys, curlUser, curlSys, serverCost;
  for (int r = 0; r < rounds; ++r) {
    Sample tool, ours;
    const double server0 = serverCpu();
    // Each side writes a fresh file: emptying the last round's file is not the transfer's cost.
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (r % 2 == 0)) {
        unlink(curlOut.c_str());
        tool = RunTool(curl);
      } else {
        unlink(workerOut.c_str());
        ours = RunWorker(server.port(), o, workerOut);
      }
    }
    if (!tool.ok || !ours.ok) {
      std::fprintf(stderr, "round %d: %s failed\n", r + 1, tool.ok ? "the worker" : "curl");
      return 1;
    }
    const double gb = bytes / double(1 << 30);
    serverCost.push_back((serverCpu() - server0) / gb / 2);
    const double tr = bytes / double(1 << 20) / tool.seconds, orr = bytes / double(1 << 20) / ours.seconds;
    const double tc = tool.cpu.total() / gb, oc = ours.cpu.total() / gb;
    curlRate.push_back(tr);
    ourRate.push_back(orr);
    rateRatio.push_back(orr / tr);
    curlCost.push_back(tc);
    ourCost.push_back(oc);
    costRatio.push_back(oc / tc);
    curlUser.push_back(tool.cpu.user / gb);
    curlSys.push_back(tool.cpu.sys / gb);
    ourUser.push_back(ours.cpu.user / gb);
    ourSys.push_back(ours.cpu.sys / gb);
    std::printf("%5d | %9.1f %9.1f %6.2f | %9.3f %9.3f %6.2f\n", r + 1, tr, orr, orr / tr, tc, oc, oc / tc);
    std::fflush(stdout);
  }
  std::printf("median | %9.1f %9.1f %6.2f | %9.3f %9.3f %6.2f\n", Median(curlRate), Median(ourRate),
              Median(rateRatio), Median(curlCost), Median(ourCost), Median(costRatio));
  std::printf("processor s/GB, user + system (medians): curl %.3f + %.3f, ours %.3f + %.3f\n", Median(curlUser),
              Median(curlSys), Median(ourUser), Median(ourSys));
  std::printf("server processor s/GB (median): %.3f\n", Median(serverCost));
  std::printf("goals: throughput ratio >= 0.95, processor time per byte ratio <= 1.2\n");
  std::printf("load average: start %s, end %s\n", loadStart.c_str(), LoadAverage().c_str());
  std::string line;
  for (const auto& a : curl) line += (line.empty() ? "" : " ") + a;
  std::printf("peer: %s\n", line.c_str());
  return 0;
}
