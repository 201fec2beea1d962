#include "Place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

bool IsRegular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TPlace::TPlace(const std::string& name) {
  const auto slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  leaf_ = slash == std::string::npos ? name : name.substr(slash + 1);
  folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) folderError_ = errno;
}

TPlace::~TPlace() {
  if (folder_ >= 0) ::close(folder_);
}

bool TPlace::HasFolder() const {
  if (folder_ >= 0) return true;
  errno = folderError_;
  return false;
}

int TPlace::Open(int flags, unsigned mode) const {
  if (!HasFolder()) return -1;
  return ::openat(folder_, leaf_.c_str(), flags | O_CLOEXEC, mode);
}

bool TPlace::FollowLinks() {
  if (!HasFolder()) return false;
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat st {};
    // Nothing there yet: this is the file.
    if (::fstatat(folder_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    if (st.st_uid != ::geteuid()) {
      errno = EACCES;
      return false;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(folder_, leaf_.c_str(), target, sizeof target);
    if (n < 0) return false;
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

int TPlace::OpenOwnFile(int flags, unsigned mode) {
  if (!FollowLinks()) return -1;
  struct stat st {};
  if (::fstatat(folder_, leaf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
    errno = EACCES;
    return -1;
  }
  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd = ::openat(folder_, leaf_.c_str(),
                          (flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // What was checked above may have been swapped for something else since.
  int error = IsRegular(fd) ? 0 : EACCES;
  if (error == 0 && truncate && ::ftruncate(fd, 0) != 0) error = errno;
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}
