/*
 * Turns failures of file operations into EInOutError exceptions. An errno is first mapped to an
 * io_result code, and that code then picks the message.
 */
#include "SysUtils.h"

#include <cerrno>
#include <cstring>

namespace {

std::string InOutErrorText(int code) {
  switch (code) {
    case io_result::kFileNotFound: return "File not found";
    case io_result::kPathNotFound: return "Invalid filename";
    case io_result::kTooManyOpenFiles: return "Too many open files";
    case io_result::kAccessDenied: return "File access denied";
    case io_result::kReadBeyondEnd: return "Read beyond end of file";
    case io_result::kDiskFull: return "Disk full";
    default: return "I/O error " + std::to_string(code);
  }
}

}  // namespace

EInOutError::EInOutError(int code, std::string file)
    : Exception(InOutErrorText(code)), ErrorCode(code) {
  SetFile(std::move(file));
}

EInOutError EInOutError::FromSystem(int error, std::string file) {
  EInOutError raised(io_result::FromErrno(error), std::move(file));
  // FromErrno passes an errno it has no case for through unchanged, so the two are equal then, and
  // the system's own description is kept beside the message.
  if (raised.ErrorCode == error) raised.SystemWords = std::strerror(error);
  return raised;
}

int io_result::FromErrno(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    // Several errnos share one code, so the code alone does not tell, for instance, a read-only
    // file system from missing permissions.
    case ENOTDIR:
    case ENAMETOOLONG: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return kAccessDenied;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    default: return error;
  }
}
