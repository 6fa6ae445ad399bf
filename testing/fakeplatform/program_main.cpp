// sentrella-fakeplatform: the fake school platform as a program, for the demo and for tests
// that run the client as a separate process. Prints "port=<n>" and "base=<url>" on start and
// ends by itself when idle, when its parent ends, or on SIGTERM/SIGINT/SIGHUP.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "testing/fakeplatform/DemoDevices.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "testing/fakeplatform/Routes.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: sentrella-fakeplatform [--port N] [--data FILE] [--tls] [--cert-out FILE]\n"
               "                              [--idle-exit SECONDS] [--no-parent-watch]\n"
               "                              [--login-layout campus|exam]\n"
               "       sentrella-fakeplatform --devices DIR\n"
               "  --port N             listen on 127.0.0.1:N (default: a free port)\n"
               "  --data FILE          data set for the platform's routes\n"
               "  --tls                serve HTTPS with a certificate made at start\n"
               "  --cert-out FILE      write that certificate (PEM) to FILE for clients to trust\n"
               "  --idle-exit SECONDS  end after this long without a request (default 600, 0: never)\n"
               "  --no-parent-watch    keep running when the parent process ends\n"
               "  --login-layout L     user records of the login service in the campus layout (the\n"
               "                       default, read by Keyloft) or the exam system's (read by\n"
               "                       Keymere, which the Gatewell plug-in uses)\n"
               "  --devices DIR        write the school's simulated devices to DIR/devices.json (with\n"
               "                       their media in DIR/media), print \"devices=<file>\" and end\n");
}

bool ParseNumber(const char* text, long max, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fakeplatform::Server::Options options;
  std::string certOut;
  long idleSeconds = 600;
  bool watchParent = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    long number = 0;
    if (arg == "--port" && hasValue && ParseNumber(argv[i + 1], 65535, &number)) {
      options.port = static_cast<std::uint16_t>(number);
      ++i;
    } else if (arg == "--data" && hasValue) {
      options.dataFile = argv[++i];
    } else if (arg == "--tls") {
      options.tls = true;
    } else if (arg == "--cert-out" && hasValue) {
      certOut = argv[++i];
    } else if (arg == "--idle-exit" && hasValue && ParseNumber(argv[i + 1], 86400 * 365, &number)) {
      idleSeconds = number;
      ++i;
    } else if (arg == "--devices" && hasValue) {
      std::string file, error;
      if (!fakeplatform::WriteDemoDevices(argv[i + 1], 360, &file, &error)) {
        std::fprintf(stderr, "sentrella-fakeplatform: %s\n", error.c_str());
        return 1;
      }
      std::printf("devices=%s\n", file.c_str());
      return 0;
    } else if (arg == "--login-layout" && hasValue &&
               (std::strcmp(argv[i + 1], "campus") == 0 || std::strcmp(argv[i + 1], "exam") == 0)) {
      options.examLoginLayout = std::strcmp(argv[++i], "exam") == 0;
    } else if (arg == "--no-parent-watch") {
      watchParent = false;
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else {
      Usage();
      return 2;
    }
  }

  const pid_t parent = ::getppid();
  if (watchParent) ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The signals are taken synchronously below; the server thread must not receive them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  fakeplatform::Server server(options);
  fakeplatform::RegisterAllRoutes(server);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "sentrella-fakeplatform: cannot listen: %s\n", error.c_str());
    return 1;
  }
  if (!certOut.empty()) {
    std::ofstream out(certOut, std::ios::binary | std::ios::trunc);
    out << server.CertificatePem();
    if (!out) {
      std::fprintf(stderr, "sentrella-fakeplatform: cannot write %s\n", certOut.c_str());
      return 1;
    }
  }
  std::printf("port=%u\nbase=%s\n", static_cast<unsigned>(server.port()), server.BaseUrl().c_str());
  std::fflush(stdout);

  const timespec tick{0, 200 * 1000 * 1000};
  for (;;) {
    const int sig = sigtimedwait(&signals, nullptr, &tick);
    if (sig > 0) break;
    if (watchParent && ::getppid() != parent) break;
    if (idleSeconds > 0 &&
        std::chrono::steady_clock::now() - server.LastActivity() > std::chrono::seconds(idleSeconds)) {
      break;
    }
  }
  server.Stop();
  return 0;
}
