// Runs the test helper program as a real second process, with pipes to its stdin and
// stdout, for the tests that need two processes.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& args);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line the child prints (without "\n"); "" when it ends first or stays silent
  // for 10 s.
  std::string ReadLine();
  void CloseInput();
  void Kill(int sig);
  // The raw wait status.
  int Wait();

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string buffered_;
};

// Runs the helper to its end and returns its wait status.
int RunHelper(const std::vector<std::string>& args);
