// The file channel: a recording opened through the recording-file library, its password,
// its index and length, and the reader thread that feeds the channel queue.
#include <cstdlib>
#include <exception>

#include "camera/playback/channel/play_channel.h"
#include "camera/playback/tunables.h"
#include "platform/win32/systime.h"

namespace vidrosa {

// Opens the recording, copies its stream descriptions into a new channel and makes the queue. *out
// is written only on success; on the later failures the local shared_ptr is the sole owner and its
// release ends the channel.
int CKqPlayChannel::OpenFile(const char* path, int p1, int p2, int p3, int p4, std::shared_ptr<CKqPlayChannel>* out) {
  if (!path || !*path) return AVM_ERR_ARG;
  const RecFileLibrary& lib = RecFileLib();
  RECFILE_HANDLE file = nullptr;
  if (!lib.ok() || lib.open(&file, path, 0, p1, p2, p3, p4, 0) != 0 || !file) {
    // The library may report failure and still have filled in a handle, which is then closed here.
    if (lib.ok() && file) lib.close(file);
    return KQPSDK_ERR_FILE;
  }
  const bool password = lib.hasPassword(file) != 0;
  std::shared_ptr<CKqPlayChannel> channel;
  try {
    channel = std::make_shared<CKqPlayChannel>(kKindFileChannel);
  } catch (...) {
    lib.close(file);
    return KQPSDK_ERR_FILE;
  }
  // From here on the channel closes the file whatever fails.
  channel->file_ = file;
  channel->fileFlags_ = password ? kFileHasPassword : 0;
  channel->fileDuration_ = lib.duration(file);
  const int n = lib.streamCount(file);
  if (n < 1) return AVM_ERR_NEWHANDLE;
  std::vector<avmc_strminfo> streams(static_cast<size_t>(n));
  bool video = false;
  for (int i = 0; i < n; ++i) {
    RECFILE_STREAMINFO r{};
    lib.streamInfo(file, i, &r);
    avmc_strminfo& s = streams[static_cast<size_t>(i)];
    s = avmc_strminfo{};
    s.stream_number = r.stream_number;
    s.duration = r.duration / 1000;
    s.codec_type = r.codec_type;
    s.codec_id = r.codec_id;
    s.width = r.width;
    s.height = r.height;
    s.frame_rate = r.frame_rate;
    s.bit_rate = r.bit_rate;
    s.sample_rate = r.sample_rate;
    s.sample_bits = r.sample_bits;
    s.channels = r.channels;
    s.extradata = const_cast<uint8_t*>(r.extradata);  // copied by SetStreams
    s.extradata_size = r.extradata_size;
    video = video || s.codec_type == AVM_MEDIA_VIDEO;
  }
  if (!video) return KQPSDK_ERR_NOVIDEO;
  try {
    if (channel->SetStreams(n, streams.data()) != 0) return AVM_ERR_NEWHANDLE;
  } catch (const std::exception&) {
    return KQPSDK_ERR_EXCEPTION;
  }
  // The capacity grows with the number of streams, since all of them share one queue.
  if (!channel->MakeQueue(tun::kFileQueuePerStream * n)) return AVM_ERR_NEWHANDLE;
  *out = std::move(channel);
  return 0;
}

// Returns 0 when the file needs no password, 1 when the given one is accepted and -1 when it is
// null or refused. Acceptance is added as a second flag, so the file stays marked as having a
// password.
int CKqPlayChannel::CheckPassword(const char* password) {
  if (!file_) return AVM_ERR_HANDLE;
  if (!(fileFlags_.load() & kFileHasPassword)) return 0;
  if (!password || RecFileLib().checkPassword(file_, password) != 0) return -1;
  fileFlags_ |= kFilePasswordAccepted;
  return 1;
}

int CKqPlayChannel::FileSeconds() const { return file_ ? static_cast<int>(fileDuration_ / 1000) : 0; }

int CKqPlayChannel::ReadIndex(uint8_t** out) {
  *out = nullptr;
  if (!file_) return KQPSDK_ERR_NOTREADY;
  std::lock_guard<std::mutex> lock(indexMu_);
  // The block handed out by the previous call is freed here, so a caller's pointer lasts only
  // until the next ReadIndex and must not be freed by the caller.
  std::free(indexData_);
  indexData_ = nullptr;
  RECFILE_FRAME r = EmptyRecord();
  const int rc = RecFileLib().readIndex(file_, &r);
  if (rc > 0) {
    indexData_ = r.frame.data;
    *out = r.frame.data;
  } else {
    std::free(r.frame.data);
  }
  return rc;
}

void CKqPlayChannel::ReaderThread() {
  const RecFileLibrary& lib = RecFileLib();
  const int streams = StreamCount();
  eof_ = 0;
  while (Running()) {
    if (request_.load() == 2) {
      // The queues are emptied only after a successful seek; when it fails, the frames already
      // queued stay.
      if (lib.seek(file_, -1, seekTarget_.load()) == 0) {
        CleanQueues();
        currentTime_ = static_cast<uint32_t>(seekTarget_.load());
      }
      int seek = 2;
      // The request is cleared only if it is still 2, so a different request made during the seek
      // is not lost.
      request_.compare_exchange_strong(seek, 0);
    }
    if (eof_.load() != 0 || mode_.load() == kModePause) {
      Sleep(10);
      continue;
    }
    RECFILE_FRAME record = EmptyRecord();
    const int rc = lib.readFrame(file_, &record);
    const recfile::Frame& r = record.frame;
    if (rc <= 0 || r.frame_kind == AVM_FRAME_FILE_END) {
      std::free(r.data);
      // The thread does not end with the file: it idles in this loop and still answers seek
      // requests.
      eof_ = 1;
      continue;
    }
    if (r.stream_index < 0 || r.stream_index >= streams) {
      std::free(r.data);
      continue;
    }
    const ChannelCallbacks cb = Callbacks();
    // The callback sees the block before it is queued. After a successful Put the consumer owns it
    // and may free it at any moment, so this order must stay.
    if (cb.rawFrame) {
      avmc_avframe f{r.stream_index, r.media_type, r.frame_kind, r.timestamp, r.frame_number, r.data, r.size};
      cb.rawFrame(handle_, &f, cb.rawFrameUser);
    }
    FifoEntry e;
    e.data = r.data;
    e.size = r.size;
    e.stream = static_cast<uint8_t>(r.stream_index);
    e.media = static_cast<uint8_t>(r.media_type);
    e.kind = static_cast<uint8_t>(r.frame_kind);
    e.timestamp = r.timestamp;
    e.number = r.frame_number;
    // Put takes the block over without copying. While the queue is full the reader retries each
    // millisecond, which holds file reading to the consumer's pace; a stop or a seek ends the wait
    // and the frame is freed here.
    while (fifo_->Put(false, e) != 0) {
      if (!Running() || request_.load() == 2) {
        std::free(e.data);
        break;
      }
      Sleep(1);
    }
  }
}

}  // namespace vidrosa
