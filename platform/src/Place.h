// A file reached through a descriptor of its folder, so that only the folder's path
// and the file's own name need to fit the system's limits, not the two together.
#pragma once

#include <string>

class TPlace {
 public:
  // Opens the folder of `name`, the current one when the name has no slash; when
  // it cannot, Folder() is -1 and errno says why.
  explicit TPlace(const std::string& name);
  ~TPlace();
  TPlace(const TPlace&) = delete;
  TPlace& operator=(const TPlace&) = delete;

  int Folder() const { return folder_; }
  const char* Leaf() const { return leaf_.c_str(); }
  // Opens the file; -1 and errno when the folder or the file cannot be opened.
  int Open(int flags, unsigned mode = 0) const;

 private:
  int folder_ = -1;
  std::string leaf_;
};
