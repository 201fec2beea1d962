/*
 * Writes text files through a buffer, and reads or replaces files of fixed-size records, over
 * plain POSIX descriptors. Text gathers in the buffer and reaches the file when that fills or at
 * Close. A record file opened with Rewrite normally goes to a temporary file beside the target,
 * which takes the target's name only in Close, so the old content stays until then; Reset opens
 * the file itself. A non-empty tempName_ marks the first case, and Read, Close and Discard go by
 * it.
 */
#include "Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "SysUtils.h"

namespace {

[[noreturn]] void RaiseErrno() { throw EInOutError(io_result::FromErrno(errno)); }

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno();
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string DirectoryOf(const std::string& name) {
  const auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

mode_t CreationMode() {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool FileExists(const std::string& name) {
  struct stat st{};
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Does not flush: text still in the buffer is lost unless Close ran first.
TTextFile::~TTextFile() {
  if (fd_ >= 0) ::close(fd_);
}

void TTextFile::Rewrite() {
  if (fd_ >= 0) ::close(fd_);
  used_ = 0;
  fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) RaiseErrno();
}

void TTextFile::WriteLine(std::string_view text) {
  if (fd_ < 0) throw EInOutError(io_result::kNotOpenForOutput);
  Put(text);
  Put("\r\n");
}

void TTextFile::Put(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    // Flushing as soon as the buffer is full leaves room for at least one byte on the next pass.
    if (used_ == kBufferSize) Flush();
  }
}

void TTextFile::Flush() {
  const std::size_t n = used_;
  // Emptied before the write, so that bytes whose write failed are not sent again.
  used_ = 0;
  WriteAll(fd_, buffer_.data(), n);
}

void TTextFile::Close() {
  if (fd_ < 0) throw EInOutError(io_result::kFileNotOpen);
  const int fd = fd_;
  try {
    Flush();
  } catch (...) {
    ::close(fd);
    fd_ = -1;
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0) RaiseErrno();
}

TRecordFile::~TRecordFile() { Discard(); }

void TRecordFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempName_.empty()) ::unlink(tempName_.c_str());
  tempName_.clear();
}

void TRecordFile::Reset() {
  Discard();
  fd_ = ::open(name_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) RaiseErrno();
}

void TRecordFile::Read(void* record) {
  if (fd_ < 0 || !tempName_.empty()) throw EInOutError(io_result::kFileNotOpen);
  auto* out = static_cast<char*>(record);
  std::size_t got = 0;
  while (got < recordSize_) {
    const ssize_t n = ::read(fd_, out + got, recordSize_ - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseErrno();
    // A file that ends inside a record raises this too, not only one that ends before it.
    if (n == 0) throw EInOutError(io_result::kReadBeyondEnd);
    got += static_cast<std::size_t>(n);
  }
}

void TRecordFile::Rewrite() {
  Discard();
  // Replacing the file must not get round its write protection.
  if (::access(name_.c_str(), F_OK) == 0 && ::access(name_.c_str(), W_OK) != 0) RaiseErrno();
  // "data/a.rec" gives "data/.~a.rec.XXXXXX": in the same folder, since rename cannot cross file
  // systems.
  std::string temp = DirectoryOf(name_) + ".~" + name_.substr(name_.rfind('/') + 1) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EPERM) && FileExists(name_)) {
    // Nothing new may be put beside the file, but the file itself may be written:
    // empty it in place, as a plain rewrite would.
    fd_ = ::open(name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) RaiseErrno();
    return;
  }
  if (fd < 0) RaiseErrno();
  fd_ = fd;
  tempName_ = temp;
  // mkostemp creates the file with mode 0600; this gives it the mode an ordinary new file would
  // get.
  if (::fchmod(fd_, CreationMode()) != 0) {
    const int error = errno;
    Discard();
    throw EInOutError(io_result::FromErrno(error));
  }
}

void TRecordFile::Write(const void* record) {
  if (fd_ < 0) throw EInOutError(io_result::kFileNotOpen);
  try {
    WriteAll(fd_, static_cast<const char*>(record), recordSize_);
  } catch (...) {
    Discard();
    throw;
  }
}

void TRecordFile::Close() {
  if (fd_ < 0) throw EInOutError(io_result::kFileNotOpen);
  if (tempName_.empty()) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseErrno();
    return;
  }
  // The data is synced before the rename, so that the name does not come to stand for content not
  // yet on disk. fd_ is cleared as it is closed, which keeps Discard from closing it twice.
  const bool stored = ::fsync(fd_) == 0 && ::close(std::exchange(fd_, -1)) == 0 &&
                      ::rename(tempName_.c_str(), name_.c_str()) == 0;
  if (!stored) {
    const int error = errno;
    Discard();
    throw EInOutError(io_result::FromErrno(error));
  }
  tempName_.clear();
  // The rename itself reaches the disk with the directory.
  const std::string dirName = DirectoryOf(name_);
  const int dir = ::open(dirName.empty() ? "." : dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}
