/*
 * Opens a name's folder once, then its file relative to that descriptor.
 */
#include "Place.h"

#include <fcntl.h>
#include <unistd.h>

TPlace::TPlace(const std::string& name) {
  const auto slash = name.rfind('/');
  // The slash is kept, so "/x" gives the folder "/" and not an empty name.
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
