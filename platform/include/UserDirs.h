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

// Whether this process may create files in the folder ("" is the current one).
bool DirectoryWritable(const std::string& dir);
// Whether this process may write the file.
bool FileWritable(const std::string& name);
// Whether others than this process's user may write the folder: it is another's,
// or its group or everyone may write it. False when there is no such folder.
bool OthersMayWrite(const std::string& dir);
// Creates the folder and any missing parent, each with mode 0700. A folder that
// cannot be made is left to the file operation that follows, which reports it.
void ForceDirectories(const std::string& dir);
