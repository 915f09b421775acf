// The dialog scripts, the villagers' dialogs in their ten slots and the
// hero dialog played from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "people/dialog.h"
#include "people/quests.h"
#include "tests/people/dialog_fixture.h"

namespace people_testing {
namespace {

// The tests lean on the gaps in these scripts: "chat" has a line for a third actor whom no test
// supplies, "lonely" is random with a single line to pick from, and "silent" has a header but no
// lines at all.
constexpr const char* kThreeLines =
    "Dialog chat\n"
    "on_end_actor1_phase resting\n"
    "actor0 DL_A\n"
    "actor1 DL_B\n"
    "actor2 DL_C\n"
    "Dialog lonely\n"
    "random\n"
    "actor0 DL_R\n"
    "Dialog silent\n"
    "random\n";

using DialogScenes = DialogTest;

TEST_F(DialogScenes, AMissingDialogIsLoggedAndTakesNoSlot) {
  Dialogs(kThreeLines);
  Postac* a = Talker("a");
  // StartDialog returns the slot index, so -1 stands for a refusal and 0 would be a success.
  EXPECT_EQ(StartDialog("nosuch", a, nullptr, nullptr), -1);
  EXPECT_TRUE(Logged("Dialog nosuch NOT found!"));
  EXPECT_FALSE(Dialog.IsInDialog(a));
  // Random or not, a dialog without lines never runs.
  EXPECT_EQ(StartDialog("silent", a, nullptr, nullptr), -1);
  EXPECT_TRUE(Logged("Dialog silent no line!"));
  EXPECT_TRUE(Dialog.HasFreeSlot());
}

// Slots are handed out from the lowest index up, so the i-th start must return i, and only the
// eleventh may log the refusal.
TEST_F(DialogScenes, TenRunAtOnceAndAnEleventhIsRefused) {
  Dialogs(kThreeLines);
  std::vector<Postac*> talkers;
  // Eleven different villagers are needed: one who already talks would leave the old dialog and
  // free its slot, and the table would never fill.
  for (int i = 0; i < 11; ++i) talkers.push_back(Talker(("t" + std::to_string(i)).c_str()));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(StartDialog("chat", talkers[i], nullptr, nullptr), i);
  EXPECT_FALSE(Dialog.HasFreeSlot());
  // Checked before the eleventh start as well, so that the message below can only come from the
  // refusal and not from filling the last slot.
  EXPECT_FALSE(Logged("MAX_ACTIVE_DIALOGS used!"));
  EXPECT_EQ(StartDialog("chat", talkers[10], nullptr, nullptr), -1);
  EXPECT_TRUE(Logged("MAX_ACTIVE_DIALOGS used!"));
  EXPECT_FALSE(Dialog.IsInDialog(talkers[10]));
}

TEST_F(DialogScenes, LeavingTheWorldAtTheProgramsExitEmptiesTheSlotsWithoutTheSpeakersPhases) {
  Dialogs(kThreeLines);
  Postac *a = Talker("a"), *b = Talker("b");
  ASSERT_EQ(StartDialog("chat", a, b, nullptr), 0);
  // The program's exit frees the actor scripts' phase tables before the
  // world is left.
  PMgr.FreeCharacterDscs();
  // The running "chat" still has an end phase for its second actor. Leaving the world must drop
  // the slot without applying that phase, because the tables it would be looked up in are gone by
  // now.
  Dialog.OnLeaveWorld();
  EXPECT_TRUE(Dialog.HasFreeSlot());
  EXPECT_FALSE(Dialog.IsInDialog(a));
  for (Postac* p : {a, b}) PMgr.DeleteNPC(p);
}

TEST_F(DialogScenes, AVillagerWhoTalksElsewhereLeavesThatDialogFirst) {
  Dialogs(kThreeLines);
  Postac *a = Talker("a"), *b = Talker("b"), *c = Talker("c");
  ASSERT_EQ(StartDialog("chat", a, b, nullptr), 0);
  // Taking b out of slot 0 ends the whole dialog with a, and this happens before a slot is
  // searched for. Were the order reversed, the new dialog would get slot 1.
  ASSERT_EQ(StartDialog("chat", c, b, nullptr), 0) << "the first slot was freed when b left it";
  EXPECT_FALSE(Dialog.IsInDialog(a));
  EXPECT_TRUE(Dialog.IsInDialog(b));
  EXPECT_TRUE(Dialog.IsInDialog(c));
  EXPECT_FALSE(Dialog.m_ActiveDialogs[1].bUsed);
}

TEST_F(DialogScenes, TheLinesRunInOrderByTheirActorsAndTheEndSetsThePhases) {
  Dialogs(kThreeLines);
  // The end phase named by "chat" needs an actor script that has it. The default phase is "stand",
  // so finding b in "resting" afterwards shows that the dialog's end changed it.
  Script("actor resting_one\nmodel models\\villager.x\ndefault_phase stand\nphase stand\nloop\nanimation idle1\n"
         "phase resting\nloop\nanimation hallo\n",
         "scripts\\actors\\resting.txt");
  Postac *a = Talker("a"), *b = Talker("b", "resting_one");
  ASSERT_EQ(StartDialog("chat", a, b, nullptr), 0);
  const ActiveDialog& slot = Dialog.m_ActiveDialogs[0];
  std::vector<std::string> heard;
  std::vector<int> speakers;
  // The loop ends when the dialog frees its slot; the limit of 720 frames only keeps a dialog that
  // never ends from hanging the test.
  for (int frame = 0; frame < 60 * 12 && slot.bUsed; ++frame) {
    // A line stays current for many frames, so it is recorded only when its key differs from the
    // last one heard. The key is copied, as the slot moves on to other lines.
    if (heard.empty() || heard.back() != slot.pDialogLine->szKey) {
      heard.emplace_back(slot.pDialogLine->szKey);
      speakers.push_back(slot.pDialogLine->nSpeaker);
    }
    Play(kFrame);
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"DL_A", "DL_B", "DL_C"}));
  EXPECT_EQ(speakers, (std::vector<int>{0, 1, 0})) << "the absent third actor's line falls to the first";
  EXPECT_FALSE(slot.bUsed);
  EXPECT_STREQ(PhaseOf(b), "resting");
}

// A random dialog looks for a line other than the current one. With only DL_R there is none, so
// the dialog ends after its first line, and the "FATAL" log entry is the expected outcome here.
TEST_F(DialogScenes, ARandomDialogOfOneLineFindsNoNewLineAndFreesItsSlot) {
  Dialogs(kThreeLines);
  Postac* a = Talker("a");
  ASSERT_EQ(StartDialog("lonely", a, nullptr, nullptr), 0);
  EXPECT_STREQ(Dialog.m_ActiveDialogs[0].pDialogLine->szKey, "DL_R");
  // 2.5 s is still inside the 3 s of the line; the further 4 s bring the total to 6.5 s, well past
  // it.
  Play(2.5f);
  EXPECT_TRUE(Dialog.IsInDialog(a)) << "a line is shown for 3 s";
  Play(4.0f);
  EXPECT_TRUE(Logged("FATAL: new line not found!"));
  EXPECT_FALSE(Dialog.IsInDialog(a));
  EXPECT_TRUE(Dialog.HasFreeSlot());
}

// --- hero dialogs ---

constexpr const char* kHello =
    "hero_dialog hello\n"
    "on_end_action nothing_here\n"
    "hero HD_HI\n"
    "choice\n"
    "answer HD_NOT_ASKED\n"
    "actor1 HD_REPLY\n"
    "label ask\n"
    "choice\n"
    "answer HD_YES\n"
    "on_answer_start_quest job\n"
    "on_answer_end\n"
    "answer HD_NO\n"
    "on_answer_goto_label bye\n"
    "label bye\n"
    "actor HD_BYE\n"
    "goto_label nowhere\n"
    "hero HD_LAST\n";

// The first "choice" in the script has no label before it and is dropped together with its answer,
// which is why five lines remain and the only choice is at index 2. The lookup by "HELLO" also
// shows that case does not matter in names.
TEST_F(DialogScenes, AChoiceOnlyFollowsALabelAndAnswersFillTheNewestLine) {
  Dialogs(kHello);
  const HeroDialog* hello = Dialog.FindHeroDialog("HELLO");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(Keys(hello), (std::vector<std::string>{"HD_HI", "HD_REPLY", "<choice>", "HD_BYE", "HD_LAST"}));
  const HeroDialogLine& choice = hello->lines[2];
  EXPECT_STREQ(choice.szLabel, "ask");
  ASSERT_EQ(choice.nAnswers, 2);
  EXPECT_STREQ(choice.szStartQuest[0], "job");
  EXPECT_EQ(choice.bEndAfterAnswer[0], 1);
  EXPECT_STREQ(choice.szGotoLabel[1], "bye");
  // The dropped choice must not turn the line before it, HD_HI, into a choice.
  EXPECT_EQ(hello->lines[0].bChoice, 0);
  EXPECT_STREQ(hello->lines[3].szLabel, "bye");
  EXPECT_EQ(hello->lines[3].nSpeaker, 1);
  EXPECT_EQ(hello->lines[4].szLabel[0], 0) << "a label is used by one line";
}

TEST_F(DialogScenes, TheAnswerThatStartsAQuestMakesItRunAndSelected) {
  Dialogs(kHello);
  // The wait of 100 keeps the quest on a current command, so it is still running when the test
  // looks at it after the dialog.
  Quest("name job\ntitle T_FARM\nprint working\nwait 100\n", "job");
  Postac* farmer = Talker("farmer");
  // The scene borrows the mouse state for its cursor and must put the player's view back at its
  // end. These two values are compared at the end of the test.
  Mouse.m_State.yaw = 1.25;
  Mouse.m_State.pitch = 0.5;
  Dialog.StartHeroDialogWith("hello", "farmer");
  ASSERT_TRUE(Dialog.IsHeroDialogActive());
  EXPECT_TRUE(Dialog.IsHeroDialogActor(farmer->hModel));
  EXPECT_STREQ(Dialog.FindHeroDialog("hello")->szActor, "farmer");
  PlayHeroDialog(2.5f);  // the two spoken lines, a second each without their voices
  ASSERT_TRUE(Dialog.IsHeroDialogActive());
  ASSERT_TRUE(Dialog.m_ActiveHeroDialog.pDialogLine->bChoice);
  Mouse.m_State.yaw = 0.1;  // the cursor moves over the answers
  TapKey(2);                // "1": the first answer
  EXPECT_TRUE(Dialog.m_ActiveHeroDialog.bAnswerChosen);
  // The first answer carries "on_answer_end", so the dialog stops here and HD_BYE and HD_LAST are
  // not played.
  PlayHeroDialog(2.0f);
  EXPECT_FALSE(Dialog.IsHeroDialogActive());
  QuestRecord* job = Find("job");
  ASSERT_NE(job, nullptr);
  EXPECT_NE(job->pCurrentCommand, nullptr);
  EXPECT_EQ(QuestSystem.m_pSelectedQuest, job);
  EXPECT_EQ(Mouse.m_State.yaw, 1.25);
  EXPECT_EQ(Mouse.m_State.pitch, 0.5);
}

// Answer two jumps to the label "bye". The "goto_label nowhere" after HD_BYE has no target, which
// is logged, and play goes on with the next line in order.
TEST_F(DialogScenes, TheOtherAnswerJumpsAndAMissingJumpGoesOnToTheEnd) {
  Dialogs(kHello);
  Talker("farmer");
  Dialog.StartHeroDialogWith("hello", "farmer");
  PlayHeroDialog(2.5f);
  TapKey(3);  // "2"
  PlayHeroDialog(1.5f);
  ASSERT_TRUE(Dialog.IsHeroDialogActive());
  EXPECT_STREQ(Dialog.m_ActiveHeroDialog.pDialogLine->szKey, "HD_BYE");
  // Together with the 1.5 s before, this passes the end of HD_BYE, where the missing jump is
  // tried.
  PlayHeroDialog(1.2f);
  EXPECT_TRUE(Logged("Not found gotoLabel \"nowhere\" in dialog hello"));
  ASSERT_TRUE(Dialog.IsHeroDialogActive());
  EXPECT_STREQ(Dialog.m_ActiveHeroDialog.pDialogLine->szKey, "HD_LAST");
  PlayHeroDialog(1.5f);
  EXPECT_TRUE(Logged("End of hero Dialog"));
  EXPECT_FALSE(Dialog.IsHeroDialogActive());
  EXPECT_EQ(Dialog.m_ActiveHeroDialog.hFigure, nullptr) << "the player's figure is gone with the scene";
}

TEST_F(DialogScenes, AMissingVillagerOrHeroDialogStartsNothing) {
  Dialogs(kHello);
  Talker("farmer");
  Dialog.StartHeroDialogWith("hello", "nobody");
  EXPECT_TRUE(Logged("Cannot find actor to HeroDialog with: nobody"));
  Dialog.StartHeroDialogWith("goodbye", "farmer");
  EXPECT_TRUE(Logged("Hero dialog goodbye NOT found!"));
  EXPECT_FALSE(Dialog.IsHeroDialogActive());
}

// Both kinds of dialog share one file and the word "actor1", so a line must go to the dialog whose
// header came last. After the refused "temp" header its lines belong to nobody; otherwise "first"
// would gain two.
TEST_F(DialogScenes, TheReservedNameIsRefusedAndItsLinesJoinNoOtherDialog) {
  Dialogs(
      "hero_dialog first\nhero HD_ONE\n"
      "hero_dialog temp\nhero HD_REFUSED\nactor1 HD_REFUSED_TOO\n"
      "hero_dialog second\nhero HD_TWO\n"
      "Dialog chat\nactor0 DL_A\nactor1 DL_B\n"
      "hero_dialog third\nactor1 HD_THREE\n");
  EXPECT_EQ(Keys(Dialog.FindHeroDialog("first")), std::vector<std::string>{"HD_ONE"});
  EXPECT_EQ(Keys(Dialog.FindHeroDialog("second")), std::vector<std::string>{"HD_TWO"});
  EXPECT_EQ(Keys(Dialog.FindHeroDialog("third")), std::vector<std::string>{"HD_THREE"});
  EXPECT_EQ(Dialog.FindHeroDialog("temp"), nullptr);
  const DialogDef* chat = Dialog.FindDialog("chat");
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->lines.size(), 2u) << "a hero dialog's actor line is not the villagers' dialog's";
  const std::vector<std::string> errors = Lines("!error.txt");
  EXPECT_NE(std::find(errors.begin(), errors.end(), "HeroDialog name \"temp\" is restricted and forbidden to use!"),
            errors.end());
}

TEST_F(DialogScenes, SubtitlesWrapAtBlanksAndCutAWordLongerThanALine) {
  char lines[kSubtitleLines][kSubtitleWidth + 1];
  const std::string long_word(70, 'x');
  // The word of 70 letters does not fit behind "a" and starts a line of its own, where 59 letters
  // are kept. The other 11 are lost and not carried over, so the third line is "b".
  EXPECT_EQ(WrapSubtitle(("a " + long_word + " b").c_str(), lines), 3);
  EXPECT_STREQ(lines[0], "a");
  EXPECT_EQ(std::string(lines[1]), std::string(59, 'x'));
  EXPECT_STREQ(lines[2], "b");
  // Words of 9 and a blank: six fill 59 characters exactly.
  std::string text;
  // Six words and the five blanks between them make 6 * 9 + 5 = 59. The seventh goes to the second
  // line, and the blank after it opens no third.
  for (int i = 0; i < 7; ++i) text += "abcdefghi ";
  EXPECT_EQ(WrapSubtitle(text.c_str(), lines), 2);
  EXPECT_EQ(std::string(lines[0]).size(), 59u);
  EXPECT_STREQ(lines[1], "abcdefghi");
  std::string many;
  // Two words of 50 letters cannot share a line, so the twelve would need twelve lines.
  for (int i = 0; i < 12; ++i) many += std::string(50, 'a' + i) + " ";
  EXPECT_EQ(WrapSubtitle(many.c_str(), lines), kSubtitleLines) << "beyond ten lines the text is dropped";
}

}  // namespace
}  // namespace people_testing
