// The back-end of one live cell: a stream address played through the stream player kit, or a
// Hikvision or Dahua camera played through its vendor's SDK with one login per camera kept in
// the process-wide CameraLoginCache. Switches, stops, resizes, snapshots and sound.
//
// The cell calls it on the user-interface thread, holding its own lock first; the player's lock
// serialises play, switch, stop and resize. The kit reports a play's first picture from its own
// thread through PlayerVideoSizeRelay, which only posts to the cell. A vendor login and view
// start run on a worker and come back to the cell's thread as a posted task.
#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "live/address/PlayerUrl.h"
#include "platform/sdk/smartplayer/SmartPlayerSDK.h"
#include "platform/win32/types.h"

struct CameraLogin;

// The kit part of a cell's back-end: the kit table, the kit player opened for the cell window,
// and the kit's play sequence.
class CSmartPlayerUI {
 public:
  explicit CSmartPlayerUI(HWND window);
  // Stops the kit player and gives it and the kit back.
  virtual ~CSmartPlayerUI();
  CSmartPlayerUI(const CSmartPlayerUI&) = delete;
  CSmartPlayerUI& operator=(const CSmartPlayerUI&) = delete;

  // Plays a stream address into the window with the live settings; the first picture arrives
  // later as WM_PLAYER_VIDEOSIZE at the window, carrying the play's generation. False at once
  // without a kit player.
  bool Play(const std::string& address);

  NT_HANDLE KitHandle() const { return kitHandle_; }
  HWND Window() const { return window_; }
  // Counts the plays started: a report of the picture size carries the count of its play, so
  // a report of a play stopped before the current one started can be told apart.
  unsigned Generation() const { return generation_.load(); }
  bool GdiMode() const { return gdiMode_; }

 protected:
  NT_SmartPlayerSDKAPI kit_{};
  NT_HANDLE kitHandle_ = nullptr;  // null when the kit did not start or open
  bool gdiMode_ = false;
  bool soundOn_ = false;
  HWND window_;

 private:
  bool kitStarted_ = false;
  std::atomic<unsigned> generation_{0};
};

class CSmartPlayer : public CSmartPlayerUI {
 public:
  explicit CSmartPlayer(HWND window);
  // Stops a vendor play still running; the kit part closes its player.
  ~CSmartPlayer() override;

  bool Play(const std::string& address);
  // Another address for the running kit play, in place (the window keeps its picture until
  // the new one); false without a kit player.
  bool SwitchUrl(const std::string& address);
  // A Hikvision (brand 2) or Dahua (brand 1) camera through its SDK. The login and the view's
  // start wait on the device and run on a worker; the cell hears the outcome later, on its own
  // thread, as WM_DEVICE_PLAY_OK or WM_DEVICE_PLAY_FAILED (sent). An outcome that arrives after
  // a stop or another play of this player is dropped and its view stopped. False (with the
  // failure already sent) when the brand has no SDK. Called under the cell's lock only.
  bool PlayDevice(PlayerUrl url);
  // Stops what plays and plays the camera through its SDK.
  bool SwitchDevice(PlayerUrl url);
  void Stop();
  void Resize(int width, int height);
  // A picture of the kit play, as "<folder>/<YYYYMMDD-hhmmss>.png"; *path gets that path
  // (UTF-8). False without a kit player or folder, or when the kit has no picture.
  bool Snapshot(const wchar_t* folder, std::string* path);
  // Sound of the kit play on or off (it was off: on).
  virtual void ToggleSound();
  // Sound of the vendor play on (the SDK's sound-on volume) or off; false when no vendor
  // play runs or the SDK refuses.
  bool SetDeviceSound(bool on);
  // Media bytes the kit play received over the last second; false without a kit player.
  bool DownloadSpeed(int* bytesPerSecond);

  PlayerUrl GetUrl() const;
  bool SoundOn() const { return soundOn_; }
  void SetSoundOn(bool on) { soundOn_ = on; }
  int64_t DevicePlayHandle() const { return devicePlayHandle_; }
  int DeviceBrand() const { return deviceBrand_; }
  // Set while the cell is in its own full screen: vendor plays then take the main stream.
  void SetFullScreen(bool on) { fullScreen_ = on; }
  bool FullScreen() const { return fullScreen_; }

 private:
  // Stops the vendor play, or else the kit play; the window is repainted after a kit stop, and
  // after a vendor stop when asked.
  void StopLocked(bool repaintAfterVendorStop);
  // The start of a view on a camera's login, run on the worker.
  std::function<bool(const CameraLogin&, int64_t*)> HikStart(bool mainStream, bool sound,
                                                             std::shared_ptr<const std::string> name) const;
  std::function<bool(const CameraLogin&, int64_t*)> DahuaStart(bool mainStream, bool sound) const;
  static void RealDataCallback(LONG playHandle, DWORD dataType, BYTE* buffer, DWORD size, void* user);

  mutable std::mutex mutex_;
  int64_t devicePlayHandle_ = -1;
  std::shared_ptr<const void> viewKeep_;  // the running view's callback data
  // Counts vendor starts and stops: an outcome carries the count of its start.
  std::atomic<unsigned> deviceStart_{0};
  // Gone with the player: an outcome that arrives later finds it expired.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  int deviceBrand_ = -1;
  bool fullScreen_ = false;
  mutable std::mutex urlMutex_;  // the device address
  PlayerUrl deviceUrl_;
};

// The kit's video-size callback of every cell, with the cell's kit part as user data: posts
// WM_PLAYER_VIDEOSIZE (wParam the play's generation, lParam MAKELPARAM(width, height)) to the
// cell window while it is a window; a report for a closed cell is dropped.
// It never waits for the user-interface thread, which may be stopping that very player.
void PlayerVideoSizeRelay(NT_HANDLE handle, NT_PVOID user, NT_INT32 width, NT_INT32 height);
