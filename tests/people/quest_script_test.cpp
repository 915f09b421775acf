// The quest scripts: header keys, commands and their parameters and options,
// every check reported in "!QSErrors.txt", and the files a world skips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/files.h"
#include "tests/people/quest_fixture.h"

namespace people_testing {
namespace {

using Lines_ = std::vector<std::string>;

class QuestScripts : public QuestTest {};

// A save stores a command as its number, so a name inserted or moved in the table would turn
// commands in existing saves into others. New names can only go at the end, which also moves
// QC_COUNT, the first id the block check refuses.
TEST_F(QuestScripts, TheCommandNamesKeepTheirSavedIds) {
  // Ids from the command table as saves store them.
  const std::pair<int, const char*> ids[] = {{0, "wait"},        {7, "use"},          {56, "fov"},
                                             {99, "enter"},      {103, "spill"},      {159, "print"},
                                             {171, "likes_player"}, {172, "wait_rebuild_building"}};
  for (const auto& [id, name] : ids) EXPECT_STREQ(QuestCommandNames[id], name) << id;
  EXPECT_EQ(QC_COUNT, 173);
}

TEST_F(QuestScripts, AnUnknownKeywordWritesTheQuestTheLineNumberAndTheWholeLine) {
  Quest("name farm\n\n   foo bar\nprint done\n");
  EXPECT_EQ(Lines(), (Lines_{"Quest file: farm", "  3: Improper command: foo", "  The whole line is \"foo bar\""}))
      << "the empty line counts, the leading blanks are not part of the line";
  ASSERT_EQ(Commands(Find("farm")).size(), 1u) << "the line is skipped, the rest read";
}

TEST_F(QuestScripts, ADistanceBelowHalfAMetreIsKeptAndReportedExceptForAWarZone) {
  Mesh("barn");
  Quest("name farm\ngoto barn -distance 0.3\nset_warzone * -distance 0.3\n");
  EXPECT_EQ(Lines(), (Lines_{"Quest file: farm", "  2: -DISTANCE param less than 0.5f!"}));
  const std::vector<const QSCommand*> c = Commands(Find("farm"));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]->iCommand, QC_goto);
  EXPECT_EQ(c[0]->fRange, 0.3f);
  EXPECT_EQ(c[1]->iCommand, QC_set_warzone);
  EXPECT_EQ(c[1]->fRange, 0.3f);
}

// One command line after "name q" (so line 2) and what "!QSErrors.txt" then
// holds after the "Quest file: q" line.
struct LineCase {
  const char* line;
  // The lines in the order they are written; empty when the command passes its checks.
  std::vector<std::string> reported;
};

// Runs one test per LineCase, each with a quest of a single command, so a report can only come
// from that line.
class QuestScriptLines : public QuestTest, public testing::WithParamInterface<LineCase> {};

TEST_P(QuestScriptLines, ReportWhatTheChecksFind) {
  const LineCase& c = GetParam();
  Mesh("barn");
  Quest(std::string("name q\n") + c.line + "\n");
  std::vector<std::string> expected;
  for (const std::string& line : c.reported) {
    // Each report writes the quest's header again, so the two faults of actor_goto give four lines
    // in the file. The unknown keyword above differs: its two lines share one header.
    expected.push_back("Quest file: q");
    expected.push_back(line);
  }
  EXPECT_EQ(Lines(), expected) << c.line;
  EXPECT_EQ(Commands(Find("q")).size(), 1u) << "the command is appended whatever its checks found";
}

// The cases also pin where reading stops. Text after "//" is ignored, so the -bogus in it is not
// reported, while a real -bogus ends the line before -comment is looked at. Limits are tested from
// the failing side: far_z 0.5 is below 1.0, and wait and plow_at_least refuse 0. Directions match
// in either case, as NW shows, and a wrong one gives two reports. An object that is not found is
// reported, but names with "_g" are exempt.
INSTANTIATE_TEST_SUITE_P(
    Checks, QuestScriptLines,
    testing::Values(LineCase{"wait 0", {"  2: WAIT command with zero parameter!"}},
                    LineCase{"wait 2.5", {}},
                    LineCase{"use tree_g1", {}},  // "_g" objects are not looked for
                    LineCase{"use nothing_here", {"  2: warning: nothing_here does not exist in the world!"}},
                    LineCase{"use barn", {}},
                    LineCase{"print", {"  2: PRINT command with NULL parameter!"}},
                    LineCase{"set", {"  2: set command with NULL parameter!"}},
                    LineCase{"print hello -objective", {"  2: -OBJECTIVE param with NULL!"}},
                    LineCase{"print hello // a note -bogus", {}},
                    LineCase{"print hello -bogus -comment x", {"  2: unknown param -bogus"}},
                    LineCase{"print hello -comment", {"  2: -COMMENT param with NULL!"}},
                    LineCase{"delete_object ghost", {"  2: delete_object cannot find ghost"}},
                    LineCase{"plow_at_least 0", {"  2: command with zero parameter!"}},
                    LineCase{"far_z 0.5", {"  2: FAR_Z command with parameter<1.0f!"}},
                    LineCase{"actor_goto", {"  2: Actor_goto command with NULL parameter!",
                                            "  2: Actor_goto command with NULL parameter #2 (target)!"}},
                    LineCase{"battlefield_enable up", {"  2: Battlefield_enable command with wrong direction!",
                                                      "  2: Proper directions are: s, n, w, e, ne, nw, se, sw ONLY."}},
                    LineCase{"battlefield_enable NW", {}}));

// The first command takes all its options. The second stops at -bogus: the comment before it is
// kept, the objective after it is never read, and the fields not reached hold their defaults.
TEST_F(QuestScripts, OptionsFillTheirFieldsAndAFaultEndsTheLineKeepingWhatCameBefore) {
  Quest("name q\n"
        "goto barn -distance 4 -objective O_BARN -waypoint barn -dont_interrupt -moving_anim walk\n"
        "print a -comment first -bogus -objective O_GATE\n");
  const std::vector<const QSCommand*> c = Commands(Find("q"));
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0]->fRange, 4.0f);
  EXPECT_STREQ(c[0]->szObjective, "O_BARN") << "kept as a key without its \">\"";
  EXPECT_STREQ(c[0]->szNewWaypoint, "barn");
  EXPECT_EQ(c[0]->bDontInterrupt, 1);
  EXPECT_STREQ(c[0]->szMovingAnim, "walk");
  EXPECT_STREQ(c[1]->szComment, "first");
  EXPECT_STREQ(c[1]->szObjective, "") << "after the unknown word";
  EXPECT_STREQ(c[1]->szMovingAnim, "bieg") << "the default of a new command";
  // The script reader sets this default distance of 10; a command fresh from AppendCommand has 0.
  EXPECT_EQ(c[1]->fRange, 10.0f);
  // Indices count from 0 within the quest, so the second command has 1.
  EXPECT_EQ(c[1]->iIndex, 1u);
}

TEST_F(QuestScripts, HeaderKeysTakeTheirFirstWordAndTitlesAreLookedUp) {
  // Made before the script is read, so that initial_waypoint can be resolved to this handle.
  HOBJECT barn = Mesh("barn");
  // Words after the first are dropped: "farm intro" gives "farm" and "150 coins" gives 150. The
  // title and the objective are text keys, stored as the text found for them. The keys default and
  // available take no value; their presence sets the flag.
  Quest("name farm intro\n"
        "title T_FARM\n"
        "initial_objective MISSING\n"
        "initial_waypoint barn\n"
        "auto_activate_distance 50\n"
        "cash_award 150 coins\n"
        "social_award -3\n"
        "award seeds\n"
        "given_by Ola\n"
        "default\n"
        "available\n"
        "print x\n");
  const QuestRecord* q = Find("farm");
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q->szName, "farm");
  EXPECT_STREQ(q->szTitle, "The farm");
  EXPECT_STREQ(q->szObjective, "") << "a missing key gives an empty text";
  EXPECT_STREQ(q->szWaypoint, "barn");
  // The current waypoint starts out as the initial one.
  EXPECT_STREQ(q->szCurrentWaypoint, "barn");
  EXPECT_EQ(q->hLastWaypoint, barn);
  EXPECT_EQ(q->AutoActivateDistance, 50u);
  EXPECT_EQ(q->iCashAward, 150);
  EXPECT_EQ(q->iSocialAward, -3);
  EXPECT_STREQ(q->szAward, "seeds");
  EXPECT_STREQ(q->szGivenBy, "Ola");
  EXPECT_EQ(q->bDefault, 1);
  EXPECT_EQ(q->bActive, 1);
  EXPECT_TRUE(Lines().empty());
}

// Each field keeps its size less one for the terminator: 300 letters become 127 in the name and
// 255 in the parameter, and 100 become 63 in the animation. The save block's check depends on it,
// as it refuses a name or parameter without its end.
TEST_F(QuestScripts, WordsAreCutToTheirFields) {
  const std::string longName(300, 'n'), longAnim(100, 'w');
  Quest("name " + longName + "\nprint " + longName + " -moving_anim " + longAnim + "\n");
  // Taken from its slot directly, because the stored name is no longer the one written in the
  // script.
  const QuestRecord* q = &QuestSystem.m_Quests[0];
  EXPECT_EQ(std::string(q->szName), longName.substr(0, 127));
  ASSERT_NE(q->pFirstCommand, nullptr);
  EXPECT_EQ(std::string(q->pFirstCommand->szParam1), longName.substr(0, 255));
  EXPECT_EQ(std::string(q->pFirstCommand->szMovingAnim), longAnim.substr(0, 63));
}

TEST_F(QuestScripts, AFileOfAnotherWorldIsSkippedSilentlyAndOneWithoutAMapLineIsRead) {
  // The map line decides before anything is stored, so this quest can't be found and leaves no gap
  // in the slots.
  Quest("map maps\\other.map\nname elsewhere\nprint x\n", "other");
  // The blank after the map name does not keep the file from being read.
  Quest("map MAPS\\Map1.map \nname here\nprint x\n", "here");
  Quest("name anywhere\nprint x\n", "anywhere");
  EXPECT_EQ(Find("elsewhere"), nullptr);
  EXPECT_NE(Find("here"), nullptr);
  EXPECT_NE(Find("anywhere"), nullptr);
  // Two files were read, into slots 0 and 1.
  EXPECT_EQ(QuestSystem.m_dwReadSlot, 2u) << "the skipped file takes no slot";
  EXPECT_TRUE(Lines().empty());
}

TEST_F(QuestScripts, ARepeatedQuestnameSkipsTheFileWithItsLineInTheOtherErrorFile) {
  // Removed first so that lines of an earlier run can't enter the comparison, and again at the end
  // so that none are left behind.
  os::DeleteFile("QSErrors.txt");
  Quest("questname farm\nname farm\nprint first\n", "first");
  // The questname is compared without regard to case, so FARM repeats farm. The file read first
  // wins: the quest still has one command, and its parameter is "first".
  Quest("questname FARM\nname farm\nprint second\n", "second");
  ASSERT_EQ(Commands(Find("farm")).size(), 1u);
  EXPECT_STREQ(Find("farm")->pFirstCommand->szParam1, "first");
  EXPECT_EQ(Lines("QSErrors.txt"),
            (Lines_{"Repeated questname \"FARM\" defined for quest file scripts\\quests\\second.txt"}));
  EXPECT_TRUE(Logged("Repeated questname \"FARM\" defined for quest file scripts\\quests\\second.txt"));
  EXPECT_TRUE(Lines().empty()) << "not in \"!QSErrors.txt\"";
  os::DeleteFile("QSErrors.txt");
}

TEST_F(QuestScripts, WorldEntryReadsEveryQuestFileIntoItsOwnSlot) {
  game.Write("scripts/quests/b.txt", "name second\nprint x\n");
  game.Write("scripts/quests/a.txt", "name first\nprint x\n#include other.txt\n");
  // Added before a.txt on purpose: slots follow the order in the container, not the alphabet, so
  // b.txt takes slot 0.
  FileMgr.AddFile("GameData", "scripts\\quests\\b.txt", true);
  FileMgr.AddFile("GameData", "scripts\\quests\\a.txt", true);
  QuestSystem.OnEnterWorld();
  EXPECT_STREQ(QuestSystem.m_Quests[0].szName, "second") << "in the order of the container";
  EXPECT_STREQ(QuestSystem.m_Quests[1].szName, "first");
  // The #include line is logged and adds no command, so only the print is counted.
  EXPECT_EQ(Commands(Find("first")).size(), 1u);
  EXPECT_TRUE(Logged("#include NO LONGER VALID in quests!"));
  EXPECT_EQ(QuestSystem.FindQuest(nullptr), nullptr);
  // Leaving the world gives the slots back: the quest is no longer found, and the next free one is
  // slot 0 again.
  QuestSystem.OnLeaveWorld();
  EXPECT_EQ(Find("first"), nullptr);
  EXPECT_EQ(QuestSystem.GetFreeQuest(), &QuestSystem.m_Quests[0]);
}

TEST_F(QuestScripts, AppendedCommandsJoinTheTailAndJobQuestsAreFoundByTheirGiver) {
  // Without a quest there is nothing to append to, and the result is null.
  EXPECT_EQ(QuestSystem.AppendCommand(nullptr), nullptr);
  QuestRecord* q = QuestSystem.GetFreeQuest();
  QuestRecord::Reset(q);
  std::strcpy(q->szGivenBy, "Ola_1");
  q->bNpcQuest = 1;
  QSCommand* first = QuestSystem.AppendCommand(q);
  QSCommand* second = QuestSystem.AppendCommand(q);
  EXPECT_EQ(q->pFirstCommand, first);
  EXPECT_EQ(first->pNext, second);
  EXPECT_EQ(second->pPrev, first);
  EXPECT_STREQ(second->szMovingAnim, "bieg");
  // AppendCommand sets the links and the default animation only so far as checked here; the
  // distance stays 0 until the script reader gives it 10 or the -distance value.
  EXPECT_EQ(second->fRange, 0.0f) << "the caller fills index and distance";
  Postac villager;
  std::strcpy(villager.szUniqueName, "ola_1");
  // The giver matches without regard to case, "Ola_1" with "ola_1", but the whole name counts:
  // "ola_2" finds nothing.
  EXPECT_EQ(QuestSystem.FindNpcQuest(&villager), q);
  std::strcpy(villager.szUniqueName, "ola_2");
  EXPECT_EQ(QuestSystem.FindNpcQuest(&villager), nullptr);
  // Free drops the command list and empties the giver's name, and it accepts null.
  QuestRecord::Free(q);
  EXPECT_EQ(q->pFirstCommand, nullptr);
  EXPECT_EQ(q->szGivenBy[0], 0);
  QuestRecord::Free(nullptr);
}

}  // namespace
}  // namespace people_testing
