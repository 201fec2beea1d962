#include "SessionLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "UserDirs.h"

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The runtime folder, where the system removes what is left at the session's end;
// "" where neither it nor the state folder can hold a lock of this user's alone.
std::string LockFolder() {
  std::string runtime = Variable("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime.front() == '/') return runtime;
  std::string state = StateHome() + "/skyturn";
  if (MakeOwnFolder(state).Fault != TFolderFault::kNone) return "";
  return state;
}

}  // namespace

std::string TSessionLock::SessionName() {
  const std::string wayland = Variable("WAYLAND_DISPLAY");
  return wayland.empty() ? Variable("DISPLAY") : wayland;
}

bool TSessionLock::Take() {
  std::string file = SessionName();
  std::replace(file.begin(), file.end(), '/', '_');
  const std::string folder = LockFolder();
  // A lock that cannot be made at all keeps no second watcher out, and stops none.
  if (folder.empty()) return true;
  const std::string path = folder + "/skyturn-idle-" + file + ".lock";
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return true;
  return ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

TSessionLock::~TSessionLock() {
  if (fd_ >= 0) ::close(fd_);
}
