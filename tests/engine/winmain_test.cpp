// The program from start-up to shutdown, run on a small game folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/program.h"
#include "engine/core/settings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/frame/winmain.h"
#include "engine/frame/world_entry.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/faults.h"
#include "platform/os/window.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// A final line feed leaves no empty last line here: "a\nb\n" gives two lines and empty text gives
// none. SourceLines below keeps that last line, so the two are not interchangeable.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The program's own line on stderr (a headless message box is said there too).
std::string StderrLine(const std::string& err) {
  // The first line with the prefix wins. Without one the result is empty, so a test that compares
  // the text fails instead of reading something else.
  for (const std::string& line : Lines(err))
    if (line.rfind("tillholm: ", 0) == 0) return line;
  return "";
}

// Builds a small game folder and a fresh per-user folder for each test, then drives the real
// WinMain through the idle hook. The tests judge a run by what it leaves behind: the result, the
// frame count, the log files, the message boxes and stderr.
class Program : public testing::Test {
 protected:
  void SetUp() override {
    game.Write("maps/map1.map", "\r\n");  // an empty file is no world
    game.Write("scripts/lockit/text_keys.txt", ">MMStart New game\n");
    // The program cannot go on without its main shader effects; the loading
    // screen shows its pictures from the start.
    const std::filesystem::path source = std::filesystem::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    // Without the recursive option this copies the files directly in the shaders folder and none
    // of its subfolders.
    std::filesystem::copy(source / "shaders", game / "shaders");
    // The folder has to exist before the copies below. The pictures come from the misc and hud
    // subfolders but land side by side in it, and a picture missing from the source tree throws
    // and fails the test here.
    std::filesystem::create_directory(game / "textures");
    for (const char* picture : {"system_white.dds", "menu_background.dds", "level_loading_map1.dds", "menu_bg_black.dds",
                                "hud_kursor.dds", "icon_keyboard.dds", "icon_xbox.dds", "icon_wheel.dds",
                                "item_icon_background.dds", "item_icon_background_selected.dds", "ico_hen.dds",
                                "ico_cow.dds"})
      std::filesystem::copy(source / "textures" / "misc" / picture, std::filesystem::path(game.path()) / "textures" / picture);
    // The main menu's panel corners.
    for (const char* picture : {"hud_dialog_ul.dds", "hud_dialog_ur.dds", "hud_dialog_lr.dds",
                                "hud_dialog_ll.dds"})
      std::filesystem::copy(source / "textures" / "hud" / picture, std::filesystem::path(game.path()) / "textures" / picture);
    // The containers are written into this folder, and the packer does not make it: without it,
    // packing only logs a failed write.
    std::filesystem::create_directory(game / "data");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    // Time moves only as the tests tell it to, so a run does not depend on the speed of the
    // machine.
    os::UseVirtualClock(true);
  }
  // Runs the program for `frames` frames (then closes its window as the
  // harness does) and returns WinMain's result.
  int Run(int frames, std::function<void(int)> perFrame = nullptr) {
    int n = 0;
    os::SetIdleHook([&] {
      os::AdvanceVirtualClock(1.0 / 60.0);
      ++n;
      if (perFrame) perFrame(n);
      // Compared for equality so that the close is posted once, even if the loop idles again
      // before it ends.
      if (n == frames) os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
    });
    int rc = WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL);
    // The hook refers to `n` and `perFrame`, which end with this call, so it must be gone before
    // the return.
    os::SetIdleHook(nullptr);
    framesRun = n;
    return rc;
  }
  // Read anew from the disk at each call, so it also shows what a program in another process has
  // written to the same folder.
  std::vector<std::string> Log() const { return Lines(game.Read("!ConsoleLog.txt")); }
  // Without the crop definitions the program logs an error at start-up;
  // the marker file has the scripts packed.
  void WriteCropScripts() const {
    // Tests that expect no error, or an exact number of them, call this before Run; otherwise the
    // start-up error would be counted with theirs.
    game.Write("scripts/crops.txt", "crop 0\n");
    game.Write("scripts/pory.txt", "");
  }

  TempDir game;
  TempDir appdata;
  // Declared after `game`, whose path it takes. Members are destroyed in reverse order, so this
  // one goes before the folder does.
  ScopedCurrentDir cwd{game.path()};
  int framesRun = 0;
};

}  // namespace

TEST_F(Program, RunsItsFramesAndExitsClean) {
  WriteCropScripts();
  // Leftovers of an earlier run: the start has to delete the first two and begin the log again, so
  // that its first line is the program's own and not "the previous run".
  game.Write("!error.txt", "old");
  game.Write("MTInfoB.txt", "old");
  game.Write("!ConsoleLog.txt", "the previous run\n");
  EXPECT_EQ(Run(5), 0);
  EXPECT_EQ(framesRun, 5);
  EXPECT_EQ(Engine.m_nFrame, 5u);
  auto log = Log();
  // Guards the index below, which counts back from the end of the log.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "Tillholm.");
  EXPECT_EQ(log[log.size() - 2], " ");
  EXPECT_EQ(log.back(), "Tillholm exit clean.");
  EXPECT_FALSE(game.Exists("!error.txt"));
  EXPECT_FALSE(game.Exists("MTInfoB.txt"));
  EXPECT_TRUE(appdata.Exists("Tillholm/Save"));
  EXPECT_EQ(os::ComInitCount(), 0);
  EXPECT_TRUE(os::MessageBoxes().empty());
}

TEST_F(Program, PerUserFolderIsCreatedOnce) {
  Run(1);
  // The third log line tells how the per-user folder was come by; the test without APPDATA reads
  // the same line.
  EXPECT_EQ(Log()[2], "Created.");
  // A game path throughout: the folder's own separators turned too.
  std::string folder = appdata.path();
  std::replace(folder.begin(), folder.end(), '/', '\\');
  EXPECT_EQ(g_UserFolder, folder + "\\Tillholm");
}

TEST_F(Program, WithoutAppDataThePerUserFolderStaysEmpty) {
  // Undoes what SetUp has set. The missing variable is logged, yet the run still ends with 0.
  os::UnsetEnv("APPDATA");
  EXPECT_EQ(Run(1), 0);
  EXPECT_TRUE(g_UserFolder.empty());
  EXPECT_EQ(Log()[2], "g_AppData UNDEFINED");
}

TEST_F(Program, AQuitWithAMessageIsShownAtExitAndEndsTheProgramAsAFailure) {
  WriteCropScripts();
  // Longer than the 255 characters that are kept, so the box and the stderr line both have to show
  // the cut text.
  std::string reason(300, 'x');
  testing::internal::CaptureStderr();
  const int status = Run(100, [&](int n) {
    // Quits long before frame 100, where Run would close the window, so a count of 3 shows that
    // the quit itself ended the loop.
    if (n == 3) Engine.QuitWithMessage(reason.c_str());
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  // No error was logged in this run, so the line points to the console log; when errors were
  // counted it points to !error.txt instead.
  EXPECT_EQ(StderrLine(err),
            "tillholm: quit on an error: " + std::string(255, 'x') + "; see " + game.path() + "/!ConsoleLog.txt");
  EXPECT_EQ(framesRun, 3);
  auto boxes = os::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Exit info:");
  EXPECT_EQ(boxes[0].text, std::string(255, 'x'));
  EXPECT_EQ(Log().back(), "Tillholm exit clean.");
}

TEST_F(Program, AWorldToStartWithThatCannotBeLoadedEndsTheProgramAsAFailure) {
  WriteCropScripts();
  game.Write("ar.cfg", "StartMenu 0\nrunworld maps\\missing.map\n");
  testing::internal::CaptureStderr();
  const int status = Run(30);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_LT(framesRun, 30) << "the program quit at once";
  // The reason for the quit and the count of logged errors share one line, and a single error is
  // written in the singular.
  EXPECT_EQ(StderrLine(err), "tillholm: quit on an error: The world file maps\\missing.map cannot be loaded; 1 error, "
                             "the first: FAILED to load the world file maps\\missing.map; see " + game.path() +
                                 "/!error.txt");
  // The whole file is compared, so this must be the only error of the run.
  EXPECT_EQ(game.Read("!error.txt"), "FAILED to load the world file maps\\missing.map\n");
  const auto log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "FAILED to load the world file maps\\missing.map"), log.end());
  auto boxes = os::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The world file maps\\missing.map cannot be loaded");
}

TEST_F(Program, AWorldThatCannotBeLoadedLaterIsLoggedAndTheRunGoesOn) {
  WriteCropScripts();
  game.Write("ar.cfg", "StartMenu 0\nrunworld maps\\map1.map\n");
  testing::internal::CaptureStderr();
  const int status = Run(30, [](int n) {
    // By frame 10 the first world has been started, and a failure from then on must not end the
    // program: all 30 frames run and the result is 0.
    if (n == 10) Engine.SetWorldToStart("maps\\missing.map");
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(framesRun, 30);
  EXPECT_NE(game.Read("!error.txt").find("FAILED to load the world file maps\\missing.map\n"), std::string::npos);
  // The first world's textures are missing here too: each of them an error.
  EXPECT_EQ(StderrLine(err).find("tillholm: "), 0u);
  // Only the plural form is checked, because the count depends on how many textures the first
  // world misses.
  EXPECT_NE(StderrLine(err).find(" errors, the first: "), std::string::npos) << err;
}

TEST_F(Program, ErrorsLoggedWhileRunningAreCountedOnStderrAtExit) {
  WriteCropScripts();
  testing::internal::CaptureStderr();
  const int status = Run(5, [](int n) {
    // The summary takes the text up to the line feed, so "with details" must not appear in it, and
    // the two lines count as one error.
    if (n == 2) Console.PrintError("FAILED to do the first thing\nwith details");
    if (n == 3) Console.PrintError("FAILED to do the second");
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << "errors the game goes on after end it in order";
  EXPECT_EQ(StderrLine(err), "tillholm: 2 errors, the first: FAILED to do the first thing; see " + game.path() +
                                 "/!error.txt");
}

// A null text makes the quit an ordinary end: the result is 0 although the crop scripts are
// missing and an error was logged at start-up.
TEST_F(Program, QuitWithoutTextShowsNoBoxAndIsAnOrderlyEnd) {
  EXPECT_EQ(Run(100, [](int n) {
              if (n == 2) Engine.QuitWithMessage(nullptr);
            }),
            0);
  EXPECT_EQ(framesRun, 2);
  EXPECT_TRUE(os::MessageBoxes().empty());
  EXPECT_EQ(Log().back(), "Tillholm exit clean.");
}

TEST_F(Program, WithoutTheStartMenuTheWorldIsEnteredAfterTheFirstFrameAndLeftAtExit) {
  g_Settings.StartMenu = 0;
  std::vector<std::string> steps;
  SetWorldStepObserver([&](const char* step) { steps.push_back(step); });
  EXPECT_EQ(Run(3), 0);
  // The observer writes into the local `steps`, so it is removed before that vector goes.
  SetWorldStepObserver(nullptr);
  auto log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "ProcessStartWorld exit"), log.end());
  ASSERT_FALSE(steps.empty());
  // The first step belongs to entering the world and the last to leaving it, so the pair shows
  // that the exit took the world down as well.
  EXPECT_EQ(steps.front(), "MainGame.PreLoadWorld");
  EXPECT_EQ(steps.back(), "EPhysics::OnLeaveWorld");
  EXPECT_EQ(Engine.m_TotalObjects, 0);
  EXPECT_EQ(log.back(), "Tillholm exit clean.");
}

TEST_F(Program, TimedStartUpStepsAreLoggedInOrder) {
  // Every counter read takes 0.2 s, so every timed step reports its label.
  os::SetVirtualClockStepPerRead(0.2);
  Run(1);
  std::vector<std::string> labels;
  for (const auto& line : Log()) {
    // Cuts the measured time off and keeps the label: in "1 init time == 0.2" the " == " stands at
    // 11, so the first 15 characters stay, "1 init time == ".
    if (line.find(" time == ") != std::string::npos) labels.push_back(line.substr(0, line.find(" == ") + 4));
    // Tested after the line is added, so this last label is still part of the list.
    if (line.rfind("MainGame init time == ", 0) == 0) break;  // the frame's own timings follow
  }
  // The numbers are names and not ranks: 19 comes between 7 and 8, and 13 after 20. A step that is
  // moved in the start-up has to be moved here too.
  EXPECT_EQ(labels, (std::vector<std::string>{"TextMgr.Init() time == ", "GenericPreSetup time == ",
                                              "g_D3DMain.LoadVideoSettings() time == ", "InitWindow time == ",
                                              "SteamMgr.SteamInit(g_hWnd) time == ", "D3DMain Init Device time == ",
                                              "g_D3DMain.InitDevice() time == ",
                                              "Input init time == ", "1 init time == ", "15 init time == ",
                                              "2 init time == ", "3 init time == ", "4 init time == ",
                                              "5 init time == ", "6 init time == ", "7 init time == ",
                                              "19 init time == ", "8 init time == ", "9 init time == ",
                                              "10 init time == ", "11 init time == ", "12 init time == ",
                                              "14 init time == ", "16 1 init time == ", "16 2 init time == ", "16 init time == ", "17 init time == ",
                                              "18 init time == ", "20 init time == ", "13 init time == ",
                                              "21 init time == ", "22 init time == ", "23 init time == ",
                                              "24 init time == ", "Engine init time == ",
                                              "MainGame init time == "}));
}

TEST_F(Program, WindowFailuresEndTheProgram) {
  struct Case {
    os::Fault fault;
    const char* line;
  } cases[] = {{os::Fault::WindowClass, "RegisterClassEx FAILED"}, {os::Fault::Window, "!g_hWnd"}};
  for (const Case& c : cases) {
    // Each run in a process of its own, since the program runs once per process.
    testing_support::ChildProcess child([&](const std::function<void()>&) {
      // Set inside the child, so the failure meant for one case cannot reach the next one or the
      // test process.
      os::FailNth(c.fault, 1);
      int rc = Run(1);
      auto log = Log();
      bool ok = rc == 1 && log.size() >= 2 && log[log.size() - 2] == c.line && log.back() == "Init window failed";
      // Ends the child at once with the verdict as its status. No destructor runs, so the child's
      // copy of the fixture cannot clean up the folder that the parent still uses.
      _exit(ok ? 0 : 1);
    });
    EXPECT_TRUE(child.Release()) << c.line;
  }
}

TEST_F(Program, SecondInstanceLeavesTheFirstUntouched) {
  testing_support::ChildProcess first([this](const std::function<void()>& ready) {
    Run(2, [&](int n) {
      // Reported from inside the first frame, when the first program is past its start-up and in
      // its main loop.
      if (n == 1) ready();
    });
  });
  ASSERT_TRUE(first.WaitUntilReady());
  // Written only now, because the first program's start-up would have deleted it. If it is still
  // there at the end, the second start gave up before its own clean-up.
  game.Write("!error.txt", "kept");
  std::string before = game.Read("!ConsoleLog.txt");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(5), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tillholm: Tillholm is already running for this user; this start ends here\n");
  // This counts the second start alone: the first program counts in its own process, on its own
  // copy of the fixture.
  EXPECT_EQ(framesRun, 0);
  EXPECT_EQ(game.Read("!ConsoleLog.txt"), before);
  EXPECT_EQ(game.Read("!error.txt"), "kept");
  EXPECT_TRUE(first.Release());
  EXPECT_EQ(Log().back(), "Tillholm exit clean.");
}

namespace {

// Every loose file the developer layout packs: its container, its entry
// name and its lines as the text reader should give them back.
struct LooseText {
  std::string container;
  std::string entry;
  std::vector<std::string> lines;
};

// The containers the developer layout packs a loose file into.
std::vector<std::string> ContainersOf(const std::string& rel, const std::string& ext) {
  // A file can go into two containers, as text_keys.txt does with GameData and GameText, or into
  // none, as a picture does. `rel` has to use forward slashes, and the endings are compared with
  // their case.
  std::vector<std::string> containers;
  if (rel.rfind("scripts/", 0) == 0 && ext == ".txt") containers.push_back("GameData");
  if (rel == "scripts/lockit/text_keys.txt") containers.push_back("GameText");
  if (rel.rfind("data/terrain/", 0) == 0 && ext == ".txt") containers.push_back("GameTerrain");
  if (rel.rfind("data/fx/", 0) == 0 && ext == ".fx") containers.push_back("GameFX");
  return containers;
}

// The file's lines: split at line feeds (a final one leaves an empty last
// line), carriage returns dropped, tabs as blanks.
std::vector<std::string> SourceLines(const std::string& content) {
  // Starts with one empty line, so the result is never empty: "" gives one line, and "a\tb\r\nc\n"
  // gives "a b", "c" and "". Lines are not split at 4095 characters as the packer does it, so the
  // sample files have to stay within that.
  std::vector<std::string> lines(1);
  for (char c : content) {
    if (c == '\n')
      lines.emplace_back();
    else if (c != '\r')
      lines.back() += c == '\t' ? ' ' : c;
  }
  return lines;
}

std::vector<LooseText> PackedTexts(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<LooseText> texts;
  for (const auto& file : fs::recursive_directory_iterator(folder)) {
    // The generic form has forward slashes, as ContainersOf expects them, while the entry name
    // below has backslashes, as the containers hold it. The order of the listing does not matter,
    // since each text is later looked up by its name.
    std::string rel = fs::relative(file.path(), folder).generic_string();
    std::string entry = rel;
    std::replace(entry.begin(), entry.end(), '/', '\\');
    for (const std::string& container : ContainersOf(rel, file.path().extension().string()))
      texts.push_back({container, entry, SourceLines(testing_support::ReadHostFile(file.path().string()))});
  }
  return texts;
}

std::vector<std::string> ReadBack(const LooseText& text) {
  std::vector<std::string> lines;
  // An entry that cannot be opened gives no lines at all, which never equals the result of
  // SourceLines, so it fails the comparison.
  if (!FileMgr.OpenTextFile(text.container.c_str(), text.entry.c_str())) return lines;
  char line[4096];
  while (!FileMgr.TextFileEof()) {
    // 4095 is the longest line the packer stores; the buffer has one character more for the ending
    // zero.
    FileMgr.ReadTextLine(line, 4095);
    lines.emplace_back(line);
  }
  FileMgr.CloseTextFile();
  return lines;
}

}  // namespace

// The sample game folder in the developer layout: the first start packs the
// containers from the loose files; with the loose files and the markers
// gone, the next start reads every script and text from the containers alone.
TEST_F(Program, SampleFolderRoundTripsThroughItsContainers) {
  namespace fs = std::filesystem;
  const char* source = std::getenv("TILLHOLM_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  // SetUp has already put some of these files there, so the copy has to overwrite them.
  fs::copy(fs::path(source) / "game", game.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Containers that came with the copy would hide whether this start packs its own, and old logs
  // would mix with the new ones.
  for (const char* f : {"!ConsoleLog.txt", "!error.txt", "data/GameData.dat", "data/GameText.dat",
                        "data/GameTerrain.dat", "data/GameFX.dat"})
    fs::remove(game / f);
  // Taken into memory before the first run, because the comparison after the second start needs
  // the texts when their files are gone.
  std::vector<LooseText> texts = PackedTexts(game.path());
  // With an empty list the loops below would pass without checking anything.
  ASSERT_GT(texts.size(), 5u);

  EXPECT_EQ(Run(2), 0);
  for (const char* f : {"data/GameData.dat", "data/GameText.dat", "data/GameTerrain.dat", "data/GameFX.dat"})
    EXPECT_TRUE(game.Exists(f)) << f;
  for (const LooseText& text : texts) EXPECT_EQ(ReadBack(text), text.lines) << text.container << " " << text.entry;
  EXPECT_STREQ(TextMgr.GetText(">MMStart"), "New game");

  // The containers lie directly in data, so they outlast the removal of these folders.
  fs::remove_all(game / "scripts");
  fs::remove_all(game / "data/terrain");
  fs::remove_all(game / "data/fx");
  // The check for "FAILED" below is then about the second start alone.
  fs::remove(game / "!ConsoleLog.txt");
  // Stands for the next start: the whole program runs only once per process, so just the set-up
  // step that loads the texts is repeated.
  GenericPreSetup();
  EXPECT_STREQ(TextMgr.GetText(">MMStart"), "New game");
  EXPECT_STREQ(TextMgr.GetText(">mon03"), "March");
  for (const LooseText& text : texts) EXPECT_EQ(ReadBack(text), text.lines) << text.container << " " << text.entry;
  EXPECT_EQ(game.Read("!ConsoleLog.txt").find("FAILED"), std::string::npos) << game.Read("!ConsoleLog.txt");
  EXPECT_FALSE(game.Exists("!error.txt"));
}
