#include "Place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

struct TSplitName {
  std::string folder;  // up to and with the last slash; empty without one
  std::string leaf;
};

TSplitName Split(const std::string& name) {
  const auto slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

TDescriptor OpenFolder(int at, const std::string& path) {
  return TDescriptor(::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The link's text; false and errno when it cannot be read whole.
bool ReadLink(int folder, const char* leaf, std::string& target) {
  char text[PATH_MAX];
  const ssize_t n = ::readlinkat(folder, leaf, text, sizeof text);
  if (n < 0) return false;
  if (n == sizeof text) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(text, static_cast<std::size_t>(n));
  return true;
}

// Only the user's own links are followed.
bool Followable(const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  errno = EACCES;
  return false;
}

}  // namespace

bool MayAccess(int folder, const char* name, int mode) {
  if (::faccessat(folder, name, mode, AT_EACCESS) != 0) return false;
  if ((mode & W_OK) == 0) return true;
  // Root may write any file; one that nobody may write was made read-only on
  // purpose, and root leaves it so too, as editors do.
  struct stat st {};
  if (::fstatat(folder, name, &st, 0) != 0 || S_ISDIR(st.st_mode) || (st.st_mode & 0222) != 0) {
    return true;
  }
  errno = EACCES;
  return false;
}

bool IsRegular(const TDescriptor& fd) {
  struct stat st {};
  return ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
}

TPlace::TPlace(const std::string& name) {
  TSplitName split = Split(name);
  folder_ = OpenFolder(AT_FDCWD, split.folder.empty() ? "." : split.folder);
  if (!folder_) folderError_ = errno;
  leaf_ = std::move(split.leaf);
}

bool TPlace::HasFolder() const {
  if (folder_) return true;
  errno = folderError_;
  return false;
}

TDescriptor TPlace::Open(int flags, unsigned mode) const {
  if (!HasFolder()) return {};
  return TDescriptor(::openat(Folder(), Leaf(), flags | O_CLOEXEC, mode));
}

bool TPlace::FollowLinks() {
  if (!HasFolder()) return false;
  for (int links = 0; links < kMaxLinks; ++links) {
    struct stat st {};
    // Nothing there yet: this is the file.
    if (::fstatat(Folder(), Leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    if (!Followable(st) || !FollowLink()) return false;
  }
  errno = ELOOP;
  return false;
}

bool TPlace::FollowLink() {
  std::string link;
  if (!ReadLink(Folder(), Leaf(), link)) return false;
  TSplitName split = Split(link);
  if (!split.folder.empty()) {
    // Relative to the link's own folder, as the kernel reads it.
    TDescriptor next = OpenFolder(Folder(), split.folder);
    if (!next) return false;
    folder_ = std::move(next);
  }
  leaf_ = std::move(split.leaf);
  return true;
}

bool TPlace::RegularOrMissing() const {
  struct stat st {};
  if (::fstatat(Folder(), Leaf(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) {
    return true;
  }
  errno = EACCES;
  return false;
}

TDescriptor TPlace::OpenOwnFile(int flags, unsigned mode) {
  if (!FollowLinks() || !RegularOrMissing()) return {};
  TDescriptor fd = Open((flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK, mode);
  if (!fd) return fd;
  // What was checked above may have been swapped for something else since.
  if (!IsRegular(fd)) {
    errno = EACCES;
    return {};
  }
  if ((flags & O_TRUNC) != 0 && ::ftruncate(fd.Get(), 0) != 0) return {};
  return fd;
}
