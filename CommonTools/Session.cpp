#include "CommonTools/Session.h"

#include <utility>

SessionText& SessionText::operator=(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  value_ = value;
  return *this;
}

std::string SessionText::get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return value_;
}

bool SessionText::empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return value_.empty();
}

void SessionText::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  value_.clear();
}

bool SessionIdMap::Contains(int32_t key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.count(key) != 0;
}

void SessionIdMap::Set(int32_t key, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[key] = value;
}

void SessionIdMap::Assign(std::map<int32_t, int32_t> entries) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_ = std::move(entries);
}

std::map<int32_t, int32_t> SessionIdMap::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

bool SessionIdMap::Empty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.empty();
}

void SessionIdMap::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

global_singleton::~global_singleton() {
  for (SessionText* text : {&BaseAddr, &ServerAddr, &LiveServerAddr, &IdentityCode, &IdentityName, &Token}) {
    text->clear();
  }
  Rights.Clear();
  Areas.Clear();
  MainFrame = nullptr;
}

SessionText CurrentUserName;
SessionText CurrentUserID;
SessionText CurrentToken;
SessionText CanteenServerAddr;

std::string SignedInToken() {
  std::string token = boost::serialization::singleton<global_singleton>::get_const_instance().Token.get();
  return token.empty() ? CurrentToken.get() : token;
}
