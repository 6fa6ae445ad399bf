// Live recording to a file: a live stream's frames muxed by the recording-file library,
// buffered and written, switched to a new file at a key frame.
//
// Not thread-safe: the stream that owns the writer serialises every call (the receive
// thread's frames against the caller's start, switch, state and stop).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/base/avm_types.h"
#include "camera/net/recfile_mux.h"

namespace quorvane {

class Recorder {
 public:
  explicit Recorder(int format);
  ~Recorder();  // ends the file and frees the muxer
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Makes the muxer with the streams and opens the file. 0, or -1 (nothing is left open).
  int Start(const std::vector<avmc_strminfo>& streams, const char* path);
  void Frame(const avmc_avframe& frame);
  // The next key frame begins a new file of that name.
  void Switch(const char* path);
  // Bytes written and whole seconds recorded; 0, or -1 when no file is open or a write of it
  // failed.
  int State(uint64_t* bytes, uint32_t* seconds) const;

 private:
  bool OpenFile(const char* path);
  void EndFile();
  // The produced bytes of one muxer call: counted, buffered, and their block freed.
  void Take(RECFILE_MUXOUTPUT& out);
  void Put(const uint8_t* data, size_t size);
  void WriteOut(const uint8_t* data, size_t size);
  RECFILE_MUXOUTPUT Output();

  const RecFileMuxer& lib_;
  const int format_;
  RECFILE_HANDLE mux_ = nullptr;
  std::vector<uint8_t> mux_buf_;
  std::vector<uint8_t> out_buf_;
  size_t fill_ = 0;
  int fd_ = -1;
  bool write_failed_ = false;
  uint64_t bytes_ = 0;
  uint32_t start_ms_ = 0;
  uint32_t duration_ms_ = 0;
  bool wait_key_ = true;
  bool switch_pending_ = false;
  std::string switch_path_;
};

}  // namespace quorvane
