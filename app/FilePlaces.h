// Where the program's three files live.
//
// Run from a folder its user may write, all three are beside the program and
// nothing else is consulted. Run from one that may not be written (installed),
// the picture is the first found of beside the program, the user's data folder
// and the system's data folders; the settings and the log stay beside the
// program while the settings file there may be written, and otherwise go to the
// user's config and state folders.
#pragma once

#include "Util/Util.h"

inline constexpr const char* kSkyFileName = "Sky.bmp";

// Folders, each empty or ending in a slash, to put a file's name after.
struct TFilePlaces {
  AnsiString SkyDir;
  AnsiString SettingsDir;
  AnsiString LogDir;
};

// Chooses the folders for a program in exeDir, making the user's folders that
// the settings and the log need.
TFilePlaces ChooseFilePlaces(const AnsiString& exeDir);
