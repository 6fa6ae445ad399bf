#include "bench/common/BenchProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace bench {

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t SelfCpuUs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return int64_t(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000 + ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool Proc::Start(const std::vector<std::string>& argv, bool dummySdl) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.emplace_back(*e);
  if (dummySdl) envs.insert(envs.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  startUs = NowUs();
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  out = fds[0];
  if (rc != 0) pid = -1;
  return pid > 0;
}

int64_t Proc::WaitFor(const std::string& marker, int timeoutMs) {
  std::string seen;
  const int64_t deadline = NowUs() + int64_t(timeoutMs) * 1000;
  char buf[4096];
  while (NowUs() < deadline) {
    pollfd p{out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(out, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(marker) != std::string::npos) return NowUs() - startUs;
    if (seen.size() > 65536) seen.erase(0, seen.size() - 1024);
  }
  tail = seen.size() > 600 ? seen.substr(seen.size() - 600) : seen;
  return -1;
}

void Proc::Drain() {
  char buf[4096];
  for (;;) {
    pollfd q{out, POLLIN, 0};
    ssize_t n = 0;
    if (poll(&q, 1, 0) <= 0 || (n = read(out, buf, sizeof buf)) <= 0) break;
    tail.append(buf, static_cast<size_t>(n));
    for (size_t at; (at = tail.find('\n')) != std::string::npos; tail.erase(0, at + 1)) {
      if (tail.compare(0, 6, "frame=") == 0) frames = std::atoll(tail.c_str() + 6);
    }
  }
}

int64_t Proc::CpuUs() const {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return (utime + stime) * 1000000 / sysconf(_SC_CLK_TCK);
}

void Proc::Kill() {
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  if (out >= 0) close(out);
  out = -1;
}

void SleepDraining(std::vector<Proc*>& procs, int ms) {
  const int64_t end = NowUs() + int64_t(ms) * 1000;
  while (NowUs() < end) {
    for (Proc* p : procs) p->Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace bench
