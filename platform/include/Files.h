// Text and record files with the run-time library's I/O result checks.
//
// Every operation checks its own result and raises EInOutError on failure, so a
// caller never forgets the check. Names are byte strings used as given: a name
// without a directory is relative to the current directory.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "Descriptor.h"

class TPlace;
struct stat;

bool FileExists(const std::string& name);

// A text file for output, written through a 128-byte buffer: the file grows in
// 128-byte pieces and receives its tail when it is closed.
class TTextFile {
 public:
  static constexpr std::size_t kBufferSize = 128;

  void Assign(std::string name) { name_ = std::move(name); }
  bool IsOpen() const { return static_cast<bool>(fd_); }
  // Creates the file, or empties it if it exists, for writing.
  void Rewrite();
  // Writes the bytes and a CR LF line end. Raises 105 unless the file is open.
  void WriteLine(std::string_view text);
  void Close();

 private:
  void Put(std::string_view bytes);
  // Writes the buffer out to `fd` and empties it.
  void Flush(const TDescriptor& fd);

  std::string name_;
  TDescriptor fd_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t used_ = 0;
};

// A file of fixed-size records.
//
// Only a regular file is read or replaced; a symbolic link is followed only when
// this process's user owns it; anything else is refused ("File access denied").
// Rewrite does not empty the file in place: it writes a new file beside it and
// Close puts it in place with one rename, so the name always holds either the old
// records or all the new ones, whatever happens part-way. The file itself is
// written in place only where the directory may not be written but the file may,
// or where the disk has no room for the new file and the old one is at least as
// long as the new content (its blocks are already there).
class TRecordFile {
 public:
  TRecordFile(std::string name, std::size_t recordSize);
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;
  ~TRecordFile();

  // Opens an existing file for reading.
  void Reset();
  // Reads the next record. A short record raises "Read beyond end of file" after
  // the bytes that were there have been stored.
  void Read(void* record);
  // How many bytes the last Read stored.
  std::size_t LastReadSize() const { return lastRead_; }
  // Starts a new content for the file.
  void Rewrite();
  void Write(const void* record);
  void Close();

 private:
  void Discard();
  void DropNewFile();
  void CheckReplaceable(const struct stat& old);
  int CreateNewFile();
  void KeepOwnerAndMode(const struct stat& old);
  void OpenInPlace(bool fullDisk);
  bool OldFileHoldsContent() const;
  void StoreInPlace();
  void StoreByRename();
  [[noreturn]] void RaiseAndDiscard(int error);

  std::string name_;
  std::size_t recordSize_;
  TDescriptor fd_;  // the file read, the new file beside it, or the file written in place
  std::unique_ptr<TPlace> target_;  // set while a rewrite is in progress, links followed
  std::string tempLeaf_;            // the new file's name while it is written beside
  std::string content_;             // what the rewrite has written so far
  bool fullDisk_ = false;           // written in place for want of room for a new file
  std::size_t lastRead_ = 0;
};

template <class Record>
class TFileOf : public TRecordFile {
 public:
  explicit TFileOf(std::string name) : TRecordFile(std::move(name), sizeof(Record)) {}
  void Read(Record& r) { TRecordFile::Read(&r); }
  void Write(const Record& r) { TRecordFile::Write(&r); }
};
