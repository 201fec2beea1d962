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
// Root, whom the system lets write anywhere, writes nothing in a folder of another
// user's: its own settings and log go under its own home folder instead.
#pragma once

#include <optional>
#include <vector>

#include "Util/Util.h"

inline constexpr const char* kSkyFileName = "Sky.bmp";

// One of the user's folders left unused, to report.
struct TRefusedFolder {
  AnsiString Folder;            // the folder, or the one (or the link) on its way, at fault
  bool OthersMayWrite = false;  // else it belongs to another user
};

// Folders, each empty or ending in a slash, to put a file's name after.
struct TFilePlaces {
  AnsiString SkyDir;
  // None where the user's folder is one others may write or another user's: a
  // link planted there would take the file anywhere the user may write. None too
  // where it cannot be made (HOME=/nonexistent): that run keeps no such file.
  std::optional<AnsiString> SettingsDir;
  std::optional<AnsiString> LogDir;
  std::vector<TRefusedFolder> Refused;
  // What standard error is told, one line each: the folders that could not be
  // made, and where a root run keeps its files instead of another user's folder.
  std::vector<AnsiString> Notes;
};

// Chooses the folders for a program in exeDir, making the user's folders that
// the settings and the log need.
TFilePlaces ChooseFilePlaces(const AnsiString& exeDir);
