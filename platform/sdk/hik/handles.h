// Inside the SDK: the tables of handles (searches, downloads, playbacks, live views) and what
// live views and playbacks share as players with a PlayCtrl port.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/player.h"
#include "platform/sdk/hik/sdk_state.h"

namespace hiksdk {

// Items by handle; T has the member `login`.
template <typename T>
class HandleTable {
 public:
  using Entry = std::pair<LONG, std::shared_ptr<T>>;
  void Put(LONG handle, std::shared_ptr<T> item) {
    std::lock_guard<std::mutex> lock(mu_);
    items_[handle] = std::move(item);
  }
  std::shared_ptr<T> Find(LONG handle) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = items_.find(handle);
    return it == items_.end() ? nullptr : it->second;
  }
  // Removes the item; null when there is none.
  std::shared_ptr<T> Take(LONG handle) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = items_.find(handle);
    if (it == items_.end()) return nullptr;
    std::shared_ptr<T> item = std::move(it->second);
    items_.erase(it);
    return item;
  }
  std::vector<Entry> OfLogin(LONG login) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Entry> found;
    for (const auto& entry : items_) {
      if (entry.second->login == login) found.push_back(entry);
    }
    return found;
  }
  std::vector<Entry> TakeAll() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Entry> all(items_.begin(), items_.end());
    items_.clear();
    return all;
  }

 private:
  mutable std::mutex mu_;
  std::map<LONG, std::shared_ptr<T>> items_;
};

// A live view or playback: its player and PlayCtrl port.
struct PlayerEntry {
  LONG handle = -1;
  LONG login = -1;
  std::string device;
  LONG port = -1;
  std::unique_ptr<media::Player> player;
  std::mutex mu;
  bool stopping = false;  // stopped by the program or at clean-up: its events are not acted on

  // Runs fn (calls on the player) unless the entry is stopping. The player's opening, stopping
  // and seeking come from the program's threads and the SDK's: one at a time, and none after
  // the stop. Never called from the player's events (an open waits for them).
  template <typename Fn>
  void Command(Fn fn) {
    std::lock_guard<std::mutex> order(commandMu);
    {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) return;
    }
    fn(*player);
  }
  // Runs fn on the player, stopped or not (a playback may change its player meanwhile).
  template <typename Fn>
  void Use(Fn fn) {
    std::lock_guard<std::mutex> order(commandMu);
    fn(*player);
  }

  // Stops for good: no more events are acted on, the window shows its own painting again.
  void Retire() {
    {
      std::lock_guard<std::mutex> lock(mu);
      stopping = true;
    }
    std::lock_guard<std::mutex> order(commandMu);
    player->Stop();
    ClosePort(port);
  }

 private:
  std::mutex commandMu;
};

// The program's stop of a live view or playback.
template <typename T>
BOOL StopEntry(HandleTable<T>& table, Trace& trace, LONG handle) {
  trace.detail = "handle=" + std::to_string(handle);
  if (!Ready()) return FALSE;
  std::shared_ptr<T> entry = table.Take(handle);
  if (!entry) return Fail(NET_DVR_INVALID_HANDLE);
  trace.device = entry->device;
  entry->Retire();
  return Ok();
}

// The entry of a handle for a call on it (the error set when there is none).
template <typename T>
std::shared_ptr<T> EntryFor(const HandleTable<T>& table, Trace& trace, LONG handle) {
  trace.detail = "handle=" + std::to_string(handle);
  if (!Ready()) return nullptr;
  std::shared_ptr<T> entry = table.Find(handle);
  if (!entry) {
    Fail(NET_DVR_INVALID_HANDLE);
    return nullptr;
  }
  trace.device = entry->device;
  return entry;
}

// A picture of the player into a file.
BOOL Capture(PlayerEntry& entry, const char* path, media::ImageFormat format);

}  // namespace hiksdk
