#include "bench/common/BenchProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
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

int64_t ProcessCpuUs(pid_t pid) {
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

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

int64_t Proc::CpuUs() const { return ProcessCpuUs(pid); }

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

bool PinToCpus(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) {
    const size_t dash = item.find('-');
    const int from = std::atoi(item.c_str());
    const int to = dash == std::string::npos ? from : std::atoi(item.c_str() + dash + 1);
    if (item.empty() || from < 0 || to < from || to >= CPU_SETSIZE) return false;
    for (int c = from; c <= to; ++c) CPU_SET(c, &set);
  }
  return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) == 0;
}

std::string AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string out;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set)) continue;
    int end = c;
    while (end + 1 < CPU_SETSIZE && CPU_ISSET(end + 1, &set)) ++end;
    if (!out.empty()) out += ",";
    out += end > c ? std::to_string(c) + "-" + std::to_string(end) : std::to_string(c);
    c = end;
  }
  return out;
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) {
    if (!out.empty()) out += " ";
    const bool plain = !a.empty() && a.find_first_of(" '\"$&;|<>()*?[]") == std::string::npos;
    out += plain ? a : "'" + a + "'";
  }
  return out;
}

PeerRun RunPeers(const std::vector<std::vector<std::string>>& argvs, int warmupMs, int measureMs) {
  PeerRun r;
  std::vector<std::unique_ptr<Proc>> procs;
  std::vector<Proc*> raw;
  for (const auto& a : argvs) {
    procs.push_back(std::make_unique<Proc>());
    procs.back()->Start(a);
    raw.push_back(procs.back().get());
  }
  SleepDraining(raw, warmupMs);
  int64_t cpu0 = 0, f0 = 0;
  for (Proc* p : raw) cpu0 += p->CpuUs(), f0 += p->frames;
  const int64_t t0 = NowUs();
  SleepDraining(raw, measureMs);
  const int64_t t1 = NowUs();
  int64_t cpu1 = 0, f1 = 0;
  for (Proc* p : raw) cpu1 += p->CpuUs(), f1 += p->frames;
  for (Proc* p : raw) r.ok = r.ok && kill(p->pid, 0) == 0;
  r.cpuUs = double(cpu1 - cpu0);
  r.frames = double(f1 - f0);
  r.seconds = double(t1 - t0) / 1e6;
  return r;
}

void WallRounds::Add(const WallSide& ours, int cells, const PeerRun& scale, const PeerRun& decode) {
  ok_ = ok_ && ours.ok && scale.ok && decode.ok;
  const double per = ours.shown > 0 ? ours.cpuUs / ours.shown / 1000 : 0;
  const double perScale = scale.frames > 0 ? scale.cpuUs / scale.frames / 1000 : 0;
  const double perDecode = decode.frames > 0 ? decode.cpuUs / decode.frames / 1000 : 0;
  oursMs_.push_back(per);
  scaleMs_.push_back(perScale);
  decodeMs_.push_back(perDecode);
  if (perScale > 0) vsScale_.push_back(per / perScale);
  if (perDecode > 0) vsDecode_.push_back(per / perDecode);
  const double perCell = ours.seconds > 0 && cells > 0 ? 1.0 / (ours.seconds * cells) : 0;
  shown_.push_back(ours.shown * perCell);
  minCell_.push_back(ours.minCell);
  maxCell_.push_back(ours.maxCell);
  fast_.push_back(ours.fast * perCell);
  undrawn_.push_back(ours.skipped * perCell);
  damaged_ += ours.damaged;
}

const char* WallRounds::Header() {
  return " ms/pic   scale  decode |  shown    min    max |   fast undrawn damaged | /scale   /dec";
}

std::string WallRounds::Figures() const {
  char line[256];
  std::snprintf(line, sizeof line, "%7.2f %7.2f %7.2f | %6.1f %6.1f %6.1f | %6.1f %7.1f %7.0f | %6.2f %6.2f",
                Median(oursMs_), Median(scaleMs_), Median(decodeMs_), Median(shown_), Median(minCell_),
                Median(maxCell_), Median(fast_), Median(undrawn_), damaged_, Median(vsScale_), Median(vsDecode_));
  return line;
}

}  // namespace bench
