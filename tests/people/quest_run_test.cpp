// Running quests: the commands, the finish with its awards, hiding objects,
// the waiting tests and hooks, activation, selection and the quest update.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "tests/people/quest_fixture.h"

namespace people_testing {
namespace {

// Runs quests, read from scripts or built in code, through the quest system and checks the log,
// the quest records and the player's data. Starting a quest runs its instant commands in one
// chain, up to a command that has to wait or to the finish, which pays the awards. A waiting
// command is moved on by the quest update, by the Handle hook for its kind of event or by a jump
// to the next line. The tests share the one global quest system, which the base fixture empties
// around each of them. Those that call Updates for waiting commands first mark the first update as
// done, because Updates sets frame 40, where it would otherwise take place.
class QuestRun : public QuestTest {
 protected:
  // A quest of the commands, built as the job offers build theirs.
  static QuestRecord* Built(const char* name, std::initializer_list<std::pair<QuestCommandId, const char*>> commands) {
    // The record is a reused slot of the quest system, so it is reset before the name and commands
    // go in.
    QuestRecord* q = QuestSystem.GetFreeQuest();
    QuestRecord::Reset(q);
    std::strcpy(q->szName, name);
    for (const auto& [id, param] : commands) {
      QSCommand* c = QuestSystem.AppendCommand(q);
      c->iCommand = id;
      // Taking the count before raising it numbers the commands from 0 and keeps iNumCommands
      // equal to their number.
      c->iIndex = static_cast<uint32_t>(q->iNumCommands++);
      c->fRange = 10.0f;
      std::strcpy(c->szParam1, param);
    }
    return q;
  }
  static int32_t Current(const QuestRecord* q) {
    // The index of the command the quest waits at, or -1 when it has none, as before its start and
    // after its finish.
    return q->pCurrentCommand ? static_cast<int32_t>(q->pCurrentCommand->iIndex) : -1;
  }
};

TEST_F(QuestRun, AQuestOfPrintsFinishesInItsStartAndPaysItsAwards) {
  g_PlayerData.money = 100.0f;
  g_PlayerData.socialPoints = 5;
  Quest("name farm\ncash_award 150\nsocial_award 7\nprint one\nprint two\n");
  QuestRecord* q = Find("farm");
  // True means that the quest was started: it has already finished when the call returns, since
  // prints do not wait.
  ASSERT_TRUE(QuestSystem.StartQuest(q));
  EXPECT_TRUE(Logged("one"));
  EXPECT_TRUE(Logged("two"));
  EXPECT_TRUE(Logged("QS finished: farm"));
  EXPECT_TRUE(Logged("Quest finish not calling autosave, feature is off."));
  EXPECT_FALSE(SaveMgr.m_bSavePending);
  EXPECT_EQ(q->bFinished, 1);
  EXPECT_EQ(q->bActive, 1);
  EXPECT_EQ(q->pCurrentCommand, nullptr);
  // 100 + 150 of the cash award; below, 5 + 7 of the social award.
  EXPECT_EQ(g_PlayerData.money, 250.0f);
  EXPECT_EQ(g_PlayerData.socialPoints, 12);
  EXPECT_EQ(g_PlayerData.farQuests, 1u) << "without a start point the quest lies far from (9999, 0, 9999)";
  EXPECT_FALSE(QuestSystem.StartQuest(q)) << "a finished quest is not started again";
  EXPECT_FALSE(QuestSystem.StartQuest(nullptr));
}

TEST_F(QuestRun, WithTheAutosaveOptionOnTheFinishRequestsOneSave) {
  g_D3DMain.m_VideoSettings.Autosave = 1;
  // The quest's point is the origin here, so the distance is the root of 30² + 40², 50 m, and the
  // quest does not count as far.
  Mesh("game_start_point", {30.0f, 0.0f, 40.0f});
  Quest("name farm\ncash_award 0\nprint one\n");
  ASSERT_TRUE(QuestSystem.StartQuest(Find("farm")));
  EXPECT_EQ(TimesLogged("Calling autosave"), 1);
  // The finish leaves a pending request, which the fixture's TearDown clears again.
  EXPECT_TRUE(SaveMgr.m_bSavePending);
  EXPECT_FALSE(Logged("Quest finish not calling autosave, feature is off."));
  EXPECT_EQ(g_PlayerData.money, 0.0f) << "no award below 1";
  EXPECT_EQ(g_PlayerData.farQuests, 0u) << "the quest's point lies 50 m from the start point";
}

TEST_F(QuestRun, HidingKeepsBothFlagWordsAndUnhidingRestoresThem) {
  HOBJECT o = Mesh("crate");
  Engine.SetObjectFlags2(o, 0x3, 0xffffffffu);
  const uint32_t flags = o->flags, flags2 = o->flags2;
  // The wait holds the quest between the two commands, so the hidden state can be looked at before
  // the jump runs unhide.
  Quest("name q\nhide crate\nwait 5\nunhide crate\n");
  ASSERT_TRUE(QuestSystem.StartQuest(Find("q")));
  // Hiding replaces both words instead of adding bits: the 0x3 set above is gone from flags2,
  // which is now exactly 0x18111040.
  EXPECT_EQ(o->flags, 0x80u);
  EXPECT_EQ(o->flags2, (1u << 6) | (1u << 12) | (1u << 16) | (1u << 20) | (1u << 27) | (1u << 28));
  EXPECT_TRUE(o->bQSDisabled);
  // If a second hide kept the words again, it would keep the hidden ones, and the unhide after the
  // jump would restore 0x80 instead of the crate's own flags.
  QuestSystem.HideObject(o);  // already hidden: the kept words stay
  QuestSystem.JumpToNextLine();
  EXPECT_TRUE(Logged("Jump to next quest line in q"));
  EXPECT_EQ(o->flags, flags);
  EXPECT_EQ(o->flags2, flags2);
  EXPECT_FALSE(o->bQSDisabled);
  QuestSystem.HideObject(nullptr);
  QuestSystem.UnhideObject(o);
  EXPECT_EQ(o->flags, flags) << "an object not hidden is left alone";
}

TEST_F(QuestRun, AChainedCommandsObjectiveReplacesTheOneOfTheWaitingCommandBehindIt) {
  Mesh("barn");
  Quest("name q\nprint a -objective O_GATE\ngoto barn -objective O_BARN\n");
  ASSERT_TRUE(QuestSystem.StartQuest(Find("q")));
  // The quest already waits at the goto, yet shows the print's text: a chained command's objective
  // is applied after the commands behind it have run, so the earlier command has the last word.
  EXPECT_STREQ(Find("q")->szObjective, "Open the gate");
  EXPECT_EQ(Find("q")->pCurrentCommand->iCommand, QC_goto);
}

TEST_F(QuestRun, TheFirstQuestThatRunsBecomesTheSelectedOne) {
  Mesh("barn");
  Quest("name first\ngoto barn\n", "first");
  Quest("name second\ngoto barn\n", "second");
  EXPECT_FALSE(QuestSystem.SelectQuest(Find("first"))) << "not started yet";
  ASSERT_TRUE(QuestSystem.StartQuest(Find("first")));
  ASSERT_TRUE(QuestSystem.StartQuest(Find("second")));
  // Starting the second quest does not take the selection away from the first; it moves when asked
  // for, here by a name in other case.
  EXPECT_EQ(QuestSystem.m_pSelectedQuest, Find("first"));
  EXPECT_TRUE(QuestSystem.SelectQuestByName("SECOND"));
  // Logged compares whole lines, so nothing follows "to ": the waypoint's name is empty here.
  EXPECT_TRUE(Logged("CQS::SelectQuest sets Current Waypoint for second to "));
  EXPECT_EQ(QuestSystem.CountRunningQuests(), 2);
}

TEST_F(QuestRun, AJobQuestIsFreedAtItsFinish) {
  QuestRecord* q = Built("job", {{QC_print, "working"}});
  q->bNpcQuest = 1;
  // A job quest counts as waiting from the moment it is marked, before its start.
  EXPECT_EQ(QuestSystem.CountWaitingNpcQuests(), 1);
  ASSERT_TRUE(QuestSystem.StartQuest(q));
  EXPECT_TRUE(Logged("Deleting finished NPC quest"));
  // The pointer stays usable after the free because the record is a slot that is emptied: no
  // commands and an empty name.
  EXPECT_EQ(q->pFirstCommand, nullptr);
  EXPECT_EQ(q->szName[0], 0);
  EXPECT_EQ(QuestSystem.GetFreeQuest(), q) << "the slot is free for the next day's offer";
}

// A finished job quest whose last command is chained and carries an
// objective: the objective is applied after the finish, on commands that a
// free at the finish would have deleted.
TEST_F(QuestRun, AJobQuestEndingInAChainedCommandWithAnObjectiveIsFreedAfterIt) {
  QuestRecord* q = Built("job", {{QC_print, "a"}, {QC_likes_player, "Ola"}});
  q->bNpcQuest = 1;
  // The objective sits on the second and last command, so it is still to be applied when the quest
  // has finished. The commands must therefore outlive the finish, and the quest is freed after
  // that.
  std::strcpy(q->pFirstCommand->pNext->szObjective, "O_GATE");
  ASSERT_TRUE(QuestSystem.StartQuest(q));
  EXPECT_TRUE(Logged("QS finished: job"));
  EXPECT_EQ(q->pFirstCommand, nullptr);
}

TEST_F(QuestRun, AChainOfTwentyThousandPrintsRunsWithoutExhaustingTheStack) {
  QuestRecord* q = Built("long", {});
  // Were each command to call the next one, this chain would nest 20000 calls deep. The check
  // looks at the last line because Logged sees no more than the newest 128.
  for (int i = 0; i < 20000; ++i) {
    QSCommand* c = QuestSystem.AppendCommand(q);
    c->iCommand = QC_print;
    c->iIndex = static_cast<uint32_t>(q->iNumCommands++);
    std::snprintf(c->szParam1, sizeof c->szParam1, "line %d", i);
  }
  ASSERT_TRUE(QuestSystem.StartQuest(q));
  EXPECT_TRUE(Logged("line 19999"));
  EXPECT_TRUE(Logged("QS finished: long"));
}

TEST_F(QuestRun, StartAndActivateByNameSelectAndReportTheirFailures) {
  Mesh("barn");
  // A start_quest that fails does not stop the chain: main still goes on to wait at its goto.
  Quest("name main\nactivate_quest side\nstart_quest nothing\ngoto barn\n", "main");
  Quest("name side\ngoto barn\n", "side");
  EXPECT_FALSE(QuestSystem.StartQuestByName("absent"));
  ASSERT_TRUE(QuestSystem.StartQuestByName("main"));
  EXPECT_EQ(Find("side")->bActive, 1);
  EXPECT_EQ(Find("side")->pCurrentCommand, nullptr) << "activated, not started";
  EXPECT_TRUE(Logged("QuestSystem FAILED to start quest nothing"));
  EXPECT_FALSE(QuestSystem.IsMainQuestFinished());
  QuestSystem.ListQuests();
  EXPECT_TRUE(Logged("Active QS: main"));
  EXPECT_TRUE(Logged("  Active command: goto barn"));
  // The side quest has bActive set but no current command, and the listing calls it inActive.
  EXPECT_TRUE(Logged("  inActive QS: side"));
  EXPECT_EQ(QuestSystem.m_bVerboseOnce, 1);
}

TEST_F(QuestRun, OneEntryMovesOnEveryQuestWaitingForThatVehicle) {
  HOBJECT tractor = Mesh("tractor1");
  Quest("name a\nenter tractor1\nprint a done\n", "a");
  Quest("name b\nenter TRACTOR1\nprint b done\n", "b");
  Quest("name c\nenter tractor2\nprint c done\n", "c");
  // Both a and b wait for the same tractor, b with its name in capitals, so the hook has to go on
  // past its first match. Quest c waits for another vehicle and must stay.
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(QuestSystem.StartQuest(Find(name)));
  QuestSystem.HandleEnter(nullptr);
  QuestSystem.HandleEnter(tractor);
  EXPECT_EQ(Find("a")->bFinished, 1);
  EXPECT_EQ(Find("b")->bFinished, 1);
  EXPECT_EQ(Find("c")->bFinished, 0);
}

TEST_F(QuestRun, TheHooksMoveOnOnlyTheQuestsOfTheirCommand) {
  HOBJECT barn = Mesh("barn");
  Quest("name q\nuse barn\nbale\nwait_for_next_year\nenter_shop\nwait_repair barn\nprint end\n");
  QuestRecord* q = Find("q");
  ASSERT_TRUE(QuestSystem.StartQuest(q));
  QuestSystem.HandleBale();
  EXPECT_EQ(q->pCurrentCommand->iCommand, QC_use) << "not a bale's turn";
  QuestSystem.HandleUse(barn);
  // With use done, the same call that was ignored above now counts: a hook's event is not
  // remembered for a command that comes later.
  QuestSystem.HandleBale();
  QuestSystem.HandleNextYear();
  EXPECT_STREQ(q->szObjective, "") << "no text for the key in this game folder";
  QuestSystem.HandleEnterShop();
  EXPECT_EQ(q->pCurrentCommand->iCommand, QC_wait_repair);
  QuestSystem.HandleRepair(barn);
  EXPECT_EQ(q->bFinished, 1);
}

TEST_F(QuestRun, TwoQuestsWaitOnTheOneTimerThatTheLaterWaitSet) {
  Quest("name long\nwait 3\nprint long done\n", "long");
  Quest("name short\nwait 1\nprint short done\n", "short");
  ASSERT_TRUE(QuestSystem.StartQuest(Find("long")));
  ASSERT_TRUE(QuestSystem.StartQuest(Find("short")));
  // There is one timer for all quests: the long quest set it to 3 and the short one then overwrote
  // it with 1, so both end after one second.
  EXPECT_EQ(QuestSystem.m_fWaitTimer, 1.0f);
  QuestSystem.m_bFirstUpdateDone = 1;
  // Three updates of 0.3 s make 0.9 s, short of the timer's 1 s; the fourth makes 1.2 s and
  // releases both quests.
  Updates(3, 0.3f);
  EXPECT_EQ(Find("long")->bFinished + Find("short")->bFinished, 0) << "0.9 s";
  Updates(1, 0.3f);
  EXPECT_EQ(Find("long")->bFinished, 1) << "1.2 s";
  EXPECT_EQ(Find("short")->bFinished, 1);
}

TEST_F(QuestRun, ASpillWithinTenMetresOfTheObjectsBoxCentreMovesOn) {
  HOBJECT silo = Mesh("silo");
  Quest("name q\nspill silo\nspill silo\nspill nowhere\nprint end\n");
  QuestRecord* q = Find("q");
  ASSERT_TRUE(QuestSystem.StartQuest(q));
  // The box is set by hand to give a known centre. The far point is then 10.1 m away along x, the
  // edge exactly 10 m, which still counts, and the inside point 4 m straight above.
  silo->worldMin = {-1.0f, 0.0f, -1.0f};
  silo->worldMax = {1.0f, 2.0f, 1.0f};  // centre (0, 1, 0)
  const math::Float3 far{10.1f, 1.0f, 0.0f}, edge{10.0f, 1.0f, 0.0f}, inside{0.0f, 5.0f, 0.0f};
  QuestSystem.HandleSpill(nullptr);
  QuestSystem.HandleSpill(&far);
  EXPECT_EQ(Current(q), 0) << "10.1 m";
  QuestSystem.HandleSpill(&edge);
  EXPECT_EQ(Current(q), 1) << "10.0 m";
  QuestSystem.HandleSpill(&inside);
  EXPECT_EQ(Current(q), 2);
  // The third command names an object that does not exist, so any spill moves it on, even this one
  // that was too far for the silo.
  QuestSystem.HandleSpill(&far);
  EXPECT_TRUE(Logged("QS HandleSpill can't find object nowhere")) << "a missing object is passed over";
  EXPECT_EQ(q->bFinished, 1);
}

TEST_F(QuestRun, WaitingCommandsOnMissingThingsArePassedOverWithTheirLines) {
  Quest("name q\nmow nofield\ngoto nothing\ngoto_actor nobody\nfill_grain nocart\nprint end\n");
  ASSERT_TRUE(QuestSystem.StartQuest(Find("q")));
  QuestSystem.m_bFirstUpdateDone = 1;
  Updates(1, 0.1f);
  EXPECT_TRUE(Logged("QuestSystem: Field to QSMow NOT FOUND: nofield"));
  EXPECT_FALSE(Logged("QS: Goto target nothing NOT found!")) << "the next command waits for the next frame";
  // An update passes over one waiting command: the first took mow, these three take goto,
  // goto_actor and fill_grain, and the print chained behind the last finishes the quest.
  Updates(3, 0.1f);
  EXPECT_TRUE(Logged("QS: Goto target nothing NOT found!"));
  EXPECT_TRUE(Logged("QS: Goto actor nobody NOT found!"));
  EXPECT_TRUE(Logged("QSFillGrain CANNOT FIND nocart"));
  EXPECT_EQ(Find("q")->bFinished, 1);
}

TEST_F(QuestRun, AGotoEndsWithinItsDistance) {
  Mesh("barn", {100.0f, 0.0f, 0.0f});
  Quest("name q\ngoto barn -distance 5\nprint end\n");
  ASSERT_TRUE(QuestSystem.StartQuest(Find("q")));
  QuestSystem.m_bFirstUpdateDone = 1;
  // The barn is at x = 100, so this is exactly 5 m and the quest waits on; 95.1 leaves 4.9 m and
  // ends it. Unlike a spill's 10 m, the limit itself does not count.
  Player.m_vPosition = {95.0f, 0.0f, 0.0f};
  Updates(1, 0.1f);
  EXPECT_EQ(Find("q")->bFinished, 0) << "5 m is not within 5 m";
  Player.m_vPosition = {95.1f, 0.0f, 0.0f};
  Updates(1, 0.1f);
  EXPECT_EQ(Find("q")->bFinished, 1);
}

TEST_F(QuestRun, ADefaultQuestStartsAtGameFrameFortyButNotInAWorldLoadedFromASave) {
  Quest("name intro\ndefault\nprint hello\n");
  // The frame is set directly because Updates would set it to 40 and skip the case just before the
  // gate.
  MainGame.m_nFrame = 39;
  QuestSystem.Update();
  EXPECT_FALSE(Logged("CQuestSystem::FirstUpdate"));
  EXPECT_EQ(Find("intro")->bFinished, 0);
  MainGame.m_nFrame = 40;
  QuestSystem.Update();
  EXPECT_TRUE(Logged("CQuestSystem::FirstUpdate"));
  EXPECT_EQ(Find("intro")->bFinished, 1);

  // The reset opens the first-update gate again while the frame stays at 40, so the next update
  // meets the same conditions except for the save flag.
  ResetQuestSystem();
  Quest("name intro\ndefault\nprint hello\n");
  SaveMgr.m_bFromSave = true;
  QuestSystem.Update();
  EXPECT_EQ(TimesLogged("CQuestSystem::FirstUpdate"), 1) << "only the first world's";
  // In a world from a save the gate still closes, without its log line and without starting
  // default quests, so a later update does not start them either.
  EXPECT_EQ(QuestSystem.m_bFirstUpdateDone, 1);
  EXPECT_EQ(Find("intro")->bFinished, 0);
}

// One row of the distance table: the waypoint is at x = 200 and the player playerAt metres beyond
// it; starts is the expected outcome.
struct ActivationCase {
  const char* name;
  uint32_t distance;
  float playerAt;  // metres from the waypoint along x
  bool allowed;    // auto-activation allowed
  bool available;  // the quest is marked available
  bool starts;
};

class QuestActivation : public QuestRun, public testing::WithParamInterface<ActivationCase> {};

TEST_P(QuestActivation, ByDistanceStartsOnlyStrictlyWithinAndAsAllowed) {
  const ActivationCase& c = GetParam();
  Mesh("well", {200.0f, 0.0f, 0.0f});
  // The long wait keeps a started quest at a current command, which is how the check below tells
  // it from one not started; a quest of prints would already be over.
  Quest(std::string("name q\ninitial_waypoint well\nauto_activate_distance ") + std::to_string(c.distance) + "\n" +
        (c.available ? "available\n" : "") + "wait 100\n");
  QuestSystem.m_bFirstUpdateDone = 1;
  QuestSystem.m_bAutoActivateQuestsAllowed = c.allowed;
  Player.m_vPosition = {200.0f + c.playerAt, 0.0f, 0.0f};
  Updates(1, 0.1f);
  EXPECT_EQ(Find("q")->pCurrentCommand != nullptr, c.starts) << c.name;
}

// The limit is exclusive, 49.9 m starting where 50 m does not. A distance of 1 switches the
// feature off even at half a metre, and an available quest starts although auto-activation is
// forbidden.
INSTANTIATE_TEST_SUITE_P(Distances, QuestActivation,
                         testing::Values(ActivationCase{"at fifty metres", 50, 50.0f, true, false, false},
                                         ActivationCase{"within fifty", 50, 49.9f, true, false, true},
                                         ActivationCase{"one means never", 1, 0.5f, true, false, false},
                                         ActivationCase{"two is the least", 2, 1.0f, true, false, true},
                                         ActivationCase{"forbidden", 50, 10.0f, false, false, false},
                                         ActivationCase{"forbidden but available", 50, 10.0f, false, true, true}),
                         [](const auto& param) {
                           std::string name = param.param.name;
                           // gtest allows letters, digits and underscores in these names, so "at
                           // fifty metres" becomes at_fifty_metres. The cast is needed because
                           // isalnum is undefined for negative char values.
                           for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST_F(QuestRun, AQuestWithoutAWaypointNeverStartsByDistance) {
  // The fixture puts the player at (500, 0, 500), about 707 m from the origin, so a missing
  // waypoint taken for the origin would start this quest.
  Quest("name q\nauto_activate_distance 5000\nwait 100\n");
  QuestSystem.m_bFirstUpdateDone = 1;
  Updates(1, 0.1f);
  EXPECT_EQ(Find("q")->pCurrentCommand, nullptr);
}

TEST_F(QuestRun, ReservationsCoverTheFieldsAndBuildingsOfUnfinishedQuests) {
  Quest("name q\nwait_repair_building shed\nplow north\n");
  // The quest has only been read, not started: its commands reserve their targets already,
  // whatever the case of the name asked for.
  EXPECT_TRUE(QuestSystem.IsBuildingReserved("SHED"));
  EXPECT_FALSE(QuestSystem.IsBuildingReserved(""));
  EXPECT_TRUE(QuestSystem.IsFieldReserved("north"));
  EXPECT_FALSE(QuestSystem.IsFieldReserved("south"));
  Mesh("game_start_point", {0.0f, 0.0f, 0.0f});
  // No quest names the barn; it is reserved by its place alone, 89 m from the start point.
  Mesh("barn", {0.0f, 0.0f, 89.0f});
  EXPECT_TRUE(QuestSystem.IsBuildingReserved("barn")) << "within 90 m of the start point";
}

TEST_F(QuestRun, TheStoryQuestsGotoIsAimedAtItsNewTarget) {
  Quest("name Lydia1_meet\ngoto STEVE1V1\ngoto other\n");
  // The goto to STEVE1V1 gets the new target and a range of 2000, while the goto to another place
  // keeps its own.
  QuestSystem.FixStoryQuest();
  const std::vector<const QSCommand*> c = Commands(Find("lydia1_meet"));
  EXPECT_STREQ(c[0]->szParam1, "lydia1v1");
  EXPECT_EQ(c[0]->fRange, 2000.0f);
  EXPECT_STREQ(c[1]->szParam1, "other");
  EXPECT_TRUE(Logged("Fixing Lydia1 quest"));
}

}  // namespace
}  // namespace people_testing
