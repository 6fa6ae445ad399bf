// Opening documents, folders, addresses and programs. Everything is started with an
// argument vector, never through a shell, so the text opened cannot add commands.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// Verb "open" (or nullptr): an executable file is started with the parameters split at
// blanks; any other existing file or folder, and an "http://" or "https://" address, goes
// to the desktop's opener (xdg-open). Returns a value above 32 when the start was accepted,
// 2 for a file that does not exist, 31 when nothing could open it.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

namespace win32 {

// Replaces the process starter (tests record what would be started). The runner gets the
// argument vector and the working folder and returns whether the start succeeded.
using ProcessRunner = std::function<bool(const std::vector<std::string>& argv, const std::string& dir)>;
void SetProcessRunnerForTesting(ProcessRunner runner);  // nullptr restores the real one

// What a detached program's standard output and error go to: nowhere (a document's opener,
// whose chatter is none of ours), or where ours go (the program started anew after a
// logout, whose log goes on where the first one's went).
enum class SpawnOutput { kDiscard, kInherit };

// Starts a program detached from us (no shell); true when it was started.
bool SpawnDetached(const std::vector<std::string>& argv, const std::string& dir = {},
                   SpawnOutput output = SpawnOutput::kDiscard);

}  // namespace win32
