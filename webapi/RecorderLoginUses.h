// The uses of recorders' device logins outside the map of recording hosts: a playback or a
// download runs over the login its host had when it started. The map gives a login up when
// its recorder is saved again; the login must then stay open until the last playback or
// download over it ends, and be logged out by that end. A login is known by its host's brand
// and the SDK's handle, since the two SDKs count their handles apart.
//
// Any thread may take, end or give up a use.
#pragma once

#include <functional>

// One playback's or download's use of a login; the use ends with the object or its Reset.
class RecorderLoginUse {
 public:
  RecorderLoginUse() = default;
  // Uses the login; nothing for no login (-1, or 0 for a Dahua handle).
  RecorderLoginUse(int brand, long long login);
  ~RecorderLoginUse() { Reset(); }
  RecorderLoginUse(RecorderLoginUse&& other) noexcept;
  RecorderLoginUse& operator=(RecorderLoginUse&& other) noexcept;
  RecorderLoginUse(const RecorderLoginUse&) = delete;
  RecorderLoginUse& operator=(const RecorderLoginUse&) = delete;

  // Ends the use: when it was the last of a login given up, the login's logout runs here.
  void Reset();
  bool Holds() const { return m_held; }

 private:
  int m_brand = 0;
  long long m_login = -1;
  bool m_held = false;
};

// The map gives the login up: `logout` runs at once when no playback or download uses it, else
// by the end of its last use (on that use's thread, so it must not wait on the recorder).
void RetireRecorderLogin(int brand, long long login, std::function<void()> logout);
