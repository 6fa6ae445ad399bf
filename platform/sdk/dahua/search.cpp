// The recordings of a channel in a time.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/dahua/recordings.h"
#include "platform/sdk/dahua/sdk_state.h"

using namespace dhsdk;

namespace dhsdk {

bool KindMatches(int wanted, const std::string& type) {
  switch (wanted) {
    case DH_RECORD_ALL: return true;
    case DH_RECORD_ALARM: return type == "alarm";
    case DH_RECORD_MOTION: return type == "motion";
    case DH_RECORD_ALARM_OR_MOTION: return type == "alarm" || type == "motion";
  }
  return false;
}

std::vector<const devsim::Recording*> RecordingsIn(const devsim::Device& d, int channel, const devsim::DateTime& from,
                                                   const devsim::DateTime& to, int kind) {
  std::vector<const devsim::Recording*> found;
  for (const devsim::Recording& r : d.recordings) {
    if (r.channel != channel + 1 || !KindMatches(kind, r.type)) continue;
    if (to < r.start || r.end < from) continue;
    found.push_back(&r);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const devsim::Recording* a, const devsim::Recording* b) { return a->start < b->start; });
  return found;
}

NET_RECORDFILE_INFO FileInfo(const devsim::Recording& r, int channel, unsigned int position) {
  NET_RECORDFILE_INFO info;
  std::memset(&info, 0, sizeof info);
  info.ch = static_cast<unsigned int>(channel);
  CopyText(info.filename, sizeof info.filename, r.file);
  info.size = static_cast<unsigned int>(std::min<int64_t>((r.size + 1023) / 1024, UINT32_MAX));
  info.starttime = ToNetTime(r.start);
  info.endtime = ToNetTime(r.end);
  info.startcluster = position;
  info.nRecordFileType = r.type == "alarm"    ? DH_RECORD_FILE_ALARM
                         : r.type == "motion" ? DH_RECORD_FILE_MOTION
                         : r.type == "manual" ? DH_RECORD_FILE_MANUAL
                                              : DH_RECORD_FILE_SCHEDULE;
  info.bImportantRecID = r.locked ? 1 : 0;
  return info;
}

}  // namespace dhsdk

DH_NET_API BOOL CLIENT_QueryRecordFile(LLONG lLoginID, int nChannelId, int nRecordFileType, NET_TIME* tmStart,
                                       NET_TIME* tmEnd, char* pchCardid, NET_RECORDFILE_INFO* nriFileinfo,
                                       int maxlen, int* filecount, int waittime, BOOL /*bTime*/) {
  Trace trace("CLIENT_QueryRecordFile");
  trace.Detail("channel=" + std::to_string(nChannelId) + " type=" + std::to_string(nRecordFileType));
  if (!Ready()) return FALSE;
  if (!filecount || !tmStart || !tmEnd || maxlen < 0 || (maxlen > 0 && !nriFileinfo)) return Fail(NET_ILLEGAL_PARAM);
  *filecount = 0;
  if (pchCardid && *pchCardid) return Fail(NET_UNSUPPORTED);
  if (nRecordFileType < DH_RECORD_ALL || nRecordFileType > DH_RECORD_ALARM_OR_MOTION) return Fail(NET_UNSUPPORTED);
  devsim::DateTime from, to;
  if (!ToDateTime(*tmStart, &from) || !ToDateTime(*tmEnd, &to) || to < from) return Fail(NET_ILLEGAL_PARAM);
  const int room = maxlen / static_cast<int>(sizeof(NET_RECORDFILE_INFO));
  int written = 0;
  const bool ok = UseDevice(lLoginID, waittime, [&](devsim::Device& d) {
    if (nChannelId < 0 || nChannelId >= ChannelCount(d)) return devsim::Status::kNoChannel;
    for (const devsim::Recording* r : RecordingsIn(d, nChannelId, from, to, nRecordFileType)) {
      if (written >= room) break;
      const NET_RECORDFILE_INFO info =
          FileInfo(*r, nChannelId, static_cast<unsigned int>(r - d.recordings.data()));
      // Copied byte by byte: the caller's buffer need not be aligned for the record.
      std::memcpy(reinterpret_cast<char*>(nriFileinfo) + written * sizeof info, &info, sizeof info);
      ++written;
    }
    return devsim::Status::kOk;
  }, &trace);
  if (!ok) return FALSE;
  *filecount = written;
  return Ok();
}
