// Bounded waits on the event a test expects: a child process's end, or a change in a folder.
// The bound only limits how long a failing test hangs; a passing one goes on at the event.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// Waits until the child ends, and reaps it: its wait status (as waitpid gives it), or nothing
// when it still runs after `bound` (it is left running).
std::optional<int> WaitChildEnd(pid_t pid, std::chrono::milliseconds bound);

// Checks cond now and again after each change inside folder (a file made, written, closed,
// renamed into it or removed); true once it holds, false when bound passed first. A folder
// that does not exist yet is waited for in its parent.
bool WaitInFolder(const std::string& folder, const std::function<bool()>& cond, std::chrono::milliseconds bound);

}  // namespace testing_support
