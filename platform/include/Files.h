// Text and record files with the run-time library's I/O result checks.
//
// Every operation checks its own result and raises EInOutError on failure, so a
// caller never forgets the check. Names are byte strings used as given: a name
// without a directory is relative to the current directory.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

bool FileExists(const std::string& name);

// A text file for output, written through a 128-byte buffer: the file grows in
// 128-byte pieces and receives its tail when it is closed.
class TTextFile {
 public:
  static constexpr std::size_t kBufferSize = 128;

  TTextFile() = default;
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;
  ~TTextFile();

  void Assign(std::string name) { name_ = std::move(name); }
  bool IsOpen() const { return fd_ >= 0; }
  // Creates the file, or empties it if it exists, for writing.
  void Rewrite();
  // Writes the bytes and a CR LF line end. Raises 105 unless the file is open.
  void WriteLine(std::string_view text);
  void Close();

 private:
  void Put(std::string_view bytes);
  void Flush();

  std::string name_;
  int fd_ = -1;
  std::array<char, kBufferSize> buffer_{};
  std::size_t used_ = 0;
};

// A file of fixed-size records.
//
// Rewrite does not empty the file in place: it writes a new file beside it and
// Close puts it in place with one rename, so the name always holds either the old
// records or all the new ones, whatever happens part-way. Only where the directory
// may not be written but the file may is the file emptied and written in place.
class TRecordFile {
 public:
  TRecordFile(std::string name, std::size_t recordSize)
      : name_(std::move(name)), recordSize_(recordSize) {}
  TRecordFile(const TRecordFile&) = delete;
  TRecordFile& operator=(const TRecordFile&) = delete;
  ~TRecordFile();

  // Opens an existing file for reading and writing.
  void Reset();
  // Reads the next record. A short record raises "Read beyond end of file" after
  // the bytes that were there have been stored.
  void Read(void* record);
  // Starts a new content for the file.
  void Rewrite();
  void Write(const void* record);
  void Close();

 private:
  void Discard();

  std::string name_;
  std::size_t recordSize_;
  int fd_ = -1;
  std::string tempName_;  // set while a rewrite is in progress
};

template <class Record>
class TFileOf : public TRecordFile {
 public:
  explicit TFileOf(std::string name) : TRecordFile(std::move(name), sizeof(Record)) {}
  void Read(Record& r) { TRecordFile::Read(&r); }
  void Write(const Record& r) { TRecordFile::Write(&r); }
};
