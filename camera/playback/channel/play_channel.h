// CKqPlayChannel: the object behind a channel handle. It queues the compressed frames of a
// camera (live or recorded, put by the caller) or of a recording file (read by its own reader
// thread), decodes every video stream on a thread of its own (CKqSubStream), paces the main
// video stream by its timestamps on the pace clock, draws the pictures into the streams'
// windows and plays the sound.
//
// Threads: the master thread takes frames from the channel queue, hands video to the
// sub-streams and sound to the audio player, and paces; the decode threads decode and show;
// the reader thread reads a file. Modes, requests and flags are atomic words; the step, seek
// and clean requests are handshakes that the serving thread sets back to 0. The descriptions,
// the callbacks, the zoom and the audio player each have a lock of their own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/base/avm_types.h"
#include "camera/base/handles.h"
#include "camera/playback/audio/audio_player.h"
#include "camera/playback/channel/frame_fifo.h"
#include "camera/playback/channel/pace_clock.h"
#include "camera/playback/channel/recfile_library.h"
#include "camera/playback/library.h"
#include "camera/playback/vidrosa.h"
#include "camera/playback/view/d3d_view.h"

namespace vidrosa {

class CKqSubStream;

// Play modes.
enum PlayMode : int {
  kModeIdle = 0,
  kModePause = 1,
  kModeStep = 2,
  kModeSlow2 = 3,
  kModeSlow16 = 6,
  kModeNormal = 7,
  kModeFast2 = 8,
  kModeFast6 = 10,
  kModeKeyOnly = 11,
};

// Channel states.
enum ChannelState : int { kStopped = 0, kStarting = 1, kRunning = 2 };

// File flags.
constexpr int kFileHasPassword = 1;
constexpr int kFilePasswordAccepted = 2;

struct ChannelCallbacks {
  KQPSDK_DRAWDC_CB draw = nullptr;
  void* drawUser = nullptr;
  KQPSDK_DECFRAME_CB decoded = nullptr;
  void* decodedUser = nullptr;
  KQPSDK_SIZECHANGE_CB sizeChange = nullptr;
  void* sizeChangeUser = nullptr;
  KQPSDK_GETDATA_CB rawFrame = nullptr;
  void* rawFrameUser = nullptr;
};

class CKqPlayChannel : public camlib::Object, public std::enable_shared_from_this<CKqPlayChannel> {
 public:
  static constexpr int kMaxSubStreams = 32;

  explicit CKqPlayChannel(uint32_t kind);
  ~CKqPlayChannel() override;
  CKqPlayChannel(const CKqPlayChannel&) = delete;
  CKqPlayChannel& operator=(const CKqPlayChannel&) = delete;
  uint32_t Kind() const override { return kind_; }

  // The handle callers know the channel by: the first argument of its callbacks and the
  // wParam of its end message.
  void SetHandle(void* handle) { handle_ = handle; }
  void* Handle() const { return handle_; }

  /* ---- core ---- */
  // Makes the channel queue (false when it cannot be made).
  bool MakeQueue(int capacity);
  // 0, or -1 (n <= 0, no array, a sub-stream that could not be made: nothing of it stays).
  int SetStreams(int n, const avmc_strminfo* info);
  int Start();
  void Stop();
  void Close();
  // 0; -1 refused (video off, no queue, waiting for a key frame, a stream index outside the
  // streams); -10 the queue is full (with `wait`: until the channel stops).
  int PutFrame(bool copy, const avmc_avframe* frame, bool wait);

  int StreamCount() const;
  int VideoStreamCount() const;
  // 0 with a copy of the description; -1 for an index outside the streams.
  int GetStream(int index, avmc_strminfo* out) const;
  bool HasQueue() const { return fifo_ != nullptr; }
  void FifoState(int* queued, int* free) const;
  // Frames waiting in a video stream's own queue; -1 for a stream without one.
  int StreamQueued(int index) const;
  int State() const { return state_.load(); }
  int Mode() const { return mode_.load(); }

  ChannelCallbacks Callbacks() const;
  // Registers one callback with its user value, e.g. Register(&ChannelCallbacks::draw,
  // &ChannelCallbacks::drawUser, cb, user); a null callback switches it off.
  template <class Cb>
  void Register(Cb ChannelCallbacks::*slot, void* ChannelCallbacks::*userSlot, Cb cb, void* user) {
    std::lock_guard<std::mutex> lock(callbackMu_);
    callbacks_.*slot = cb;
    callbacks_.*userSlot = user;
  }
  void RegisterEndMessage(HWND window, UINT message);

  /* ---- play control ---- */
  int Play();
  int Pause();
  int Step();
  // Mode 3 ... 6 (slow) or 8 ... 11 (fast); outside the range, its lowest mode.
  int Slow(int mode);
  int Fast(int mode);
  int Seek(int seconds);
  void SetDelay(int ms);
  void CleanQueues();
  void ShowVideo(bool on);
  uint32_t CurrentTime() const { return currentTime_.load(); }
  void SetCurrentTime(uint32_t seconds) { currentTime_ = seconds; }
  uint32_t CurrentFrameNumber() const { return currentFrame_.load(); }
  int FrameInterval() const { return interval_.load(); }

  /* ---- sound ---- */
  int SoundOn();
  int SoundOff();
  bool SoundIsOpen() const;
  bool HasAudioStream() const { return audioIndex_.load() >= 0; }
  int Volume() const { return volume_.load(); }
  void SetVolume(int volume);

  /* ---- windows ---- */
  int SetVideoWindow(int index, HWND window);
  int SetAllVideoWindows(int count, const HWND* windows);
  int Zoom(HWND window, int index, int left, int top, int width, int height);
  int Refresh(int index);
  // 0 written, -1 not.
  int CaptureJpeg(int index, int quality, const char* path);

  /* ---- recording files ---- */
  // Opens a recording (codes of KqPSDK_Chn_FileOpen); the channel is a file channel.
  static int OpenFile(const char* path, int p1, int p2, int p3, int p4, std::shared_ptr<CKqPlayChannel>* out);
  int FileFlags() const { return fileFlags_.load(); }
  // 0 no password; 1 accepted; -1 wrong; AVM_ERR_HANDLE without a file.
  int CheckPassword(const char* password);
  bool HasFile() const { return file_ != nullptr; }
  // Seconds; 0 without a file.
  int FileSeconds() const;
  // The library's result; above 0 *out holds the index data, kept by the channel until the
  // next call or its close.
  int ReadIndex(uint8_t** out);
  int EndState() const { return eof_.load(); }

 private:
  friend class CKqSubStream;

  // Close, or with the flag what setting new streams does: the queue, the callbacks and the
  // recording file stay.
  void TearDown(bool keepQueueAndCallbacks);
  void JoinThreads();
  // The calling thread is one of the channel's (master, reader or a sub-stream's). Life lock held.
  bool OnOwnThread();
  void MasterThread();
  void ReaderThread();
  void Pace(const FifoEntry& e);
  bool Running() const { return state_.load() != kStopped; }
  // Clears the channel queue with the mode held at pause meanwhile; then the channel waits
  // for a key frame and paces anew.
  void ClearChannelQueue();
  // Asks the master thread to clear the sub-stream queues and waits up to 500 ms.
  void RequestClean();
  void PauseSound(bool pause);
  std::shared_ptr<CKqAudioPlayer> Player() const;
  void HandAudio(const FifoEntry& e);
  int SeekAndWait(int seconds);
  // The draw callback with the window's device context, on the window's thread.
  void CallDraw(int stream, HWND window);
  int MainFrameRate() const;
  int SetSpeed(int mode, int lowest, int highest);
  std::shared_ptr<CKqSubStream> SubStream(int index) const;

  const uint32_t kind_;
  void* handle_ = nullptr;

  mutable std::mutex streamsMu_;  // descriptions and sub-stream slots
  std::vector<avmc_strminfo> streams_;
  std::vector<std::vector<uint8_t>> extradata_;
  std::array<std::shared_ptr<CKqSubStream>, kMaxSubStreams> subs_{};
  std::atomic<int> audioIndex_{-1};
  std::atomic<int> mainIndex_{-1};

  std::unique_ptr<CKqFrameFifo> fifo_;
  std::shared_ptr<PaceClock> clock_;

  mutable std::mutex soundMu_;
  std::shared_ptr<CKqAudioPlayer> player_;
  std::atomic<int> volume_{100};

  mutable std::mutex callbackMu_;
  ChannelCallbacks callbacks_;
  std::atomic<HWND> endWindow_{nullptr};
  std::atomic<UINT> endMessage_{0};

  std::mutex zoomMu_;
  bool zoomOn_ = false;
  int zoomIndex_ = -1;
  HWND zoomWindow_ = nullptr;
  std::unique_ptr<CKqD3DView> zoomView_;

  std::thread master_, reader_;
  std::mutex lifeMu_;  // start, stop and close
  std::atomic<int> state_{kStopped};
  std::atomic<int> mode_{kModeIdle};
  std::atomic<bool> showVideo_{true};
  std::atomic<bool> waitKey_{false};
  std::atomic<int> delay_{0};
  std::atomic<int> request_{0};  // 1 step, 2 seek
  std::atomic<int> seekTarget_{0};
  std::atomic<int> clean_{0};
  std::atomic<bool> firstFrame_{false};
  std::atomic<uint32_t> firstTs_{0};
  uint32_t refClock_ = 0, refTs_ = 0;  // master thread only
  std::atomic<int> interval_{0};
  std::atomic<bool> resync_{false};
  std::atomic<uint32_t> currentTime_{0};
  std::atomic<uint32_t> currentFrame_{0};
  std::atomic<int> eof_{0};

  RECFILE_HANDLE file_ = nullptr;
  std::atomic<int> fileFlags_{0};
  int64_t fileDuration_ = 0;
  uint8_t* indexData_ = nullptr;
  std::mutex indexMu_;
};

}  // namespace vidrosa
