#include "FilePlaces.h"

#include <cstring>
#include <string>

#include "Files.h"
#include "Log.h"
#include "Settings.h"
#include "UserDirs.h"

namespace {

// The program's own folder under each of the user's and the system's base folders.
constexpr const char* kOwnFolder = "/skyturn/";

AnsiString SkyDirWhenInstalled(const AnsiString& exeDir) {
  if (FileExists(exeDir + kSkyFileName)) return exeDir;
  std::vector<std::string> candidates{DataHome()};
  for (const std::string& dir : DataDirs()) candidates.push_back(dir);
  for (const std::string& dir : candidates) {
    if (FileExists(dir + kOwnFolder + kSkyFileName)) return dir + kOwnFolder;
  }
  // None found: the loader reports the one beside the program, as for a copy.
  return exeDir;
}

// The program's folder under a base folder of the user's, made when missing; none
// when it may not be used or cannot be made, with the report or the note that says
// so. Root kept out of another user's folder takes the one under its own home
// (`ownBase`) instead, and `keptOutOf` names the other's.
std::optional<AnsiString> UserFolder(const std::string& base, const std::string& ownBase,
                                     const char* keeps, TFilePlaces& places,
                                     AnsiString& keptOutOf) {
  const std::string folder = base + kOwnFolder;
  const std::string path = folder.substr(0, folder.size() - 1);
  const TFolderCheck check = MakeOwnFolder(path);
  switch (check.Fault) {
    case TFolderFault::kNone: return folder;
    case TFolderFault::kCannotBeMade:
      places.Notes.push_back(path + " cannot be made (" + std::strerror(check.Error) +
                             "): the run keeps no " + keeps);
      return std::nullopt;
    case TFolderFault::kAnotherUsers:
      if (RunAsRoot() && ownBase != base) {
        if (keptOutOf.empty()) keptOutOf = check.At;
        return UserFolder(ownBase, ownBase, keeps, places, keptOutOf);
      }
      places.Refused.push_back({check.At, false});
      return std::nullopt;
    case TFolderFault::kOthersMayWrite: places.Refused.push_back({check.At, true}); break;
  }
  return std::nullopt;
}

AnsiString Where(const std::optional<AnsiString>& dir) { return dir ? *dir : "nowhere"; }

bool LogCanBeMade(const AnsiString& dir) {
  return FileExists(dir + kLogFileName) ? FileWritable(dir + kLogFileName) : DirectoryWritable(dir);
}

}  // namespace

TFilePlaces ChooseFilePlaces(const AnsiString& exeDir) {
  const bool holdsItsFiles =
      FileExists(exeDir + kSkyFileName) || FileExists(exeDir + kSettingsFileName);
  // Root's files beside a copy of another user's would lock that user out of them.
  const bool keptOutOfExeDir = RunAsRoot() && AnotherUsersFolder(exeDir);
  const bool ownCopy = holdsItsFiles && DirectoryWritable(exeDir);
  if (ownCopy && !keptOutOfExeDir) return {exeDir, exeDir, exeDir, {}, {}};
  TFilePlaces places{SkyDirWhenInstalled(exeDir), {}, {}, {}, {}};
  AnsiString keptOutOf;
  if (keptOutOfExeDir && (ownCopy || FileWritable(exeDir + kSettingsFileName))) {
    keptOutOf = exeDir;
  } else if (FileWritable(exeDir + kSettingsFileName)) {
    places.SettingsDir = exeDir;
    if (LogCanBeMade(exeDir)) places.LogDir = exeDir;
  }
  if (!places.SettingsDir) {
    places.SettingsDir =
        UserFolder(ConfigHome(), AccountConfigHome(), "settings", places, keptOutOf);
  }
  if (!places.LogDir) {
    places.LogDir = UserFolder(StateHome(), AccountStateHome(), "log", places, keptOutOf);
  }
  if (!keptOutOf.empty()) {
    places.Notes.push_back(keptOutOf + " is another user's: root writes nothing there, and keeps " +
                           "its settings in " + Where(places.SettingsDir) + " and its log in " +
                           Where(places.LogDir));
  }
  return places;
}
