#include "webapi/RecorderLoginUses.h"

#include <map>
#include <mutex>
#include <utility>

#include "webapi/HostBrand.h"

namespace {

struct Uses {
  int count = 0;
  std::function<void()> logout;  // set once the map gave the login up
};

struct Table {
  std::mutex mutex;
  std::map<std::pair<int, long long>, Uses> uses;
};

// Never destroyed: a use may end on a worker after the process's statics are gone.
Table& Logins() {
  static auto* table = new Table;
  return *table;
}

// A Hikvision login id starts at 0; a Dahua login handle of 0 is a failed login.
bool IsLogin(int brand, long long login) { return login > 0 || (login == 0 && brand != kDahuaBrand); }

}  // namespace

RecorderLoginUse::RecorderLoginUse(int brand, long long login) : m_brand(brand), m_login(login) {
  if (!IsLogin(brand, login)) return;
  Table& t = Logins();
  std::lock_guard<std::mutex> lock(t.mutex);
  ++t.uses[{brand, login}].count;
  m_held = true;
}

RecorderLoginUse::RecorderLoginUse(RecorderLoginUse&& other) noexcept
    : m_brand(other.m_brand), m_login(other.m_login), m_held(std::exchange(other.m_held, false)) {}

RecorderLoginUse& RecorderLoginUse::operator=(RecorderLoginUse&& other) noexcept {
  if (this != &other) {
    Reset();
    m_brand = other.m_brand;
    m_login = other.m_login;
    m_held = std::exchange(other.m_held, false);
  }
  return *this;
}

void RecorderLoginUse::Reset() {
  if (!m_held) return;
  m_held = false;
  std::function<void()> logout;
  {
    Table& t = Logins();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.uses.find({m_brand, m_login});
    if (it == t.uses.end() || --it->second.count > 0) return;
    logout = std::move(it->second.logout);
    t.uses.erase(it);
  }
  if (logout) logout();
}

void RetireRecorderLogin(int brand, long long login, std::function<void()> logout) {
  {
    Table& t = Logins();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.uses.find({brand, login});
    if (it != t.uses.end()) {
      it->second.logout = std::move(logout);
      return;
    }
  }
  if (logout) logout();
}
