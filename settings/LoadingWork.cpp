/*
 * Runs the given work on a second thread while a modal loading window keeps the owner's thread
 * handling messages, and returns only after the work is done; false means that no thread started
 * and the work never ran.
 */
#include "settings/LoadingWork.h"

#include <thread>

#include "CommonTools/Log.h"
#include "CommonTools/LogCommon.h"
#include "app/ui/SmallWindows.h"
#include "platform/win32/message.h"

namespace settings {

namespace {

constexpr DWORD kLoadingStyle = 0x96C80000;
constexpr DWORD kLoadingExStyle = 0x110;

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
  const bool started = CommonTools::TryStartThread(worker, [&work, loadingWindow] {
    work();
    // Ends the modal run from here; harmless when the window closed itself already.
    if (loadingWindow) ::PostMessageW(loadingWindow, WM_CLOSE, 2, 0);
  });
  if (!started) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[RunUnderLoadingWindow]无法启动工作线程\n");
    return false;
  }
  // Work that ends before this line has already posted its close message; that waits in this
  // thread's queue and ends the modal run at once.
  if (shown) loading.ShowModal();
  worker.join();
  return true;
}

}  // namespace settings
