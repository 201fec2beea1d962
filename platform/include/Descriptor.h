// An open file descriptor with one owner, closed when the owner lets it go.
#pragma once

#include <utility>

class TDescriptor {
 public:
  TDescriptor() = default;
  // Takes `fd`; a negative one is nothing open.
  explicit TDescriptor(int fd) : fd_(fd) {}
  TDescriptor(TDescriptor&& other) noexcept : fd_(other.Release()) {}
  TDescriptor& operator=(TDescriptor&& other) noexcept;
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  // Closing on the way out of a failure leaves its errno as it was.
  ~TDescriptor();

  explicit operator bool() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  // Hands the descriptor to another owner.
  int Release() { return std::exchange(fd_, -1); }
  // Closes it now, where the close's own error counts (a write the system
  // reports late): false and errno when it fails; it is closed either way.
  bool Close();

 private:
  int fd_ = -1;
};
