// Fuzz target for the recording-file reader: the input is a recording file. It is opened,
// its streams and index read, every frame read to the end, and seeks tried; the frames read
// must stay within the reader's bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sdk/recfile/recfile.h"

namespace {

// The file lives in memory; the reader opens it by its /proc name.
int g_fd = -1;
std::string g_path;

bool Setup() {
  g_fd = ::memfd_create("recording", 0);
  if (g_fd < 0) std::abort();
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (::ftruncate(g_fd, 0) != 0 || ::pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  recfile::RecFile* f = nullptr;
  if (recfile::Open(&f, g_path.c_str(), 1) != 0) return 0;
  recfile::HasPassword(f);
  recfile::CheckPassword(f, "password");
  const int streams = recfile::StreamCount(f);
  if (streams < 0 || streams > recfile::kMaxStreams) std::abort();
  for (int i = -1; i <= streams; ++i) {
    recfile::StreamInfo info{};
    if (recfile::GetStreamInfo(f, i, &info) == 0 &&
        (info.extradata_size < 0 || static_cast<uint32_t>(info.extradata_size) > recfile::kMaxExtradataBytes)) {
      std::abort();
    }
  }
  recfile::Duration(f);
  uint8_t* index = nullptr;
  if (recfile::ReadIndex(f, &index) > 0) std::free(index);
  auto readAll = [&] {
    for (int n = 0; n < 100000; ++n) {
      recfile::Frame fr{};
      const int rc = recfile::ReadFrame(f, &fr);
      if (rc != 1) break;
      if (fr.size < 0 || static_cast<uint32_t>(fr.size) > recfile::kMaxFrameBytes) std::abort();
      std::free(fr.data);
    }
  };
  readAll();
  for (int seconds : {0, 1, 3600, -1}) {
    if (recfile::Seek(f, -1, seconds) == 0) readAll();
  }
  recfile::Close(f);
  return 0;
}
