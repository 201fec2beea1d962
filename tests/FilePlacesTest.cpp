// Where the picture, the settings and the log are looked for, chosen as the
// unprivileged user: for root every folder may be written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "FilePlaces.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Folders under the case's root: "prog" holds the program, "home" is $HOME and
// the unprivileged user's; any other folder named in a case belongs to root.
struct Case {
  std::string name;
  bool progWritable;
  std::vector<std::string> files;          // made under the root; "+" ending: the user's own
  std::map<std::string, std::string> env;  // "{root}" stands for the root folder
  std::string sky, settings, log;          // the chosen folders, "{root}" as above
};

const std::string kDefaultConfig = "{root}/home/.config/skyturn/";
const std::string kDefaultState = "{root}/home/.local/state/skyturn/";

const Case kCases[] = {
    {"a writable folder keeps everything beside the program, whatever is elsewhere",
     true,
     {"data/skyturn/Sky.bmp", "home/.local/share/skyturn/Sky.bmp"},
     {{"XDG_DATA_HOME", "{root}/data"}, {"XDG_CONFIG_HOME", "{root}/config"}},
     "{root}/prog/",
     "{root}/prog/",
     "{root}/prog/"},
    {"a read-only folder with nothing found: the defaults under the home folder",
     false,
     {},
     {},
     "{root}/prog/",
     kDefaultConfig,
     kDefaultState},
    {"the picture beside the program comes first",
     false,
     {"prog/Sky.bmp", "home/.local/share/skyturn/Sky.bmp", "usr/share/skyturn/Sky.bmp"},
     {{"XDG_DATA_DIRS", "{root}/usr/share"}},
     "{root}/prog/",
     kDefaultConfig,
     kDefaultState},
    {"then the user's data folder",
     false,
     {"home/.local/share/skyturn/Sky.bmp", "usr/share/skyturn/Sky.bmp"},
     {{"XDG_DATA_DIRS", "{root}/usr/share"}},
     "{root}/home/.local/share/skyturn/",
     kDefaultConfig,
     kDefaultState},
    {"then the system's data folders in order, relative ones skipped",
     false,
     {"prog/rel/skyturn/Sky.bmp", "b/skyturn/Sky.bmp", "c/skyturn/Sky.bmp"},
     {{"XDG_DATA_DIRS", "rel:{root}/a::{root}/b:{root}/c"}},
     "{root}/b/skyturn/",
     kDefaultConfig,
     kDefaultState},
    {"the variables name the user's folders",
     false,
     {"data/skyturn/Sky.bmp", "cfg+", "state+"},
     {{"XDG_DATA_HOME", "{root}/data"},
      {"XDG_CONFIG_HOME", "{root}/cfg"},
      {"XDG_STATE_HOME", "{root}/state"}},
     "{root}/data/skyturn/",
     "{root}/cfg/skyturn/",
     "{root}/state/skyturn/"},
    {"relative or empty variables fall back to the defaults",
     false,
     {"prog/data/skyturn/Sky.bmp", "prog/cfg+", "home/.local/share/skyturn/Sky.bmp"},
     {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}},
     "{root}/home/.local/share/skyturn/",
     kDefaultConfig,
     kDefaultState},
    {"a settings file the user may write keeps both files beside the program",
     false,
     {"prog/kvw206.kvw+"},
     {},
     "{root}/prog/",
     "{root}/prog/",
     "{root}/prog/"},
    {"a read-only settings file sends both to the user's folders",
     false,
     {"prog/kvw206.kvw"},
     {},
     "{root}/prog/",
     kDefaultConfig,
     kDefaultState},
};

std::string Expand(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
    text.replace(at, 6, root);
  }
  return text;
}

void Make(const std::string& root, std::string entry) {
  const bool users = entry.ends_with('+');
  if (users) entry.pop_back();
  const fs::path path = fs::path(root) / entry;
  fs::create_directories(path.parent_path());
  if (path.filename() == "Sky.bmp" || path.filename() == "kvw206.kvw") {
    WriteFile(path.string(), "x");
  } else {
    fs::create_directory(path);
  }
  if (users) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNogroup), 0);
  }
}

// The three folders chosen in the child, one a line.
std::string ChooseAsNobody(const std::string& root, const Case& c) {
  return AsNobody([&] {
           for (const char* variable :
                {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
             unsetenv(variable);
           }
           setenv("HOME", (root + "/home").c_str(), 1);
           for (const auto& [variable, value] : c.env) {
             setenv(variable.c_str(), Expand(value, root).c_str(), 1);
           }
           if (chdir((root + "/prog").c_str()) != 0) return std::string("no chdir");
           const TFilePlaces places = ChooseFilePlaces(root + "/prog/");
           return places.SkyDir + "\n" + places.SettingsDir + "\n" + places.LogDir;
         })
      .value_or("");
}

std::vector<std::string> Tree(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class FilePlaces : public testing::Test {
 protected:
  void SetUp() override {
    if (!CanRunAsNobody()) GTEST_SKIP() << "cannot run as an unprivileged user";
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  }

  // The program's folder and the home folder, each as the case wants it.
  void Prepare(const Case& c) {
    fs::create_directory(root / "prog");
    fs::create_directory(root / "home");
    ASSERT_EQ(chown((root / "home").c_str(), kNobody, kNogroup), 0);
    if (c.progWritable) {
      ASSERT_EQ(chown((root / "prog").c_str(), kNobody, kNogroup), 0);
    }
    for (const std::string& entry : c.files) Make(root.path(), entry);
  }

  TempDir root;
};

TEST_F(FilePlaces, ChoosesTheFoldersForEachKindOfFolderAndEnvironment) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(root.path())) fs::remove_all(entry.path());
    Prepare(c);
    const std::string expected = Expand(c.sky + "\n" + c.settings + "\n" + c.log, root.path());
    EXPECT_EQ(ChooseAsNobody(root.path(), c), expected);
  }
}

TEST_F(FilePlaces, AWritableFolderLeavesTheHomeFolderAlone) {
  Prepare(kCases[0]);
  ChooseAsNobody(root.path(), kCases[0]);
  EXPECT_EQ(Tree(root / "home"),
            (std::vector<std::string>{".local", ".local/share", ".local/share/skyturn",
                                      ".local/share/skyturn/Sky.bmp"}));
}

// Only what the settings and the log need is made, and only the user may enter it.
TEST_F(FilePlaces, MakesTheMissingUserFoldersPrivate) {
  Prepare(kCases[1]);
  ChooseAsNobody(root.path(), kCases[1]);
  const std::vector<std::string> made{".config", ".config/skyturn", ".local", ".local/state",
                                      ".local/state/skyturn"};
  ASSERT_EQ(Tree(root / "home"), made);
  for (const std::string& dir : made) {
    struct stat st {};
    ASSERT_EQ(stat((root / "home/" + dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
    EXPECT_EQ(st.st_uid, kNobody) << dir;
  }
}

TEST_F(FilePlaces, FoldersThatCannotBeMadeAreLeftToTheFilesToReport) {
  Prepare(kCases[1]);
  ASSERT_EQ(chown((root / "home").c_str(), 0, 0), 0);
  EXPECT_EQ(ChooseAsNobody(root.path(), kCases[1]),
            Expand("{root}/prog/\n" + kDefaultConfig + "\n" + kDefaultState, root.path()));
  EXPECT_EQ(Tree(root / "home"), std::vector<std::string>{});
}

}  // namespace
