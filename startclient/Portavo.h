// Portavo, the start client: started with one "zu_rir://" argument, it hands the text after
// the prefix to the platform's start control and tells the outcome in its exit code. It
// shows nothing and writes nothing: the payload carries the user's token.
#pragma once

#include <string>
#include <vector>

#include "startclient/ZIvUrezorOruvo0.h"

enum PortavoExitCode {
  PORTAVO_ACCEPTED = 0,    // the control accepted the payload
  PORTAVO_REFUSED = 1,     // the control refused it
  PORTAVO_NO_PAYLOAD = 2,  // no "zu_rir://" argument (or not the only argument)
  PORTAVO_NOT_READY = 3,   // the control did not answer "ok"
};

// The payload of a command line (the arguments after the program name): the command line
// must be exactly one argument that begins "zu_rir://" (case-sensitive); the payload is the
// rest of that argument, unchanged, possibly empty. Several arguments are refused rather than
// joined, because joining could not restore what a shell's word splitting took out.
bool FindPayload(const std::vector<std::string>& args, std::string* payload);

// The dialog that hosts the control. It is never shown: its initialisation does the whole
// job and returns the exit code.
class CPortavoDlg {
 public:
  explicit CPortavoDlg(std::vector<std::string> args) : args_(std::move(args)) {}
  int OnInitDialog();

 private:
  std::vector<std::string> args_;
  CZIvUrezorOruvo0 control_;
};

class CPortavoApp {
 public:
  int InitInstance(int argc, char** argv);
};
