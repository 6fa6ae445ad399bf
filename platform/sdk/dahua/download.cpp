// Downloads of recordings into local files: the device's transfer of the recording's real media
// (devsim::MediaTransfer), its progress handed to the program's callback on the SDK's thread.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devsim/transfer.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/dahua/recordings.h"
#include "platform/sdk/dahua/sdk_state.h"

using namespace dhsdk;

namespace {

// Turns a recording, or a span of time, into a running transfer with a handle. An exported call
// checks its arguments, gathers media pieces inside UseDevice and hands them to Start, which
// enters the download in the shared table and sets the transfer going. Progress and completion are
// posted and come out in Report. Halt silences a download on an explicit stop, an ended login or
// cleanup. A finished transfer keeps its table entry, so the program still has to stop the handle.
struct Download {
  LLONG handle = 0;
  LLONG login = 0;
  std::string device;
  std::unique_ptr<devsim::MediaTransfer> media;
  fDownLoadPosCallBack position = nullptr;
  fTimeDownLoadPosCallBack timePosition = nullptr;
  LDWORD user = 0;
  // Runs parallel to the media pieces, so a report's piece number is the index here. Stays empty
  // for a download by record file.
  std::vector<NET_RECORDFILE_INFO> files;  // by time: the recording each piece comes from

  // Guards stopped alone and is never held while program code runs, so Halt can set the flag
  // during a callback.
  std::mutex mu;
  bool stopped = false;
  std::mutex callbackMu;  // held while a callback of this download runs
};

struct Downloads {
  std::mutex mu;
  std::map<LLONG, std::shared_ptr<Download>> table;
};

// Never deleted, so the table and its mutex stay usable while the process shuts down.
Downloads& D() {
  static Downloads* downloads = new Downloads();
  return *downloads;
}

// Rounds up: 1 byte and 1024 bytes give 1, 1025 bytes give 2. The cap keeps a huge size from
// wrapping in the cast.
DWORD Kilobytes(int64_t bytes) { return static_cast<DWORD>(std::min<int64_t>((bytes + 1023) / 1024, 0xFFFFFFFEu)); }

// One report to the program, unless the download was stopped meanwhile.
void Report(const std::shared_ptr<Download>& d, DWORD total, DWORD written, size_t piece) {
  // Taken before stopped is read: a report that waited here behind another one still sees a stop
  // made meanwhile.
  std::lock_guard<std::mutex> callback(d->callbackMu);
  {
    std::lock_guard<std::mutex> lock(d->mu);
    if (d->stopped) return;
  }
  if (d->position) d->position(d->handle, total, written, d->user);
  if (d->timePosition) {
    NET_RECORDFILE_INFO file{};
    if (piece < d->files.size()) file = d->files[piece];
    d->timePosition(d->handle, total, written, static_cast<int>(piece), file, d->user);
  }
}

// The order matters: the flag bars new callbacks, the wait lets a running one finish, then the
// transfer is stopped. Called off the SDK thread, no callback runs after this returns.
void Halt(const std::shared_ptr<Download>& d, bool broken) {
  {
    std::lock_guard<std::mutex> lock(d->mu);
    d->stopped = true;
  }
  // On the SDK thread the caller may be inside a callback that already holds callbackMu, and
  // locking it again would deadlock.
  if (!OnSdkThread()) {
    std::lock_guard<std::mutex> wait(d->callbackMu);  // a callback running now ends first
  }
  d->media->Stop(broken);
}

// The callbacks, user value and files of d must be set beforehand, as reports may come once the
// transfer starts. On failure it returns 0 with nothing entered in the table.
LLONG Start(Trace& trace, LLONG login, std::vector<devsim::MediaPiece> pieces, const char* path,
            std::shared_ptr<Download> d) {
  if (!devsim::CanWrite(path)) {
    Fail(NET_SYSTEM_ERROR);
    return 0;
  }
  Login l;
  FindLogin(login, &l);
  d->login = login;
  d->device = l.key;
  d->handle = NewHandle();
  d->media = std::make_unique<devsim::MediaTransfer>(path, std::move(pieces));
  {
    // Entered before the transfer starts, so a callback can already stop its own handle.
    std::lock_guard<std::mutex> lock(D().mu);
    D().table[d->handle] = d;
    CountDownloads(1);
  }
  const int64_t total = d->media->Total();
  // The transfer belongs to the download, so a shared pointer in its callbacks could keep the
  // download alive for good. With a weak one, a late report finds nothing and is dropped.
  std::weak_ptr<Download> weak = d;
  d->media->Start(
      [weak](int64_t written, int64_t all, size_t piece) {
        Post([weak, written, all, piece] {
          // Rounds down until the last byte, so the total isn't shown early: of 2500 bytes, 1500
          // report 1 of 3, and 2500 report 3 of 3.
          const DWORD done = written == all ? Kilobytes(all) : static_cast<DWORD>(written / 1024);
          if (auto d = weak.lock()) Report(d, Kilobytes(all), done, piece);
        });
      },
      [weak, total](bool complete) {
        if (!complete) return;
        Post([weak, total] {
          auto d = weak.lock();
          if (!d) return;
          const size_t last = d->media->Pieces().empty() ? 0 : d->media->Pieces().size() - 1;
          if (total == 0) Report(d, 0, 0, last);
          // The end mark travels in the written argument, so a callback must test for it before
          // reading that as kilobytes.
          Report(d, Kilobytes(total), DH_PLAY_END, last);
        });
      });
  trace.Detail(trace.DetailText() + " handle=" + std::to_string(d->handle));
  Ok();
  return d->handle;
}

// Collects under the table lock but halts after releasing it: Halt may wait for a callback that is
// itself calling CLIENT_StopDownload and needs that lock.
void LoginEnded(LLONG login) {
  std::vector<std::shared_ptr<Download>> ended;
  {
    std::lock_guard<std::mutex> lock(D().mu);
    for (auto& entry : D().table) {
      if (entry.second->login == login) ended.push_back(entry.second);
    }
  }
  // The connection broke: the transfer ends without its end mark; the handle stays for the
  // program to stop.
  for (const auto& d : ended) Halt(d, true);
}

void StopAll() {
  std::map<LLONG, std::shared_ptr<Download>> all;
  {
    std::lock_guard<std::mutex> lock(D().mu);
    // Empties the table in one step, so a concurrent stop finds no handle and the count drops just
    // once per download.
    all.swap(D().table);
    CountDownloads(-static_cast<int>(all.size()));
  }
  for (auto& entry : all) Halt(entry.second, false);
}

// Exists for its initializer, which registers both hooks during static initialization.
const bool kWatching = [] {
  LoginWatcher w;
  w.loginEnded = &LoginEnded;
  w.cleanup = &StopAll;
  return Watch(w);
}();

}  // namespace

DH_NET_API LLONG CLIENT_DownloadByRecordFile(LLONG lLoginID, NET_RECORDFILE_INFO* lpRecordFile,
                                             char* sSavedFileName, fDownLoadPosCallBack cbDownLoadPos,
                                             LDWORD dwUserData) {
  Trace trace("CLIENT_DownloadByRecordFile");
  if (!Ready()) return 0;
  if (!lpRecordFile || !sSavedFileName || !*sSavedFileName) {
    Fail(NET_ILLEGAL_PARAM);
    return 0;
  }
  NET_RECORDFILE_INFO file;
  std::memcpy(&file, lpRecordFile, sizeof file);
  const std::string name = FieldText(file.filename, sizeof file.filename);
  devsim::DateTime start;
  if (!ToDateTime(file.starttime, &start)) {
    Fail(NET_ILLEGAL_PARAM);
    return 0;
  }
  trace.Detail("channel=" + std::to_string(file.ch) + " file=" + name);
  std::vector<devsim::MediaPiece> pieces;
  const bool ok = UseDevice(lLoginID, 5000, [&](devsim::Device& d) {
    for (const devsim::Recording& r : d.recordings) {
      // The program counts channels from 0, the device's recordings from 1: ch 0 matches channel
      // 1.
      if (r.channel != static_cast<int>(file.ch) + 1 || !(r.start == start)) continue;
      if (FieldText(FileInfo(r, 0, 0).filename, sizeof file.filename) != name) continue;
      pieces = devsim::WholePieces(r);
      return pieces.empty() ? devsim::Status::kNoSuchFile : devsim::Status::kOk;
    }
    return devsim::Status::kNoSuchFile;
  }, &trace);
  if (!ok) return 0;
  auto d = std::make_shared<Download>();
  d->position = cbDownLoadPos;
  d->user = dwUserData;
  return Start(trace, lLoginID, std::move(pieces), sSavedFileName, d);
}

DH_NET_API LLONG CLIENT_DownloadByTime(LLONG lLoginID, int nChannelId, int nRecordFileType, NET_TIME* tmStart,
                                       NET_TIME* tmEnd, char* sSavedFileName,
                                       fTimeDownLoadPosCallBack cbTimeDownLoadPos, LDWORD dwUserData) {
  Trace trace("CLIENT_DownloadByTime");
  if (!Ready()) return 0;
  devsim::DateTime from, to;
  // The null tests come first because the conversions dereference the pointers. Equal times are
  // refused too, so the span is never empty.
  if (!tmStart || !tmEnd || !sSavedFileName || !*sSavedFileName || !ToDateTime(*tmStart, &from) ||
      !ToDateTime(*tmEnd, &to) || !(from < to)) {
    Fail(NET_ILLEGAL_PARAM);
    return 0;
  }
  if (nRecordFileType < DH_RECORD_ALL || nRecordFileType > DH_RECORD_ALARM_OR_MOTION) {
    Fail(NET_UNSUPPORTED);
    return 0;
  }
  trace.Detail("channel=" + std::to_string(nChannelId) + " from=" + devsim::Format(from) + " to=" +
               devsim::Format(to));
  // Created before the device is visited, because the lambda fills its files.
  auto d = std::make_shared<Download>();
  std::vector<devsim::MediaPiece> pieces;
  const bool ok = UseDevice(lLoginID, 5000, [&](devsim::Device& dev) {
    if (nChannelId < 0 || nChannelId >= ChannelCount(dev)) return devsim::Status::kNoChannel;
    std::vector<const devsim::Recording*> hits = RecordingsIn(dev, nChannelId, from, to, nRecordFileType);
    pieces = devsim::TimePieces(hits, from, to);
    for (const devsim::MediaPiece& p : pieces) {
      const devsim::Recording& r = *hits[p.recording];
      // The hits point into the device's own list, so the subtraction gives the recording's index
      // there: 2 for the third one. The file details are built here, while those pointers hold.
      d->files.push_back(FileInfo(r, nChannelId, static_cast<unsigned int>(&r - dev.recordings.data())));
    }
    return pieces.empty() ? devsim::Status::kNoSuchFile : devsim::Status::kOk;
  }, &trace);
  if (!ok) return 0;
  d->timePosition = cbTimeDownLoadPos;
  d->user = dwUserData;
  return Start(trace, lLoginID, std::move(pieces), sSavedFileName, d);
}

DH_NET_API BOOL CLIENT_StopDownload(LLONG lFileHandle) {
  Trace trace("CLIENT_StopDownload");
  trace.Detail("handle=" + std::to_string(lFileHandle));
  if (!Ready()) return FALSE;
  std::shared_ptr<Download> d;
  {
    std::lock_guard<std::mutex> lock(D().mu);
    auto it = D().table.find(lFileHandle);
    if (it == D().table.end()) return Fail(NET_INVALID_HANDLE);
    // This reference keeps the download alive after the erase, through Halt. A second stop of the
    // same handle fails as invalid.
    d = it->second;
    D().table.erase(it);
    CountDownloads(-1);
  }
  trace.Device(d->device);
  Halt(d, false);
  return Ok();
}
