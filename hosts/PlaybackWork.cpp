/*
 * Hands recorder playback calls to a small pool of queues keyed by brand and login, so a stop
 * waits behind whatever was posted earlier for the same login. Each stop carries the login's use
 * with it and gives it up only after the SDK call; a failed stop is logged and the use is released
 * all the same.
 */
#include "hosts/PlaybackWork.h"

#include <memory>
#include <string>

#include "CommonTools/DahuaSdk.h"
#include "CommonTools/Log.h"
#include "CommonTools/SerialQueue.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "webapi/HostBrand.h"

namespace {

constexpr size_t kPlaybackQueues = 4;

// Never destroyed: a stop handed over at the program's end still runs.
CommonTools::SerialQueuePool& Work() {
  static auto* work = new CommonTools::SerialQueuePool(kPlaybackQueues);
  return *work;
}

bool StopNow(int brand, int64_t handle) {
  if (brand == kHikvisionBrand) return NET_DVR_StopPlayBack(static_cast<LONG>(handle)) != FALSE;
  auto stop = CommonTools::DahuaSdkFunction<CLIENT_PlayBackControl_Fn>(DH_ORDINAL_STOP_PLAYBACK);
  return stop && stop(handle) != FALSE;
}

}  // namespace

void OnRecorderWorker(int brand, long long login, std::function<void()> job) {
  // Held by pointer so that the job can still run here when Post refuses the lambda that shares
  // it.
  auto shared = std::make_shared<std::function<void()>>(std::move(job));
  const std::string key = std::to_string(brand) + ":" + std::to_string(login);
  if (!Work().Post(key, [shared] { (*shared)(); })) (*shared)();
}

void StopPlaybackLater(int brand, long long login, int64_t handle, RecorderLoginUse use) {
  // std::function needs a copyable closure; sharing one use keeps a single holder to reset.
  auto held = std::make_shared<RecorderLoginUse>(std::move(use));
  OnRecorderWorker(brand, login, [brand, handle, held] {
    if (!StopNow(brand, handle)) {
      CommonTools::GetLog().write(CommonTools::kLogError, "录像回放停止失败,句柄:%lld\n", static_cast<long long>(handle));
    }
    // The login's logout, when it was given up meanwhile, follows the stop here.
    held->Reset();
  });
}

void WaitRecorderPlaybackWork() {
  constexpr int kLookAgainMs = 1000;
  while (!Work().WaitIdle(kLookAgainMs)) {
  }
}
