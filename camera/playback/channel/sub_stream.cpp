/*
 * Decodes and shows one stream's frames on a thread of its own. Run takes entries from the queue,
 * skips to a key frame while it has to wait for one, and hands audio to the channel and the rest
 * to DecodeAndShow. That draws the picture and calls the callbacks, while a picture of a new size
 * reopens the views and updates the channel's stream list instead. The channel must outlive the
 * thread, which reads it through a bare pointer.
 */
#include "camera/playback/channel/sub_stream.h"

#include <cstdlib>
#include <exception>

#include "camera/base/avm_types.h"
#include "camera/playback/channel/play_channel.h"
#include "camera/playback/channel/thread_keep.h"

namespace vidrosa {

CKqSubStream::CKqSubStream(CKqPlayChannel* channel, int index, int codecId, int width, int height)
    : channel_(channel), index_(index), decoder_(MakeVideoDecoder(codecId, width, height)) {}

CKqSubStream::~CKqSubStream() { StopThread(); }

void CKqSubStream::StartThread() {
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] {
    ThreadKeep keep;
    Run();
  });
}

void CKqSubStream::StopThread() {
  running_ = false;
  // running_ is cleared first, so the thread that Wake rouses finds it false and leaves Run.
  queue_.Wake();
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      // A callback of this thread closed the channel: the thread lets go of the sub-stream
      // once it has returned.
      ThreadKeep::Hold(weak_from_this().lock());
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

void CKqSubStream::SetWindow(HWND window, int width, int height) {
  window_ = window;
  view_.Open(window, width, height);
}

void CKqSubStream::Run() {
  while (running_.load()) {
    FifoEntry e;
    if (!queue_.Take(&e, 10)) continue;
    if (waitKey_.load()) {
      // Audio entries are dropped here too, as only a key frame ends the wait.
      if (e.kind != AVM_FRAME_KEY) {
        std::free(e.data);
        continue;
      }
      waitKey_ = false;
    }
    if (channel_->showVideo_.load()) {
      if (e.kind == AVM_FRAME_AUDIO) {
        channel_->HandAudio(e);
      } else {
        DecodeAndShow(e);
      }
    }
    // The entry's buffer belongs to this loop once taken; DecodeAndShow and HandAudio only borrow
    // it.
    std::free(e.data);
  }
}

void CKqSubStream::DecodeAndShow(const FifoEntry& e) {
  if (!decoder_) return;
  KqPicture p;
  p.data = e.data;
  p.size = e.size;
  p.key = e.kind == AVM_FRAME_KEY;
  int rc;
  try {
    rc = decoder_->Decode(&p);
  } catch (const std::exception&) {
    decoder_->Reset();
    return;
  }
  if (rc != kDecodeOk) return;
  avmc_strminfo info{};
  if (channel_->GetStream(index_, &info) != 0) return;
  // A copy, so a callback and its user pointer stay a pair for this picture even if another is
  // registered meanwhile.
  const ChannelCallbacks cb = channel_->Callbacks();
  void* const handle = channel_->Handle();
  if (p.width == info.width && p.height == info.height) {
    if (view_.Draw(p.y, p.u, p.v, p.width, p.height, p.yStride, p.uvStride) == 0 && cb.draw) {
      channel_->CallDraw(index_, window_.load());
    }
    {
      std::lock_guard<std::mutex> lock(channel_->zoomMu_);
      if (channel_->zoomOn_ && channel_->zoomIndex_ == index_ && channel_->zoomView_) {
        channel_->zoomView_->Draw(p.y, p.u, p.v, p.width, p.height, p.yStride, p.uvStride);
      }
    }
    if (cb.decoded) {
      cb.decoded(handle, index_, e.timestamp, p.y, p.u, p.v, p.width, p.height, p.yStride, p.uvStride, cb.decodedUser);
    }
    return;
  }
  // A new size: the views are made anew at it and this picture is not drawn.
  view_.Open(window_.load(), p.width, p.height);
  {
    std::lock_guard<std::mutex> lock(channel_->zoomMu_);
    if (channel_->zoomView_) channel_->zoomView_->Open(channel_->zoomWindow_, p.width, p.height);
  }
  // For a stream listed as 704x576 that decodes at 1280x720, the callback gets both sizes before
  // the list takes the new one; the next 1280x720 picture then matches and is drawn.
  if (cb.sizeChange) cb.sizeChange(handle, index_, info.width, info.height, p.width, p.height, cb.sizeChangeUser);
  std::lock_guard<std::mutex> lock(channel_->streamsMu_);
  if (index_ < static_cast<int>(channel_->streams_.size())) {
    channel_->streams_[static_cast<size_t>(index_)].width = p.width;
    channel_->streams_[static_cast<size_t>(index_)].height = p.height;
  }
}

}  // namespace vidrosa
