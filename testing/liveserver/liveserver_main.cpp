// sentrella-liveserver: a live stream server on loopback for tests, benchmarks and examples.
//
//   sentrella-liveserver [--rtsp-port N] [--rtmp-port N] [--digest USER:PASSWORD] NAME=FILE...
//
// Serves each FILE as the live stream NAME (rtsp://127.0.0.1:N/NAME, rtmp://127.0.0.1:N/NAME),
// in real time and over and over, until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "testing/liveserver/LiveServer.h"

int main(int argc, char** argv) {
  liveserver::Config config;
  std::vector<std::pair<std::string, std::string>> streams;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--rtsp-port" && i + 1 < argc) {
      config.rtsp = std::atoi(argv[++i]);
    } else if (a == "--rtmp-port" && i + 1 < argc) {
      config.rtmp = std::atoi(argv[++i]);
    } else if (a == "--digest" && i + 1 < argc && std::string(argv[i + 1]).find(':') != std::string::npos) {
      std::string d = argv[++i];
      config.user = d.substr(0, d.find(':'));
      config.password = d.substr(d.find(':') + 1);
    } else if (a.find('=') != std::string::npos && a[0] != '-') {
      streams.emplace_back(a.substr(0, a.find('=')), a.substr(a.find('=') + 1));
    } else {
      std::fprintf(stderr, "usage: %s [--rtsp-port N] [--rtmp-port N] [--digest USER:PASSWORD] NAME=FILE...\n", argv[0]);
      return 2;
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // every thread started from here on leaves them to sigwait
  signal(SIGPIPE, SIG_IGN);
  if (streams.empty() || !liveserver::Start(config)) {
    std::fprintf(stderr, "liveserver: nothing to serve, or the server did not start\n");
    return 1;
  }
  std::vector<std::unique_ptr<liveserver::Feeder>> feeders;
  for (const auto& [name, file] : streams) {
    feeders.push_back(std::make_unique<liveserver::Feeder>(name, file));
    if (!feeders.back()->ok()) {
      std::fprintf(stderr, "liveserver: cannot serve %s\n", file.c_str());
      return 1;
    }
  }
  std::printf("ready\n");
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  feeders.clear();
  liveserver::Stop();
  return 0;
}
