#include "FilePlaces.h"

#include <string>
#include <vector>

#include "Files.h"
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

AnsiString UserFolder(const std::string& base) {
  AnsiString dir = base + kOwnFolder;
  ForceDirectories(dir.substr(0, dir.size() - 1));
  return dir;
}

}  // namespace

TFilePlaces ChooseFilePlaces(const AnsiString& exeDir) {
  if (DirectoryWritable(exeDir)) return {exeDir, exeDir, exeDir};
  TFilePlaces places{SkyDirWhenInstalled(exeDir), exeDir, exeDir};
  if (!FileWritable(exeDir + kSettingsFileName)) {
    places.SettingsDir = UserFolder(ConfigHome());
    places.LogDir = UserFolder(StateHome());
  }
  return places;
}
