// The Hikvision and Dahua logins of live cameras, shared by the cells' back-ends and the
// full-screen vendor player: one login per camera for the whole process, kept in
// CameraLoginCache. A cached login the device no longer accepts is given back, forgotten and
// replaced by a new one, once. Both players also end their views and set their sound here, so
// that each brand's SDK call and sound-on volume live in one place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "CommonTools/Camera.h"
#include "session/global_singleton.h"
#include "live/address/PlayerUrl.h"
#include "platform/win32/types.h"

namespace monitor {

// Logs the camera of the record in through the SDK of its brand (Hikvision on its SDK port,
// Dahua on the record's port, or the SDK's own for the RTSP port); false when the device
// refuses or the brand has no SDK.
bool VendorLogin(const PlayerUrl& url, CameraLogin* login);
void VendorLogout(int brand, const CameraLogin& login);

// The camera's cached login, or a new one kept in the cache; false when the login fails.
// *cached tells which.
bool TakeCameraLogin(const PlayerUrl& url, CameraLogin* login, bool* cached);

// Starts a live view with the camera's login through `play`, which answers the SDK's handle;
// a cached login with which the view does not start is replaced once.
bool PlayWithCameraLogin(const PlayerUrl& url, const std::function<bool(const CameraLogin&, int64_t*)>& play,
                         int64_t* handle);

// What a start of a live view on a worker came to: the view's handle, or the failure (with
// the Hikvision SDK's error code; 0 for Dahua).
struct VendorViewOutcome {
  bool ok = false;
  int64_t handle = -1;
  unsigned error = 0;
};

// Logs the camera in (or takes its cached login) and starts its view with `play`, on a worker:
// a login and a view's start wait on the device, which no window may wait for. The starts of
// one device run in the order given. The outcome is handed to `done` on `window`'s thread;
// `done` answers whether it took the view over (it stops it later with VendorStopView). A view
// it does not take, or whose window is gone before the outcome arrives, is stopped. `keep`
// stays alive until the view is stopped (the data the view's callbacks are given).
void StartVendorViewLater(HWND window, const PlayerUrl& url,
                          std::function<bool(const CameraLogin&, int64_t*)> play,
                          std::function<bool(const VendorViewOutcome&)> done, std::shared_ptr<const void> keep = nullptr);
// Returns once every start handed to StartVendorViewLater before the call has run on its worker
// (its outcome may still be on its way to the window).
void WaitVendorStarts();

// Ends a live view of that brand's SDK. An SDK's stop waits for the view's threads to end,
// which no window may wait for: the stop is handed to one worker that stops the views in the
// order given, and this returns at once. The handle means nothing to the caller afterwards;
// `keep` is let go once the view is stopped.
void VendorStopView(int brand, int64_t handle, std::shared_ptr<const void> keep = nullptr);
// Returns once every view handed to VendorStopView before the call is stopped.
void WaitVendorStops();
// Turns a live view's sound on (the brand's sound-on volume) or off; false when the SDK refuses
// or the brand has none.
bool VendorSetSound(int brand, int64_t handle, bool on);

}  // namespace monitor
