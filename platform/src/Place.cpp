#include "Place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

}  // namespace

TPlace::TPlace(const std::string& name) {
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  leaf_ = slash == std::string::npos ? name : name.substr(slash + 1);
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

TPlace::~TPlace() {
  if (folder_ >= 0) ::close(folder_);
}

int TPlace::Open(int flags, unsigned mode) const {
  if (folder_ < 0) return -1;
  return ::openat(folder_, leaf_.c_str(), flags | O_CLOEXEC, mode);
}

bool TPlace::FollowLinks() {
  for (int links = 0; links < kMaxLinks; ++links) {
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(folder_, leaf_.c_str(), target, sizeof target);
    // Not a link (EINVAL), or nothing there yet: this is the file.
    if (n < 0) return errno == EINVAL || errno == ENOENT;
    if (n == sizeof target) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string link(target, static_cast<std::size_t>(n));
    const auto slash = link.rfind('/');
    if (slash != std::string::npos) {
      // Relative to the link's own folder, as the kernel reads it.
      const int next =
          ::openat(folder_, link.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return false;
      ::close(std::exchange(folder_, next));
    }
    leaf_ = slash == std::string::npos ? link : link.substr(slash + 1);
  }
  errno = ELOOP;
  return false;
}
