// The user's own folders, as the XDG Base Directory specification names them,
// and the checks that choose between them and the program's folder.
//
// Each variable is read as that specification says: an unset, empty or relative
// value is not used, and the default under the home folder is. Folders are
// returned without a trailing slash.
#pragma once

#include <string>
#include <vector>

// $XDG_DATA_HOME, else ~/.local/share.
std::string DataHome();
// The absolute folders of $XDG_DATA_DIRS, in order; /usr/local/share and
// /usr/share when it is unset or empty.
std::vector<std::string> DataDirs();
// $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigHome();
// $XDG_STATE_HOME, else ~/.local/state.
std::string StateHome();

// The home folder the system's user database gives this process's user: root's
// own while HOME names another user's (sudo -E).
std::string AccountHome();
// Defaults under that home folder, whatever HOME and the variables say.
std::string AccountConfigHome();
std::string AccountStateHome();

// Whether this process may create files in the folder ("" is the current one).
bool DirectoryWritable(const std::string& dir);
// Whether this process may write the file.
bool FileWritable(const std::string& name);
// Whether this process runs as root, whom the system lets write in every folder.
bool RunAsRoot();
// Whether the folder belongs to a user other than this process's.
bool AnotherUsersFolder(const std::string& dir);

// What keeps a folder from being one of the program's own.
enum class TFolderFault {
  kNone,
  kOthersMayWrite,  // the folder, or one on the way that is not sticky (as /tmp is)
  kAnotherUsers,    // the folder, one on the way (but root's) or a link on the way
  kCannotBeMade,    // Error tells why
};
struct TFolderCheck {
  TFolderFault Fault = TFolderFault::kNone;
  std::string At;  // the folder (or link) at fault
  int Error = 0;
};
// Makes the folder and each missing one on the way, mode 0700, and checks every
// folder on the way that it did not make, links included, so that no other user
// can put a link or a folder of theirs in the path: each must be this user's or
// root's, and a link is followed only when it is; the folder itself must be this
// user's alone.
TFolderCheck MakeOwnFolder(const std::string& dir);
