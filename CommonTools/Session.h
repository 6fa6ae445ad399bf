// The process-wide state of one signed-in visit: the session object `global_singleton`,
// reached through boost::serialization::singleton<global_singleton>::get_mutable_instance(),
// and the copies of the signed-in user's name, id and token beside it. The main program
// owns it (session/); it lives here, below the web-service client, because the web calls
// read the addresses, the token, the start module and the areas from it.
//
// Worker threads read the session while the user-interface thread may still be writing it,
// so every text is guarded by its own lock and every number is atomic. A text is read whole
// (`get()` or a conversion to std::string) and written whole (assignment).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include <boost/serialization/singleton.hpp>

class CMainFrameWnd;

// One 8-bit text that any thread may read while another replaces it.
class SessionText {
 public:
  SessionText() = default;
  SessionText(const SessionText&) = delete;
  SessionText& operator=(const SessionText&) = delete;

  SessionText& operator=(const std::string& value);
  std::string get() const;
  operator std::string() const { return get(); }
  bool empty() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::string value_;
};

// A map keyed by an id (rights and areas of the user), safe to read from any thread.
class SessionIdMap {
 public:
  SessionIdMap() = default;
  SessionIdMap(const SessionIdMap&) = delete;
  SessionIdMap& operator=(const SessionIdMap&) = delete;

  bool Contains(int32_t key) const;
  void Set(int32_t key, int32_t value);
  void Assign(std::map<int32_t, int32_t> entries);
  std::map<int32_t, int32_t> Snapshot() const;
  bool Empty() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::map<int32_t, int32_t> entries_;
};

class global_singleton {
 public:
  global_singleton() = default;
  // The holder's end empties every text and map; the object itself stays in place.
  ~global_singleton();
  global_singleton(const global_singleton&) = delete;
  global_singleton& operator=(const global_singleton&) = delete;

  std::atomic<CMainFrameWnd*> MainFrame{nullptr};  // set while the main window exists
  std::atomic<bool> ComLoginReady{false};
  SessionText BaseAddr;        // the platform's base address, "http://host[:port]/"
  SessionText ServerAddr;      // the monitoring web API ("M10"), ends with "/"
  SessionText LiveServerAddr;  // the live and recording server ("D63")
  SessionText IdentityCode;
  SessionText IdentityName;
  std::atomic<int32_t> LoginMode{0};
  std::atomic<int32_t> KeepStreamUrl{1};
  std::atomic<int32_t> StartModule{4};  // 1 campus module, 4 canteen module
  std::atomic<int32_t> RecorderSdk{1};
  SessionText Token;
  SessionIdMap Rights;
  SessionIdMap Areas;
  std::atomic<int32_t> AllRights{1};  // 1: every right, Rights is not consulted
  std::atomic<int32_t> AllAreas{1};   // 1: no area filter, Areas is not consulted
  std::atomic<int32_t> PlaySound{0};
  std::atomic<int32_t> FullScreenPlay{0};
  std::atomic<bool> OutsideSchool{false};
};

// Copies of the signed-in user kept beside the session (filled by the login back-end) and the
// canteen platform's address (filled by the main window at start-up).
extern SessionText CurrentUserName;
extern SessionText CurrentUserID;
extern SessionText CurrentToken;
extern SessionText CanteenServerAddr;


// The token of the signed-in user as the platform calls need it: the session's token when the
// platform started the program with one, otherwise the token of the interactive sign-in.
std::string SignedInToken();
