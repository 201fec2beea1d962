/*
 * Works out the folders for the user's data, configuration and state, and checks or makes folders
 * before they are used. A base folder comes from its environment variable when that holds an
 * absolute path, else from the home folder; the Account functions go by the user database,
 * whatever the environment says. Permissions and owners are judged for the effective user.
 * MakeOwnFolder walks a path from the top, making the missing steps and passing those already
 * there to CheckFolder, and stops at the first failure.
 */
#include "UserDirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Place.h"

namespace {

constexpr const char* kConfigUnderHome = "/.config";
constexpr const char* kStateUnderHome = "/.local/state";

// Without its trailing slashes, so that a home of "/" gives "/.config".
std::string HomeDir() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset.
  std::string dir = home && *home ? home : AccountHome();
  while (dir.ends_with('/')) dir.pop_back();
  return dir;
}

bool Absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string BaseDir(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  // A relative or empty value is ignored as if unset.
  if (value && Absolute(value)) return value;
  return HomeDir() + underHome;
}

bool Accessible(const std::string& name, int mode) {
  return MayAccess(AT_FDCWD, name.empty() ? "." : name.c_str(), mode);
}

}  // namespace

std::string DataHome() { return BaseDir("XDG_DATA_HOME", "/.local/share"); }
std::string ConfigHome() { return BaseDir("XDG_CONFIG_HOME", kConfigUnderHome); }
std::string StateHome() { return BaseDir("XDG_STATE_HOME", kStateUnderHome); }

std::string AccountHome() {
  if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir) return user->pw_dir;
  return "";
}
std::string AccountConfigHome() { return AccountHome() + kConfigUnderHome; }
std::string AccountStateHome() { return AccountHome() + kStateUnderHome; }

std::vector<std::string> DataDirs() {
  const char* value = std::getenv("XDG_DATA_DIRS");
  if (!value || !*value) return {"/usr/local/share", "/usr/share"};
  std::vector<std::string> dirs;
  const std::string list = value;
  // The last piece ends at the list's size, which puts start one past it and ends the loop.
  // "/a::b:/c" gives "/a" and "/c"; a list without an absolute path gives none, not the defaults.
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

bool RunAsRoot() { return ::geteuid() == 0; }

bool AnotherUsersFolder(const std::string& dir) {
  struct stat st {};
  // False also when the folder cannot be examined, so false does not prove that it is the user's.
  return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && st.st_uid != ::geteuid();
}

namespace {

// Root's folders and links are trusted on the way, as the system's own.
bool TrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// The check of a folder that was there already; `last` is the program's own.
TFolderCheck CheckFolder(const std::string& path, bool last) {
  const auto fault = [&path](TFolderFault f, int error = 0) {
    return TFolderCheck{f, path, error};
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fault(TFolderFault::kCannotBeMade, errno);
  if (S_ISLNK(st.st_mode)) {
    if (!TrustedOwner(st.st_uid)) return fault(TFolderFault::kAnotherUsers);
    // The link's owner was judged above; from here st describes what it leads to.
    if (::stat(path.c_str(), &st) != 0) return fault(TFolderFault::kCannotBeMade, errno);
  }
  if (!S_ISDIR(st.st_mode)) return fault(TFolderFault::kCannotBeMade, ENOTDIR);
  if (last) {
    if (st.st_uid != ::geteuid()) return fault(TFolderFault::kAnotherUsers);
    // Write bits for group or others: 0755 passes, 0775 does not.
    if ((st.st_mode & 022) != 0) return fault(TFolderFault::kOthersMayWrite);
    return {};
  }
  // The user's own folders on the way are as the user keeps them.
  if (st.st_uid == ::geteuid()) return {};
  if (st.st_uid != 0) return fault(TFolderFault::kAnotherUsers);
  // In a sticky folder others cannot rename or remove what is not theirs, so /tmp with 1777 passes
  // where 0777 would not.
  if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0) {
    return fault(TFolderFault::kOthersMayWrite);
  }
  return {};
}

}  // namespace

TFolderCheck MakeOwnFolder(const std::string& dir) {
  // Below a folder made here nobody else can have put anything.
  bool made = false;
  // The search starts at 1 to pass over the leading slash: "/home/u/x" gives the steps "/home",
  // "/home/u" and "/home/u/x".
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string step = dir.substr(0, slash);
    const bool last = slash == std::string::npos;
    // Making comes before looking, so no gap lies between finding a step missing and creating it.
    if (::mkdir(step.c_str(), 0700) == 0) {
      made = true;
    } else if (made || errno != EEXIST) {
      return {TFolderFault::kCannotBeMade, step, errno};
    } else if (TFolderCheck check = CheckFolder(step, last); check.Fault != TFolderFault::kNone) {
      return check;
    }
    if (last) return {};
  }
}
