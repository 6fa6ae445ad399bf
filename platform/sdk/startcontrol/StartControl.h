// The platform's start control as the start client hosts it. The real control hands a
// payload on to the program the payload names. This stand-in checks the payload's form and
// records the hand-over where the consumer of hand-overs on this machine (and the tests)
// can read it; it never starts the named program.
//
// The record is one file, replaced as a whole on every hand-over and readable by its owner
// only (0600):
//   "accepted" or "refused", a line feed, then the payload exactly as received.
// Its path is $SENTRELLA_STARTCONTROL_RECORD when that is set, else "startcontrol.handover"
// in the per-user configuration folder (win32::UserConfigDir()).
//
// The payload carries the signed-in user's token: it goes to the record and nowhere else,
// never to a log, a console or an error text.
#pragma once

#include <string>
#include <string_view>

namespace startcontrol {

// The form a hand-over must have:
//   kind "$" base-address "," app-name "," program-name "," program-path
//        "#Vq9Rx://" token "$" host "$" identity
// The kind is a decimal number, the base address an http:// or https:// address; every
// part but the identity code is non-empty. The program path may hold commas and blanks
// (it is the rest after the third comma); the token may hold "$" (host and identity are
// the parts after the last two). No control characters, at most kMaxPayload bytes.
struct LaunchRequest {
  int kind = 0;
  std::string baseUrl;
  std::string appName;
  std::string programName;
  std::string programPath;
  std::string token;
  std::string host;
  std::string identity;
};

// Longest payload taken: the longest command line the start client's caller can build.
constexpr size_t kMaxPayload = 32767;

// True when the payload has the form above; fills *out when given.
bool ParseLaunchRequest(std::string_view payload, LaunchRequest* out = nullptr);

// Where hand-overs are recorded (see above); empty when no per-user folder can be made.
std::string RecordPath();

class StartControl {
 public:
  // "ok" when a hand-over can be taken: the record's folder exists and we may write there,
  // and the record path is not a folder. "not ready" otherwise.
  std::string ReadyState() const;

  // 1 when the payload has the hand-over form and was recorded as accepted; 0 when the
  // control is not ready, the payload is malformed (recorded as refused) or the record
  // could not be written.
  short Launch(const std::string& payload);
};

}  // namespace startcontrol
