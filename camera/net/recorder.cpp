/*
 * Turns a stream's frames into a file on disk. The muxer answers each call with a block of bytes,
 * which Take counts and hands to Put; Put gathers them in out_buf_ and WriteOut sends full buffers
 * to the descriptor. Start has to succeed first, because Frame returns at once while no file is
 * open. Switch merely leaves a path behind, and Frame acts on it at a key frame, ending one file
 * and beginning the next with the same muxer.
 */
#include "camera/net/recorder.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdlib>

#include "camera/net/tunables.h"
#include "camera/stream/pellium.h"

namespace quorvane {

namespace {

// The recording-file library takes the camera libraries' frames and stream descriptions in
// its own declarations of the same layout.
static_assert(sizeof(avmc_strminfo) == sizeof(recfile::StreamInfo) &&
                  offsetof(avmc_strminfo, extradata_size) == offsetof(recfile::StreamInfo, extradata_size),
              "stream descriptions share their layout");
static_assert(sizeof(avmc_avframe) == sizeof(recfile::Frame) && offsetof(avmc_avframe, size) == offsetof(recfile::Frame, size),
              "frames share their layout");

// These casts copy nothing and rely on the layout asserts above.
const RECFILE_STREAMINFO* AsInfo(const avmc_strminfo* s) { return reinterpret_cast<const RECFILE_STREAMINFO*>(s); }
const recfile::Frame* AsFrame(const avmc_avframe* f) { return reinterpret_cast<const recfile::Frame*>(f); }

}  // namespace

Recorder::Recorder(int format) : lib_(RecFileMux()), format_(format) {}

Recorder::~Recorder() {
  // The trailer is made by the muxer, so the file ends before the muxer is freed.
  if (fd_ >= 0) EndFile();
  if (mux_ != nullptr) lib_.free(mux_);
}

int Recorder::Start(const std::vector<avmc_strminfo>& streams, const char* path) {
  if (!lib_.ok() || path == nullptr) return AVM_FAIL;
  size_t largest = 0;
  // The largest video picture sizes the buffer at one byte per pixel: 1920 by 1080 asks for
  // 2073600 bytes, subject to the cap. Widening before the product avoids int overflow.
  for (const auto& s : streams)
    if (s.codec_type == AVM_MEDIA_VIDEO && s.width > 0 && s.height > 0)
      largest = std::max(largest, static_cast<size_t>(s.width) * static_cast<size_t>(s.height));
  // The picture size is the camera's word: it is bounded before it sizes the buffer.
  mux_buf_.assign(largest != 0 ? std::min(largest, tun::kRecordMuxBufferCap) : tun::kRecordMuxBuffer, 0);
  out_buf_.assign(tun::kRecordOutputBuffer, 0);
  if (lib_.create(&mux_, format_, 0) != 0 || mux_ == nullptr) {
    mux_ = nullptr;
    return AVM_FAIL;
  }
  // A refused stream leaves mux_ set with no file open; the destructor frees it.
  for (const auto& s : streams)
    if (lib_.add_stream(mux_, AsInfo(&s)) < 0) return AVM_FAIL;
  return OpenFile(path) ? 0 : AVM_FAIL;
}

RECFILE_MUXOUTPUT Recorder::Output() {
  RECFILE_MUXOUTPUT out;
  out.data = mux_buf_.data();
  out.owned = 1;
  out.capacity = static_cast<int32_t>(mux_buf_.size());
  out.size = 0;
  return out;
}

bool Recorder::OpenFile(const char* path) {
  // The old file's trailer is taken before the reset, while the muxer still describes that file.
  if (fd_ >= 0) EndFile();
  lib_.reset(mux_);
  // Written through, so a recording cut off by a power loss keeps what was written.
  fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  write_failed_ = false;
  fill_ = 0;
  bytes_ = 0;
  RECFILE_MUXOUTPUT out = Output();
  lib_.header(mux_, &out, 0);
  Take(out);
  start_ms_ = libavms_gettime();
  duration_ms_ = 0;
  switch_pending_ = false;
  wait_key_ = true;
  return true;
}

void Recorder::EndFile() {
  RECFILE_MUXOUTPUT out = Output();
  const int rc = lib_.trailer(mux_, &out);
  Take(out);
  // Flushed before the header is rewritten: a short recording may still hold its first header in
  // out_buf_, and writing that later would cover the new one.
  if (fill_ > 0) WriteOut(out_buf_.data(), fill_);
  fill_ = 0;
  if (rc != 0) {
    // The muxer wants its header again, now that it knows the whole file.
    RECFILE_MUXOUTPUT head = Output();
    lib_.header(mux_, &head, 0);
    if (head.data != nullptr && head.size > 0 && pwrite(fd_, head.data, static_cast<size_t>(head.size), 0) < 0)
      write_failed_ = true;
    if (head.data != nullptr && head.data != mux_buf_.data()) free(head.data);
  }
  close(fd_);
  fd_ = -1;
  bytes_ = 0;
  duration_ms_ = 0;
}

void Recorder::Take(RECFILE_MUXOUTPUT& out) {
  if (out.data != nullptr && out.size > 0) {
    Put(out.data, static_cast<size_t>(out.size));
    // Counted on the way into the buffer, so the total can run ahead of what has reached the file.
    bytes_ += static_cast<uint64_t>(out.size);
  }
  // The block is the library's only when it is not the buffer handed in.
  if (out.data != nullptr && out.data != mux_buf_.data()) free(out.data);
  out.data = nullptr;
}

// With a capacity of 100 and 90 bytes held, 250 more are split: 10 fill the buffer, which is
// written, and the other 240 go straight to WriteOut without a copy.
void Recorder::Put(const uint8_t* data, size_t size) {
  const size_t cap = out_buf_.size();
  while (size > 0) {
    if (fill_ == 0 && size >= cap) {
      WriteOut(data, size);
      return;
    }
    const size_t take = std::min(size, cap - fill_);
    memcpy(out_buf_.data() + fill_, data, take);
    fill_ += take;
    data += take;
    size -= take;
    if (fill_ == cap) {
      WriteOut(out_buf_.data(), cap);
      fill_ = 0;
    }
  }
}

void Recorder::WriteOut(const uint8_t* data, size_t size) {
  while (size > 0 && fd_ >= 0) {
    const ssize_t n = write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A short write just loops for the rest. An error drops the rest of this block, and the flag
    // stays set until another file opens.
    if (n <= 0) {
      write_failed_ = true;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void Recorder::Frame(const avmc_avframe& frame) {
  if (fd_ < 0 || mux_ == nullptr) return;
  const bool key = frame.frame_kind == AVM_FRAME_KEY;
  if (switch_pending_ && key) {
    const std::string path = switch_path_;
    if (!OpenFile(path.c_str())) return;  // nothing more is written until a new start
  }
  if (wait_key_) {
    if (!key) return;
    wait_key_ = false;
  }
  RECFILE_MUXOUTPUT out = Output();
  lib_.frame(mux_, AsFrame(&frame), &out);
  Take(out);
  // Duration advances at key frames alone: with keys 2000 and 4000 ms after the start, State
  // reports 4 seconds even at 5500 ms.
  if (key) duration_ms_ = libavms_gettime() - start_ms_;
}

// A second call before the key frame replaces the first path.
void Recorder::Switch(const char* path) {
  switch_path_ = path != nullptr ? path : "";
  switch_pending_ = true;
}

int Recorder::State(uint64_t* bytes, uint32_t* seconds) const {
  *bytes = bytes_;
  *seconds = duration_ms_ / 1000;
  return fd_ >= 0 && !write_failed_ ? 0 : AVM_FAIL;
}

}  // namespace quorvane
