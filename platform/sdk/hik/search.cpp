// Searches of the device log and of recording files. A search takes its answer at once; while a
// slow device has not answered yet, the next-record calls say NET_DVR_ISFINDING.
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/blocks.h"
#include "platform/sdk/hik/sdk_state.h"

using namespace hiksdk;

namespace {

using Clock = std::chrono::steady_clock;

// A device answers one log search with this many records at most; the program searches on from
// the last one.
constexpr size_t kMaxLogsPerSearch = 2000;

// Holds a complete copy of the results, so reading on does not touch the device. next is the first
// item not yet handed out, and readyAt is when the device's simulated answer time is over.
template <typename Item>
struct Search {
  LONG login = -1;
  std::string device;
  std::vector<Item> items;
  size_t next = 0;
  Clock::time_point readyAt;
  bool broken = false;
};

struct Searches {
  // One lock for both kinds of search. The two counters are separate and both begin at 0, so the
  // same number can name a log search and a file search.
  std::mutex mu;
  std::map<LONG, Search<devsim::LogEntry>> logs;
  std::map<LONG, Search<devsim::Recording>> files;
  LONG nextLog = 0;
  LONG nextFile = 0;
};

Searches& G() {
  static Searches* searches = new Searches();
  return *searches;
}

template <typename Item>
LONG Start(std::map<LONG, Search<Item>>& table, LONG* counter, LONG login, const std::string& device,
           std::vector<Item> items, int delayMs) {
  std::lock_guard<std::mutex> lock(G().mu);
  // Numbers only count up and are not taken from closed searches, so an old handle is refused and
  // does not reach a newer search.
  const LONG id = (*counter)++;
  Search<Item>& s = table[id];
  s.login = login;
  s.device = device;
  s.items = std::move(items);
  s.readyAt = Clock::now() + std::chrono::milliseconds(delayMs);
  Ok();
  return id;
}

// One answer of a next-record call; fill copies the item out.
template <typename Item, typename Fill>
LONG Next(std::map<LONG, Search<Item>>& table, LONG handle, bool haveOut, Trace& trace, Fill fill) {
  if (!Ready()) return -1;
  std::lock_guard<std::mutex> lock(G().mu);
  auto it = table.find(handle);
  if (it == table.end()) return FailHandle(NET_DVR_INVALID_HANDLE);
  Search<Item>& s = it->second;
  trace.device = s.device;
  if (!haveOut) return FailHandle(NET_DVR_PARAMETER_ERROR);
  // From here on the call itself has succeeded, and the values below are states of the search, so
  // the last error is clear even when no record is returned. A broken search says so before
  // anything else, even if its answer was still awaited. An empty result and one read to its end
  // have different codes, and the latter is repeated on further calls.
  Ok();
  if (s.broken) return NET_DVR_FILE_EXCEPTION;
  if (Clock::now() < s.readyAt) return NET_DVR_ISFINDING;
  if (s.items.empty()) return NET_DVR_FILE_NOFIND;
  if (s.next >= s.items.size()) return NET_DVR_NOMOREFILE;
  // Copied out under the lock, so that a Close on another thread cannot remove the item meanwhile.
  fill(s.items[s.next], static_cast<DWORD>(s.next));
  ++s.next;
  return NET_DVR_FILE_SUCCESS;
}

template <typename Item>
BOOL Close(std::map<LONG, Search<Item>>& table, LONG handle, Trace& trace) {
  if (!Ready()) return FALSE;
  std::lock_guard<std::mutex> lock(G().mu);
  auto it = table.find(handle);
  if (it == table.end()) return Fail(NET_DVR_INVALID_HANDLE);
  trace.device = it->second.device;
  table.erase(it);
  return Ok();
}

// Motion is a known event kind but does not count as smart.
bool SmartEvent(const std::string& kind) { return kind != "motion" && devsim::KnownEventKind(kind); }

// Broken searches stay in their tables, so that the program still gets an answer for its handle
// and can close it. The notify flag is not used, as searches post no exception of their own.
void SearchesLost(LONG login, bool) {
  std::lock_guard<std::mutex> lock(G().mu);
  for (auto& s : G().logs) {
    if (s.second.login == login) s.second.broken = true;
  }
  for (auto& s : G().files) {
    if (s.second.login == login) s.second.broken = true;
  }
}

void CloseAllSearches() {
  std::lock_guard<std::mutex> lock(G().mu);
  G().logs.clear();
  G().files.clear();
}

const bool kRegistered = RegisterOwner({&SearchesLost, nullptr, &CloseAllSearches, nullptr});

}  // namespace

NET_DVR_API LONG NET_DVR_FindDVRLog_V50(LONG lUserID, NET_DVR_FIND_LOG_COND* pFindCond) {
  Trace trace("NET_DVR_FindDVRLog_V50");
  if (!Ready()) return -1;
  if (!pFindCond || pFindCond->dwSelectMode > LOG_SELECT_BY_TYPE_AND_TIME) return FailHandle(NET_DVR_PARAMETER_ERROR);
  const NET_DVR_FIND_LOG_COND cond = *pFindCond;
  // The mode is read as bits, so the combined mode turns on both filters and a mode without either
  // bit lets each type and time pass.
  const bool byType = cond.dwSelectMode & LOG_SELECT_BY_TYPE;
  const bool byTime = cond.dwSelectMode & LOG_SELECT_BY_TIME;
  devsim::DateTime from, to;
  if (byTime && (!ReadSearchTime(cond.struStartTime, &from) || !ReadSearchTime(cond.struEndTime, &to))) {
    return FailHandle(NET_DVR_PARAMETER_ERROR);
  }
  trace.detail = "mode=" + std::to_string(cond.dwSelectMode) + " major=" + std::to_string(cond.dwMajorType) +
                 " minor=" + std::to_string(cond.dwMinorType);
  if (byTime) trace.detail += " from=" + devsim::Format(from) + " to=" + devsim::Format(to);
  std::vector<devsim::LogEntry> found;
  int delay = 0;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            for (const devsim::LogEntry& e : d.log) {
              // A major or minor type of 0 matches any type, and each is checked on its own.
              if (byType && cond.dwMajorType != 0 && MajorTypeOf(e.kind) != cond.dwMajorType) continue;
              if (byType && cond.dwMinorType != 0 && MinorTypeOf(e) != cond.dwMinorType) continue;
              // Both ends belong to the span: an entry exactly at from or at to is found.
              if (byTime && (e.time < from || to < e.time)) continue;
              if (cond.byOnlySmart && !(e.kind == devsim::LogKind::kAlarm && SmartEvent(e.event))) continue;
              found.push_back(e);
            }
            return devsim::Status::kOk;
          },
          &trace.device, &delay)) {
    return -1;
  }
  // Entries of the same second keep the order of the device's log.
  std::stable_sort(found.begin(), found.end(),
                   [](const devsim::LogEntry& a, const devsim::LogEntry& b) { return a.time < b.time; });
  // Cut only after sorting, so the earliest entries are kept: of 2500 matches the last 500 are
  // dropped, and a new search from the time of the last record finds them.
  if (found.size() > kMaxLogsPerSearch) found.resize(kMaxLogsPerSearch);
  return Start(G().logs, &G().nextLog, lUserID, trace.device, std::move(found), delay);
}

NET_DVR_API LONG NET_DVR_FindNextLog_V50(LONG lLogHandle, NET_DVR_LOG_V50* lpLogData) {
  Trace trace("NET_DVR_FindNextLog_V50");
  return Next(G().logs, lLogHandle, lpLogData != nullptr, trace,
              [&](const devsim::LogEntry& e, DWORD) { FillLogRecord(e, lpLogData); });
}

NET_DVR_API BOOL NET_DVR_FindLogClose_V30(LONG lLogHandle) {
  Trace trace("NET_DVR_FindLogClose_V30");
  return Close(G().logs, lLogHandle, trace);
}

NET_DVR_API LONG NET_DVR_FindFile_V40(LONG lUserID, NET_DVR_FILECOND_V40* pFindCond) {
  Trace trace("NET_DVR_FindFile_V40");
  if (!Ready()) return -1;
  devsim::DateTime from, to;
  // 0xff asks for locked and unlocked files alike, 0 and 1 for one of the two; other values are
  // refused here, before the device is asked.
  if (!pFindCond || !ReadTime(pFindCond->struStartTime, &from) || !ReadTime(pFindCond->struStopTime, &to) ||
      pFindCond->dwFileType > FILE_TYPE_MANUAL ||
      (pFindCond->dwIsLocked != 0 && pFindCond->dwIsLocked != 1 && pFindCond->dwIsLocked != 0xff)) {
    return FailHandle(NET_DVR_PARAMETER_ERROR);
  }
  const NET_DVR_FILECOND_V40 cond = *pFindCond;
  trace.detail = "channel=" + std::to_string(cond.lChannel) + " from=" + devsim::Format(from) +
                 " to=" + devsim::Format(to);
  std::vector<devsim::Recording> found;
  int delay = 0;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            if (!FindChannel(d, cond.lChannel)) {
              return devsim::Status::kNoChannel;
            }
            for (const devsim::Recording& r : d.recordings) {
              if (r.channel != cond.lChannel) continue;
              if (cond.dwFileType != FILE_TYPE_ALL && FileTypeOf(r.type) != cond.dwFileType) continue;
              if (cond.dwIsLocked != 0xff && (r.locked ? 1u : 0u) != cond.dwIsLocked) continue;
              // A file counts when it overlaps the span, even partly. For 10:00 to 11:00, a
              // recording from 09:30 to 10:01 is found, while one from 11:00 to 12:00 only touches
              // the end and is not.
              if (!(r.start < to) || !(from < r.end)) continue;
              found.push_back(r);
            }
            return devsim::Status::kOk;
          },
          &trace.device, &delay)) {
    return -1;
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const devsim::Recording& a, const devsim::Recording& b) { return a.start < b.start; });
  return Start(G().files, &G().nextFile, lUserID, trace.device, std::move(found), delay);
}

NET_DVR_API LONG NET_DVR_FindNextFile_V40(LONG lFindHandle, NET_DVR_FINDDATA_V40* lpFindData) {
  Trace trace("NET_DVR_FindNextFile_V40");
  // The fill function runs only for a non-null output pointer, as Next checks it first; index is
  // the file's place in the sorted result, from 0.
  return Next(G().files, lFindHandle, lpFindData != nullptr, trace,
              [&](const devsim::Recording& r, DWORD index) { FillFindData(r, index, lpFindData); });
}

NET_DVR_API BOOL NET_DVR_FindClose_V30(LONG lFindHandle) {
  Trace trace("NET_DVR_FindClose_V30");
  return Close(G().files, lFindHandle, trace);
}
