/*
 * Holds process-wide values and one map of camera logins that threads share. Each map method takes
 * the same lock for its whole body and hands results out as copies, so no caller keeps a reference
 * into the map after the lock is released.
 */
#include "session/global_singleton.h"

std::wstring CommandLineText;
std::atomic<int32_t> ScreenWidth{0};
std::atomic<int32_t> ScreenHeight{0};

bool CameraLoginCacheMap::Find(const std::string& cameraId, CameraLogin* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(cameraId);
  if (it == entries_.end()) return false;
  if (out) *out = it->second;
  return true;
}

CameraLogin CameraLoginCacheMap::Insert(const CameraLogin& login) {
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace does not overwrite, so the first login wins: with handle 7 kept, inserting handle 9
  // returns the login with 7.
  return entries_.emplace(login.CameraID, login).first->second;
}

bool CameraLoginCacheMap::Drop(const std::string& cameraId, int64_t loginId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(cameraId);
  if (it == entries_.end() || it->second.LoginID != loginId) return false;
  entries_.erase(it);
  return true;
}

std::map<std::string, CameraLogin> CameraLoginCacheMap::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

std::size_t CameraLoginCacheMap::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

void CameraLoginCacheMap::ClearForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

CameraLoginCacheMap& GetCameraLoginCache() {
  static CameraLoginCacheMap cache;
  return cache;
}
