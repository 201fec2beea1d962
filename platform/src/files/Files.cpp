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

// The rename reaches the disk with the folder.
void SyncFolder(int folder) {
  const TDescriptor dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.Get());
}

}  // namespace

bool FileExists(const std::string& name) {
  const TPlace place(name);
  struct stat st {};
  return place.Folder() >= 0 && ::fstatat(place.Folder(), place.Leaf(), &st, 0) == 0 &&
         !S_ISDIR(st.st_mode);
}

void TTextFile::Rewrite() {
  fd_ = {};
  used_ = 0;
  fd_ = TPlace(name_).OpenOwnFile(O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!fd_) RaiseErrno(name_);
}

void TTextFile::WriteLine(std::string_view text) {
  if (!fd_) throw EInOutError(io_result::kNotOpenForOutput, name_);
  Put(text);
  Put("\r\n");
}

void TTextFile::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == kBufferSize) Flush(fd_);
  }
}

void TTextFile::Flush(const TDescriptor& fd) {
  WriteAll(fd.Get(), buffer_.data(), std::exchange(used_, 0), name_);
}

void TTextFile::Close() {
  if (!fd_) throw EInOutError(io_result::kFileNotOpen, name_);
  // Closed whether or not the tail can be written.
  TDescriptor fd = std::move(fd_);
  Flush(fd);
  if (!fd.Close()) RaiseErrno(name_);
}

TRecordFile::TRecordFile(std::string name, std::size_t recordSize)
    : name_(std::move(name)), recordSize_(recordSize) {}

TRecordFile::~TRecordFile() { Discard(); }

void TRecordFile::Discard() {
  DropNewFile();
  target_.reset();
  content_.clear();
  fullDisk_ = false;
}

// Closes the file and removes the new one written beside, if there is one.
void TRecordFile::DropNewFile() {
  fd_ = {};
  if (!tempLeaf_.empty()) ::unlinkat(target_->Folder(), tempLeaf_.c_str(), 0);
  tempLeaf_.clear();
}

void TRecordFile::Reset() {
  Discard();
  fd_ = TPlace(name_).OpenOwnFile(O_RDONLY);
  if (!fd_) RaiseErrno(name_);
}

void TRecordFile::Read(void* record) {
  if (!fd_ || target_) throw EInOutError(io_result::kFileNotOpen, name_);
  auto* out = static_cast<char*>(record);
  lastRead_ = 0;
  while (lastRead_ < recordSize_) {
    const ssize_t n = ::read(fd_.Get(), out + lastRead_, recordSize_ - lastRead_);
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
  struct stat old {};
  const bool exists = ::fstatat(target_->Folder(), target_->Leaf(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists) CheckReplaceable(old);
  const int error = CreateNewFile();
  if (error == 0) {
    if (exists) KeepOwnerAndMode(old);
    return;
  }
  // Nothing new may be put beside the file, or there is no room for it: the file
  // itself takes the content.
  if ((error == EACCES || error == EPERM) && exists) return OpenInPlace(false);
  if ((error == ENOSPC || error == EDQUOT) && exists) return OpenInPlace(true);
  RaiseAndDiscard(error);
}

void TRecordFile::CheckReplaceable(const struct stat& old) {
  // A device, a FIFO or a folder is no file of the program's to replace.
  if (!S_ISREG(old.st_mode)) RaiseAndDiscard(EACCES);
  // Replacing the file must not get round its write protection.
  if (!target_->May(W_OK)) RaiseAndDiscard(errno);
}

// Opens the new file beside the old one under a name no other file has: 0, or the
// errno of the failure. A new file gets 0666 less the umask from the kernel, as any
// file created here.
int TRecordFile::CreateNewFile() {
  for (int tries = 0; tries < 100; ++tries) {
    tempLeaf_ = TemporaryLeaf(target_->Leaf());
    fd_ = TDescriptor(::openat(target_->Folder(), tempLeaf_.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd_) return 0;
    if (errno != EEXIST) break;
  }
  tempLeaf_.clear();
  return errno;
}

// The owner where the process may give it (root may); the mode always, after the
// owner, whose change clears the set-id bits.
void TRecordFile::KeepOwnerAndMode(const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    // Where it may not, the file keeps the process's owner (the C library with
    // fortified calls will not have the result dropped by a cast).
    [[maybe_unused]] const int given = ::fchown(fd_.Get(), old.st_uid, old.st_gid);
  }
  if (::fchmod(fd_.Get(), old.st_mode & 07777) != 0) RaiseAndDiscard(errno);
}

// From now on the file itself takes the new content, at the close. On a full disk
// (`fullDisk`) only an old file at least as long as the content does: it needs
// no new blocks.
void TRecordFile::OpenInPlace(bool fullDisk) {
  DropNewFile();
  fullDisk_ = fullDisk;
  fd_ = target_->Open(O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  // On a full disk, whatever stops the old file taking the content, the disk is
  // what the user can change.
  if (!fd_) RaiseAndDiscard(fullDisk ? ENOSPC : errno);
  if (!IsRegular(fd_)) RaiseAndDiscard(EACCES);
}

void TRecordFile::RaiseAndDiscard(int error) {
  Discard();
  throw EInOutError::FromSystem(error, name_);
}

void TRecordFile::Write(const void* record) {
  if (!fd_) throw EInOutError(io_result::kFileNotOpen, name_);
  if (!target_) throw EInOutError(io_result::kNotOpenForOutput, name_);
  const auto* bytes = static_cast<const char*>(record);
  content_.append(bytes, recordSize_);
  if (tempLeaf_.empty()) return;
  try {
    WriteAll(fd_.Get(), bytes, recordSize_, name_);
  } catch (const EInOutError& error) {
    if (error.ErrorCode == io_result::kDiskFull) return OpenInPlace(true);
    Discard();
    throw;
  }
}

void TRecordFile::Close() {
  if (!fd_) throw EInOutError(io_result::kFileNotOpen, name_);
  if (!target_) {
    if (!fd_.Close()) RaiseErrno(name_);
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

bool TRecordFile::OldFileHoldsContent() const {
  struct stat st {};
  return ::fstat(fd_.Get(), &st) == 0 && static_cast<std::size_t>(st.st_size) >= content_.size();
}

// A longer old content is cut to the new one; the new bytes reach the disk before
// the file is reported saved.
void TRecordFile::StoreInPlace() {
  if (fullDisk_ && !OldFileHoldsContent()) RaiseAndDiscard(ENOSPC);
  try {
    WriteAll(fd_.Get(), content_.data(), content_.size(), name_);
  } catch (...) {
    Discard();
    throw;
  }
  const bool stored = ::ftruncate(fd_.Get(), static_cast<off_t>(content_.size())) == 0 &&
                      ::fsync(fd_.Get()) == 0 && fd_.Close();
  if (!stored) RaiseAndDiscard(errno);
}

void TRecordFile::StoreByRename() {
  if (::fsync(fd_.Get()) != 0) {
    if (errno != ENOSPC && errno != EDQUOT) RaiseAndDiscard(errno);
    OpenInPlace(true);
    return StoreInPlace();
  }
  const int folder = target_->Folder();
  const bool stored =
      fd_.Close() && ::renameat(folder, tempLeaf_.c_str(), folder, target_->Leaf()) == 0;
  if (!stored) RaiseAndDiscard(errno);
  tempLeaf_.clear();
  SyncFolder(folder);
}
