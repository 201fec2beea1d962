#include "FilePlaces.h"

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

std::optional<AnsiString> UserFolder(const std::string& base, TFilePlaces& places) {
  const std::string folder = base + kOwnFolder;
  const std::string path = folder.substr(0, folder.size() - 1);
  ForceDirectories(path);
  if (OthersMayWrite(path)) {
    places.SharedFolders.push_back(path);
    return std::nullopt;
  }
  return folder;
}

bool LogCanBeMade(const AnsiString& dir) {
  return FileExists(dir + kLogFileName) ? FileWritable(dir + kLogFileName) : DirectoryWritable(dir);
}

}  // namespace

TFilePlaces ChooseFilePlaces(const AnsiString& exeDir) {
  const bool holdsItsFiles =
      FileExists(exeDir + kSkyFileName) || FileExists(exeDir + kSettingsFileName);
  if (holdsItsFiles && DirectoryWritable(exeDir)) return {exeDir, exeDir, exeDir, {}};
  TFilePlaces places{SkyDirWhenInstalled(exeDir), {}, {}, {}};
  if (FileWritable(exeDir + kSettingsFileName)) {
    places.SettingsDir = exeDir;
    if (LogCanBeMade(exeDir)) places.LogDir = exeDir;
  } else {
    places.SettingsDir = UserFolder(ConfigHome(), places);
  }
  if (!places.LogDir) places.LogDir = UserFolder(StateHome(), places);
  return places;
}
