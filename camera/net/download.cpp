// Downloads of a camera's recordings into local files.
#include <fcntl.h>
#include <jansson.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "camera/net/library.h"
#include "camera/net/quorvane.h"
#include "camera/stream/pellium.h"

namespace quorvane {

namespace {

class Download;

// Pellium's record, followed by the handle it belongs to: the data callback finds its
// download from the record it is given.
struct DownloadRecord {
  avmc_download rec;
  Download* owner;
};
// OnData casts the avmc_download pointer it is given straight to DownloadRecord, which holds only
// at offset zero.
static_assert(offsetof(DownloadRecord, rec) == 0, "the record comes first");

class Download : public camlib::Object {
 public:
  // The owner is set after the memset, which would otherwise wipe it.
  Download() { memset(&record_, 0, sizeof record_); record_.owner = this; }
  // The download is closed before the descriptor its callback writes to. A download that failed to
  // open never set open_, so only its file is closed.
  ~Download() override {
    if (open_) libavmc_download_close(&record_.rec);
    if (fd_ >= 0) close(fd_);
  }
  uint32_t Kind() const override { return kKindDownload; }

  // Creates the local file (a file of that name that cannot be replaced is deleted and the
  // creation tried once more). False when it cannot be made.
  bool CreateFile(const char* path) {
    fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      unlink(path);
      fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    return fd_ >= 0;
  }

  avmc_download* record(const char* host, uint16_t port) {
    // Copies at most one byte less than the field; the last byte stays zero from the constructor,
    // so a longer host is cut but still terminated.
    strncpy(record_.rec.host, host, sizeof record_.rec.host - 1);
    record_.rec.port = port;
    record_.rec.data_cb = &Download::OnData;
    return &record_.rec;
  }
  void set_open() { open_ = true; }

  // Gives the progress while the download runs, then its nonzero result, or 101 when it ended well
  // and every write succeeded. The acquire load of finished keeps the read of result from moving
  // ahead of it.
  int State() const {
    const avmc_download& r = record_.rec;
    if (!__atomic_load_n(&r.finished, __ATOMIC_ACQUIRE)) return __atomic_load_n(&r.progress, __ATOMIC_RELAXED);
    const int result = __atomic_load_n(&r.result, __ATOMIC_RELAXED);
    if (result != 0) return result;
    // A file that could not be written whole is no finished download.
    return write_failed_.load() ? AVM_FAIL : 101;
  }

 private:
  static void OnData(avmc_download* rec, int seek_to_head, const uint8_t* data, int len) {
    Download* self = reinterpret_cast<DownloadRecord*>(rec)->owner;
    self->Write(seek_to_head != 0, data, len);
  }

  // Runs from the data callback. Bytes for the head of the file overwrite what is there and are
  // not counted; other bytes raise total_size once they pass it: with total_size 1000 and 900
  // written, 200 more make it 1100.
  void Write(bool to_head, const uint8_t* data, int len) {
    if (len < 0 || (len > 0 && data == nullptr)) return;
    if (to_head) {
      lseek(fd_, 0, SEEK_SET);
    } else {
      written_ += static_cast<uint64_t>(len);
      if (record_.rec.total_size < written_) record_.rec.total_size = written_;
    }
    size_t done = 0;
    // A write may take only part of the data: of 1000 bytes with 600 taken, the next round offers
    // the remaining 400. An interrupted write is repeated.
    while (done < static_cast<size_t>(len)) {
      ssize_t n = write(fd_, data + done, static_cast<size_t>(len) - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The flag is never cleared, so one failed block keeps State from reporting 101 even if
        // later blocks are written.
        write_failed_.store(true);
        return;
      }
      done += static_cast<size_t>(n);
    }
  }

  DownloadRecord record_;
  int fd_ = -1;
  bool open_ = false;
  uint64_t written_ = 0;
  std::atomic<bool> write_failed_{false};
};

bool IsDownload(uint32_t k) { return k == kKindDownload; }

template <class OpenFn>
void* StartDownload(const char* host, uint16_t port, const char* path, OpenFn open_download) {
  std::shared_ptr<Download> d(new (std::nothrow) Download);
  if (!d) return nullptr;
  // The file is made before the download is opened, so the callback has a descriptor from its
  // first block on.
  if (!d->CreateFile(path)) return nullptr;
  if (open_download(d->record(host, port)) != 0) {
    // Dropping the only reference closes the descriptor; then the empty or partial file is
    // removed, so a failed start leaves none behind.
    d.reset();
    unlink(path);
    return nullptr;
  }
  d->set_open();
  return Handles().Add(d);
}

}  // namespace

}  // namespace quorvane

using namespace quorvane;

QUORVANE_API void* KqNSDK_DownLoad_Start(const char* host, uint16_t port, const char* user, const char* password,
                                         const char* devid, int timeoutMs, const char* recording, int startTime,
                                         int endTime, const char* localPath) {
  // devid is not tested here and goes on as given, null included.
  if (host == nullptr || user == nullptr || password == nullptr || recording == nullptr || localPath == nullptr)
    return nullptr;
  return Guarded(static_cast<void*>(nullptr), [&] {
    return StartDownload(host, port, localPath, [&](avmc_download* rec) {
      return libavmc_download_open(rec, user, password, devid, recording, startTime, endTime, timeoutMs);
    });
  });
}

QUORVANE_API void* KqNSDK_DownLoadCut_Start(const char* host, uint16_t port, const char* user, const char* password,
                                            const char* devid, int timeoutMs, const char* recording,
                                            const char* cutList, const char* localPath) {
  if (host == nullptr || user == nullptr || password == nullptr || recording == nullptr || cutList == nullptr ||
      localPath == nullptr)
    return nullptr;
  // The cut list goes into the request as it stands: only a JSON array of cuts is taken.
  json_t* cuts = json_loads(cutList, JSON_DECODE_ANY, nullptr);
  // Text that does not parse gives null, which json_is_array answers with false and json_decref
  // ignores. So "[]" passes, while "{}" and "5" are refused before a local file is created.
  const bool is_array = json_is_array(cuts);
  json_decref(cuts);
  if (!is_array) return nullptr;
  return Guarded(static_cast<void*>(nullptr), [&] {
    return StartDownload(host, port, localPath, [&](avmc_download* rec) {
      return libavmc_downloadcut_open(rec, user, password, devid, recording, cutList, timeoutMs);
    });
  });
}

QUORVANE_API int KqNSDK_DownLoad_GetState(void* handle) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto d = Handles().FindAs<Download>(handle, IsDownload);
    return d ? d->State() : AVM_ERR_HANDLE;
  });
}

QUORVANE_API int KqNSDK_DownLoad_Stop(void* handle) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    // Take makes the handle unknown to later calls. The destructor closes the download and the
    // file when the last reference goes, which is after a GetState still using the object. The
    // local file is kept.
    auto d = Handles().Take(handle, IsDownload);
    return d ? 0 : AVM_ERR_HANDLE;
  });
}
