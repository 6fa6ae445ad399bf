// Downloads of recordings into local files. A transfer starts with NET_DVR_PlayBackControl
// (NET_DVR_PLAYSTART) and runs on a thread of its own, writing the recording's real media at a
// network's pace so that the position grows; by time it writes the parts of the channel's
// recordings that fall into the time (MPEG-TS media is cut at packet boundaries; other media
// cannot be cut and the recording that covers most of the time is written whole).
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/blocks.h"
#include "platform/sdk/hik/sdk_state.h"

using namespace hiksdk;

namespace {

// What a transfer moves per second, and in how many steps at least.
constexpr int64_t kBytesPerSecond = 4 << 20;
constexpr int64_t kMinSteps = 50;
constexpr int64_t kMinChunk = 4096;
constexpr int64_t kMaxChunk = 256 << 10;
constexpr int64_t kTsPacket = 188;

struct Piece {
  std::string media;
  int64_t from = 0;
  int64_t to = 0;  // exclusive
};

struct Transfer {
  LONG login = -1;
  std::string device;
  std::string path;
  std::vector<Piece> pieces;
  int64_t total = 0;
  std::atomic<int64_t> written{0};
  std::atomic<bool> done{false};
  std::atomic<bool> broken{false};
  bool started = false;
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  std::thread worker;

  ~Transfer() {
    if (worker.joinable()) worker.detach();  // only when its own thread lets the last reference go
  }
  void Run();
  void Halt() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stop = true;
    }
    cv.notify_all();
    if (worker.joinable()) worker.join();
  }
};

void Transfer::Run() {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    broken = true;
    return;
  }
  const int64_t chunk = std::min(kMaxChunk, std::max(kMinChunk, total / kMinSteps));
  std::vector<char> buffer(static_cast<size_t>(chunk));
  const auto begin = std::chrono::steady_clock::now();
  for (const Piece& p : pieces) {
    std::ifstream in(p.media, std::ios::binary);
    in.seekg(p.from);
    for (int64_t at = p.from; at < p.to;) {
      const int64_t n = std::min(chunk, p.to - at);
      if (!in.read(buffer.data(), n) || !out.write(buffer.data(), n)) {
        broken = true;
        return;
      }
      at += n;
      written += n;
      // Keep to the network's pace; a stop ends the wait at once.
      const auto due = begin + std::chrono::microseconds(written.load() * 1000000 / kBytesPerSecond);
      std::unique_lock<std::mutex> lock(mu);
      if (cv.wait_until(lock, due, [this] { return stop; })) return;
    }
  }
  out.close();
  if (!out) {
    broken = true;
    return;
  }
  done = true;
}

struct Transfers {
  std::mutex mu;
  std::map<LONG, std::shared_ptr<Transfer>> table;
};

Transfers& G() {
  static Transfers* transfers = new Transfers();
  return *transfers;
}

std::shared_ptr<Transfer> Find(LONG handle) {
  std::lock_guard<std::mutex> lock(G().mu);
  auto it = G().table.find(handle);
  return it == G().table.end() ? nullptr : it->second;
}

bool IsTransportStream(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char bytes[kTsPacket * 2 + 1] = {};
  if (!in.read(bytes, sizeof bytes)) return false;
  return bytes[0] == 0x47 && bytes[kTsPacket] == 0x47 && bytes[kTsPacket * 2] == 0x47;
}

int64_t MediaSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<int64_t>(size);
}

// The local file must be writable before a transfer is handed out.
bool Creatable(const std::string& path) {
  std::ofstream probe(path, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(probe);
}

// Hands the transfer out once its local file can be written.
LONG Register(Trace& trace, const std::shared_ptr<Transfer>& t, LONG login, const char* path) {
  if (!Creatable(path)) return FailHandle(NET_DVR_CREATEFILE_ERROR);
  t->login = login;
  t->device = trace.device;
  t->path = path;
  const LONG id = NewPlaybackHandle();
  trace.detail += " handle=" + std::to_string(id);
  std::lock_guard<std::mutex> lock(G().mu);
  G().table[id] = t;
  Ok();
  return id;
}

bool DownloadControl(LONG handle, DWORD code, const void*, DWORD, void*, DWORD*, BOOL* result) {
  std::shared_ptr<Transfer> t = Find(handle);
  if (!t) return false;
  if (code != NET_DVR_PLAYSTART) {
    *result = Fail(NET_DVR_NOSUPPORT);
    return true;
  }
  std::lock_guard<std::mutex> lock(t->mu);
  if (t->started) {
    *result = Fail(NET_DVR_ORDER_ERROR);
    return true;
  }
  t->started = true;
  t->worker = std::thread([t] { t->Run(); });
  *result = Ok();
  return true;
}

void TransfersLost(LONG login, bool notify) {
  std::vector<std::pair<LONG, std::shared_ptr<Transfer>>> lost;
  {
    std::lock_guard<std::mutex> lock(G().mu);
    for (auto& entry : G().table) {
      if (entry.second->login == login && !entry.second->done && !entry.second->broken) lost.push_back(entry);
    }
  }
  for (auto& entry : lost) {
    entry.second->broken = true;
    entry.second->Halt();
    if (notify) PostException(EXCEPTION_PLAYBACK, login, entry.first);
  }
}

void StopAllTransfers() {
  std::map<LONG, std::shared_ptr<Transfer>> all;
  {
    std::lock_guard<std::mutex> lock(G().mu);
    all.swap(G().table);
  }
  for (auto& entry : all) entry.second->Halt();
}

const bool kRegistered = [] {
  HandleOwner owner;
  owner.lost = &TransfersLost;
  owner.closeAll = &StopAllTransfers;
  owner.control = &DownloadControl;
  return RegisterOwner(owner);
}();

}  // namespace

NET_DVR_API LONG NET_DVR_GetFileByName(LONG lUserID, const char* sDVRFileName, const char* sSavedFileName) {
  Trace trace("NET_DVR_GetFileByName");
  if (!Ready()) return -1;
  if (!sDVRFileName || !sSavedFileName || !*sSavedFileName) return FailHandle(NET_DVR_PARAMETER_ERROR);
  const std::string name = FieldText(sDVRFileName, 100);
  trace.detail = "file=" + name;
  auto t = std::make_shared<Transfer>();
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            for (const devsim::Recording& r : d.recordings) {
              if (r.file != name) continue;
              const int64_t size = MediaSize(r.media);
              if (size < 0) return devsim::Status::kNoSuchFile;
              t->pieces.push_back({r.media, 0, size});
              t->total = size;
              return devsim::Status::kOk;
            }
            return devsim::Status::kNoSuchFile;
          },
          &trace.device)) {
    return -1;
  }
  return Register(trace, t, lUserID, sSavedFileName);
}

NET_DVR_API LONG NET_DVR_GetFileByTime(LONG lUserID, LONG lChannel, NET_DVR_TIME* lpStartTime,
                                       NET_DVR_TIME* lpStopTime, const char* sSavedFileName) {
  Trace trace("NET_DVR_GetFileByTime");
  if (!Ready()) return -1;
  devsim::DateTime from, to;
  if (!lpStartTime || !lpStopTime || !sSavedFileName || !*sSavedFileName || !ReadTime(*lpStartTime, &from) ||
      !ReadTime(*lpStopTime, &to) || !(from < to)) {
    return FailHandle(NET_DVR_PARAMETER_ERROR);
  }
  trace.detail = "channel=" + std::to_string(lChannel) + " from=" + devsim::Format(from) + " to=" + devsim::Format(to);
  auto t = std::make_shared<Transfer>();
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            if (std::none_of(d.channels.begin(), d.channels.end(),
                             [&](const devsim::Channel& c) { return c.number == lChannel; })) {
              return devsim::Status::kNoChannel;
            }
            std::vector<const devsim::Recording*> hits;
            for (const devsim::Recording& r : d.recordings) {
              if (r.channel == lChannel && r.start < to && from < r.end && MediaSize(r.media) > 0) hits.push_back(&r);
            }
            if (hits.empty()) return devsim::Status::kNoSuchFile;
            std::sort(hits.begin(), hits.end(),
                      [](const devsim::Recording* a, const devsim::Recording* b) { return a->start < b->start; });
            const bool cut = std::all_of(hits.begin(), hits.end(),
                                         [](const devsim::Recording* r) { return IsTransportStream(r->media); });
            const int64_t lo = devsim::ToSeconds(from), hi = devsim::ToSeconds(to);
            if (!cut) {
              const devsim::Recording* best = hits.front();
              int64_t bestCover = -1;
              for (const devsim::Recording* r : hits) {
                const int64_t cover = std::min(hi, devsim::ToSeconds(r->end)) - std::max(lo, devsim::ToSeconds(r->start));
                if (cover > bestCover) {
                  bestCover = cover;
                  best = r;
                }
              }
              t->pieces.push_back({best->media, 0, MediaSize(best->media)});
            } else {
              for (const devsim::Recording* r : hits) {
                const int64_t size = MediaSize(r->media);
                const int64_t s = devsim::ToSeconds(r->start), e = devsim::ToSeconds(r->end);
                const int64_t span = std::max<int64_t>(1, e - s);
                int64_t a = size * (std::max(lo, s) - s) / span;
                int64_t b = size * (std::min(hi, e) - s) / span;
                a -= a % kTsPacket;
                b = std::min(size, b + (kTsPacket - b % kTsPacket) % kTsPacket);
                if (b > a) t->pieces.push_back({r->media, a, b});
              }
            }
            for (const Piece& p : t->pieces) t->total += p.to - p.from;
            return devsim::Status::kOk;
          },
          &trace.device)) {
    return -1;
  }
  return Register(trace, t, lUserID, sSavedFileName);
}

NET_DVR_API int NET_DVR_GetDownloadPos(LONG lFileHandle) {
  Trace trace("NET_DVR_GetDownloadPos");
  trace.detail = "handle=" + std::to_string(lFileHandle);
  if (!Ready()) return -1;
  std::shared_ptr<Transfer> t = Find(lFileHandle);
  if (!t) return FailHandle(NET_DVR_INVALID_HANDLE);
  trace.device = t->device;
  if (t->broken) return FailHandle(NET_DVR_NETWORK_EXCEPTION);
  Ok();
  if (t->done) return 100;
  if (t->total <= 0) return 0;
  // 100 only once the file is complete.
  return static_cast<int>(std::min<int64_t>(99, t->written.load() * 100 / t->total));
}

NET_DVR_API BOOL NET_DVR_StopGetFile(LONG lFileHandle) {
  Trace trace("NET_DVR_StopGetFile");
  trace.detail = "handle=" + std::to_string(lFileHandle);
  if (!Ready()) return FALSE;
  std::shared_ptr<Transfer> t;
  {
    std::lock_guard<std::mutex> lock(G().mu);
    auto it = G().table.find(lFileHandle);
    if (it == G().table.end()) return Fail(NET_DVR_INVALID_HANDLE);
    t = it->second;
    G().table.erase(it);
  }
  trace.device = t->device;
  t->Halt();
  return Ok();
}
