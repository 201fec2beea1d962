// Files of fixed-size records: reading as far as a file goes, and a rewrite that
// leaves either the old records or all the new ones, whatever fails part-way.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Bitmap.h"
#include "Files.h"
#include "SysUtils.h"
#include "TestSupport.h"

namespace {

struct Record {
  std::array<char, 16> bytes;
};

Record MakeRecord(char first) {
  Record r{};
  for (std::size_t i = 0; i < r.bytes.size(); ++i) r.bytes[i] = static_cast<char>(first + i);
  return r;
}

std::string BytesOf(const Record& r) { return std::string(r.bytes.data(), r.bytes.size()); }

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The text of the EInOutError that `operation` raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const EInOutError& e) {
    return e.what();
  }
  return "";
}

// The old content is written, then `save` must fail part-way and leave nothing
// of its own behind.
void ExpectFailedSaveKeepsOldFile(const std::string& dir, const std::string& name,
                                  const std::string& oldBytes,
                                  const std::function<void(TFileOf<Record>&)>& save,
                                  const std::string& error) {
  const auto before = NamesIn(dir);
  {
    TFileOf<Record> file(name);
    EXPECT_EQ(ErrorOf([&] { save(file); }), error);
    EXPECT_EQ(NamesIn(dir), before) << "a temporary file is left after the failure";
  }
  EXPECT_EQ(NamesIn(dir), before);
  EXPECT_EQ(ReadFile(name), oldBytes);
}

// A whole save of one new record.
void SaveNewRecord(TFileOf<Record>& file) {
  file.Rewrite();
  file.Write(MakeRecord('z'));
  file.Close();
}

// Three outcomes, each an error's text or empty, separated by bars.
std::string Outcomes(const std::string& first, const std::string& second,
                     const std::string& third) {
  std::string joined = first;
  joined.append("|").append(second).append("|").append(third);
  return joined;
}

class RecordFile : public testing::Test {
 protected:
  void WriteRecords(std::initializer_list<Record> records) {
    TFileOf<Record> file(name);
    file.Rewrite();
    for (const Record& r : records) file.Write(r);
    file.Close();
  }

  TempDir dir;
  const std::string name = dir / "kvw206.kvw";
};

TEST_F(RecordFile, WrittenRecordsReadBackInOrder) {
  const Record a = MakeRecord('a'), b = MakeRecord('A');
  WriteRecords({a, b});
  EXPECT_EQ(ReadFile(name), BytesOf(a) + BytesOf(b));
  EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"kvw206.kvw"});

  TFileOf<Record> file(name);
  file.Reset();
  Record r{};
  file.Read(r);
  EXPECT_EQ(BytesOf(r), BytesOf(a));
  file.Read(r);
  EXPECT_EQ(BytesOf(r), BytesOf(b));
  EXPECT_EQ(ErrorOf([&] { file.Read(r); }), "Read beyond end of file");
  file.Close();
}

TEST_F(RecordFile, RewriteReplacesLongerContent) {
  WriteRecords({MakeRecord('a'), MakeRecord('b'), MakeRecord('c')});
  WriteRecords({MakeRecord('x')});
  EXPECT_EQ(ReadFile(name), BytesOf(MakeRecord('x')));
}

TEST_F(RecordFile, ShortFileIsReadAsFarAsItGoes) {
  const std::string full = BytesOf(MakeRecord('a'));
  for (const std::size_t size : {0u, 1u, 5u, 15u}) {
    SCOPED_TRACE(size);
    WriteFile(name, full.substr(0, size));
    TFileOf<Record> file(name);
    file.Reset();
    Record r;
    r.bytes.fill('\0');
    try {
      file.Read(r);
      ADD_FAILURE() << "a short record was read whole";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, io_result::kReadBeyondEnd);
      EXPECT_STREQ(e.what(), "Read beyond end of file");
    }
    EXPECT_EQ(BytesOf(r), full.substr(0, size) + std::string(r.bytes.size() - size, '\0'));
    file.Close();
  }
}

TEST_F(RecordFile, ResetOfAMissingFileRaises) {
  TFileOf<Record> file(name);
  EXPECT_EQ(ErrorOf([&] { file.Reset(); }), "File not found");
  TFileOf<Record> inMissingDir(dir / "no/such/dir/kvw206.kvw");
  EXPECT_NE(ErrorOf([&] { inMissingDir.Reset(); }), "");
}

// A write that stops part-way: the process may not make files larger than 8 bytes.
TEST_F(RecordFile, FailedWriteKeepsTheOldFile) {
  WriteRecords({MakeRecord('a')});
  const std::string old = ReadFile(name);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ExpectFailedSaveKeepsOldFile(dir.path(), name, old, SaveNewRecord,
                               "I/O error " + std::to_string(EFBIG));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
}

// The last step, putting the new file in place, fails: a directory took the name
// while the new content was written.
TEST_F(RecordFile, FailedCloseLeavesNothingBehind) {
  TFileOf<Record> file(name);
  file.Rewrite();
  ASSERT_TRUE(std::filesystem::create_directory(name));
  WriteFile(name + "/inside", "kept");
  const std::set<std::string> before{"kvw206.kvw"};
  file.Write(MakeRecord('z'));
  EXPECT_EQ(ErrorOf([&] { file.Close(); }), "File access denied");
  EXPECT_EQ(NamesIn(dir.path()), before);
  EXPECT_EQ(ReadFile(name + "/inside"), "kept");
}

// A full disk lost the settings although the old file was there: where the old
// file is at least as long as the new content, it takes it in place.
TEST_F(RecordFile, FullDiskWritesOverAnOldFileThatHoldsTheNewContent) {
  const struct {
    const char* name;
    int oldRecords;  // -1: no file before the save
    int newRecords;
    const char* error;
  } cases[] = {
      {"the same size", 1, 1, ""},
      {"a longer old file, cut to the new content", 3, 1, ""},
      {"a shorter old file, kept", 1, 2, "Disk full"},
      {"no old file", -1, 1, "Disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir diskDir;
    TinyTmpfs disk(diskDir.path(), 64);
    if (!disk.mounted()) GTEST_SKIP() << "no full disk to try: " << disk.error;
    const std::string file = diskDir / "kvw206.kvw";
    std::string old, fresh;
    for (int i = 0; i < c.oldRecords; ++i) old += BytesOf(MakeRecord(static_cast<char>('a' + i)));
    for (int i = 0; i < c.newRecords; ++i) fresh += BytesOf(MakeRecord(static_cast<char>('p' + i)));
    if (c.oldRecords >= 0) WriteFile(file, old);
    disk.Fill();
    const auto before = NamesIn(diskDir.path());
    TFileOf<Record> records(file);
    EXPECT_EQ(ErrorOf([&] {
                records.Rewrite();
                for (int i = 0; i < c.newRecords; ++i) {
                  records.Write(MakeRecord(static_cast<char>('p' + i)));
                }
                records.Close();
              }),
              c.error);
    EXPECT_EQ(NamesIn(diskDir.path()), before) << "a temporary file is left";
    if (c.oldRecords >= 0) {
      EXPECT_EQ(ReadFile(file), *c.error ? old : fresh);
    }
  }
}

// A file its user made read-only, to keep the settings as they are, was not read
// at all: it was opened for writing.
TEST_F(RecordFile, ReadOnlyFileIsReadButRefusesToBeRewritten) {
  WriteRecords({MakeRecord('a')});
  const std::string old = ReadFile(name);
  // Nobody may write in the directory, so only the file's own protection stops it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(name.c_str(), 0444), 0);
  const auto outcome = AsNobody([&] {
    TFileOf<Record> forReading(name);
    Record r{};
    const std::string reset = ErrorOf([&] {
      forReading.Reset();
      forReading.Read(r);
      forReading.Close();
    });
    TFileOf<Record> file(name);
    const std::string rewrite = ErrorOf([&] {
      file.Rewrite();
      file.Write(MakeRecord('z'));
      file.Close();
    });
    return reset + "|" + BytesOf(r) + "|" + rewrite;
  });
  if (!outcome) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(*outcome, "|" + old + "|File access denied");
  EXPECT_EQ(ReadFile(name), old);
  EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"kvw206.kvw"});
}

// A FIFO held the start-up for ever, and a link to a device (/dev/null, as root)
// was replaced by a plain file. Every one is a scratch node in the test's folder.
TEST_F(RecordFile, OnlyARegularFileIsReadOrReplaced) {
  const struct {
    const char* name;
    std::function<int(const std::string&)> make;
  } cases[] = {
      {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0666); }},
      {"a character device",
       [](const std::string& at) { return mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)); }},
      {"a folder", [](const std::string& at) { return mkdir(at.c_str(), 0755); }},
  };
  for (const auto& c : cases) {
    for (const bool throughLink : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (throughLink ? " through a link" : ""));
      std::filesystem::remove_all(name);
      std::filesystem::remove_all(dir / "node");
      const std::string node = throughLink ? dir / "node" : name;
      if (c.make(node) != 0) GTEST_SKIP() << "cannot make " << c.name << ": " << strerror(errno);
      if (throughLink) std::filesystem::create_symlink("node", name);
      const auto before = NamesIn(dir.path());
      struct stat made {};
      ASSERT_EQ(stat(node.c_str(), &made), 0);
      TFileOf<Record> reading(name);
      EXPECT_EQ(ErrorOf([&] { reading.Reset(); }), "File access denied");
      TFileOf<Record> file(name);
      EXPECT_EQ(ErrorOf([&] { SaveNewRecord(file); }), "File access denied");
      TTextFile log;
      log.Assign(name);
      EXPECT_EQ(ErrorOf([&] { log.Rewrite(); }), "File access denied");
      EXPECT_EQ(NamesIn(dir.path()), before);
      struct stat after {};
      ASSERT_EQ(stat(node.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, made.st_mode) << "the node was replaced";
      EXPECT_EQ(after.st_rdev, made.st_rdev);
    }
  }
}

// Another user's link planted in a folder others may write took the save, and the
// log, to any file the user may write: a link is followed only when it is the
// user's own.
TEST_F(RecordFile, ALinkIsFollowedOnlyWhenItIsTheUsersOwn) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "cannot run as an unprivileged user";
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const std::string privateFile = dir / "private";
  const struct {
    const char* name;
    unsigned linkOwner;
    bool asNobody;
    bool followed;
  } cases[] = {
      {"root's own link, run by root", 0, false, true},
      {"another's link, run by root", kNobody, false, false},
      {"the user's own link", kNobody, true, true},
      {"root's link, run by the user", 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(name);
    WriteFile(privateFile, BytesOf(MakeRecord('a')));
    ASSERT_EQ(chown(privateFile.c_str(), c.asNobody ? kNobody : 0, c.asNobody ? kNogroup : 0), 0);
    std::filesystem::create_symlink(privateFile, name);
    ASSERT_EQ(lchown(name.c_str(), c.linkOwner, c.linkOwner == 0 ? 0 : kNogroup), 0);
    const auto run = [&] {
      TFileOf<Record> reading(name);
      const std::string reset = ErrorOf([&] { reading.Reset(); });
      TFileOf<Record> file(name);
      const std::string save = ErrorOf([&] { SaveNewRecord(file); });
      TTextFile log;
      log.Assign(name);
      const std::string logged = ErrorOf([&] { log.Rewrite(); });
      if (logged.empty()) log.Close();
      return Outcomes(reset, save, logged);
    };
    const std::string outcome = c.asNobody ? AsNobody(run).value_or("") : run();
    const std::string denied = "File access denied";
    EXPECT_EQ(outcome, c.followed ? Outcomes("", "", "") : Outcomes(denied, denied, denied));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(name)));
    EXPECT_EQ(ReadFile(privateFile), c.followed ? "" : BytesOf(MakeRecord('a')));
  }
}

// A folder gone, or a file where a folder should be, reported "I/O error 9": the
// folder's descriptor was used after it had failed to open.
TEST_F(RecordFile, AFolderThatCannotBeOpenedIsReportedForWhatItIs) {
  WriteFile(dir / "plain", "x");
  const struct {
    const char* name;
    std::string file;
    const char* error;
  } cases[] = {
      {"a folder that is gone", dir / "gone/kvw206.kvw", "File not found"},
      {"a file named as a folder", dir / "plain/kvw206.kvw", "Invalid filename"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFileOf<Record> reading(c.file);
    EXPECT_EQ(ErrorOf([&] { reading.Reset(); }), c.error);
    TFileOf<Record> file(c.file);
    EXPECT_EQ(ErrorOf([&] { SaveNewRecord(file); }), c.error);
    TTextFile log;
    log.Assign(c.file);
    EXPECT_EQ(ErrorOf([&] { log.Rewrite(); }), c.error);
  }
}

// Only the file may be written, not its directory: no new file can be put beside
// it, so it is emptied and written in place.
TEST_F(RecordFile, WritableFileInAFixedDirectoryIsRewrittenInPlace) {
  if (!CanRunAsNobody()) GTEST_SKIP() << "cannot run as an unprivileged user";
  WriteRecords({MakeRecord('a'), MakeRecord('b')});
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chown(name.c_str(), kNobody, kNogroup), 0);
  const auto outcome = AsNobody([&] {
    TFileOf<Record> file(name);
    return ErrorOf([&] {
      file.Rewrite();
      file.Write(MakeRecord('z'));
      file.Close();
    });
  });
  if (!outcome) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(*outcome, "");
  EXPECT_EQ(ReadFile(name), BytesOf(MakeRecord('z')));
}

// A process killed in the middle of a save, after the new record is written but
// before it is put in place, leaves the old file as it was.
TEST_F(RecordFile, SaveKilledPartWayKeepsTheOldFile) {
  const Record old = MakeRecord('a');
  WriteRecords({old});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TFileOf<Record> file(name);
    file.Rewrite();
    file.Write(MakeRecord('z'));
    raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(ReadFile(name), BytesOf(old));
}

// A save through a link named as the file writes the file the link names, and the
// link stays a link.
TEST_F(RecordFile, ASaveThroughSymbolicLinksReplacesWhatTheyNameAndKeepsThem) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
    std::string target;
    bool targetExists;
  } cases[] = {
      {"into a subfolder", {{"kvw206.kvw", "real/settings"}}, "real/settings", true},
      {"by an absolute path", {{"kvw206.kvw", dir / "real/absolute"}}, "real/absolute", true},
      {"to another link", {{"kvw206.kvw", "hop"}, {"hop", "real/last"}}, "real/last", true},
      {"back up a folder",
       {{"kvw206.kvw", "real/up"}, {"real/up", "../real/top"}},
       "real/top",
       true},
      {"to no file yet", {{"kvw206.kvw", "real/new"}}, "real/new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "real");
    for (const auto& link : c.links) fs::remove(dir / link.first);
    fs::create_directory(dir / "real");
    for (const auto& link : c.links) fs::create_symlink(link.second, dir / link.first);
    if (c.targetExists) WriteFile(dir / c.target, BytesOf(MakeRecord('a')));
    TFileOf<Record> file(name);
    EXPECT_EQ(ErrorOf([&] { SaveNewRecord(file); }), "");
    for (const auto& link : c.links) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / link.first))) << link.first;
    }
    EXPECT_EQ(ReadFile(dir / c.target), BytesOf(MakeRecord('z')));
    for (const std::string& left : NamesIn(dir / "real")) {
      EXPECT_NE(left.rfind(".~", 0), 0u) << "a temporary file is left: " << left;
    }
  }
}

// A 0600 file came back 0644, and a save by root gave another user's file to root.
TEST_F(RecordFile, ASaveKeepsTheFileModeAndOwner) {
  const mode_t mask = umask(027);
  const struct {
    const char* name;
    int oldMode;  // -1: no file before the save
    mode_t mode;
  } cases[] = {
      {"private", 0600, 0600},  {"group readable", 0640, 0640}, {"all may write", 0666, 0666},
      {"odd bits", 0604, 0604}, {"new file", -1, 0640},  // 0666 less the umask
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(name);
    if (c.oldMode >= 0) {
      WriteRecords({MakeRecord('a')});
      ASSERT_EQ(chmod(name.c_str(), static_cast<mode_t>(c.oldMode)), 0);
    }
    TFileOf<Record> file(name);
    SaveNewRecord(file);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
  umask(mask);
  if (geteuid() != 0) return;
  ASSERT_EQ(chown(name.c_str(), kNobody, kNogroup), 0);
  TFileOf<Record> file(name);
  SaveNewRecord(file);
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNogroup);
}

int OpenDescriptors() {
  const std::filesystem::directory_iterator fds("/proc/self/fd");
  return static_cast<int>(std::distance(begin(fds), end(fds)));
}

// A run saves and logs again and again, a screen saver for days: every way an
// operation ends, done, refused or failed part-way, closes all it opened.
TEST_F(RecordFile, NoDescriptorOutlivesAnOperation) {
  const std::string fifo = dir / "fifo", log = dir / "!log", picture = dir / "Sky.bmp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::filesystem::create_symlink("loop", dir / "loop");
  WriteBmp24(picture, 4, 4, [](int, int) { return TColor(0); });
  WriteRecords({MakeRecord('a')});
  const struct {
    const char* name;
    std::function<void()> operation;
  } cases[] = {
      {"a save over the old file",
       [&] {
         TFileOf<Record> file(name);
         SaveNewRecord(file);
       }},
      {"a save of a new file",
       [&] {
         TFileOf<Record> file(dir / "new");
         SaveNewRecord(file);
       }},
      {"a read past the end",
       [&] {
         TFileOf<Record> file(name);
         file.Reset();
         Record r{};
         file.Read(r);
         file.Close();
         file.Reset();
         file.Read(r);
         file.Read(r);
       }},
      {"a read of a FIFO", [&] { TFileOf<Record>(fifo).Reset(); }},
      {"a save onto a FIFO",
       [&] {
         TFileOf<Record> file(fifo);
         SaveNewRecord(file);
       }},
      {"a save through a link loop",
       [&] {
         TFileOf<Record> file(dir / "loop");
         SaveNewRecord(file);
       }},
      {"a save in a missing folder",
       [&] {
         TFileOf<Record> file(dir / "missing/kvw206.kvw");
         SaveNewRecord(file);
       }},
      {"a save given up before its close",
       [&] {
         TFileOf<Record> file(name);
         file.Rewrite();
         file.Write(MakeRecord('q'));
       }},
      {"a save started twice",
       [&] {
         TFileOf<Record> file(name);
         file.Rewrite();
         file.Rewrite();
         file.Write(MakeRecord('q'));
         file.Close();
       }},
      {"a save whose name a folder took",
       [&] {
         TFileOf<Record> file(dir / "taken");
         file.Rewrite();
         std::filesystem::create_directory(dir / "taken");
         file.Write(MakeRecord('q'));
         file.Close();
       }},
      {"a save the file size limit stops",
       [&] {
         rlimit saved{};
         getrlimit(RLIMIT_FSIZE, &saved);
         const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
         rlimit small = saved;
         small.rlim_cur = 8;
         setrlimit(RLIMIT_FSIZE, &small);
         TFileOf<Record> file(name);
         const std::string error = ErrorOf([&] { SaveNewRecord(file); });
         setrlimit(RLIMIT_FSIZE, &saved);
         signal(SIGXFSZ, oldHandler);
         EXPECT_EQ(error, "I/O error " + std::to_string(EFBIG));
       }},
      {"a save in place on a full disk",
       [&] {
         TempDir diskDir;
         TinyTmpfs disk(diskDir.path(), 64);
         if (!disk.mounted()) return;
         const std::string file = diskDir / "kvw206.kvw";
         WriteFile(file, BytesOf(MakeRecord('a')));
         disk.Fill();
         TFileOf<Record> records(file);
         EXPECT_EQ(ErrorOf([&] { SaveNewRecord(records); }), "");
         EXPECT_EQ(ReadFile(file), BytesOf(MakeRecord('z')));
       }},
      {"a log written and closed",
       [&] {
         TTextFile file;
         file.Assign(log);
         file.Rewrite();
         for (int i = 0; i < 100; ++i) file.WriteLine("a line longer than a few bytes");
         file.Close();
       }},
      {"a log opened twice and left open",
       [&] {
         TTextFile file;
         file.Assign(log);
         file.Rewrite();
         file.WriteLine("line");
         file.Rewrite();
       }},
      {"a log onto a FIFO",
       [&] {
         TTextFile file;
         file.Assign(fifo);
         file.Rewrite();
       }},
      {"a picture read", [&] { TBitmap().LoadFromFile(picture); }},
      {"a picture that is a FIFO", [&] { TBitmap().LoadFromFile(fifo); }},
      {"a picture that is no picture", [&] { TBitmap().LoadFromFile(name); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = OpenDescriptors();
    try {
      c.operation();
    } catch (const std::exception&) {
      // Failing is what several of them are for.
    }
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// A folder whose path is as long as the system takes, but not with a file's name
// after it: every file in it is reached through the folder's descriptor.
class LongFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string path = base.path();
    int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (path.size() < kFolderLength) {
      const std::size_t room = kFolderLength - path.size() - 1;
      // Each step at most a name's length, and never a last one too short to be one.
      std::string step(std::min<std::size_t>(room > 300 ? 200 : room, 255), 'd');
      ASSERT_EQ(mkdirat(fd, step.c_str(), 0755), 0) << path.size();
      const int next = openat(fd, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      path += "/" + step;
    }
    folder = path;
    folderFd = fd;
  }
  void TearDown() override {
    close(folderFd);
    // Deeper than any full path may go: rm walks it by descriptors.
    ASSERT_EQ(std::system(("rm -rf '" + base.path() + "'/d*").c_str()), 0);
  }

  std::string ReadAt(const char* leaf) const {
    const int fd = openat(folderFd, leaf, O_RDONLY | O_CLOEXEC);
    std::string bytes;
    char buffer[256];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    if (fd >= 0) close(fd);
    return bytes;
  }

  // A file name in the folder is past the limit; the folder's own path is not.
  static constexpr std::size_t kFolderLength = PATH_MAX - 5;
  TempDir base;
  std::string folder;
  int folderFd = -1;
};

TEST_F(LongFolder, SettingsLogAndPictureAreReadAndWritten) {
  ASSERT_EQ(folder.size(), kFolderLength);
  const std::string settings = folder + "/kvw206.kvw";
  {
    TFileOf<Record> file(settings);
    EXPECT_EQ(ErrorOf([&] { SaveNewRecord(file); }), "");
  }
  EXPECT_EQ(ReadAt("kvw206.kvw"), BytesOf(MakeRecord('z')));
  EXPECT_TRUE(FileExists(settings));
  {
    TFileOf<Record> file(settings);
    Record r{};
    EXPECT_EQ(ErrorOf([&] {
                file.Reset();
                file.Read(r);
                file.Close();
              }),
              "");
    EXPECT_EQ(BytesOf(r), BytesOf(MakeRecord('z')));
  }

  TTextFile log;
  log.Assign(folder + "/!log");
  EXPECT_EQ(ErrorOf([&] {
              log.Rewrite();
              log.WriteLine("line");
              log.Close();
            }),
            "");
  EXPECT_EQ(ReadAt("!log"), "line\r\n");

  WriteBmp24(base / "Sky.bmp", 4, 4, [](int, int) { return RGB(1, 2, 3); });
  ASSERT_EQ(renameat(AT_FDCWD, (base / "Sky.bmp").c_str(), folderFd, "Sky.bmp"), 0);
  TBitmap sky;
  EXPECT_NO_THROW(sky.LoadFromFile(folder + "/Sky.bmp"));
  EXPECT_EQ(sky.Width(), 4);
  EXPECT_EQ(sky.Pixel(0, 0), RGB(1, 2, 3));
}

}  // namespace
