/*
 * Exercises the global Console through its log file, its memory of recent lines and its list of
 * named variables. A non-empty printed text takes two paths: it is appended to the log in the
 * program folder, and it is split into rows of at most 159 characters in memory, where age 0 is
 * the newest. Error lines also go to a second file. The fixture gives each test a folder of its
 * own, so whole files can be compared, but Console is shared by the process, so the memory checks
 * read back only rows the test has just printed.
 */
#include "engine/core/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/file_helpers.h"
#include "engine/core/settings.h"
#include "platform/os/env.h"
#include "tests/support/temp_dir.h"

namespace {

// Points the program folder at a directory owned by the test, so the log starts out absent and
// File() returns just what this test printed.
class Log : public testing::Test {
 protected:
  // A print goes to the folder set at the time of the call, so this has to come before a test's
  // first print.
  void SetUp() override { os::SetProgramFolder(dir.path()); }

  std::string File() const { return dir.Read("!ConsoleLog.txt"); }

  // The newest `n` memory lines joined, oldest first.
  static std::string Newest(int n) {
    std::string joined;
    for (int age = n - 1; age >= 0; --age) joined += Console.GetLine(age);
    return joined;
  }

  testing_support::TempDir dir;
};

}  // namespace

TEST_F(Log, PrintAppendsToTheFileAndTheMemory) {
  Console.Print("GenericPreSetup");
  Console.Print("Saved game loaded.");
  EXPECT_EQ(File(), "GenericPreSetup\nSaved game loaded.\n");
  EXPECT_STREQ(Console.GetLine(0), "Saved game loaded.");
  EXPECT_STREQ(Console.GetLine(1), "GenericPreSetup");
}

// Null counts as empty text. Both calls push a blank row, which moves "before" to age 2, but
// neither adds a newline to the file.
TEST_F(Log, EmptyTextAddsAnEmptyMemoryLineOnly) {
  Console.Print("before");
  Console.Print("");
  Console.Print(nullptr);
  EXPECT_EQ(File(), "before\n");
  EXPECT_STREQ(Console.GetLine(0), "");
  EXPECT_STREQ(Console.GetLine(1), "");
  EXPECT_STREQ(Console.GetLine(2), "before");
}

// 400 characters split into 159 + 159 + 82. The first part is the oldest row, so it is read at age
// 2, while the file gets the message as one unbroken line.
TEST_F(Log, LongMessagesWrapIn159CharacterLines) {
  std::string message;
  for (int i = 0; i < 400; ++i) message += static_cast<char>('a' + i % 26);
  Console.Print(message.c_str());
  EXPECT_EQ(File(), message + "\n");
  EXPECT_EQ(std::string(Console.GetLine(2)).size(), 159u);
  EXPECT_EQ(std::string(Console.GetLine(1)).size(), 159u);
  EXPECT_EQ(std::string(Console.GetLine(0)).size(), 82u);
  EXPECT_EQ(Newest(3), message);
}

TEST_F(Log, MessagesOver1023CharactersAreCutOnScreenOnly) {
  std::string message(2000, 'x');
  // Index 1022 is the last character the memory keeps. The marker there makes the comparison fail
  // if the cut drops or overwrites it.
  message[1022] = 'E';
  Console.Print("marker");
  Console.Print(message.c_str());
  EXPECT_EQ(File(), "marker\n" + message + "\n");
  EXPECT_STREQ(Console.GetLine(7), "marker");  // seven lines: 6 x 159 + 69
  EXPECT_EQ(std::string(Console.GetLine(0)).size(), 69u);
  EXPECT_EQ(Newest(7), message.substr(0, 1023));
}

TEST_F(Log, MemoryKeepsTheLast128Lines) {
  for (int i = 0; i < 130; ++i) Console.Print(("line " + std::to_string(i)).c_str());
  EXPECT_STREQ(Console.GetLine(0), "line 129");
  EXPECT_STREQ(Console.GetLine(127), "line 2");
  EXPECT_STREQ(Console.GetLine(128), "");
}

TEST_F(Log, FormattingFunctions) {
  math::Float3 p{1.0f, -2.5f, 1.0f / 3};
  struct Case {
    std::function<void()> print;
    const char* line;
  };
  // Each expected text is shorter than 159 characters, so it fits one row and age 0 holds all of
  // it. The cases also fix the conversions: a null text adds nothing, 4000000000 must not turn
  // negative, and 2.25 at one decimal gives 2.2 because the exact tie goes to the even digit.
  const Case cases[] = {
      {[] { Console.PrintStr2("FAILED to find file ", "a.x"); }, "FAILED to find file a.x"},
      {[] { Console.PrintStr3("a", nullptr, "c"); }, "ac"},
      {[] { Console.PrintStr4("a", "b", "c", "d"); }, "abcd"},
      {[] { Console.PrintStr5("a", "b", "c", "d", "e"); }, "abcde"},
      {[] { Console.PrintStrUint("n == ", 4000000000u); }, "n == 4000000000"},
      {[] { Console.PrintStrInt("n == ", -3); }, "n == -3"},
      {[] { Console.PrintStrFloat("f == ", 0.5f); }, "f == 0.500000"},
      {[] { Console.PrintStrDouble("Timeof ItemMgr.OnEnterWorld() == ", 0.1); },
       "Timeof ItemMgr.OnEnterWorld() == 0.100000"},
      {[] { Console.PrintStrIntAsFloat("i == ", 3); }, "i == 3.000000"},
      {[] { Console.PrintStr2Uint("a", "b", 7); }, "ab7"},
      {[] { Console.PrintStr3Int("a", "b", "c", -7); }, "abc-7"},
      {[] { Console.PrintStr3Uint("a", "b", "c", 7); }, "abc7"},
      {[] { Console.PrintStrUintStrUint("w ", 1, " h ", 2); }, "w 1 h 2"},
      {[] { Console.PrintStrIntStrInt("x ", -1, " y ", -2); }, "x -1 y -2"},
      {[&] { Console.PrintVec3("pos ", p); }, "pos (1.00, -2.50, 0.33)"},
      {[&] { Console.PrintAddedAt("Tractor", p); }, "Added Tractor at (1.00, -2.50, 0.33)"},
      {[] { Console.PrintResetBuilding(1, -2, 3); }, "Reset current building 1, -2, 3"},
      {[] { Console.PrintUnknownPhase("Anna", 9); }, "Anna - unknown phase 9"},
      {[] { Console.PrintUnknownSubphase(4, "Work"); }, "Unknown subphase 4 of bot phase Work"},
      {[] { Console.PrintWaypointDist("wp1", 2.5f); }, "    hLastWaypoint wp1, player dist == 2.5000"},
      {[] { Console.PrintYardsCreated(12); }, "CPMgr::EnumAllYards complete: 12 yards created."},
      {[] { Console.Printf("%s%u of %.1f", "slot ", 3u, 2.25); }, "slot 3 of 2.2"},
  };
  for (const Case& c : cases) {
    c.print();
    EXPECT_STREQ(Console.GetLine(0), c.line);
  }
}

// The 300 characters already exceed the limit, so "tail" is lost completely. Unlike the cut Print
// makes for the memory, this one happens while formatting, so it shows in the file too.
TEST_F(Log, FormattedMessagesAreCutAt255Characters) {
  std::string a(300, 'a');
  Console.PrintStr2(a.c_str(), "tail");
  EXPECT_EQ(File(), std::string(255, 'a') + "\n");
}

// Texts joined as "%s%s..." formats them: a null is empty, and the line is
// cut at 255 characters wherever that falls, the texts after the cut lost.
TEST_F(Log, JoinedTextsAreCutAt255CharactersWhereverTheCutFalls) {
  const std::string a(100, 'a'), b(100, 'b'), c(100, 'c'), exact(255, 'x');
  struct Case {
    std::function<void()> print;
    std::string joined;  // before the cut
  };
  // The first case joins 100 + 0 + 100 + 100 + 1 characters, so the cut falls inside the third
  // text after 55 of its characters, and "d" is lost. The second and third fill the limit exactly,
  // with and without something after it.
  const Case cases[] = {
      {[&] { Console.PrintStr5(a.c_str(), nullptr, b.c_str(), c.c_str(), "d"); }, a + b + c + "d"},
      {[&] { Console.PrintStr2(exact.c_str(), "after"); }, exact + "after"},
      {[&] { Console.PrintStr3(nullptr, exact.c_str(), nullptr); }, exact},
      {[&] { Console.PrintStr4(b.c_str(), b.c_str(), "", c.c_str()); }, b + b + c},
      {[] { Console.PrintStr2(nullptr, nullptr); }, ""},
  };
  std::string expected;
  for (const Case& k : cases) {
    k.print();
    const std::string line = k.joined.substr(0, 255);
    // The case of two nulls joins to an empty line, which reaches the memory but not the file.
    if (!line.empty()) expected += line + "\n";
    // A line of 255 characters takes two rows, 159 + 96. Reading a single row would compare only
    // its end.
    EXPECT_EQ(Newest(line.size() > 159 ? 2 : 1), line);
  }
  EXPECT_EQ(File(), expected);
}

// The memory is a ring: a row that held a long line and takes a shorter one
// shows the shorter one alone.
TEST_F(Log, AShorterLineInARowOfALongerOneShowsItselfAlone) {
  const std::string wide(159, 'w');
  // Fills the whole ring, so whichever row comes next is sure to have held a wide line.
  for (int i = 0; i < EConsole::kLines; ++i) Console.Print(wide.c_str());
  Console.Print("short");
  EXPECT_STREQ(Console.GetLine(0), "short");
  Console.Print((wide + "tail").c_str());  // wraps: the second row holds "tail"
  EXPECT_STREQ(Console.GetLine(0), "tail");
  EXPECT_EQ(Console.GetLine(1), wide);
}

// An error line goes to the console's log and to the error file in turn;
// each folder's pair gets every line, also when the kept files are given up
// (past a few folders) between the two lines of one error.
TEST_F(Log, ErrorLinesInTurnReachBothFilesOfEveryFolder) {
  // The second pass first logs one extra error in a separate folder. This shifts the point at
  // which kept files are given up by one, so that it can fall between the two files of a pair in
  // one of the passes.
  for (int offset = 0; offset < 2; ++offset) {
    testing_support::TempDir odd;
    if (offset) {
      os::SetProgramFolder(odd.path());
      LogError("shifts the count of kept files by one");
    }
    std::vector<testing_support::TempDir> folders(12);
    for (testing_support::TempDir& folder : folders) {
      os::SetProgramFolder(folder.path());
      Console.PrintError("first");
      Console.PrintError("second");
      // A plain print goes to the console log alone, which is why "third" is missing from the
      // expected error file.
      Console.Print("third");
    }
    // Reading starts after the last folder has been used, so lines written to the earlier folders
    // must have reached their files even though printing has long moved on.
    for (const testing_support::TempDir& folder : folders) {
      EXPECT_EQ(folder.Read("!ConsoleLog.txt"), "first\nsecond\nthird\n");
      EXPECT_EQ(folder.Read("!error.txt"), "first\nsecond\n");
    }
  }
}

TEST_F(Log, PrintfIsCutAt255CharactersToo) {
  Console.Printf("%s%s", std::string(300, 'b').c_str(), "tail");
  EXPECT_EQ(File(), std::string(255, 'b') + "\n");
}

// The error path has no 255-character cut for a ready text: all 400 characters must arrive in both
// files, in the same order as the formatted line that follows.
TEST_F(Log, ErrorLinesGoToTheLogAndTheErrorFileWhole) {
  const std::string compilerOutput(400, 'e');
  Console.PrintError(compilerOutput.c_str());
  Console.PrintErrorf("%s: Lod2 distance very small: %u m.", "barn", 4u);
  EXPECT_EQ(File(), compilerOutput + "\nbarn: Lod2 distance very small: 4 m.\n");
  EXPECT_EQ(dir.Read("!error.txt"), compilerOutput + "\nbarn: Lod2 distance very small: 4 m.\n");
}

// The setting is looked at on each call, so switching it between two traces drops the first and
// writes the second to the console log.
TEST_F(Log, TraceLinesAreWrittenOnlyWhileDebugIsSet) {
  g_Settings.Debug = 0;
  Trace("CMainGame::Update %u", 10u);
  g_Settings.Debug = 1;
  Trace("*** D3DMain::Render klatka %u", 7u);
  // The settings are global, so tracing is switched off again for the tests that follow.
  g_Settings.Debug = 0;
  EXPECT_EQ(File(), "*** D3DMain::Render klatka 7\n");
}

TEST_F(Log, UnwritableFileStillKeepsTheMemory) {
  // The test never creates this subfolder, so the log cannot be opened there. The failure must not
  // stop the line from reaching the memory.
  os::SetProgramFolder(dir / "missing");
  Console.Print("kept");
  EXPECT_STREQ(Console.GetLine(0), "kept");
}

// Each of the 60000 lines is unique by thread and index. The count shows that none is lost or
// doubled, and the equal sets show that no line was mixed with another thread's text. Order
// between threads is left open.
TEST_F(Log, SixThreadsLeaveEveryLineWhole) {
  constexpr int kThreads = 6, kLines = 10000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Console.PrintStrIntStrInt("worker ", t, " line ", i);
    });
  // All writers must be finished before the file is read, or the count would depend on timing.
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i) expected.insert("worker " + std::to_string(t) + " line " + std::to_string(i));
  std::istringstream file(File());
  std::set<std::string> seen;
  int count = 0;
  for (std::string line; std::getline(file, line); ++count) seen.insert(line);
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_TRUE(seen == expected);
}

// With the variable set to 1, the previous log lives on under a name made from the date and time,
// and "!Console.txt" is removed. The single remaining file must hold the old text unchanged.
TEST_F(Log, BackupConsoleKeepsADatedCopyWhenAsked) {
  dir.Write("!ConsoleLog.txt", "previous run\n");
  dir.Write("!Console.txt", "old");
  Console.SetVariable("BackupConsole", 1.0f);
  Console.BackupConsole();
  EXPECT_FALSE(dir.Exists("!ConsoleLog.txt"));
  EXPECT_FALSE(dir.Exists("!Console.txt"));
  std::vector<std::string> copies;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    copies.push_back(entry.path().filename().string());
  // Stops the test here if the count is wrong, since the checks below index the first entry.
  ASSERT_EQ(copies.size(), 1u);
  // "!ConsoleLog 2024-5-7 at 9-3-12.txt": no leading zeros.
  EXPECT_THAT(copies[0], testing::MatchesRegex("!ConsoleLog [0-9]{4}-[1-9][0-9]?-[1-9][0-9]? at "
                                               "[0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2}\\.txt"));
  EXPECT_EQ(dir.Read(copies[0]), "previous run\n");
}

TEST_F(Log, BackupConsoleWithoutTheVariableDropsThePreviousLog) {
  dir.Write("!ConsoleLog.txt", "previous run\n");
  // Set to 0 explicitly, because variables outlive a test and another one in the same process may
  // have left it at 1.
  Console.SetVariable("BackupConsole", 0.0f);
  Console.BackupConsole();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // Printing after the backup has to start a new file, with nothing of the previous run in front.
  Console.Print("new run");
  EXPECT_EQ(File(), "new run\n");
}

TEST(Variables, NamesAreFoundInAnyCaseAndKeepTheirFirstSpelling) {
  // Starts at a value no lookup here returns, so the zeros below prove that GetVariable writes its
  // output. It does so on a miss too, where it returns false and sets 0.
  float value = -1.0f;
  EXPECT_TRUE(Console.GetVariable("QUIT", value)) << "\"quit\" exists from the start";
  EXPECT_EQ(value, 0.0f);
  EXPECT_FALSE(Console.GetVariable("DrawHUD", value));
  EXPECT_EQ(value, 0.0f);

  Console.SetVariable("DrawHUD", 1.0f);
  // A name differing only in case changes the existing variable. The value becomes 0.5 while the
  // stored spelling stays "DrawHUD".
  Console.SetVariable("drawhud", 0.5f);
  ASSERT_NE(Console.FindVariable("DRAWHUD"), nullptr);
  EXPECT_STREQ(Console.FindVariable("DRAWHUD")->name, "DrawHUD");
  EXPECT_TRUE(Console.GetVariable("drawHUD", value));
  EXPECT_EQ(value, 0.5f);

  // The name field holds 127 characters; a longer name is no variable.
  std::string longest(127, 'n'), tooLong(128, 'n');
  Console.SetVariable(longest.c_str(), 2.0f);
  // Must be refused and not shortened: cut to 127 characters it would equal the name above and
  // overwrite its 2.0 with 3.0.
  Console.SetVariable(tooLong.c_str(), 3.0f);
  EXPECT_TRUE(Console.GetVariable(longest.c_str(), value));
  EXPECT_EQ(value, 2.0f);
  EXPECT_EQ(Console.FindVariable(tooLong.c_str()), nullptr);

  // Freeing empties the whole list, including "quit", which was there from the start.
  Console.FreeVariables();
  EXPECT_EQ(Console.FindVariable("DrawHUD"), nullptr);
  EXPECT_EQ(Console.FindVariable("quit"), nullptr);
}

// A kept variable is the variable of its name as the list stands at each
// use: one made by name after a miss is found, and once the list was freed
// nothing is written through the old pointer (ASan would see it).
TEST(Variables, AKeptVariableFollowsTheListBetweenUses) {
  Console.FreeVariables();
  KeptConsoleVar kept{"SkyLightPitch"};
  float value = -1.0f;
  // The miss must not be remembered as final, because the variable is created by name right
  // afterwards.
  EXPECT_FALSE(Console.GetVariable(kept, value));
  EXPECT_EQ(value, 0.0f);

  Console.SetVariable("skylightpitch", 12.0f);
  EXPECT_TRUE(Console.GetVariable(kept, value)) << "made after the miss";
  EXPECT_EQ(value, 12.0f);
  // Writes to the variable already made in lower case. It neither adds a second one nor changes
  // the spelling.
  Console.SetVariable(kept, 30.0f);
  ASSERT_NE(Console.FindVariable("SKYLIGHTPITCH"), nullptr);
  EXPECT_STREQ(Console.FindVariable("SKYLIGHTPITCH")->name, "skylightpitch") << "the one variable of the name";
  EXPECT_EQ(Console.FindVariable("SKYLIGHTPITCH")->value, 30.0f);

  Console.FreeVariables();
  EXPECT_FALSE(Console.GetVariable(kept, value)) << "freed with the list";
  EXPECT_EQ(value, 0.0f);
  // With the list empty, setting through the kept variable creates the entry again, this time
  // under the name it was given above.
  Console.SetVariable(kept, 5.0f);
  ASSERT_NE(Console.FindVariable("skylightpitch"), nullptr);
  EXPECT_STREQ(Console.FindVariable("skylightpitch")->name, "SkyLightPitch") << "made anew in the kept spelling";
  EXPECT_EQ(Console.FindVariable("skylightpitch")->value, 5.0f);

  Console.FreeVariables();
  // The name exists again before the kept variable is next used, but as a new entry. The write of
  // 8.0 must land in that one and not at the address remembered from before the freeing.
  Console.SetVariable("SKYLIGHTPITCH", 7.0f);
  Console.SetVariable(kept, 8.0f);
  EXPECT_TRUE(Console.GetVariable("SkyLightPitch", value));
  EXPECT_EQ(value, 8.0f) << "the variable made by name after the freeing";
  Console.FreeVariables();
}

TEST_F(Log, TabCompletesOneMatchAndListsSeveral) {
  Console.SetVariable("DrawHUD", 1.0f);
  Console.SetVariable("DrawGrass", 0.0f);
  Console.SetVariable("Debug", 2.0f);

  // The input is matched as a prefix in any case. "dra" fits two of the three names, so both are
  // printed with their values and "Debug" is left out.
  std::strcpy(Console.m_szInput, "dra");
  Console.CompleteVariable();
  EXPECT_STREQ(Console.m_szInput, "dra") << "several matches leave the input";
  EXPECT_EQ(File(), "DrawGrass 0.000000\nDrawHUD 1.000000\n");

  std::strcpy(Console.m_szInput, "drawhu");
  Console.CompleteVariable();
  EXPECT_STREQ(Console.m_szInput, "DrawHUD");
  // After a completion the cursor stands behind the last character, and "DrawHUD" has 7.
  EXPECT_EQ(Console.m_nCursor, 7);

  std::strcpy(Console.m_szInput, "zz");
  Console.CompleteVariable();
  EXPECT_STREQ(Console.m_szInput, "zz");
  // The log is the same as after the first listing, so neither the single match nor the failed one
  // printed anything.
  EXPECT_EQ(File(), "DrawGrass 0.000000\nDrawHUD 1.000000\n");
}
