// A camera's live or recorded stream behind a Quorvane handle: the stream library's stream,
// the play channel made when a window is first set, and what the frames pass through on
// their way from the one to the other.
#pragma once

#include <atomic>
#include <memory>
#include <cstdint>
#include <mutex>
#include <vector>

#include "camera/base/handles.h"
#include "camera/net/library.h"
#include "camera/net/quorvane.h"
#include "camera/stream/pellium.h"

namespace quorvane {

class Recorder;

class CKqNetStream : public camlib::Object {
 public:
  explicit CKqNetStream(uint32_t kind);
  ~CKqNetStream() override;
  uint32_t Kind() const override { return kind_; }

  // Opens the stream library's stream and reads its stream list. 0, or the error (the
  // stream is then closed).
  int Open(int protocol, const avmc_stream_param& param);

  bool live() const { return kind_ == kKindLive; }
  int count() const { return static_cast<int>(streams_.size()); }
  // A copy of a stream's description; false for an index outside the streams.
  bool Info(int index, avmc_strminfo* out);
  int first_video() const { return first_video_; }
  avmc_stream* pellium() const { return stream_; }

  // The play channel, made with the streams at the first call; 0 or the channel's error.
  int EnsureChannel();
  void* channel() const { return channel_.load(); }

  int Start();
  void ShowVideo(bool on);
  int Pause(bool on);
  int Seek(int time);

  void SetDataCallback(KqNSDK_DataCallback cb, void* user);
  void SetRelinkCallback(KqNSDK_RelinkCallback cb, void* user);
  void SetDecFrameCallback(KqNSDK_DecFrameCallback cb, void* user);
  void SetDrawCallback(KqNSDK_DrawDCCallback cb, void* user);

  // Live recording to a file.
  int StartRecording(int format, const char* path);
  int SwitchRecording(const char* path);
  int RecordingState(uint64_t* bytes, uint32_t* seconds);
  int StopRecording();

  // The handle the caller knows this stream by (given to the callbacks).
  void set_handle(long h) { handle_ = h; }

 private:
  static void OnFrame(avmc_stream* s, void* user, const avmc_avframe* frame);
  static int OnEvent(avmc_stream* s, int event, void* user);
  void LiveFrame(const avmc_avframe& frame);
  void RecordedFrame(const avmc_avframe& frame);
  // The key-frame wait in front of the channel; true when the frame may go on.
  bool PassKeyWait(const avmc_avframe& frame);
  void DeliverData(const avmc_avframe& frame);

  const uint32_t kind_;
  long handle_ = 0;
  avmc_stream* stream_ = nullptr;
  std::vector<avmc_strminfo> streams_;
  int first_video_ = -1;

  std::mutex channel_mutex_;  // making and closing the channel
  std::atomic<void*> channel_{nullptr};
  std::atomic<bool> started_{false};
  std::atomic<bool> show_{true};
  std::atomic<bool> wait_key_{true};
  std::atomic<bool> paused_{false};
  std::atomic<uint32_t> waiting_mask_{0};
  std::atomic<bool> seek_waiting_{false};

  std::mutex callback_mutex_;
  KqNSDK_DataCallback data_cb_ = nullptr;
  void* data_user_ = nullptr;
  KqNSDK_RelinkCallback relink_cb_ = nullptr;
  void* relink_user_ = nullptr;
  KqNSDK_DecFrameCallback dec_cb_ = nullptr;
  void* dec_user_ = nullptr;
  KqNSDK_DrawDCCallback draw_cb_ = nullptr;
  void* draw_user_ = nullptr;

  // The receive thread muxes a frame under it; start and stop replace or delete the writer
  // under it, so a frame never meets a writer being deleted.
  std::mutex recorder_mutex_;
  std::unique_ptr<Recorder> recorder_;
};

// The stream of a handle when its kind is one of the stream kinds (or the one asked for).
std::shared_ptr<CKqNetStream> FindStream(long h);
std::shared_ptr<CKqNetStream> FindLive(long h);
std::shared_ptr<CKqNetStream> FindVod(long h);

}  // namespace quorvane
