/*
 * Works out the user's folders from the environment, with fixed fallbacks, and tests or creates
 * the folders and files named by path. The lookups build strings and touch no folder, so a
 * returned folder may not exist until ForceDirectories makes it.
 */
#include "UserDirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Place.h"

namespace {

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir) return user->pw_dir;
  return "";
}

bool Absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string BaseDir(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  // A relative value counts as unset, so the result does not depend on the current folder.
  if (value && Absolute(value)) return value;
  return HomeDir() + underHome;
}

bool Accessible(const std::string& name, int mode) {
  return MayAccess(AT_FDCWD, name.empty() ? "." : name.c_str(), mode);
}

}  // namespace

std::string DataHome() { return BaseDir("XDG_DATA_HOME", "/.local/share"); }
std::string ConfigHome() { return BaseDir("XDG_CONFIG_HOME", "/.config"); }
std::string StateHome() { return BaseDir("XDG_STATE_HOME", "/.local/state"); }

std::vector<std::string> DataDirs() {
  const char* value = std::getenv("XDG_DATA_DIRS");
  if (!value || !*value) return {"/usr/local/share", "/usr/share"};
  std::vector<std::string> dirs;
  const std::string list = value;
  // An entry that is empty or relative is dropped: "/a::b:/c" gives "/a" and "/c". Setting start
  // past the end stops the loop.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string dir = list.substr(start, end - start);
    if (Absolute(dir)) dirs.push_back(dir);
    start = end + 1;
  }
  return dirs;
}

bool DirectoryWritable(const std::string& dir) { return Accessible(dir, W_OK | X_OK); }

bool FileWritable(const std::string& name) { return Accessible(name, W_OK); }

bool OthersMayWrite(const std::string& dir) {
  struct stat st {};
  // A folder that cannot be examined gives false, the same answer as one only its owner may write.
  return ::stat(dir.c_str(), &st) == 0 && (st.st_uid != ::geteuid() || (st.st_mode & 022) != 0);
}

void ForceDirectories(const std::string& dir) {
  // Starting at 1 skips the root's slash: "/a/b" makes "/a", then "/a/b". A level that already
  // exists fails harmlessly, and the caller learns of no other failure.
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    ::mkdir(dir.substr(0, slash).c_str(), 0700);
    if (slash == std::string::npos) return;
  }
}
