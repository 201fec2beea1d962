// Where the program's three files live.
//
// A folder of the program's that its user may write, and that already holds the
// picture or the settings file (a build tree, an unpacked copy), keeps all three
// beside the program and nothing else is consulted. Any other folder (installed,
// or one root may write, such as /usr/bin) gets nothing written in it: the picture
// is the first found of beside the program, the user's data folder and the
// system's data folders; the settings go to the user's config folder and the log
// to the user's state folder. Only a settings file beside the program that may be
// written keeps the settings there, and the log beside them where it can be made.
#pragma once

#include <optional>
#include <vector>

#include "Util/Util.h"

inline constexpr const char* kSkyFileName = "Sky.bmp";

// Folders, each empty or ending in a slash, to put a file's name after.
struct TFilePlaces {
  AnsiString SkyDir;
  // None where the user's folder is one others may write: a link planted there
  // would take the file anywhere the user may write.
  std::optional<AnsiString> SettingsDir;
  std::optional<AnsiString> LogDir;
  // The user's folders left unused because others may write them, to report.
  std::vector<AnsiString> SharedFolders;
};

// Chooses the folders for a program in exeDir, making the user's folders that
// the settings and the log need.
TFilePlaces ChooseFilePlaces(const AnsiString& exeDir);
