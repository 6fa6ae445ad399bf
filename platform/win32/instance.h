// One running instance per user: a lock file held with flock and, beside it, a local
// socket over which a later instance asks the running one to restore its main window.
//
// The lock belongs to the open file, so it goes away with the process, also after a crash:
// a stale lock never blocks the next start. A program that starts itself anew (a restart
// after logging out) calls Release() first, so the new process becomes the first instance.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace win32 {

class SingleInstance {
 public:
  enum class Result {
    First,           // this process holds the lock and answers restore requests
    AlreadyRunning,  // another process holds it and was asked to restore its window
    Error,           // the lock file cannot be made (folder missing or not writable)
  };

  // Called on a listener thread of this object (never on the caller's thread) each time a
  // later instance asks to restore the window: hand the work to the UI thread (post a
  // message), do not block here.
  using RestoreHandler = std::function<void()>;

  // The lock is "<name>.lock" and the socket "<name>.sock" in `folder`. An empty folder
  // means the user's own runtime folder ($XDG_RUNTIME_DIR/sentrella, or the stand-ins'
  // configuration folder when there is no runtime folder); both are private to the user.
  explicit SingleInstance(std::string name, std::string folder = {});
  ~SingleInstance();  // releases
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Tries to become the running instance. On AlreadyRunning the running instance has been
  // asked to restore its window; restoreAcknowledged() tells whether it confirmed within
  // the time-out. Calling Acquire again while holding the lock returns First. When the
  // socket cannot be made (a folder path too long for a socket name), the lock still makes
  // this the only instance; later ones then get no confirmation.
  Result Acquire(RestoreHandler onRestore);
  bool restoreAcknowledged() const;

  // Gives the lock up and stops answering; a program started after this call (or a later
  // Acquire) becomes the running instance.
  void Release();
  bool held() const;

  const std::string& lockPath() const;
  const std::string& socketPath() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace win32
