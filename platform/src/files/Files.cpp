#include "Files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Place.h"
#include "SysUtils.h"

namespace {

[[noreturn]] void RaiseErrno(const std::string& file) {
  throw EInOutError::FromSystem(errno, file);
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& file) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(file);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A name for the new content beside the file, free when it is taken.
std::string TemporaryLeaf(const std::string& leaf) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6];
  if (::getrandom(random, sizeof random, 0) != sizeof random) {
    for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
  }
  std::string name = ".~" + leaf + ".";
  for (const unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

bool FileExists(const std::string& name) {
  const TPlace place(name);
  struct stat st {};
  return place.Folder() >= 0 && ::fstatat(place.Folder(), place.Leaf(), &st, 0) == 0 &&
         !S_ISDIR(st.st_mode);
}

TTextFile::~TTextFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TTextFile::Rewrite() {
  if (fd_ >= 0) ::close(fd_);
  used_ = 0;
  fd_ = TPlace(name_).OpenOwnFile(O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) RaiseErrno(name_);
}

void TTextFile::WriteLine(std::string_view text) {
  if (fd_ < 0) throw EInOutError(io_result::kNotOpenForOutput, name_);
  Put(text);
  Put("\r\n");
}

void TTextFile::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == kBufferSize) Flush();
  }
}

void TTextFile::Flush() {
  const std::size_t n = used_;
  used_ = 0;
  WriteAll(fd_, buffer_.data(), n, name_);
}

void TTextFile::Close() {
  if (fd_ < 0) throw EInOutError(io_result::kFileNotOpen, name_);
  const int fd = fd_;
  try {
    Flush();
  } catch (...) {
    ::close(fd);
    fd_ = -1;
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0) RaiseErrno(name_);
}

TRecordFile::TRecordFile(std::string name, std::size_t recordSize)
    : name_(std::move(name)), recordSize_(recordSize) {}

TRecordFile::~TRecordFile() { Discard(); }

void TRecordFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempLeaf_.empty()) ::unlinkat(target_->Folder(), tempLeaf_.c_str(), 0);
  tempLeaf_.clear();
  target_.reset();
  content_.clear();
  fullDisk_ = false;
}

void TRecordFile::Reset() {
  Discard();
  fd_ = TPlace(name_).OpenOwnFile(O_RDONLY);
  if (fd_ < 0) RaiseErrno(name_);
}

void TRecordFile::Read(void* record) {
  if (fd_ < 0 || target_) throw EInOutError(io_result::kFileNotOpen, name_);
  auto* out = static_cast<char*>(record);
  lastRead_ = 0;
  while (lastRead_ < recordSize_) {
    const ssize_t n = ::read(fd_, out + lastRead_, recordSize_ - lastRead_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseErrno(name_);
    if (n == 0) throw EInOutError(io_result::kReadBeyondEnd, name_);
    lastRead_ += static_cast<std::size_t>(n);
  }
}

// The new content goes where a symbolic link points, and the link stays. It is
// written beside that file under a short name of its own, through the folder's
// descriptor, so a folder near the system's path limit still takes it.
void TRecordFile::Rewrite() {
  Discard();
  target_ = std::make_unique<TPlace>(name_);
  if (!target_->FollowLinks()) RaiseAndDiscard(errno);
  const int folder = target_->Folder();
  const char* leaf = target_->Leaf();
  struct stat old {};
  const bool exists = ::fstatat(folder, leaf, &old, AT_SYMLINK_NOFOLLOW) == 0;
  // A device, a FIFO or a folder is no file of the program's to replace.
  if (exists && !S_ISREG(old.st_mode)) RaiseAndDiscard(EACCES);
  // Replacing the file must not get round its write protection.
  if (exists && ::faccessat(folder, leaf, W_OK, AT_EACCESS) != 0) RaiseAndDiscard(errno);
  // A new file gets 0666 less the umask from the kernel, as any file created here.
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    tempLeaf_ = TemporaryLeaf(leaf);
    fd = ::openat(folder, tempLeaf_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const int error = errno;
    tempLeaf_.clear();
    // Nothing new may be put beside the file, or there is no room for it: the file
    // itself takes the content.
    if ((error == EACCES || error == EPERM) && exists) return OpenInPlace(false);
    if ((error == ENOSPC || error == EDQUOT) && exists) return OpenInPlace(true);
    RaiseAndDiscard(error);
  }
  fd_ = fd;
  if (exists) KeepOwnerAndMode(old);
}

// The owner where the process may give it (root may); the mode always, after the
// owner, whose change clears the set-id bits.
void TRecordFile::KeepOwnerAndMode(const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    static_cast<void>(::fchown(fd_, old.st_uid, old.st_gid));
  }
  if (::fchmod(fd_, old.st_mode & 07777) != 0) RaiseAndDiscard(errno);
}

// From now on the file itself takes the new content, at the close. On a full disk
// (`fullDisk`) only an old file at least as long as the content does: it needs
// no new blocks.
void TRecordFile::OpenInPlace(bool fullDisk) {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!tempLeaf_.empty()) ::unlinkat(target_->Folder(), tempLeaf_.c_str(), 0);
  tempLeaf_.clear();
  fullDisk_ = fullDisk;
  fd_ =
      ::openat(target_->Folder(), target_->Leaf(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // On a full disk, whatever stops the old file taking the content, the disk is
  // what the user can change.
  if (fd_ < 0) RaiseAndDiscard(fullDisk ? ENOSPC : errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) RaiseAndDiscard(EACCES);
}

void TRecordFile::RaiseAndDiscard(int error) {
  Discard();
  throw EInOutError::FromSystem(error, name_);
}

void TRecordFile::Write(const void* record) {
  if (fd_ < 0) throw EInOutError(io_result::kFileNotOpen, name_);
  if (!target_) throw EInOutError(io_result::kNotOpenForOutput, name_);
  const auto* bytes = static_cast<const char*>(record);
  content_.append(bytes, recordSize_);
  if (tempLeaf_.empty()) return;
  try {
    WriteAll(fd_, bytes, recordSize_, name_);
  } catch (const EInOutError& error) {
    if (error.ErrorCode == io_result::kDiskFull) return OpenInPlace(true);
    Discard();
    throw;
  }
}

void TRecordFile::Close() {
  if (fd_ < 0) throw EInOutError(io_result::kFileNotOpen, name_);
  if (!target_) {
    if (::close(std::exchange(fd_, -1)) != 0) RaiseErrno(name_);
    return;
  }
  if (!tempLeaf_.empty()) {
    StoreByRename();
  } else {
    StoreInPlace();
  }
  content_.clear();
  target_.reset();
}

// A longer old content is cut to the new one; the new bytes reach the disk before
// the file is reported saved.
void TRecordFile::StoreInPlace() {
  struct stat st {};
  if (fullDisk_ &&
      (::fstat(fd_, &st) != 0 || static_cast<std::size_t>(st.st_size) < content_.size())) {
    RaiseAndDiscard(ENOSPC);
  }
  try {
    WriteAll(fd_, content_.data(), content_.size(), name_);
  } catch (...) {
    Discard();
    throw;
  }
  const bool stored = ::ftruncate(fd_, static_cast<off_t>(content_.size())) == 0 &&
                      ::fsync(fd_) == 0 && ::close(std::exchange(fd_, -1)) == 0;
  if (!stored) RaiseAndDiscard(errno);
}

void TRecordFile::StoreByRename() {
  const int folder = target_->Folder();
  if (::fsync(fd_) != 0) {
    if (errno != ENOSPC && errno != EDQUOT) RaiseAndDiscard(errno);
    OpenInPlace(true);
    return StoreInPlace();
  }
  const bool stored = ::close(std::exchange(fd_, -1)) == 0 &&
                      ::renameat(folder, tempLeaf_.c_str(), folder, target_->Leaf()) == 0;
  if (!stored) RaiseAndDiscard(errno);
  tempLeaf_.clear();
  // The rename itself reaches the disk with the folder.
  const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}
