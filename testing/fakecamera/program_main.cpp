// sentrella-fakecamera: the fake camera as a program, for the demo's camera that can be steered.
//   sentrella-fakecamera [--port N] [--account USER:PASSWORD]
// It offers the main stream "live/av0" and answers every steering request. Prints
// "ready port=<N>" once it listens, then one line per request it answers, and runs until it is
// ended by a signal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/fakecamera/FakeCamera.h"

int main(int argc, char** argv) {
  unsigned long port = 0;
  std::string user, password;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--port" && hasValue) {
      char* end = nullptr;
      port = std::strtoul(argv[++i], &end, 10);
      if (*end || port > 65535) port = 70000;
    } else if (a == "--account" && hasValue && std::string(argv[i + 1]).find(':') != std::string::npos) {
      const std::string account = argv[++i];
      user = account.substr(0, account.find(':'));
      password = account.substr(account.find(':') + 1);
    } else {
      port = 70000;
    }
    if (port > 65535) {
      std::fprintf(stderr, "usage: %s [--port N] [--account USER:PASSWORD]\n", argv[0]);
      return 2;
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  try {
    fakecamera::FakeCamera camera(static_cast<uint16_t>(port));
    if (!user.empty()) camera.SetAccount(user, password);
    // The main stream the steering panel opens to sign in.
    camera.SetLive("live/av0", fakecamera::EncodeFixture(1, 10, 160, 120, false));
    camera.OnJson([user, password](const fakecamera::Request& r) {
      const bool allowed = user.empty() || (r.user == user && r.password == password);
      std::printf("request %s%s\n", r.body.c_str(), allowed ? "" : " (refused: wrong account)");
      std::fflush(stdout);
      return fakecamera::Reply{0, allowed ? "{\"nRetVal\":0}" : "{\"nRetVal\":7}", "", true};
    });
    std::printf("ready port=%u\n", static_cast<unsigned>(camera.port()));
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sentrella-fakecamera: %s\n", e.what());
    return 1;
  }
  return 0;
}
