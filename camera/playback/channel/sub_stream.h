// CKqSubStream: one video stream of a play channel, with its queue of 20 frames, its
// decoder, its view on the stream's window and the thread that decodes and shows.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "camera/playback/channel/frame_fifo.h"
#include "camera/playback/decoders/video_decoder.h"
#include "camera/playback/view/d3d_view.h"

namespace vidrosa {

class CKqPlayChannel;

class CKqSubStream : public std::enable_shared_from_this<CKqSubStream> {
 public:
  static constexpr int kQueueFrames = 20;

  // A decoder for the stream's codec at its size (none for a codec without one).
  CKqSubStream(CKqPlayChannel* channel, int index, int codecId, int width, int height);
  ~CKqSubStream();  // stops the thread
  CKqSubStream(const CKqSubStream&) = delete;
  CKqSubStream& operator=(const CKqSubStream&) = delete;

  void StartThread();
  void StopThread();
  // The calling thread is the sub-stream's own (its callbacks run there).
  bool OnItsThread() const { return thread_.get_id() == std::this_thread::get_id(); }

  int Index() const { return index_; }
  CKqFrameFifo& Queue() { return queue_; }
  void WaitForKey() { waitKey_ = true; }
  bool HasDecoder() const { return decoder_ != nullptr; }
  CKqVideoDecoder* Decoder() { return decoder_.get(); }
  CKqD3DView& View() { return view_; }
  HWND Window() const { return window_.load(); }
  // Opens the view on the window at the size (a view that does not open is not reported).
  void SetWindow(HWND window, int width, int height);

 private:
  void Run();
  void DecodeAndShow(const FifoEntry& e);

  CKqPlayChannel* const channel_;
  const int index_;
  CKqFrameFifo queue_{kQueueFrames};
  std::unique_ptr<CKqVideoDecoder> decoder_;
  CKqD3DView view_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<bool> waitKey_{true};
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace vidrosa
