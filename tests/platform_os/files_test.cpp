#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "tests/support/temp_dir.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    dir.Write("Scripts/Lockit/Text_Keys.txt", ">A a\n");
    dir.Write("Scripts/actions.txt", "x");
    dir.Write("data/GameData.dat", "12345");
  }
  TempDir dir;
  ScopedCurrentDir cwd{dir.path()};
};

TEST_F(FilesTest, ResolvesBackslashPathsWithoutRegardToCase) {
  EXPECT_EQ(os::HostPath("scripts\\lockit\\text_keys.txt"), "Scripts/Lockit/Text_Keys.txt");
  EXPECT_EQ(os::HostPath("SCRIPTS\\ACTIONS.TXT"), "Scripts/actions.txt");
  EXPECT_EQ(os::HostPath(".\\Data\\gamedata.DAT"), "data/GameData.dat");
  EXPECT_TRUE(os::FileExists("scripts\\LOCKIT\\text_keys.txt"));
  EXPECT_FALSE(os::FileExists("scripts\\lockit"));
  EXPECT_TRUE(os::DirectoryExists("SCRIPTS\\lockit"));
}

// A path spelled as it exists is taken at once; the walk must give the same.
TEST_F(FilesTest, ExactSpellingsWinOverCaseTwinsAndDotsStillWalk) {
  dir.Write("Scripts/ACTIONS.TXT", "twin");
  EXPECT_EQ(os::HostPath("Scripts\\ACTIONS.TXT"), "Scripts/ACTIONS.TXT");
  EXPECT_EQ(os::HostPath("Scripts\\actions.txt"), "Scripts/actions.txt");
  EXPECT_EQ(os::HostPath("Scripts\\\\.\\actions.txt"), "Scripts/actions.txt");
  EXPECT_EQ(os::HostPath("data\\..\\scripts\\lockit"), "data/../Scripts/Lockit");
  std::FILE* f = os::OpenFile("Scripts\\ACTIONS.TXT", "rb");
  ASSERT_NE(f, nullptr);
  char c = 0;
  EXPECT_EQ(std::fread(&c, 1, 1, f), 1u);
  EXPECT_EQ(c, 't');
  std::fclose(f);
}

// A path that names what exists as spelled comes back with "/" for either
// separator and without its empty and "." components.
TEST_F(FilesTest, APathSpelledAsItExistsComesBackWithHostSeparatorsOnly) {
  const struct {
    std::string path;
    std::string host;
  } cases[] = {
      {"Scripts/actions.txt", "Scripts/actions.txt"},
      {"Scripts\\actions.txt", "Scripts/actions.txt"},
      {"Scripts\\Lockit/Text_Keys.txt", "Scripts/Lockit/Text_Keys.txt"},
      {"Scripts//actions.txt", "Scripts/actions.txt"},
      {"Scripts\\/\\actions.txt", "Scripts/actions.txt"},
      {"./Scripts/actions.txt", "Scripts/actions.txt"},
      {"Scripts/./Lockit/.", "Scripts/Lockit"},
      {"Scripts\\", "Scripts"},
      {".", "."},
      {"/", "/"},
      {dir.path() + "\\Scripts\\actions.txt", dir.path() + "/Scripts/actions.txt"},
      {"\\" + dir.path().substr(1) + "//data/GameData.dat", dir.path() + "/data/GameData.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(os::HostPath(c.path), c.host) << c.path;
}

// A spelling found once is remembered, but never past the file it found.
TEST_F(FilesTest, APathSpelledOtherwiseFollowsItsFileWhenRenamedOrDeleted) {
  EXPECT_EQ(os::HostPath("DATA\\gamedata.dat"), "data/GameData.dat");
  EXPECT_TRUE(os::FileExists("DATA\\gamedata.dat"));
  ASSERT_TRUE(os::MoveFile("data\\GameData.dat", "data\\GAMEDATA.DAT.old"));
  ASSERT_TRUE(os::MoveFile("data\\GAMEDATA.DAT.old", "data\\GAMEDATA.DAT"));
  EXPECT_EQ(os::HostPath("DATA\\gamedata.dat"), "data/GAMEDATA.DAT");
  uint64_t size = 0;
  EXPECT_TRUE(os::GetFileSize("DATA\\gamedata.dat", size));
  EXPECT_EQ(size, 5u);
  ASSERT_TRUE(os::DeleteFile("data\\GAMEDATA.DAT"));
  EXPECT_FALSE(os::FileExists("DATA\\gamedata.dat"));
  EXPECT_EQ(os::OpenFile("DATA\\gamedata.dat", "rb"), nullptr);
  dir.Write("data/gameDATA.dat", "new");
  EXPECT_EQ(os::HostPath("DATA\\gamedata.dat"), "data/gameDATA.dat");
}

// A folder's listing is remembered once the folder has stood unchanged for
// a while; an entry added, renamed or removed since must still be seen.
TEST_F(FilesTest, ARememberedFolderListingSeesEntriesChangedSince) {
  dir.Write("Old/first.txt", "1");
  const std::string old = dir.path() + "/Old";
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(os::HostPath("old\\FIRST.TXT"), "Old/first.txt");
  EXPECT_FALSE(os::FileExists("old\\late.txt")) << "read and remembered";

  dir.Write("Old/Late.TXT", "2");
  EXPECT_EQ(os::HostPath("old\\late.txt"), "Old/Late.TXT");
  // Setting the modification time back does not hide the change.
  const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), hourAgo, 0), 0);
  EXPECT_TRUE(os::FileExists("old\\LATE.txt"));
  ASSERT_EQ(std::rename((old + "/Late.TXT").c_str(), (old + "/later.txt").c_str()), 0);
  EXPECT_FALSE(os::FileExists("old\\LATE.txt"));
  EXPECT_EQ(os::HostPath("old\\LATER.TXT"), "Old/later.txt");
  ASSERT_EQ(std::remove((old + "/first.txt").c_str()), 0);
  EXPECT_FALSE(os::FileExists("old\\FIRST.txt"));
}

// A miss in a folder that has stood for a second is remembered, in a
// folder that is there or below one that is not; a file or folder made
// since, in the spelling asked or another, must still be found.
TEST_F(FilesTest, ARememberedMissSeesWhatIsMadeSince) {
  dir.Write("Old/first.txt", "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_FALSE(os::FileExists("Old\\late.txt"));
    EXPECT_FALSE(os::FileExists("New\\deep\\late.txt"));
    errno = 0;
    EXPECT_EQ(os::OpenFile("Old\\late.txt", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(os::OpenFile("New\\deep\\late.txt", "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(os::HostPath("Old\\late.txt"), "Old/late.txt");
    EXPECT_FALSE(os::FileExists("OLD\\twin.txt"));
  }

  dir.Write("Old/late.txt", "2");
  EXPECT_TRUE(os::FileExists("Old\\late.txt"));
  std::FILE* f = os::OpenFile("Old\\late.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  dir.Write("New/Deep/Late.TXT", "3");
  EXPECT_EQ(os::HostPath("New\\deep\\late.txt"), "New/Deep/Late.TXT");
  // A twin of the folder in the spelling asked holds what was asked for.
  dir.Write("OLD/twin.txt", "4");
  EXPECT_TRUE(os::FileExists("OLD\\twin.txt"));

  // A file written through the layer where a miss was remembered.
  EXPECT_FALSE(os::FileExists("Old\\made.txt"));
  f = os::OpenFile("Old\\made.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(os::FileExists("Old\\made.txt"));
  EXPECT_TRUE(dir.Exists("Old/made.txt"));
}

// More misses than the layer keeps, and names too long to keep: each one
// made since is still found.
TEST_F(FilesTest, MissesPastWhatIsKeptAreStillSeenWhenMade) {
  dir.Write("Old/first.txt", "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const std::string longName = std::string(200, 'x') + "/" + std::string(200, 'y') + "/" + std::string(200, 'z');
  EXPECT_FALSE(os::FileExists("Old\\" + longName));
  for (int i = 0; i < 3000; ++i) EXPECT_FALSE(os::FileExists("Old\\miss" + std::to_string(i) + ".txt"));
  for (int i : {0, 1023, 1024, 2999}) {
    dir.Write("Old/miss" + std::to_string(i) + ".txt", "2");
    EXPECT_TRUE(os::FileExists("Old\\miss" + std::to_string(i) + ".txt")) << i;
  }
  EXPECT_FALSE(os::FileExists("Old\\miss5.txt"));
  dir.Write("Old/" + longName, "3");
  EXPECT_TRUE(os::FileExists("Old\\" + longName));
}

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

timespec Now(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return t;
}

// What the remembered listings rest on: this host stamps a folder's change
// with nanoseconds, from the coarse clock (a tick of a few milliseconds) or
// a finer reading, so never before the coarse clock read ahead of it.
TEST_F(FilesTest, AFolderChangeIsStampedNoEarlierThanTheCoarseClockBeforeIt) {
  timespec tick{};
  ASSERT_EQ(::clock_getres(CLOCK_REALTIME_COARSE, &tick), 0);
  EXPECT_EQ(tick.tv_sec, 0);
  EXPECT_GT(tick.tv_nsec, 0);
  EXPECT_LE(tick.tv_nsec, 20'000'000);
  dir.Write("Stamped/first.txt", "");
  const std::string folder = dir.path() + "/Stamped";
  bool nanoseconds = false;
  for (int i = 0; i < 50; ++i) {
    const timespec before = Now(CLOCK_REALTIME_COARSE);
    dir.Write("Stamped/f" + std::to_string(i), "");
    const timespec after = Now(CLOCK_REALTIME);
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_GE(Nanoseconds(st.st_ctim), Nanoseconds(before)) << i;
    EXPECT_LE(Nanoseconds(st.st_ctim), Nanoseconds(after)) << i;
    nanoseconds = nanoseconds || st.st_ctim.tv_nsec % 1000 != 0;
  }
  EXPECT_TRUE(nanoseconds);
}

void MakeInAnotherProcess(const std::string& hostPath) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(hostPath.c_str(), O_CREAT | O_WRONLY, 0644);
    ::_exit(fd >= 0 && ::close(fd) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << hostPath;
}

// A listing read within the clock tick of its folder's last change is not
// kept, one read later is: a file another process makes right after either
// (within the same tick or past it) must still be found, and so must one
// made while a miss of it is remembered.
TEST_F(FilesTest, AFileAnotherProcessMakesIsFoundHoweverSoonAfterALookup) {
  dir.Write("Busy/first.txt", "1");
  const std::string busy = dir.path() + "/Busy/";
  const int delaysSinceLastChangeUs[] = {0, 100, 1000, 2500, 5000, 10000};
  int made = 0;
  for (int round = 0; round < 20; ++round)
    for (const int delay : delaysSinceLastChangeUs) {
      const std::string name = "late" + std::to_string(made++);
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      EXPECT_FALSE(os::FileExists("Busy\\" + name + ".TXT"));
      EXPECT_FALSE(os::FileExists("Busy\\" + name + ".txt"));
      MakeInAnotherProcess(busy + name + ".txt");
      EXPECT_TRUE(os::FileExists("Busy\\" + name + ".TXT")) << name << " " << delay << " us";
      EXPECT_TRUE(os::FileExists("Busy\\" + name + ".txt")) << name << " " << delay << " us";
    }
}

// Names never asked for before, in a folder whose listing is remembered or
// below one it lacks: shown missing by the listing alone, each is still
// found once made, in any spelling, by this process or another, and a
// folder made there still counts as no file. Each case has a folder of its
// own that has stood still, so its listing is remembered when it is asked.
TEST_F(FilesTest, ANewNameARememberedListingLacksIsFoundOnceMade) {
  struct Case {
    const char* asked;  // within the case's folder
    const char* made;   // as made on the disk; a trailing "/" makes a folder
    bool byAnotherProcess;
    bool isFile;
  };
  const Case cases[] = {
      {"a.txt", "a.txt", false, true},
      {"b.txt", "B.TXT", false, true},
      {"c.txt", "c.txt", true, true},
      {"d.txt", "D.txt", true, true},
      {"e.txt", "e.txt/", false, false},
      {"Sub\\f.txt", "Sub/f.txt", false, true},
      {"sub2\\Deep\\g.txt", "SUB2/deep/G.txt", false, true},
      {"h.txt\\i.txt", "h.txt/i.txt", false, true},
  };
  const auto folder = [](size_t i) { return "Quiet" + std::to_string(i); };
  for (size_t i = 0; i < std::size(cases); ++i) dir.Write(folder(i) + "/first.txt", "1");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  for (size_t i = 0; i < std::size(cases); ++i)
    ASSERT_TRUE(os::FileExists(folder(i) + "\\FIRST.txt")) << "the listing read and remembered";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string asked = folder(i) + "\\" + c.asked;
    errno = 0;
    EXPECT_EQ(os::OpenFile(asked, "rb"), nullptr) << asked;
    EXPECT_EQ(errno, ENOENT) << asked;
    EXPECT_FALSE(os::DirectoryExists(asked)) << asked;
    const std::string made = folder(i) + "/" + c.made;
    if (made.back() == '/')
      ASSERT_EQ(::mkdir((dir.path() + "/" + made).c_str(), 0755), 0);
    else if (c.byAnotherProcess)
      MakeInAnotherProcess(dir.path() + "/" + made);
    else
      dir.Write(made, "2");
    EXPECT_EQ(os::FileExists(asked), c.isFile) << asked;
    EXPECT_EQ(os::DirectoryExists(asked), !c.isFile) << asked;
  }
}

TEST_F(FilesTest, AbsolutePathsMixSeparators) {
  std::string abs = dir.path() + "\\SCRIPTS\\actions.txt";
  EXPECT_EQ(os::HostPath(abs), dir.path() + "/Scripts/actions.txt");
}

TEST_F(FilesTest, NewComponentsKeepTheirSpelling) {
  EXPECT_EQ(os::HostPath("scripts\\NewFolder\\New.txt"), "Scripts/NewFolder/New.txt");
  ASSERT_EQ(os::CreateDirectory("scripts\\NewFolder"), os::DirResult::Created);
  EXPECT_EQ(os::CreateDirectory("SCRIPTS\\newfolder"), os::DirResult::AlreadyExists);
  EXPECT_EQ(os::CreateDirectory("missing\\deeper"), os::DirResult::Failed);
  std::FILE* f = os::OpenFile("scripts\\newfolder\\New.txt", "wt");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(dir.Exists("Scripts/NewFolder/New.txt"));
}

TEST_F(FilesTest, MissingFilesAndFoldersAreNotOpened) {
  EXPECT_EQ(os::OpenFile("scripts\\nothing.txt", "rb"), nullptr);
  EXPECT_EQ(os::OpenFile("scripts\\lockit", "rt"), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(os::FileExists("nothing\\at\\all.txt"));
  EXPECT_FALSE(os::FileExists(""));
  EXPECT_FALSE(os::DeleteFile("scripts\\nothing.txt"));
  uint64_t size = 99;
  EXPECT_FALSE(os::GetFileSize("scripts\\nothing.txt", size));
  os::SystemTime t{};
  EXPECT_FALSE(os::GetLastWriteTime("scripts\\nothing.txt", t));
  EXPECT_FALSE(os::CopyFile("scripts\\nothing.txt", "copy.txt", false));
  EXPECT_FALSE(dir.Exists("copy.txt"));
}

TEST_F(FilesTest, CopyMoveDelete) {
  EXPECT_TRUE(os::CopyFile("DATA\\gamedata.dat", "data\\copy.dat", true));
  EXPECT_EQ(dir.Read("data/copy.dat"), "12345");
  EXPECT_FALSE(os::CopyFile("DATA\\gamedata.dat", "data\\copy.dat", true));
  EXPECT_TRUE(os::CopyFile("scripts\\actions.txt", "data\\copy.dat", false));
  EXPECT_EQ(dir.Read("data/copy.dat"), "x");
  EXPECT_FALSE(os::MoveFile("data\\copy.dat", "data\\gamedata.dat"));
  EXPECT_TRUE(os::MoveFile("data\\copy.dat", "data\\moved.dat"));
  EXPECT_TRUE(os::DeleteFile("DATA\\MOVED.DAT"));
  EXPECT_FALSE(dir.Exists("data/moved.dat"));
}

TEST_F(FilesTest, FindFilesMatchesWildcardsAndSortsWithoutCase) {
  dir.Write("Scripts/b.txt", "");
  dir.Write("Scripts/C.TXT", "");
  dir.Write("Scripts/a.fx", "");
  std::vector<std::string> names;
  for (const auto& e : os::FindFiles("scripts\\*.txt")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"actions.txt", "b.txt", "C.TXT"}));

  auto all = os::FindFiles("scripts\\*.*");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[4].name, "Lockit");
  EXPECT_TRUE(all[4].directory);
  EXPECT_TRUE(os::FindFiles("nowhere\\*").empty());
}

TEST(Wildcard, Patterns) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"map1.txt", "*.txt", true},  {"MAP1.TXT", "map?.txt", true}, {"map10.txt", "map?.txt", false},
      {"a.b.c", "*.c", true},       {"abc", "*.*", true},           {"abc", "a*c*", true},
      {"abc", "a*d", false},        {"", "*", true},                {"x", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(os::MatchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST_F(FilesTest, LastWriteTimeHasMilliseconds) {
  os::SystemTime t{};
  ASSERT_TRUE(os::GetLastWriteTime("scripts\\actions.txt", t));
  os::SystemTime now = os::GetSystemTime();
  EXPECT_EQ(t.wYear, now.wYear);
  EXPECT_LT(t.wMilliseconds, 1000);
}
