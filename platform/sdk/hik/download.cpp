// Downloads of recordings into local files. A transfer starts with NET_DVR_PlayBackControl
// (NET_DVR_PLAYSTART) and is the device's (devsim::MediaTransfer): the recording's real media
// at a network's pace, so that the position grows; by time the parts of the channel's
// recordings that fall into the time.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/devsim/transfer.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/blocks.h"
#include "platform/sdk/hik/handles.h"

using namespace hiksdk;

namespace {

// A download handed out: the device's transfer, started by NET_DVR_PlayBackControl.
struct Transfer {
  // Creates, starts, watches and stops downloads. The two GetFile calls pick the pieces of
  // recordings on the device and Register wraps them in a transfer under a new handle; nothing
  // runs until DownloadControl receives the start command. All calls meet in one handle table,
  // whose shared pointers keep a transfer alive while another thread takes it out. A lost login
  // marks its transfers broken but leaves them in the table, so the position call can still report
  // it.
  LONG login = -1;
  std::string device;
  std::unique_ptr<devsim::MediaTransfer> media;
  // Pass true only when the connection failed; a stop by the program or at clean-up uses the
  // default.
  void Halt(bool broken = false) { media->Stop(broken); }
};

// Allocated once and not deleted, so the table stays usable even while static objects are being
// destroyed at exit.
HandleTable<Transfer>& Transfers() {
  static auto* transfers = new HandleTable<Transfer>();
  return *transfers;
}

// Hands the transfer out once its local file can be written.
LONG Register(Trace& trace, std::vector<devsim::MediaPiece> pieces, LONG login, const char* path) {
  // Tested before a handle is drawn, so an unwritable path leaves nothing behind in the table.
  if (!devsim::CanWrite(path)) return FailHandle(NET_DVR_CREATEFILE_ERROR);
  auto t = std::make_shared<Transfer>();
  t->login = login;
  t->device = trace.device;
  t->media = std::make_unique<devsim::MediaTransfer>(path, std::move(pieces));
  const LONG id = NewPlaybackHandle();
  trace.detail += " handle=" + std::to_string(id);
  // Put comes last because other threads can find the transfer from here on, and they use its
  // media without a null test.
  Transfers().Put(id, t);
  Ok();
  return id;
}

bool DownloadControl(LONG handle, DWORD code, const void*, DWORD, void*, DWORD*, BOOL* result) {
  // False means the handle is not a download and another owner may claim it. Once it is found the
  // answer is true, even for a failed command, with the failure in result.
  std::shared_ptr<Transfer> t = Transfers().Find(handle);
  if (!t) return false;
  if (code != NET_DVR_PLAYSTART) {
    *result = Fail(NET_DVR_NOSUPPORT);
    return true;
  }
  // A transfer can be started once; a second start is an error of order and does not disturb the
  // running one.
  if (t->media->Started()) {
    *result = Fail(NET_DVR_ORDER_ERROR);
    return true;
  }
  t->media->Start();
  *result = Ok();
  return true;
}

void TransfersLost(LONG login, bool notify) {
  for (auto& entry : Transfers().OfLogin(login)) {
    const devsim::MediaTransfer& m = *entry.second->media;
    // Finished files are complete and broken ones were already reported, so neither is halted or
    // announced again.
    if (m.Done() || m.Broken()) continue;
    entry.second->Halt(true);
    if (notify) PostException(EXCEPTION_PLAYBACK, login, entry.first);
  }
}

// Taking all entries out first means no later call can find a transfer that is being halted.
void StopAllTransfers() {
  for (auto& entry : Transfers().TakeAll()) entry.second->Halt();
}

// Initialised for its side effect: it hooks these functions into the SDK's owners at load time.
// The null entry is a hook that downloads do not use.
const bool kRegistered = RegisterOwner({&TransfersLost, nullptr, &StopAllTransfers, &DownloadControl});

}  // namespace

NET_DVR_API LONG NET_DVR_GetFileByName(LONG lUserID, const char* sDVRFileName, const char* sSavedFileName) {
  Trace trace("NET_DVR_GetFileByName");
  if (!Ready()) return -1;
  if (!sDVRFileName || !sSavedFileName || !*sSavedFileName) return FailHandle(NET_DVR_PARAMETER_ERROR);
  const std::string name = FieldText(sDVRFileName, 100);
  trace.detail = "file=" + name;
  std::vector<devsim::MediaPiece> pieces;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            for (const devsim::Recording& r : d.recordings) {
              if (r.file != name) continue;
              pieces = devsim::WholePieces(r);
              // The first recording with this name decides; one without any pieces is answered
              // like an unknown file.
              return pieces.empty() ? devsim::Status::kNoSuchFile : devsim::Status::kOk;
            }
            return devsim::Status::kNoSuchFile;
          },
          &trace.device)) {
    return -1;
  }
  return Register(trace, std::move(pieces), lUserID, sSavedFileName);
}

NET_DVR_API LONG NET_DVR_GetFileByTime(LONG lUserID, LONG lChannel, NET_DVR_TIME* lpStartTime,
                                       NET_DVR_TIME* lpStopTime, const char* sSavedFileName) {
  Trace trace("NET_DVR_GetFileByTime");
  if (!Ready()) return -1;
  devsim::DateTime from, to;
  // Both times must be possible ones and the span must not be empty: equal times are refused.
  if (!lpStartTime || !lpStopTime || !sSavedFileName || !*sSavedFileName || !ReadTime(*lpStartTime, &from) ||
      !ReadTime(*lpStopTime, &to) || !(from < to)) {
    return FailHandle(NET_DVR_PARAMETER_ERROR);
  }
  trace.detail = "channel=" + std::to_string(lChannel) + " from=" + devsim::Format(from) + " to=" + devsim::Format(to);
  std::vector<devsim::MediaPiece> pieces;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            if (!FindChannel(d, lChannel)) {
              return devsim::Status::kNoChannel;
            }
            std::vector<const devsim::Recording*> hits;
            for (const devsim::Recording& r : d.recordings) {
              // Overlap with open ends: for 10:00 to 11:00 a recording from 09:30 to 10:15 counts,
              // while one ending at exactly 10:00 does not.
              if (r.channel == lChannel && r.start < to && from < r.end) hits.push_back(&r);
            }
            // The device's list is not relied on to be in order of time, so the hits are sorted
            // before they are cut into pieces.
            std::sort(hits.begin(), hits.end(),
                      [](const devsim::Recording* a, const devsim::Recording* b) { return a->start < b->start; });
            pieces = devsim::TimePieces(hits, from, to);
            return pieces.empty() ? devsim::Status::kNoSuchFile : devsim::Status::kOk;
          },
          &trace.device)) {
    return -1;
  }
  return Register(trace, std::move(pieces), lUserID, sSavedFileName);
}

NET_DVR_API int NET_DVR_GetDownloadPos(LONG lFileHandle) {
  Trace trace("NET_DVR_GetDownloadPos");
  trace.detail = "handle=" + std::to_string(lFileHandle);
  if (!Ready()) return -1;
  std::shared_ptr<Transfer> t = Transfers().Find(lFileHandle);
  if (!t) return FailHandle(NET_DVR_INVALID_HANDLE);
  trace.device = t->device;
  const devsim::MediaTransfer& m = *t->media;
  // Comes before the position, so a broken transfer gives -1 and an error instead of a percentage
  // that no longer moves.
  if (m.Broken()) return FailHandle(NET_DVR_NETWORK_EXCEPTION);
  Ok();
  if (m.Done()) return 100;
  // Guards the division below. With a total of 1000, 995 written gives 99, and 1000 written still
  // gives 99 until the transfer is done.
  if (m.Total() <= 0) return 0;
  // 100 only once the file is complete.
  return static_cast<int>(std::min<int64_t>(99, m.Written() * 100 / m.Total()));
}

NET_DVR_API BOOL NET_DVR_StopGetFile(LONG lFileHandle) {
  Trace trace("NET_DVR_StopGetFile");
  trace.detail = "handle=" + std::to_string(lFileHandle);
  if (!Ready()) return FALSE;
  // Take removes the entry at once, so of two simultaneous stops one succeeds and the other gets
  // an invalid handle.
  std::shared_ptr<Transfer> t = Transfers().Take(lFileHandle);
  if (!t) return Fail(NET_DVR_INVALID_HANDLE);
  trace.device = t->device;
  t->Halt();
  return Ok();
}
