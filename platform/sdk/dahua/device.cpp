// Device queries and changes: state (disks, online, channel counts), remote channels, channel
// titles, record states, reboot and the device log.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/dahua/sdk_state.h"

using namespace dhsdk;

namespace {

// Negative sizes become 0, and sizes beyond the 32 bits of a DWORD stop at 4294967295 instead of
// wrapping round to a small number.
DWORD ClampMB(int64_t mb) {
  return static_cast<DWORD>(std::max<int64_t>(0, std::min<int64_t>(mb, std::numeric_limits<DWORD>::max())));
}

// Disks beyond DH_MAX_DISKNUM are left out. Unused entries stay zero, which reads as DH_DISK_IDLE,
// so dwDiskNum is what tells real entries from empty ones.
void FillDisks(const devsim::Device& d, DH_HARDDISK_STATE* block) {
  std::memset(block, 0, sizeof *block);
  const size_t count = std::min<size_t>(d.disks.size(), DH_MAX_DISKNUM);
  block->dwDiskNum = static_cast<DWORD>(count);
  for (size_t i = 0; i < count; ++i) {
    const devsim::Disk& disk = d.disks[i];
    NET_DEV_DISKSTATE& e = block->stDisks[i];
    e.dwVolume = ClampMB(disk.capacityMB);
    // The fault switch takes the free space of every disk but not its status: a disk in error then
    // shows 0 MB free and still DH_DISK_FAULTY.
    const bool full = d.faults.fullDisk || disk.state == devsim::DiskState::kFull;
    e.dwFreeSpace = full ? 0 : ClampMB(disk.freeMB);
    switch (disk.state) {
      case devsim::DiskState::kOk:
      // A full disk counts as working; only dwFreeSpace shows that it is full.
      case devsim::DiskState::kFull: e.dwStatus = DH_DISK_WORKING; break;
      case devsim::DiskState::kError: e.dwStatus = DH_DISK_FAULTY; break;
      case devsim::DiskState::kUnformatted: e.dwStatus = DH_DISK_IDLE; break;
    }
    // Fits a byte because count is at most 256, so i ends at 255.
    e.bDiskNum = static_cast<BYTE>(i);
    e.bSubareaNum = disk.state == devsim::DiskState::kUnformatted ? 0 : 1;
  }
}

// The block is not cleared here, unlike in FillDisks: it holds the caller's three dwSize words,
// which have to go back unchanged. Every other field must therefore be set by hand, and a field
// added to the record needs a line here.
void FillCounts(const devsim::Device& d, NET_DEV_CHN_COUNT_INFO* block) {
  NET_CHN_COUNT_INFO& in = block->stuVideoIn;
  in.nMaxTotal = ChannelCount(d);
  in.nMaxLocal = d.analogChannels;
  // Whatever is not analogue is offered to network cameras: 16 channels in total with 4 analogue
  // ones leave 12.
  in.nMaxRemote = in.nMaxTotal - d.analogChannels;
  // The block arrives with the caller's bytes in it, so the counters need a zero before the loop
  // adds to them.
  in.nCurTotal = in.nCurLocal = in.nCurRemote = 0;
  for (const devsim::Channel& c : d.channels) {
    ++in.nCurTotal;
    ++(c.ip ? in.nCurRemote : in.nCurLocal);
  }
  NET_CHN_COUNT_INFO& out = block->stuVideoOut;
  // Video outputs are reported as none at all.
  out.nMaxTotal = out.nCurTotal = out.nMaxLocal = out.nCurLocal = out.nMaxRemote = out.nCurRemote = 0;
}

// The match is exact, case included; any other text, the empty one too, becomes
// NET_REMOTE_PROTOCOL_OTHER.
int ProtocolCode(const std::string& protocol) {
  if (protocol == "dahua") return NET_REMOTE_PROTOCOL_DAHUA;
  if (protocol == "hikvision") return NET_REMOTE_PROTOCOL_HIKVISION;
  if (protocol == "own") return NET_REMOTE_PROTOCOL_OWN;
  return NET_REMOTE_PROTOCOL_OTHER;
}

// Writes one entry of the caller's array for CLIENT_MatrixGetCameras, which has already checked
// both size words in it.
void FillCamera(const devsim::Channel& c, DH_MATRIX_CAMERA_INFO* e) {
  // Kept across the memset, which would otherwise wipe the size word the caller filled in.
  const DWORD size = e->dwSize;
  std::memset(e, 0, sizeof *e);
  e->dwSize = size;
  CopyText(e->szName, sizeof e->szName, c.name);
  // Devices number channels from 1 and the SDK from 0, so channel 1 goes out as 0.
  e->nUniqueChannel = c.number - 1;
  e->nChannelID = c.number - 1;
  e->bRemoteDevice = TRUE;
  DH_REMOTE_DEVICE& r = e->stuRemoteDevice;
  // The memset cleared this nested size as well; sizeof r is the value the caller was required to
  // pass.
  r.dwSize = sizeof r;
  r.bEnable = c.remote.enabled ? TRUE : FALSE;
  CopyText(r.szIp, sizeof r.szIp, c.remote.address);
  CopyText(r.szUser, sizeof r.szUser, c.remote.user);
  CopyText(r.szPwd, sizeof r.szPwd, c.remote.password);
  r.nPort = c.remote.port;
  r.emProtocol = ProtocolCode(c.remote.protocol);
  CopyText(r.szDevName, sizeof r.szDevName, c.name);
  r.nVideoInputChannels = 1;
}

// The title a channel shows when nobody named it.
std::string DefaultTitle(int index) {
  // The index counts from 0 and the title from 1, padded to at least two digits: 0 gives 通道01 and
  // 99 gives 通道100.
  char title[32];
  std::snprintf(title, sizeof title, "通道%02d", index + 1);
  return title;
}

// Returns null for a kind that is not in the table; FillLogItem then shows the kind's own text.
// The titles are literals, so the pointer stays valid.
const char* EventTitle(const std::string& kind) {
  static const struct {
    const char* kind;
    const char* title;
  } titles[] = {
      {"motion", "动态检测"},          {"faceDetection", "人脸检测"},     {"sceneChange", "场景变更"},
      {"intrusion", "区域入侵"},       {"lineCrossing", "警戒线"},        {"defocus", "虚焦检测"},
      {"regionEntrance", "区域进入"},  {"regionExiting", "区域离开"},     {"loitering", "徘徊检测"},
      {"peopleGathering", "人员聚集"}, {"fastMoving", "快速移动"},        {"parking", "违章停车"},
      {"unattendedBaggage", "物品遗留"}, {"objectRemoval", "物品搬移"},
  };
  for (const auto& t : titles) {
    if (kind == t.kind) return t.title;
  }
  return nullptr;
}

// Used both to filter the log and to fill nLogType, so an entry found under a type also reports
// that type.
int LogType(devsim::LogKind kind) {
  switch (kind) {
    case devsim::LogKind::kAlarm: return DHLOG_ALARM;
    case devsim::LogKind::kException: return DHLOG_EXCEPTION;
    case devsim::LogKind::kOperation: return DHLOG_OPERATION;
    case devsim::LogKind::kInformation: return DHLOG_SYSTEM;
  }
  // Catches a value that no case names, so the function still returns a valid type.
  return DHLOG_SYSTEM;
}

// Packs the fields into one DWORD from the lowest bits up. 10:20:30 gives 30 + 20 * 64 + 10 * 4096
// = 42270 below the date bits. The year has six bits counted from 2000, so 2024 is stored as 24,
// earlier years than 2000 as 0 and later ones than 2063 as 63.
DWORD PackTime(const devsim::DateTime& t) {
  const DWORD year = static_cast<DWORD>(std::max(0, std::min(t.year - 2000, 63)));
  return static_cast<DWORD>(t.second) | static_cast<DWORD>(t.minute) << 6 | static_cast<DWORD>(t.hour) << 12 |
         static_cast<DWORD>(t.day) << 17 | static_cast<DWORD>(t.month) << 22 | year << 26;
}

void FillLogItem(const devsim::LogEntry& e, DH_DEVICE_LOG_ITEM_EX* item) {
  // The caller uses one item for all entries, so without this, bytes of the previous entry could
  // remain.
  std::memset(item, 0, sizeof *item);
  item->nLogType = LogType(e.kind);
  item->dwTime = PackTime(e.time);
  CopyText(item->szOperator, sizeof item->szOperator, e.user);
  std::string context = e.text;
  // An alarm without an event kind is a line the device wrote in its own words: its text.
  if (e.kind == devsim::LogKind::kAlarm && !e.event.empty()) {
    const char* title = EventTitle(e.event);
    std::string name = title ? title : e.event;
    // The suffix marks the end of an event: motion ending on channel 3 reads <动态检测结束: 3>, its
    // start <动态检测: 3>.
    if (!e.start) name += "结束";
    context = "<" + name + ": " + std::to_string(e.channel) + ">";
  }
  CopyText(item->szLogContext, sizeof item->szLogContext, context);
}

// All six fields at zero mean an open end of the search. A single non-zero field makes it a time,
// which then has to pass ToDateTime.
bool NetTimeZero(const NET_TIME& t) {
  return !t.dwYear && !t.dwMonth && !t.dwDay && !t.dwHour && !t.dwMinute && !t.dwSecond;
}

}  // namespace

DH_NET_API BOOL CLIENT_QueryDevState(LLONG lLoginID, int nType, char* pBuf, int nBufLen, int* pRetLen,
                                     int waittime) {
  Trace trace("CLIENT_QueryDevState");
  trace.Detail("type=" + std::to_string(nType));
  if (!Ready()) return FALSE;
  // Checked before *pRetLen is set to 0 below, the first write through either pointer.
  if (!pBuf || !pRetLen) return Fail(NET_ILLEGAL_PARAM);
  *pRetLen = 0;
  size_t size = 0;
  switch (nType) {
    case DH_DEVSTATE_DISK: size = sizeof(DH_HARDDISK_STATE); break;
    case DH_DEVSTATE_ONLINE: size = sizeof(DH_DEV_ONLINE_STATE); break;
    case DH_DEVSTATE_DEV_CHN_COUNT: size = sizeof(NET_DEV_CHN_COUNT_INFO); break;
    default: return Fail(NET_UNSUPPORTED);
  }
  // The length must match exactly; a larger buffer is refused as well.
  if (nBufLen != static_cast<int>(size)) return Fail(NET_ERROR_CHECK_DWSIZE);
  // The caller's bytes are copied in and out: its buffer need not be aligned for the records.
  union {
    DH_HARDDISK_STATE disks;
    DH_DEV_ONLINE_STATE online;
    NET_DEV_CHN_COUNT_INFO counts;
  } block;
  // Copying in matters for the channel counts: their size words are checked next and FillCounts
  // leaves them in place. The other two blocks are overwritten completely.
  std::memcpy(&block, pBuf, size);
  if (nType == DH_DEVSTATE_DEV_CHN_COUNT &&
      (block.counts.dwSize != sizeof block.counts || block.counts.stuVideoIn.dwSize != sizeof(NET_CHN_COUNT_INFO) ||
       block.counts.stuVideoOut.dwSize != sizeof(NET_CHN_COUNT_INFO))) {
    return Fail(NET_ERROR_CHECK_DWSIZE);
  }
  // The lambda fills the local block only, so pBuf keeps its bytes when the device cannot be used.
  const bool ok = UseDevice(lLoginID, waittime, [&](devsim::Device& d) {
    switch (nType) {
      case DH_DEVSTATE_DISK:
        FillDisks(d, &block.disks);
        break;
      case DH_DEVSTATE_ONLINE:
        std::memset(&block.online, 0, sizeof block.online);
        block.online.dwOnline = 1;  // a session that answers belongs to a device on the network
        break;
      // Only the channel counts get here, since the first switch has turned unknown types away. A
      // new type needs a case in both switches.
      default:
        FillCounts(d, &block.counts);
        break;
    }
    return devsim::Status::kOk;
  }, &trace);
  if (!ok) return FALSE;
  std::memcpy(pBuf, &block, size);
  *pRetLen = static_cast<int>(size);
  return Ok();
}

DH_NET_API BOOL CLIENT_MatrixGetCameras(LLONG lLoginID, const NET_IN_MATRIX_GET_CAMERAS* pInParam,
                                        NET_OUT_MATRIX_GET_CAMERAS* pOutParam, int nWaitTime) {
  Trace trace("CLIENT_MatrixGetCameras");
  if (!Ready()) return FALSE;
  if (!pInParam || !pOutParam) return Fail(NET_ILLEGAL_PARAM);
  if (pInParam->dwSize != sizeof *pInParam || pOutParam->dwSize != sizeof *pOutParam) {
    return Fail(NET_ERROR_CHECK_DWSIZE);
  }
  const int max = pOutParam->nMaxCameraCount;
  // A maximum of 0 is allowed even with a null array; the call then succeeds with a count of 0.
  if (max < 0 || (max > 0 && !pOutParam->pstuCameras)) return Fail(NET_ILLEGAL_PARAM);
  // All entries are checked before the device is asked, so one wrong size anywhere leaves the
  // whole array unwritten.
  for (int i = 0; i < max; ++i) {
    const DH_MATRIX_CAMERA_INFO& e = pOutParam->pstuCameras[i];
    if (e.dwSize != sizeof e || e.stuRemoteDevice.dwSize != sizeof e.stuRemoteDevice) {
      return Fail(NET_ERROR_CHECK_DWSIZE);
    }
  }
  int returned = 0;
  const bool ok = UseDevice(lLoginID, nWaitTime, [&](devsim::Device& d) {
    // These pointers lead into the device's own channel list and are used only inside the lambda.
    std::vector<const devsim::Channel*> remote;
    for (const devsim::Channel& c : d.channels) {
      if (c.ip) remote.push_back(&c);
    }
    // Sorting comes before the cut below, so a short array receives the lowest channel numbers
    // whatever order the device lists them in.
    std::sort(remote.begin(), remote.end(),
              [](const devsim::Channel* a, const devsim::Channel* b) { return a->number < b->number; });
    for (const devsim::Channel* c : remote) {
      // Cameras that do not fit are dropped without an error: with 10 cameras and room for 4, the
      // call succeeds and nRetCameraCount is 4.
      if (returned >= max) break;
      FillCamera(*c, &pOutParam->pstuCameras[returned++]);
    }
    return devsim::Status::kOk;
  }, &trace);
  if (!ok) return FALSE;
  pOutParam->nRetCameraCount = returned;
  return Ok();
}

DH_NET_API BOOL CLIENT_GetConfig(LLONG lLoginID, int emCfgOpType, int nChannelID, void* szOutBuffer,
                                 DWORD dwOutBufferSize, int waittime, void* /*reserve*/) {
  Trace trace("CLIENT_GetConfig");
  trace.Detail("type=" + std::to_string(emCfgOpType) + " channel=" + std::to_string(nChannelID));
  if (!Ready()) return FALSE;
  if (emCfgOpType != NET_EM_CFG_CHANNELTITLE) return Fail(NET_UNSUPPORTED);
  if (!szOutBuffer) return Fail(NET_ILLEGAL_PARAM);
  auto* title = static_cast<NET_CHANNEL_TITLE_INFO*>(szOutBuffer);
  // The buffer size is tested first, so dwSize is read only from a buffer of the full record's
  // length.
  if (dwOutBufferSize != sizeof *title || title->dwSize != sizeof *title) return Fail(NET_ERROR_CHECK_DWSIZE);
  return UseDevice(lLoginID, waittime, [&](devsim::Device& d) {
    // The limit is the device's channel count, not the channels set up: a slot without a camera is
    // valid and gets the default title.
    if (nChannelID < 0 || nChannelID >= ChannelCount(d)) return devsim::Status::kNoChannel;
    const devsim::Channel* c = ChannelAt(d, nChannelID);
    const std::string text = c && !c->name.empty() ? c->name : DefaultTitle(nChannelID);
    CopyText(title->szTitle, sizeof title->szTitle, text);
    return devsim::Status::kOk;
  }, &trace) ? Ok() : FALSE;
}

DH_NET_API BOOL CLIENT_QueryRecordState(LLONG lLoginID, char* pRSBuffer, int maxlen, int* nRSBufferlen,
                                        int waittime) {
  Trace trace("CLIENT_QueryRecordState");
  if (!Ready()) return FALSE;
  if (!pRSBuffer || !nRSBufferlen || maxlen <= 0) return Fail(NET_ILLEGAL_PARAM);
  *nRSBufferlen = 0;
  // Lives outside the lambda because the buffer test after UseDevice needs it.
  int count = 0;
  const bool ok = UseDevice(lLoginID, waittime, [&](devsim::Device& d) {
    count = ChannelCount(d);
    // Ends with kOk and writes nothing; the same comparison after the call then reports
    // NET_INSUFFICIENT_BUFFER instead of a device error.
    if (count > maxlen) return devsim::Status::kOk;
    for (int i = 0; i < count; ++i) {
      const devsim::Channel* c = ChannelAt(d, i);
      // An empty slot, or a mode that is neither manual nor schedule, stays off.
      char state = DH_RECORD_STATE_OFF;
      if (c && c->recordMode == devsim::RecordMode::kManual) state = DH_RECORD_STATE_MANUAL;
      if (c && c->recordMode == devsim::RecordMode::kSchedule) state = DH_RECORD_STATE_SCHEDULE;
      pRSBuffer[i] = state;
    }
    return devsim::Status::kOk;
  }, &trace);
  if (!ok) return FALSE;
  if (count > maxlen) return Fail(NET_INSUFFICIENT_BUFFER);
  *nRSBufferlen = count;
  return Ok();
}

DH_NET_API BOOL CLIENT_SetupRecordState(LLONG lLoginID, char* pRSBuffer, int nRSBufferlen) {
  Trace trace("CLIENT_SetupRecordState");
  if (!Ready()) return FALSE;
  if (!pRSBuffer || nRSBufferlen <= 0) return Fail(NET_ILLEGAL_PARAM);
  for (int i = 0; i < nRSBufferlen; ++i) {
    // A range test is enough because the three states are the consecutive values 0, 1 and 2. It
    // needs no device, so it runs before the login is used.
    if (pRSBuffer[i] < DH_RECORD_STATE_OFF || pRSBuffer[i] > DH_RECORD_STATE_SCHEDULE) {
      return Fail(NET_ILLEGAL_PARAM);
    }
  }
  return UseDevice(lLoginID, 3000, [&](devsim::Device& d) {
    // The states are matched to channels by position alone, so a shorter or longer list is refused
    // rather than applied in part.
    if (nRSBufferlen != ChannelCount(d)) return devsim::Status::kBadValue;
    // Checked whole before anything changes: a slot without a camera records nothing.
    for (int i = 0; i < nRSBufferlen; ++i) {
      if (!ChannelAt(d, i) && pRSBuffer[i] != DH_RECORD_STATE_OFF) return devsim::Status::kBadValue;
    }
    for (int i = 0; i < nRSBufferlen; ++i) {
      devsim::Channel* c = ChannelAt(d, i);
      // The loop above has made sure that an empty slot asks only for off, so skipping it loses
      // nothing.
      if (!c) continue;
      c->recordMode = pRSBuffer[i] == DH_RECORD_STATE_MANUAL     ? devsim::RecordMode::kManual
                      : pRSBuffer[i] == DH_RECORD_STATE_SCHEDULE ? devsim::RecordMode::kSchedule
                                                                 : devsim::RecordMode::kOff;
    }
    return devsim::Status::kOk;
  }, &trace) ? Ok() : FALSE;
}

DH_NET_API BOOL CLIENT_RebootDev(LLONG lLoginID) {
  Trace trace("CLIENT_RebootDev");
  if (!Ready()) return FALSE;
  Login login;
  // The login is copied out for its address and port, which Reboot needs below.
  if (!FindLogin(lLoginID, &login)) return Fail(NET_INVALID_HANDLE);
  // Does nothing on the device; it only finds out whether the session can be used, so that Reboot
  // is not reached through one that cannot.
  if (!UseDevice(lLoginID, 3000, [](devsim::Device&) { return devsim::Status::kOk; }, &trace)) return FALSE;
  // The device restarts: every session ends, this one too (the disconnect callback follows).
  devsim::Network::Get().Reboot(login.address, login.port);
  return Ok();
}

DH_NET_API BOOL CLIENT_QueryDeviceLog(LLONG lLoginID, QUERY_DEVICE_LOG_PARAM* pQueryParam, char* pLogBuffer,
                                      int nLogBufferLen, int* pRecLogNum, int waittime) {
  Trace trace("CLIENT_QueryDeviceLog");
  if (!Ready()) return FALSE;
  if (!pQueryParam || !pLogBuffer || !pRecLogNum || nLogBufferLen <= 0) return Fail(NET_ILLEGAL_PARAM);
  *pRecLogNum = 0;
  // The checks and the search all work on this copy, not on the caller's record.
  const QUERY_DEVICE_LOG_PARAM q = *pQueryParam;
  trace.Detail("type=" + std::to_string(q.emLogType) + " from=" + std::to_string(q.nStartNum) +
               " to=" + std::to_string(q.nEndNum));
  if (q.nLogStuType != DH_LOG_ITEM_EXTENDED) return Fail(NET_UNSUPPORTED);
  if (q.emLogType < DHLOG_ALL || q.emLogType > DHLOG_ALARM || q.nStartNum < 0 || q.nEndNum < q.nStartNum) {
    return Fail(NET_ILLEGAL_PARAM);
  }
  if (nLogBufferLen < static_cast<int>(sizeof(DH_DEVICE_LOG_ITEM_EX))) return Fail(NET_INSUFFICIENT_BUFFER);
  const bool fromStart = NetTimeZero(q.stuStartTime), toEnd = NetTimeZero(q.stuEndTime);
  devsim::DateTime from, to;
  // An open end is not converted, because all zeros stand for no limit; from or to is then never
  // compared.
  if ((!fromStart && !ToDateTime(q.stuStartTime, &from)) || (!toEnd && !ToDateTime(q.stuEndTime, &to))) {
    return Fail(NET_ILLEGAL_PARAM);
  }
  // Whole records only: 10000 bytes hold 2 of 4220 bytes. The check above guarantees room for at
  // least 1.
  const int room = nLogBufferLen / static_cast<int>(sizeof(DH_DEVICE_LOG_ITEM_EX));
  int written = 0;
  DH_DEVICE_LOG_ITEM_EX item;
  const bool ok = UseDevice(lLoginID, waittime, [&](devsim::Device& d) {
    // Counts the entries that pass both filters, not all log entries. With nStartNum 2 and nEndNum
    // 4 the caller gets the third to the fifth match.
    int index = 0;
    for (const devsim::LogEntry& e : d.log) {
      if (q.emLogType != DHLOG_ALL && LogType(e.kind) != q.emLogType) continue;
      // Both limits are inclusive: an entry exactly at from or to is kept.
      if ((!fromStart && e.time < from) || (!toEnd && to < e.time)) continue;
      if (index >= q.nStartNum && index <= q.nEndNum && written < room) {
        FillLogItem(e, &item);
        // Filled in a local record and copied as bytes, since the caller's char buffer need not be
        // aligned for the record.
        std::memcpy(pLogBuffer + written * sizeof item, &item, sizeof item);
        ++written;
      }
      // Counts the match just handled and stops once the last wanted index is passed. A full
      // buffer does not end the loop; it only stops the writing.
      if (++index > q.nEndNum) break;
    }
    return devsim::Status::kOk;
  }, &trace);
  if (!ok) return FALSE;
  *pRecLogNum = written;
  return Ok();
}
