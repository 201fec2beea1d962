/*
 * Moves, closes and destroys an owned descriptor; destruction keeps errno, so a caller can still
 * report an earlier failure.
 */
#include "Descriptor.h"

#include <unistd.h>

#include <cerrno>

TDescriptor& TDescriptor::operator=(TDescriptor&& other) noexcept {
  TDescriptor old(std::exchange(fd_, other.Release()));
  return *this;
}

TDescriptor::~TDescriptor() {
  if (fd_ < 0) return;
  const int error = errno;
  ::close(fd_);
  errno = error;
}

bool TDescriptor::Close() { return fd_ < 0 || ::close(Release()) == 0; }
