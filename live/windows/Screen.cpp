#include "live/windows/Screen.h"

#include "session/global_singleton.h"
#include "platform/win32/window.h"

namespace monitor {

SIZE FullScreenSize() {
  SIZE size{ScreenWidth.load(), ScreenHeight.load()};
  if (size.cx <= 0 || size.cy <= 0) size = SIZE{::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  return size;
}

}  // namespace monitor
