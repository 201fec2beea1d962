// A file reached through a descriptor of its folder, so that only the folder's path
// and the file's own name need to fit the system's limits, not the two together.
#pragma once

#include <string>

class TPlace {
 public:
  // Opens the folder of `name`, the current one when the name has no slash; when
  // it cannot, Folder() is -1 and every operation fails with the open's errno.
  explicit TPlace(const std::string& name);
  ~TPlace();
  TPlace(const TPlace&) = delete;
  TPlace& operator=(const TPlace&) = delete;

  int Folder() const { return folder_; }
  const char* Leaf() const { return leaf_.c_str(); }
  // Opens the file; -1 and errno when the folder or the file cannot be opened.
  int Open(int flags, unsigned mode = 0) const;
  // Moves on along symbolic links to the file the last one names, which may not
  // exist yet; false and errno when a link cannot be followed. A link is followed
  // only when this process's user owns it, as the kernel's protected_symlinks
  // rule does in shared folders: one planted by another user is refused (EACCES).
  bool FollowLinks();
  // Opens one of the program's own files, its links followed as above. Only a
  // regular file (or a new one, with O_CREAT) opens: anything else is refused
  // with EACCES before it is touched, and a FIFO never holds the open up. O_TRUNC
  // empties only a regular file.
  int OpenOwnFile(int flags, unsigned mode = 0);

 private:
  // Sets errno to the folder's failure; false when there is no folder.
  bool HasFolder() const;

  int folder_ = -1;
  int folderError_ = 0;
  std::string leaf_;
};
