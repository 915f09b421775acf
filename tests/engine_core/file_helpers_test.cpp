/*
 * Checks the file helpers against real files: lookups by name, write-time comparison, path
 * splitting and the plain text logs. Tests that touch the disk run inside a temporary folder made
 * the current one, so short relative paths reach it; the path tests work on strings alone. The log
 * tests also set the program folder, which is separate from the current folder and stays in force
 * between calls.
 */
#include "engine/core/file_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/os/env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

class FileHelpers : public testing::Test {
 protected:
  // Declared before `cd`, which needs its path; at the end `cd` goes first and leaves the folder
  // before `dir` is destroyed.
  testing_support::TempDir dir;
  testing_support::ScopedCurrentDir cd{dir.path()};

  // A whole second a day ago.
  const fs::file_time_type base =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24));

  // Writes a file last written at `base` plus the given milliseconds.
  void Touch(const char* name, int milliseconds) {
    dir.Write(name, "x");
    fs::last_write_time(dir / name, base + std::chrono::milliseconds(milliseconds));
  }
};

TEST_F(FileHelpers, ExistsAndLength) {
  dir.Write("Data/five.bin", "12345");
  EXPECT_TRUE(FileExists("data\\FIVE.bin"));
  EXPECT_EQ(FileLength("data\\five.bin"), 5);
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(FileExists("missing.bin"));
  EXPECT_FALSE(FileExists("data"));  // a folder is no file
  EXPECT_EQ(FileLength("missing.bin"), 0);
}

TEST_F(FileHelpers, IsFileOlderComparesToTheMillisecond) {
  Touch("a.x", 0);
  Touch("b.x", 1);
  // c.x has the same millisecond part as b.x and a.x the same second, so neither part alone can
  // decide the order.
  Touch("c.x", 2001);
  Touch("same.x", 1);
  EXPECT_TRUE(IsFileOlder("a.x", "b.x"));
  EXPECT_FALSE(IsFileOlder("b.x", "a.x"));
  EXPECT_TRUE(IsFileOlder("b.x", "c.x"));
  EXPECT_FALSE(IsFileOlder("c.x", "a.x"));
  EXPECT_FALSE(IsFileOlder("b.x", "same.x"));
  EXPECT_FALSE(IsFileOlder("a.x", "a.x"));
  EXPECT_FALSE(IsFileOlder("a.x", "missing.x"));
  EXPECT_FALSE(IsFileOlder("missing.x", "a.x"));
}

TEST_F(FileHelpers, ModsFolder) {
  EXPECT_FALSE(ModsFolderExists());
  dir.Write("mods", "a file, not a folder");
  EXPECT_FALSE(ModsFolderExists());
  fs::remove(dir / "mods");
  fs::create_directory(dir / "Mods");
  EXPECT_TRUE(ModsFolderExists());
}

// The prefix is compared without case and includes the backslash, so the bare word, a forward
// slash and a longer folder name fail.
TEST(FilePaths, IsModsPath) {
  EXPECT_TRUE(IsModsPath("MODS\\x.txt"));
  EXPECT_TRUE(IsModsPath("mods\\"));
  EXPECT_FALSE(IsModsPath("mods"));
  EXPECT_FALSE(IsModsPath("mods/x.txt"));
  EXPECT_FALSE(IsModsPath("modsx\\a"));
  EXPECT_FALSE(IsModsPath(nullptr));
}

TEST(FilePaths, FileNameAndTitle) {
  struct Case {
    const char* path;
    const char* name;
    const char* title;
  };
  // The name starts after the last backslash and the title ends at the name's last dot: a\b\c.d.e
  // gives c.d.e, then c.d. A backslash or dot in first position does not split.
  for (const Case& c : {Case{"shaders\\water.hlsl", "water.hlsl", "water"}, Case{"name", "name", "name"},
                        Case{"a\\b\\c.d.e", "c.d.e", "c.d"}, Case{"\\root.txt", "\\root.txt", "\\root"},
                        Case{"dir.x\\file", "file", "file"}, Case{"data\\.hidden", ".hidden", ".hidden"}}) {
    EXPECT_STREQ(FileNameFromPath(c.path), c.name) << c.path;
    EXPECT_EQ(FileTitle(c.path), c.title) << c.path;
  }
  EXPECT_EQ(FileNameFromPath(nullptr), nullptr);
  EXPECT_EQ(FileTitle(nullptr), "");
}

TEST_F(FileHelpers, LogErrorWritesIntoTheProgramFolder) {
  testing_support::TempDir elsewhere;
  os::SetProgramFolder(dir.path());
  {
    testing_support::ScopedCurrentDir away(elsewhere.path());
    LogError("first");
    LogErrorf("%s%i", "second ", -2);
    LogError("quest trouble", "!QSErrors.txt");
    // Writing to the program folder must not move the current one.
    EXPECT_EQ(fs::current_path().string(), fs::path(elsewhere.path()).string());
  }
  EXPECT_EQ(dir.Read("!error.txt"), "first\nsecond -2\n");
  EXPECT_EQ(dir.Read("!QSErrors.txt"), "quest trouble\n");
  EXPECT_FALSE(elsewhere.Exists("!error.txt"));

  os::SetProgramFolder(dir / "missing");
  LogError("lost");  // cannot be opened: nothing happens
  EXPECT_FALSE(dir.Exists("missing"));
}

// Each line lands in the file its folder and name give at that moment, one
// deleted since included.
TEST_F(FileHelpers, LogLinesFollowTheProgramFolderAndTheFileName) {
  testing_support::TempDir other;
  os::SetProgramFolder(dir.path());
  LogError("a1");
  LogError("q1", "!QSErrors.txt");
  os::SetProgramFolder(other.path());
  LogError("b1");
  os::SetProgramFolder(dir.path());
  LogError("a2");
  // A stream still open on the deleted file would take a3 with it, so the log has to be created
  // anew.
  fs::remove(dir / "!error.txt");
  LogError("a3");
  LogError("q2", "!QSErrors.txt");
  EXPECT_EQ(dir.Read("!error.txt"), "a3\n");
  EXPECT_EQ(dir.Read("!QSErrors.txt"), "q1\nq2\n");
  EXPECT_EQ(other.Read("!error.txt"), "b1\n");
}

TEST_F(FileHelpers, WriteFileLineCutsAt256) {
  std::FILE* f = std::fopen((dir / "report.txt").c_str(), "w");
  ASSERT_TRUE(f);
  // Of 300 characters the last 44 are dropped, not carried to a second line; the newline comes on
  // top of the 256.
  WriteFileLine(f, std::string(300, 'x').c_str());
  WriteFileLine(f, "short");
  std::fclose(f);
  EXPECT_EQ(dir.Read("report.txt"), std::string(256, 'x') + "\nshort\n");
}
