#include "ui/forms/LoadingWork.h"

#include <thread>

#include "CommonTools/Log.h"
#include "CommonTools/LogCommon.h"
#include "ui/windows/SmallWindows.h"
#include "platform/win32/message.h"

namespace settings {

namespace {

constexpr DWORD kLoadingStyle = 0x96C80000;
constexpr DWORD kLoadingExStyle = 0x110;
// The longest the thread waits for a message before it looks at the worker again (the worker's
// end also wakes it through the owner).
constexpr int64_t kWorkerLookMs = 100;

}  // namespace

bool RunUnderLoadingWindow(HWND owner, const LoadingWindow& window, const std::function<void()>& work) {
  CLoadingGifNobackgroundWndUI loading(window.timeoutMs, 0, window.text);
  const bool shown = loading.Create(owner, L"LoadGift", kLoadingStyle, kLoadingExStyle) != nullptr;
  if (shown) {
    if (window.width > 0 && window.height > 0) loading.ResizeClient(window.width, window.height);
    loading.CenterWindow();
  }
  const HWND loadingWindow = shown ? loading.GetHWND() : nullptr;
  std::thread worker;
  auto done = std::make_shared<std::atomic<bool>>(false);
  const bool started = CommonTools::TryStartThread(worker, [&work, loadingWindow, owner, done] {
    work();
    // Ends the modal run from here; harmless when the window closed itself already.
    if (loadingWindow) ::PostMessageW(loadingWindow, WM_CLOSE, 2, 0);
    done->store(true);
    // Wakes a caller that waits for the worker after the window's time limit.
    if (owner) ::PostMessageW(owner, WM_NULL, 0, 0);
  });
  if (!started) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[RunUnderLoadingWindow]无法启动工作线程\n");
    return false;
  }
  if (shown) loading.ShowModal();
  JoinHandlingMessages(worker, *done, owner);
  return true;
}

void RunUnderLoadingWindowOrHere(HWND owner, const LoadingWindow& window, const std::function<void()>& work) {
  if (!RunUnderLoadingWindow(owner, window, work)) work();
}

void JoinHandlingMessages(std::thread& worker, const std::atomic<bool>& done, HWND owner) {
  if (!done.load()) {
    const bool disable = owner && ::IsWindow(owner) && ::IsWindowEnabled(owner);
    if (disable) ::EnableWindow(owner, FALSE);
    bool quit = false;
    int exitCode = 0;
    while (!done.load()) {
      MSG msg;
      while (!done.load() && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          quit = true;
          exitCode = static_cast<int>(msg.wParam);
          continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      if (!done.load()) win32::WaitMessageFor(kWorkerLookMs);
    }
    if (disable && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
    if (quit) ::PostQuitMessage(exitCode);
  }
  worker.join();
}

}  // namespace settings
