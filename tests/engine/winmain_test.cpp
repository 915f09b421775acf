// The program from start-up to shutdown, run on a small game folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/settings.h"
#include "engine/winmain.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/faults.h"
#include "platform/os/window.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class Program : public testing::Test {
 protected:
  void SetUp() override {
    game.Write("maps/map1.map", "");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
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
      if (n == frames) os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
    });
    int rc = WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL);
    os::SetIdleHook(nullptr);
    framesRun = n;
    return rc;
  }
  std::vector<std::string> Log() const { return Lines(game.Read("!ConsoleLog.txt")); }

  TempDir game;
  TempDir appdata;
  ScopedCurrentDir cwd{game.path()};
  int framesRun = 0;
};

}  // namespace

TEST_F(Program, RunsItsFramesAndExitsClean) {
  game.Write("!error.txt", "old");
  game.Write("MTInfoB.txt", "old");
  game.Write("!ConsoleLog.txt", "the previous run\n");
  EXPECT_EQ(Run(5), 0);
  EXPECT_EQ(framesRun, 5);
  EXPECT_EQ(Engine.m_nFrame, 5u);
  auto log = Log();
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
  EXPECT_EQ(Log()[2], "Created.");
  EXPECT_EQ(g_UserFolder, appdata.path() + "\\Tillholm");
}

TEST_F(Program, WithoutAppDataThePerUserFolderStaysEmpty) {
  os::UnsetEnv("APPDATA");
  EXPECT_EQ(Run(1), 0);
  EXPECT_TRUE(g_UserFolder.empty());
  EXPECT_EQ(Log()[2], "g_AppData UNDEFINED");
}

TEST_F(Program, KeptQuitMessageIsShownAtExit) {
  std::string reason(300, 'x');
  EXPECT_EQ(Run(100, [&](int n) {
              if (n == 3) Engine.QuitWithMessage(reason.c_str());
            }),
            0);
  EXPECT_EQ(framesRun, 3);
  auto boxes = os::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Exit info:");
  EXPECT_EQ(boxes[0].text, std::string(255, 'x'));
  EXPECT_EQ(Log().back(), "Tillholm exit clean.");
}

TEST_F(Program, QuitWithoutTextShowsNoBox) {
  Run(100, [](int n) {
    if (n == 2) Engine.QuitWithMessage(nullptr);
  });
  EXPECT_EQ(framesRun, 2);
  EXPECT_TRUE(os::MessageBoxes().empty());
  EXPECT_EQ(Log().back(), "Tillholm exit clean.");
}

TEST_F(Program, WithoutTheStartMenuTheWorldIsEnteredAfterTheFirstFrameAndLeftAtExit) {
  g_Settings.StartMenu = 0;
  std::vector<std::string> steps;
  SetWorldStepObserver([&](const char* step) { steps.push_back(step); });
  EXPECT_EQ(Run(3), 0);
  SetWorldStepObserver(nullptr);
  auto log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "ProcessStartWorld exit"), log.end());
  ASSERT_FALSE(steps.empty());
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
  for (const auto& line : Log())
    if (line.find(" time == ") != std::string::npos) labels.push_back(line.substr(0, line.find(" == ") + 4));
  EXPECT_EQ(labels, (std::vector<std::string>{"TextMgr.Init() time == ", "GenericPreSetup time == ",
                                              "g_D3DMain.LoadVideoSettings() time == ", "InitWindow time == ",
                                              "SteamMgr.SteamInit(g_hWnd) time == ", "g_D3DMain.InitDevice() time == ",
                                              "Input init time == ", "1 init time == ", "15 init time == ",
                                              "2 init time == ", "3 init time == ", "4 init time == ",
                                              "5 init time == ", "6 init time == ", "7 init time == ",
                                              "19 init time == ", "8 init time == ", "9 init time == ",
                                              "10 init time == ", "11 init time == ", "12 init time == ",
                                              "14 init time == ", "16 init time == ", "17 init time == ",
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
      os::FailNth(c.fault, 1);
      int rc = Run(1);
      auto log = Log();
      bool ok = rc == 1 && log.size() >= 2 && log[log.size() - 2] == c.line && log.back() == "Init window failed";
      _exit(ok ? 0 : 1);
    });
    EXPECT_TRUE(child.Release()) << c.line;
  }
}

TEST_F(Program, SecondInstanceLeavesTheFirstUntouched) {
  testing_support::ChildProcess first([this](const std::function<void()>& ready) {
    Run(2, [&](int n) {
      if (n == 1) ready();
    });
  });
  ASSERT_TRUE(first.WaitUntilReady());
  game.Write("!error.txt", "kept");
  std::string before = game.Read("!ConsoleLog.txt");
  EXPECT_EQ(Run(5), 0);
  EXPECT_EQ(framesRun, 0);
  EXPECT_EQ(game.Read("!ConsoleLog.txt"), before);
  EXPECT_EQ(game.Read("!error.txt"), "kept");
  EXPECT_TRUE(first.Release());
  EXPECT_EQ(Log().back(), "Tillholm exit clean.");
}
