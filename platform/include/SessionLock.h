// One idle watcher a session: a lock on a file named after the session's display
// (Wayland's where there is one, else X's), in $XDG_RUNTIME_DIR, or where that is
// not set in the state folder (UserDirs.h). The system lets go of it when the
// process ends, however it ends.
#pragma once

#include <string>

class TSessionLock final {
 public:
  TSessionLock() = default;
  ~TSessionLock();
  TSessionLock(const TSessionLock&) = delete;
  TSessionLock& operator=(const TSessionLock&) = delete;

  // Whether this process now holds the lock: false while another does.
  bool Take();
  // The session's name as the lock's file carries it: its display.
  static std::string SessionName();

 private:
  int fd_ = -1;
};
