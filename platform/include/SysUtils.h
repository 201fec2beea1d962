// Exceptions, the run-time library's way of reporting failures.
//
// Messages are windows-1251 text, except for a file name at the end of one: that
// is the file system's bytes (usually UTF-8). An exception that leaves an event
// handler reaches the application's standard error report (Application.h).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  // The text, then the file name it is about.
  Exception(const std::string& text, const std::string& fileName)
      : std::runtime_error(text + fileName), fileNameLength_(fileName.size()), file_(fileName) {}
  // The file name at the end of the message; empty when it names no file.
  std::string_view FileName() const {
    const std::string_view message = what();
    return message.substr(message.size() - fileNameLength_);
  }
  // The file the failure is about, whether the message names it or not; empty
  // when it is about no file.
  const std::string& File() const { return file_; }

 protected:
  void SetFile(std::string file) { file_ = std::move(file); }

 private:
  std::size_t fileNameLength_ = 0;
  std::string file_;
};

// The standard input/output error: ErrorCode is the run-time library's I/O result.
class EInOutError : public Exception {
 public:
  // The text is the I/O result's alone; the file goes to File().
  explicit EInOutError(int code, std::string file = {});
  // The I/O result for a failed system call's errno.
  static EInOutError FromSystem(int error, std::string file);
  int ErrorCode;
  // The system's own words for a result whose text is only a number ("I/O error
  // 40"), for the line on standard error; empty otherwise.
  std::string SystemWords;
};

// A stream that could not be opened ("Cannot open file %s").
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A picture file that is not a valid bitmap.
class EInvalidGraphic : public Exception {
 public:
  explicit EInvalidGraphic(const std::string& message, std::string file = {}) : Exception(message) {
    SetFile(std::move(file));
  }
};

// I/O result codes the program's files can produce.
namespace io_result {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kReadBeyondEnd = 100;
inline constexpr int kDiskFull = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kNotOpenForOutput = 105;

// The I/O result for an errno value.
int FromErrno(int error);
}  // namespace io_result
