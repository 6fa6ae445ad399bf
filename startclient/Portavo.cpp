#include "startclient/Portavo.h"

#include <chrono>
#include <thread>

namespace {
constexpr const char kPrefix[] = "zu_rir://";
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
}  // namespace

bool FindPayload(const std::vector<std::string>& args, std::string* payload) {
  if (args.size() != 1 || args[0].compare(0, kPrefixLength, kPrefix) != 0) return false;
  *payload = args[0].substr(kPrefixLength);
  return true;
}

int CPortavoDlg::OnInitDialog() {
  // The control is asked first: a control that is not ready fails the run whatever the
  // command line says.
  if (control_.ReadyState() != "ok") return PORTAVO_NOT_READY;
  std::string payload;
  if (!FindPayload(args_, &payload)) return PORTAVO_NO_PAYLOAD;
  if (control_.Launch(payload) != 1) return PORTAVO_REFUSED;
  // The control may still be passing the payload on; give it a moment before it goes away
  // with our process.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return PORTAVO_ACCEPTED;
}

int CPortavoApp::InitInstance(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  CPortavoDlg dlg(std::move(args));
  return dlg.OnInitDialog();
}
