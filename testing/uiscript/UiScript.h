// Helpers of skin-kit window tests. A Script drives modal runs from a test on the windows' own
// thread: it holds steps that run in turn at the next turn of whichever message loop is
// current, each once its window (found by title) is there and takes input (no modal run of its
// own above it). A step that opens a modal run finds the next step running inside it. Picture
// saves what a window shows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/UIlib.h"

namespace uiscript {

constexpr const wchar_t* kMessageBox = L"DuiMessageBox";

using Action = std::function<void(HWND, DuiLib::CPaintManagerUI&)>;

class Script {
 public:
  explicit Script(HWND helper);
  // Runs the action once a top-level window with that title exists and takes input; a window
  // the kit did not make gets a manager without controls.
  Script& On(const wchar_t* title, Action action);
  // The same once `ready` holds as well (work the window waits on has come back).
  Script& On(const wchar_t* title, std::function<bool()> ready, Action action);
  // Confirms (or cancels) the message box shown next; its text goes to Boxes().
  Script& Answer(bool ok = true);
  // Posts the first step; the rest follow.
  void Start();
  bool Finished() const;
  std::vector<std::wstring> Boxes() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Notifications as the kit sends them for a user's action.
void Click(DuiLib::CControlUI* control);
void Click(DuiLib::CPaintManagerUI& pm, const wchar_t* name);
void Type(DuiLib::CPaintManagerUI& pm, const wchar_t* name, const std::wstring& text);

// The stretches over 250 ms (on the real clock) in which the windows' thread handled no message
// while `act` ran and until its queue was idle again; each is reported on stdout. Under a
// sanitizer they are reported and not counted (testing_support::kTimedBuild).
uint64_t StallsWhile(const std::function<void()>& act);

// Saves a top-level window to "shots/<name>" beside the test and checks that it shows the
// program's look, not an empty window: at least one pixel in `surfaceShare` of the surface
// colour, and some bright text.
void Picture(HWND window, const std::string& name, int surfaceShare = 10);

}  // namespace uiscript
