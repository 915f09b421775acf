// The level scripts: variables by kind, the special names, the setter and
// the clearer (from the nodes and the object actions), the variables' file,
// the resets, and the level files with what a selected level changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/action_params.h"
#include "engine/core/settings.h"
#include "engine/engine_object.h"
#include "engine/world_mgr.h"
#include "people/game_ai.h"
#include "player/player.h"
#include "tests/people/people_fixture.h"
#include "world/env.h"

namespace {

// The variables, the levels, the settings and the player's crouch request are all globals, so
// TearDown puts back whatever a test here may have changed. Otherwise a level's winter or light
// power would carry over into the next test.
class LevelScripts : public people_testing::PeopleTest {
 protected:
  void TearDown() override {
    FreeAIVariables();
    GameAI.m_Levels.clear();
    GameAI.m_pLevel = nullptr;
    g_Settings.RaportVariables = 0;
    g_Settings.LightPowerMultiplier = 1.0f;
    Env.m_bWinter = false;
    Player.m_iCrouchRequest = 0;
    PeopleTest::TearDown();
  }
  // Writes a level file and reads every level file.
  void Levels(const std::string& file, const std::string& text) {
    game.Write("scripts/ai/" + file, text);
    // The old levels are dropped first, so that the list holds just what this read finds.
    // ReadAIScripts reads the whole folder, so files a test wrote earlier are included.
    GameAI.m_Levels.clear();
    ReadAIScripts();
  }
  // Sets the world's name and selects its level, nothing more. A test that needs the checks made
  // at entry calls GameAI.OnEnterWorld itself.
  void Enter(const char* world) {
    std::snprintf(Engine.m_szCurrentWorld, sizeof Engine.m_szCurrentWorld, "%s", world);
    SelectAILevel();
  }
};

// --- variables ---

TEST_F(LevelScripts, SettingAVariableSetsABoolAndStartsACounterOrAnIntAgain) {
  // The words counter and licznik both declare a counter. Setting a counter or an int does not
  // raise it but starts it again at 0, so laps goes from 7 to 0 and score from 40 to 0.
  Levels("kinds.txt", "bool flag\ncounter laps\nlicznik hits\nint score\n");
  FindAIVariable("laps")->nCounter = 7;
  FindAIVariable("hits")->nCounter = 2;
  FindAIVariable("score")->nValue = 40;
  for (const char* name : {"flag", "laps", "hits", "score"}) SetAIVariable(name);
  EXPECT_EQ(FindAIVariable("LAPS")->nCounter, 0) << "names without regard to case";
  EXPECT_EQ(FindAIVariable("hits")->nCounter, 0);
  EXPECT_EQ(FindAIVariable("score")->nValue, 0);
  EXPECT_FALSE(IsAIVariableSet("laps")) << "only a bool is set";
  SetAIVariable("flag");
  EXPECT_TRUE(IsAIVariableSet("flag")) << "set twice, still set";
  EXPECT_TRUE(TestAIVariable("Flag"));
}

TEST_F(LevelScripts, ABoolDeclarationKeepsTheKindOfAVariableThatExists) {
  // The second line meets a variable that already exists, so it changes nothing and laps stays a
  // counter.
  Levels("kinds.txt", "counter laps\nbool laps\n");
  EXPECT_EQ(FindAIVariable("laps")->nKind, AIVAR_COUNTER);
}

TEST_F(LevelScripts, CrouchMakesThePlayerCrouchAndLeavesNoVariable) {
  // This name is a command, not a variable: it is caught before anything is stored, so a later
  // test of it finds nothing set.
  SetAIVariable("Crouch");
  EXPECT_EQ(Player.m_iCrouchRequest, 3);
  EXPECT_EQ(FindAIVariable("Crouch"), nullptr);
  EXPECT_FALSE(TestAIVariable("Crouch"));
}

TEST_F(LevelScripts, AVariableFirstClearedExistsClearedAndEmptyOrBlankNamesAreNothing) {
  // Clearing an unknown name creates the variable in its cleared state, so a non-null result from
  // FindAIVariable does not mean that it was ever set.
  UnsetAIVariable("gate");
  ASSERT_NE(FindAIVariable("gate"), nullptr);
  EXPECT_FALSE(IsAIVariableSet("gate"));
  // An empty name and one that starts with a blank are ignored by both calls, so neither leaves an
  // entry behind.
  for (const char* name : {"", " lead"}) {
    SetAIVariable(name);
    UnsetAIVariable(name);
    EXPECT_EQ(FindAIVariable(name), nullptr) << "'" << name << "'";
  }
  EXPECT_FALSE(IsAIVariableSet(nullptr));
}

TEST_F(LevelScripts, TheSetterAndClearerAreKeptAndTheMusicVariablesSayWhoChangedThem) {
  HOBJECT bell = Mesh("bell");
  SetAIVariable("wymus_muzyke", bell);
  EXPECT_EQ(FindAIVariable("wymus_muzyke")->hSetBy, bell);
  EXPECT_TRUE(Logged("wymus_muzyke SET by bell"));
  UnsetAIVariable("zabron_muzyke", bell);
  EXPECT_EQ(FindAIVariable("zabron_muzyke")->hClearedBy, bell);
  EXPECT_TRUE(Logged("zabron_muzyke UNSET by bell"));
  // Setting again without an object replaces the stored setter with null instead of keeping the
  // bell. It also logs nothing, so the count of the bell's line stays at 1.
  SetAIVariable("wymus_muzyke");
  EXPECT_EQ(FindAIVariable("wymus_muzyke")->hSetBy, nullptr);
  EXPECT_EQ(TimesLogged("wymus_muzyke SET by bell"), 1) << "nothing without a setter";
}

TEST_F(LevelScripts, AnObjectsActionSetsAndClearsItsVariablesAsTheirSetter) {
  HOBJECT gate = Mesh("gate");
  StrActionParams action;
  action.nEnabled = 1;
  std::snprintf(action.szDefaultSet, sizeof action.szDefaultSet, "gate_open");
  std::snprintf(action.szDefaultUnset, sizeof action.szDefaultUnset, "gate_shut");
  // The parameters must be attached to the gate before its action runs. The action then passes the
  // gate itself on as the setter of one variable and the clearer of the other.
  Engine.SetActionParams(gate, action);
  EngineObject.RunAction(gate, 0);
  ASSERT_TRUE(IsAIVariableSet("gate_open"));
  EXPECT_EQ(FindAIVariable("gate_open")->hSetBy, gate);
  EXPECT_EQ(FindAIVariable("gate_shut")->hClearedBy, gate);
}

TEST_F(LevelScripts, WhileRaportVariablesIsSetEveryChangeGoesToTheVariablesFile) {
  HOBJECT bell = Mesh("bell");
  // This change comes before the setting is switched on, so it must be missing from the file. The
  // four after it appear in order, with the object's name only where one was given.
  SetAIVariable("quiet");
  g_Settings.RaportVariables = 1;
  SetAIVariable("ring", bell);
  SetAIVariable("ring");
  UnsetAIVariable("ring", bell);
  UnsetAIVariable("ring");
  EXPECT_EQ(game.Read("!variables.txt"),
            "zmienna ring set by bell\nzmienna ring set\nzmienna ring unset by bell\nzmienna ring unset\n");
}

TEST_F(LevelScripts, LeavingAWorldClearsEveryValueAndALoadDeletesTheVariables) {
  HOBJECT bell = Mesh("bell");
  Levels("kinds.txt", "counter laps\n");
  FindAIVariable("laps")->nCounter = 4;
  SetAIVariable("ring", bell);
  // Three calls with different reach are told apart here. ResetAIVariables clears values and
  // setters but keeps each variable and its kind, ClearAIVariables unsets ring, and
  // FreeAIVariables removes the entries, so that lookups return null.
  ResetAIVariables();
  EXPECT_FALSE(IsAIVariableSet("ring"));
  EXPECT_EQ(FindAIVariable("ring")->hSetBy, nullptr);
  EXPECT_EQ(FindAIVariable("laps")->nCounter, 0);
  EXPECT_EQ(FindAIVariable("laps")->nKind, AIVAR_COUNTER) << "the variables stay";
  SetAIVariable("ring");
  ClearAIVariables();
  EXPECT_FALSE(IsAIVariableSet("ring"));
  FreeAIVariables();
  EXPECT_EQ(FindAIVariable("ring"), nullptr);
  EXPECT_EQ(FindAIVariable("laps"), nullptr);
}

// --- levels ---

TEST_F(LevelScripts, TheLevelOfTheWorldEnteredSetsItsPathsWinterAndLightPower) {
  // The first level has a light power of 3 so that picking the wrong level would show; the entered
  // world must give 0.5. The lines after a level line belong to that level.
  Levels("farm.txt",
         "level maps\\other.map\nLight_Power_Multiplier 3\n"
         "level maps\\map1.map\nlevel_d maps\\map1\nwinter\nLight_Power_Multiplier 0.5\n");
  // The world is entered in capitals, so the match ignores case, while the level keeps the
  // spelling from its file.
  Enter("MAPS\\MAP1.MAP");
  ASSERT_NE(GameAI.m_pLevel, nullptr);
  EXPECT_STREQ(GameAI.m_pLevel->szName, "maps\\map1.map");
  EXPECT_TRUE(Env.m_bWinter);
  EXPECT_EQ(g_Settings.LightPowerMultiplier, 0.5f);
  EXPECT_STREQ(WorldMgr.m_szDefaultWorld, "maps\\map1.map");
  // The single level_d line fills both map paths.
  EXPECT_STREQ(WorldMgr.m_szMapPath[0], "maps\\map1");
  EXPECT_STREQ(WorldMgr.m_szMapPath[1], "maps\\map1");

  // No level matches, so m_pLevel becomes null instead of still pointing at the last one. Winter
  // and light power are left as they were.
  Enter("maps\\unknown.map");
  EXPECT_EQ(GameAI.m_pLevel, nullptr);
  EXPECT_TRUE(Env.m_bWinter) << "a world without a level keeps what it had";
  EXPECT_EQ(g_Settings.LightPowerMultiplier, 0.5f);
}

TEST_F(LevelScripts, OnlyTextFilesOfTheFolderAreReadAndHiddenOnesAreLeftOut) {
  game.Write("scripts/ai/.hidden.txt", "level hidden\n");
  game.Write("scripts/ai/notes.doc", "level notes\n");
  // This writes a folder whose own name ends in .txt. It must not be taken for a script, and the
  // file inside it is not read either.
  game.Write("scripts/ai/folder.txt/inner.txt", "level inner\n");
  Levels("farm.txt", "level farm\nlevel second\n");
  std::vector<std::string> names;
  for (const AILevel& level : GameAI.m_Levels) names.push_back(level.szName);
  EXPECT_EQ(names, (std::vector<std::string>{"second", "farm"})) << "the newest first";
  // Reading the files selects no level; that is left to SelectAILevel.
  EXPECT_EQ(GameAI.m_pLevel, nullptr);
}

TEST_F(LevelScripts, RepeatedOnceActionNamesAreComparedAtSelectionAndAllRepeatsReportedAtEntry) {
  Levels("farm.txt",
         "level maps\\map1.map\naction_once bell\nif_set ring\nsound sfx\\bell.wav\n"
         "action_once bell\nset rung\naction gate\nprint one\naction gate\nmusic *silence.wav\n"
         "action plain\nmusic tune.ogg\n");
  // Selection compares only the action_once names, so the two bells give one match and the gates
  // none. The check in OnEnterWorld covers all actions and reports each repeated name once; plain
  // occurs once and is not reported.
  Enter("maps\\map1.map");
  EXPECT_TRUE(Logged("Swiat: maps\\map1.map"));
  EXPECT_TRUE(Logged("Porownuje bell z bell"));
  EXPECT_EQ(TimesLogged(" *** Identyczne!"), 1) << "the gate actions are not once-actions";
  GameAI.OnEnterWorld();
  EXPECT_EQ(TimesLogged("*** Error! Repeated AI action name bell"), 1);
  EXPECT_EQ(TimesLogged("*** Error! Repeated AI action name gate"), 1);
}

TEST_F(LevelScripts, AnEffectFollowedByAnotherLineStartsAChainedActionWithoutAName) {
  Levels("farm.txt", "level maps\\map1.map\naction_once bell\nif_set ring\nset rung\nif_set rung\nprint again\n");
  const AILevel& level = GameAI.m_Levels.front();
  std::vector<const AILevelAction*> actions;
  // New actions go to the front, so actions[0] is the chained one and actions[1] the bell. The
  // pointers lead into the level's own list and hold only until the scripts are read again.
  for (const AILevelAction& a : level.actions) actions.push_back(&a);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_STREQ(actions[1]->szName, "bell");
  EXPECT_TRUE(actions[1]->bOnce);
  // The condition and the effect stay with bell. The if_set after the effect cannot join them, so
  // it opens a second action that holds the remaining two lines.
  EXPECT_EQ(actions[1]->lines, (std::vector<std::string>{"if_set ring", "set rung"}));
  EXPECT_TRUE(actions[0]->bChained);
  EXPECT_STREQ(actions[0]->szName, "");
  EXPECT_EQ(actions[0]->lines, (std::vector<std::string>{"if_set rung", "print again"}));
}

}  // namespace
