// Runs the program (or a window) on a user-interface thread of its own and drives it from the
// test's thread the way a user would: waiting for windows by title, reading and setting
// controls, clicking, and moving the virtual clock.
#pragma once

#include <functional>
#include <string>
#include <atomic>
#include <thread>

#include "platform/duilib/UIlib.h"
#include "tests/app/AppFixture.h"

namespace apptest {

// The program's windows by title.
constexpr const wchar_t* kMainTitle = L"膳安";
constexpr const wchar_t* kLoginTitle = L"哨望-登录";
constexpr const wchar_t* kAddressTitle = L"InputTZBaseAddrWnd";
constexpr const wchar_t* kMessageBoxTitle = L"DuiMessageBox";

// When set, names a pipe to which a copy of this test program started with it writes
// "started with <n> arguments" and ends (main.cpp): how a test sees a real restart.
constexpr const char* kRestartReportVariable = "SENTRELLA_TEST_RESTART_REPORT";

// A program folder ready for the windows: the skins beside it.
void LinkSkins(const World& world);

// SentrellaMain on its own user-interface thread (headless display, virtual clock).
class ProgramRun {
 public:
  explicit ProgramRun(std::wstring commandLine);
  ~ProgramRun();
  // Waits for the program's end; its exit code.
  int Wait();
  bool Finished() const;

 private:
  std::thread thread_;
  std::atomic<bool> done_{false};
  int code_ = -1;
};

// A top-level window of this process with that title; nullptr after the time-out.
HWND WaitWindow(const wchar_t* title, int timeoutMs = 15000);
// Waits until no window has that title any more.
bool WaitGone(const wchar_t* title, int timeoutMs = 15000);
// How many top-level windows have that title.
int CountWindows(const wchar_t* title);

// Runs fn on the window's thread and waits for it (it must not start a modal run).
void OnUi(HWND window, const std::function<void(DuiLib::CPaintManagerUI&)>& fn);
// A control's text, visibility and selection, read on the window's thread.
std::wstring TextOf(HWND window, const wchar_t* control);
bool Visible(HWND window, const wchar_t* control);
bool Selected(HWND window, const wchar_t* control);
void SetText(HWND window, const wchar_t* control, const std::wstring& text);
void Select(HWND window, const wchar_t* control, bool selected);
// Runs everything posted to the window's thread so far.
void Flush(HWND window);
// A click on a control (its "click" notification, after the messages already waiting); returns
// once it was handled, or once the modal run it started is under way.
void Click(HWND window, const wchar_t* control);
// Enter pressed in a control that takes keys.
void PressReturn(HWND window, const wchar_t* control);
// A key pressed in the window.
void PressKey(HWND window, UINT vk);

// Answers the message box that is shown (OK or cancel) and returns its text.
std::wstring AnswerMessageBox(bool ok);

}  // namespace apptest
