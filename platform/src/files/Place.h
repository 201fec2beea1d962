// A file reached through a descriptor of its folder, so that only the folder's path
// and the file's own name need to fit the system's limits, not the two together.
#pragma once

#include <string>

#include "Descriptor.h"

// Whether this process may use the file `name` in `folder` (a descriptor, or
// AT_FDCWD) for `mode` (R_OK, W_OK, X_OK): checked with the effective ids, which
// are the ones an open is checked against. A file (not a folder) without a write
// bit for anyone may not be written, by root either.
bool MayAccess(int folder, const char* name, int mode);
// Whether the descriptor is open on a regular file.
bool IsRegular(const TDescriptor& fd);

class TPlace {
 public:
  // Opens the folder of `name`, the current one when the name has no slash; when
  // it cannot, Folder() is -1 and every operation fails with the open's errno.
  explicit TPlace(const std::string& name);

  int Folder() const { return folder_.Get(); }
  const char* Leaf() const { return leaf_.c_str(); }
  // Opens the file; nothing open and errno when the folder or the file cannot be
  // opened.
  TDescriptor Open(int flags, unsigned mode = 0) const;
  // MayAccess for the file.
  bool May(int mode) const { return MayAccess(Folder(), Leaf(), mode); }
  // Moves on along symbolic links to the file the last one names, which may not
  // exist yet; false and errno when a link cannot be followed. A link is followed
  // only when this process's user owns it, as the kernel's protected_symlinks
  // rule does in shared folders: one planted by another user is refused (EACCES).
  bool FollowLinks();
  // Opens one of the program's own files, its links followed as above. Only a
  // regular file (or a new one, with O_CREAT) opens: anything else is refused
  // with EACCES before it is touched, and a FIFO never holds the open up. O_TRUNC
  // empties only a regular file.
  TDescriptor OpenOwnFile(int flags, unsigned mode = 0);

 private:
  // Sets errno to the folder's failure; false when there is no folder.
  bool HasFolder() const;
  // Moves to the file the link at Leaf() names: false and errno when it cannot.
  bool FollowLink();
  // False, with EACCES, when something other than a regular file has the name.
  bool RegularOrMissing() const;

  TDescriptor folder_;
  int folderError_ = 0;
  std::string leaf_;
};
