// Where the picture, the settings and the log are looked for, chosen as the
// unprivileged user: for root every folder may be written.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FilePlaces.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Folders under the case's root: "prog" holds the program, "home" is $HOME and
// the unprivileged user's; any other folder named in a case belongs to root.
// $XDG_DATA_DIRS is "{root}/usr/share" unless the case says otherwise, so that an
// installed program's own picture is never found.
struct Case {
  std::string name;
  bool progWritable;
  // Made under the root; a "+" ending: the user's own; "~": the user's own and
  // others may write it (0777); "@": another user's that everyone may write; "*":
  // root's, sticky, that everyone may write (as /tmp); "link>target": a link of
  // another user's.
  std::vector<std::string> files;
  std::map<std::string, std::string> env;  // "{root}" stands for the root folder
  std::string sky, settings, log;          // the chosen folders, "{root}" as above; "-": none
  // The folders to report, one after another, each after what is wrong with it.
  std::string refused = "";
};

const std::string kDefaultConfig = "{root}/home/.config/skyturn/";
const std::string kDefaultState = "{root}/home/.local/state/skyturn/";

const Case kCases[] = {
    {"a writable folder with the picture keeps everything beside the program",
     true,
     {"prog/Sky.bmp", "data/skyturn/Sky.bmp", "home/.local/share/skyturn/Sky.bmp"},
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
     {"prog/Sky.bmp", "home/.local+", "home/.local/share/skyturn/Sky.bmp",
      "usr/share/skyturn/Sky.bmp"},
     {},
     "{root}/prog/",
     kDefaultConfig,
     kDefaultState},
    {"then the user's data folder",
     false,
     {"home/.local+", "home/.local/share/skyturn/Sky.bmp", "usr/share/skyturn/Sky.bmp"},
     {},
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
     {"prog/data/skyturn/Sky.bmp", "prog/cfg+", "home/.local+",
      "home/.local/share/skyturn/Sky.bmp"},
     {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_STATE_HOME", ""}},
     "{root}/home/.local/share/skyturn/",
     kDefaultConfig,
     kDefaultState},
    {"a settings file the user may write keeps the settings beside the program, and the log "
     "where it may be made",
     false,
     {"prog/kvw206.kvw+", "prog/!log+"},
     {},
     "{root}/prog/",
     "{root}/prog/",
     "{root}/prog/"},
    {"a settings file the user may write with no log that can be made beside it",
     false,
     {"prog/kvw206.kvw+"},
     {},
     "{root}/prog/",
     "{root}/prog/",
     kDefaultState},
    {"a read-only settings file sends both to the user's folders",
     false,
     {"prog/kvw206.kvw"},
     {},
     "{root}/prog/",
     kDefaultConfig,
     kDefaultState},
    // Root may write /usr/bin, which holds neither: nothing is written beside the program.
    {"a writable folder with neither file uses the user's folders",
     true,
     {"usr/share/skyturn/Sky.bmp"},
     {},
     "{root}/usr/share/skyturn/",
     kDefaultConfig,
     kDefaultState},
    {"a writable folder with neither file and no picture anywhere names the one beside it",
     true,
     {},
     {},
     "{root}/prog/",
     kDefaultConfig,
     kDefaultState},
    {"a writable folder with only the settings file keeps everything beside the program",
     true,
     {"prog/kvw206.kvw+", "usr/share/skyturn/Sky.bmp"},
     {},
     "{root}/prog/",
     "{root}/prog/",
     "{root}/prog/"},
    {"user folders others may write are not used, and are reported",
     false,
     {"home/.config/skyturn~", "home/.local/state/skyturn~"},
     {},
     "{root}/prog/",
     "-",
     "-",
     "others:{root}/home/.config/skyturn others:{root}/home/.local/state/skyturn"},
    {"a user folder of another's is not used",
     false,
     {"home/.config/skyturn"},
     {},
     "{root}/prog/",
     "-",
     kDefaultState,
     "another's:{root}/home/.config/skyturn"},
    // Only the last folder was checked, through the link: the files went to the
    // folder the link named, with no report.
    {"a link planted in another user's folder on the way is not followed",
     false,
     {"victim+", "home/.config@", "home/.config/skyturn>{root}/victim"},
     {},
     "{root}/prog/",
     "-",
     kDefaultState,
     "another's:{root}/home/.config"},
    {"a link of another user's in the user's own folder is not followed",
     false,
     {"victim+", "home/.config+", "home/.config/skyturn>{root}/victim"},
     {},
     "{root}/prog/",
     "-",
     kDefaultState,
     "another's:{root}/home/.config/skyturn"},
    {"a home in a shared sticky folder: another user's folders there are not used",
     false,
     {"tmp*", "victim+", "tmp/.local@", "tmp/.local/state@",
      "tmp/.local/state/skyturn>{root}/victim"},
     {{"HOME", "{root}/tmp"}},
     "{root}/prog/",
     "{root}/tmp/.config/skyturn/",
     "-",
     "another's:{root}/tmp/.local"},
    {"a folder on the way that others may write and is not sticky is not used",
     false,
     {"open!"},
     {{"XDG_STATE_HOME", "{root}/open/state"}},
     "{root}/prog/",
     kDefaultConfig,
     "-",
     "others:{root}/open"},
};

std::string Expand(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) {
    text.replace(at, 6, root);
  }
  return text;
}

// Another user than the one the choice is made as.
constexpr unsigned kOtherUser = 1;

void Make(const std::string& root, std::string entry) {
  if (const auto arrow = entry.find('>'); arrow != std::string::npos) {
    const fs::path link = fs::path(root) / entry.substr(0, arrow);
    fs::create_symlink(Expand(entry.substr(arrow + 1), root), link);
    ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherUser), 0);
    return;
  }
  const char kind = entry.back();
  const bool shared = kind == '~';
  const bool users = shared || kind == '+';
  if (std::string("~+@*!").find(kind) != std::string::npos) entry.pop_back();
  const fs::path path = fs::path(root) / entry;
  fs::create_directories(path.parent_path());
  if (path.filename() == "Sky.bmp" || path.filename() == "kvw206.kvw" ||
      path.filename() == "!log") {
    WriteFile(path.string(), "x");
  } else {
    fs::create_directory(path);
  }
  if (users) {
    ASSERT_EQ(chown(path.c_str(), kNobody, kNogroup), 0);
  }
  if (kind == '@') {
    ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
  }
  if (shared || kind == '@' || kind == '!') {
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
  }
  if (kind == '*') {
    ASSERT_EQ(chmod(path.c_str(), 01777), 0);
  }
}

std::string Shown(const std::optional<AnsiString>& dir) { return dir ? *dir : "-"; }

// The folders chosen, one a line, then the folders to report, then a line for each
// note.
std::string Chosen(const TFilePlaces& places) {
  std::string refused;
  for (const TRefusedFolder& folder : places.Refused) {
    refused += (refused.empty() ? "" : " ") +
               std::string(folder.OthersMayWrite ? "others:" : "another's:") + folder.Folder;
  }
  std::string notes;
  for (const AnsiString& note : places.Notes) notes += "\n" + note;
  return places.SkyDir + "\n" + Shown(places.SettingsDir) + "\n" + Shown(places.LogDir) + "\n" +
         refused + notes;
}

// Every variable the choice reads, the case's own or one of the test's folders.
void SetEnvironment(const std::string& root, const std::map<std::string, std::string>& env) {
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    unsetenv(variable);
  }
  setenv("XDG_DATA_DIRS", (root + "/usr/share").c_str(), 1);
  setenv("HOME", (root + "/home").c_str(), 1);
  for (const auto& [variable, value] : env) {
    setenv(variable.c_str(), Expand(value, root).c_str(), 1);
  }
}

// The folders chosen in the child.
std::string ChooseAsNobody(const std::string& root, const Case& c) {
  return AsNobody([&] {
           SetEnvironment(root, c.env);
           if (chdir((root + "/prog").c_str()) != 0) return std::string("no chdir");
           return Chosen(ChooseFilePlaces(root + "/prog/"));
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
    const std::string expected =
        Expand(c.sky + "\n" + c.settings + "\n" + c.log + "\n" + c.refused, root.path());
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

// A home that is not there (HOME=/nonexistent) or not the user's to write: the
// file operations failed, two reports, and no sky.
TEST_F(FilePlaces, FoldersThatCannotBeMadeKeepNoFileAndAreNoted) {
  Prepare(kCases[1]);
  ASSERT_EQ(chown((root / "home").c_str(), 0, 0), 0);
  const std::string denied = std::strerror(EACCES);
  EXPECT_EQ(ChooseAsNobody(root.path(), kCases[1]),
            Expand("{root}/prog/\n-\n-\n\n{root}/home/.config/skyturn cannot be made (" + denied +
                       "): the run keeps no settings\n{root}/home/.local/state/skyturn cannot "
                       "be made (" +
                       denied + "): the run keeps no log",
                   root.path()));
  EXPECT_EQ(Tree(root / "home"), std::vector<std::string>{});
}

// Root may write every folder: run by root, the installed program took /usr/bin for
// a copy's folder and left its files there.
TEST_F(FilePlaces, RootToAFolderWithNeitherFileUsesItsOwnFolders) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const Case& c = kCases[10];
  Prepare(c);
  ASSERT_EQ(chown((root / "prog").c_str(), 0, 0), 0);
  ASSERT_EQ(chown((root / "home").c_str(), 0, 0), 0);
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* variable :
       {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    const char* value = getenv(variable);
    saved[variable] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  SetEnvironment(root.path(), c.env);
  const std::string chosen = Chosen(ChooseFilePlaces(root / "prog/"));
  for (const auto& [variable, value] : saved) {
    if (value) {
      setenv(variable.c_str(), value->c_str(), 1);
    } else {
      unsetenv(variable.c_str());
    }
  }
  EXPECT_EQ(chosen, Expand(c.sky + "\n" + c.settings + "\n" + c.log + "\n", root.path()));
  EXPECT_EQ(Tree(root / "prog"), std::vector<std::string>{});
}

}  // namespace
