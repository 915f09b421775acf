// The command file, the replay of the variables after a world entry, the
// console line and the commands the engine core has so far.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "platform/os/env.h"
#include "tests/support/temp_dir.h"

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

namespace {

// Drives the console through its four ways in: a command file, a direct ProcessCommand call, the
// replay of stored variables and a typed line. Results are read from the settings, the console's
// variables, the engine's flags for a queued world or quitting, and the log file. One temporary
// folder serves as both program folder and current directory, so command files written there are
// found and the log is read back from there. A command that runs through leaves a variable behind
// for the replay to feed in again, while one that ends early leaves none.
class Commands : public testing::Test {
 protected:
  // Has to come before the first logged line, because Log reads the file from this folder.
  void SetUp() override { os::SetProgramFolder(dir.path()); }

  std::string Log() const { return dir.Read("!ConsoleLog.txt"); }
  // The -1 for a missing variable is used below as proof that a command ended before its value was
  // stored.
  static float Variable(const char* name) {
    float value = -1.0f;
    return Console.GetVariable(name, value) ? value : -1.0f;
  }
  // Counts without overlap by searching on behind each match, so a line of 16 dots counts once for
  // a part of 16 dots. The part must not be empty, or the search would stay at one position for
  // ever.
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }
  // Types the line into the console and presses Enter.
  static void Enter(const char* line) {
    // The line and its terminator must fit into m_szInput, since strcpy checks no length.
    std::strcpy(Console.m_szInput, line);
    Console.Interpret();
  }

  TempDir dir;
  ScopedCurrentDir cwd{dir.path()};
};

}  // namespace

// The text mixes the forms a line may take: a tab as separator, blanks at the end, an empty line,
// a leading blank and a last line without a line feed.
TEST_F(Commands, TheCommandFileSetsTheEngineSettings) {
  dir.Write("ar.cfg",
            "GlobalTimeSpeed 0.5\n"
            "StartMenu\t0   \n"
            "\n"
            "  Debug 3\n"
            "runworld maps\\farm.map\n"
            "BackupConsole 1\n"
            "DebugPerformance 1\n"
            "UpdateEngine 0");
  Console.RunScript("ar.cfg");
  EXPECT_EQ(g_Settings.GlobalTimeSpeed, 0.5f);
  EXPECT_EQ(g_Settings.StartMenu, 0);
  EXPECT_EQ(g_Settings.Debug, 0u) << "a line that begins with a blank has no name";
  EXPECT_EQ(g_Settings.DebugPerformance, 1);
  EXPECT_EQ(g_Settings.UpdateEngine, 0) << "the last line needs no line feed";
  EXPECT_STREQ(g_Settings.runworld, "maps\\farm.map");
  EXPECT_STREQ(Engine.m_szWorldToStart, "") << "from \"ar.cfg\" runworld only sets the default world";
  EXPECT_EQ(Variable("BackupConsole"), 1.0f);
  EXPECT_EQ(Variable("StartMenu"), 0.0f);
  // Left at 0 by the commands that ran through to the end, even though the file never names Fog.
  EXPECT_EQ(Variable("Fog"), 0.0f);
  EXPECT_EQ(Log(), "");
}

// A file that does not exist, an empty name and a null name must all pass without a log line.
TEST_F(Commands, MissingCommandFilesAreIgnored) {
  Console.RunScript("ar.cfg");
  Console.Exec("nothing.cfg");
  Console.Exec("");
  Console.Exec(nullptr);
  EXPECT_EQ(Log(), "");
}

// The file's name makes the difference: the same command in "ar.cfg" would set only the default
// world.
TEST_F(Commands, RunworldOutsideArCfgQueuesTheWorld) {
  dir.Write("other.cfg", "runworld maps\\b.map\n");
  Console.Exec("other.cfg");
  EXPECT_STREQ(g_Settings.runworld, "maps\\b.map");
  EXPECT_STREQ(Engine.m_szWorldToStart, "maps\\b.map");
  EXPECT_EQ(Variable("Fog"), -1.0f) << "runworld ends the command";
}

TEST_F(Commands, ProcessCommandStoresTheValueAndEndsWithoutOne) {
  Console.ProcessCommand(nullptr, "1", false);
  // An empty value ends the command before anything is stored, so the variable must not exist
  // afterwards.
  Console.ProcessCommand("DrawHUD", "", false);
  EXPECT_EQ(Variable("DrawHUD"), -1.0f);
  Console.ProcessCommand("NoSuchSetting", "0", false);
  EXPECT_EQ(Variable("NoSuchSetting"), 0.0f) << "a name that is no command of the table is only a variable";
  Console.ProcessCommand("fillsilo", "_3", false);
  EXPECT_EQ(Variable("fillsilo"), 0.0f) << "the variable keeps the value of the text as typed";
  Console.ProcessCommand("Debug", "_1", false);
  // Debug is unsigned, so the cast is needed to compare it with -1.
  EXPECT_EQ(static_cast<int32_t>(g_Settings.Debug), -1) << "number commands read \"_\" as a minus";
  Console.ProcessCommand("GlobalTimeSpeed", "fast", false);
  EXPECT_EQ(g_Settings.GlobalTimeSpeed, 0.0f) << "a text that is no number gives 0";
  Console.ProcessCommand("DropDebug", "1", false);
  // DropDebug writes its 12 dots and ends before the variable is stored.
  EXPECT_EQ(Variable("DropDebug"), -1.0f);
  EXPECT_EQ(Log(), "............\n");
}

// Settings made in "ar.cfg" survive world entries because the replay runs
// them again; acting commands act once, at the line that gave them.
TEST_F(Commands, ReplayKeepsSettingsAndNeverRepeatsActingCommands) {
  // Two acting commands stand between two settings, so the replay has to skip them and still reach
  // StartMenu.
  dir.Write("ar.cfg",
            "GlobalTimeSpeed 0.25\n"
            "DebugMeshes 1\n"
            "runworld maps\\farm.map\n"
            "StartMenu 0\n");
  Console.RunScript("ar.cfg");
  Console.SetVariable("WipeOut", 0.0f);  // as the console's settings snapshot writes it
  // Two entries, to show that a replay does not use up the stored values.
  for (int entry = 1; entry <= 2; ++entry) {
    SCOPED_TRACE(entry);
    g_Settings.GlobalTimeSpeed = 1.0f;  // the world changed it
    g_Settings.StartMenu = 1;
    Console.ReprocessAllVariables();
    EXPECT_EQ(g_Settings.GlobalTimeSpeed, 0.25f);
    EXPECT_EQ(g_Settings.StartMenu, 0);
    EXPECT_STREQ(Engine.m_szWorldToStart, "") << "runworld is never replayed";
  }
  // The one line of 16 dots comes from DebugMeshes in the script; each replay that repeated it
  // would raise the count.
  EXPECT_EQ(Count(Log(), "................"), 1u);
}

// Names match in any case, as RUNWORLD shows, and an empty name is not an acting command.
TEST(ActingCommands, AreKnownByName) {
  for (const char* name : {"cash", "WipeOut", "NextQuest", "MaxUpgrade", "UnlockAllTractors", "give", "Teleport",
                           "DebugMeshes", "RUNWORLD", "world"})
    EXPECT_TRUE(Console.IsActingCommand(name)) << name;
  for (const char* name : {"GlobalTimeSpeed", "DrawHUD", "StartMenu", "Debug", "BackupConsole", "Fog", ""})
    EXPECT_FALSE(Console.IsActingCommand(name)) << name;
}

TEST_F(Commands, TheConsoleLineRunsCommandsAndReportsVariables) {
  // The third word is ignored and the value is 2, but log and history keep the full line.
  Enter("GlobalTimeSpeed 2 extra");
  EXPECT_EQ(g_Settings.GlobalTimeSpeed, 2.0f);
  // A name without a value asks for the variable, which is found in any case and reported in the
  // spelling it was stored under.
  Enter("globaltimespeed");
  Enter("NoSuchThing");
  Enter("VersionFor");
  Enter("DebugWarzones 1");
  EXPECT_EQ(Log(),
            "GlobalTimeSpeed 2 extra\n"
            "GlobalTimeSpeed == 2.000000\n"
            "NoSuchThing\n"
            " \n"
            "Early access\n");
  EXPECT_EQ(Variable("DebugWarzones"), -1.0f);
  EXPECT_STREQ(Console.m_szInput, "");
  EXPECT_EQ(Console.m_nCursor, 0);
  EXPECT_STREQ(Console.m_History[0], "");
  EXPECT_STREQ(Console.m_History[1], "DebugWarzones 1");
  // Five lines were entered, so the first of them now sits at index 5.
  EXPECT_STREQ(Console.m_History[5], "GlobalTimeSpeed 2 extra");
}

// The file that exec runs is not "ar.cfg", so its runworld queues the world. QUIT in capitals
// still works and sets the quit flag without the message flag.
TEST_F(Commands, TheConsoleLineExecsClosesAndQuits) {
  dir.Write("fast.cfg", "GlobalTimeSpeed 4\nrunworld maps\\b.map\n");
  Enter("exec fast.cfg");
  EXPECT_EQ(g_Settings.GlobalTimeSpeed, 4.0f);
  EXPECT_STREQ(Engine.m_szWorldToStart, "maps\\b.map");
  Enter("runworld maps\\c.map");
  EXPECT_STREQ(Engine.m_szWorldToStart, "maps\\c.map") << "typed in the console the world is queued";
  Enter("close");
  EXPECT_FALSE(Console.IsOpen());
  EXPECT_FALSE(Engine.m_bQuit);
  Enter("QUIT");
  EXPECT_TRUE(Engine.m_bQuit);
  EXPECT_FALSE(Engine.m_bQuitMessage);
}

TEST_F(Commands, TheHistoryKeepsTheNewest79Lines) {
  for (int i = 1; i <= 100; ++i) Enter(("line" + std::to_string(i)).c_str());
  Enter("");
  EXPECT_STREQ(Console.m_History[0], "");
  EXPECT_STREQ(Console.m_History[1], "line100") << "an empty line is not kept";
  EXPECT_STREQ(Console.m_History[79], "line22");
}
