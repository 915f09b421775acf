// Villagers' voices, their liking of the player, their talk markers and the
// conversations built when the player talks to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "people/dialog.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "player/player_data.h"
#include "tests/people/dialog_fixture.h"
#include "tests/support/hud_messages.h"
#include "ui/panel.h"

namespace people_testing {
namespace {

// These tests talk to villagers and read the answer back from where it lands. UpdateTalkMarker
// decides from the distance, timer, quest and phase which markers a villager carries, and
// TalkToActor then says a single line, shown in a name tag of Panel, or starts a hero dialog,
// either one built under the name "temp" or the one a quest has set. SetUp loads a small language
// file so that spoken lines can be compared as text. Ready has to run after a villager's fields
// are set and before the talk, because the markers are worked out from them.
class Conversations : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // A language file of its own: the fixture's first one keeps its entry.
    game.Write("scripts/lockit/talk.txt",
               ">DL3L01 Not now.\n>DL3L02 Good day.\n>DL3L03 Hello there.\n>DL3L04 Busy, busy.\n"
               ">AT25 can't stand you\n>AT26 likes you\n>AT27 adores you\n>AT28 likes you less\n");
    FileMgr.AddFile("GameData", "scripts\\lockit\\talk.txt", true);
    // The path is replaced before LoadLanguage, so language 0 is read from this file.
    std::strcpy(TextMgr.m_Languages[0].file, "scripts\\lockit\\talk.txt");
    TextMgr.LoadLanguage(0);
    Dialogs("Dialog none\n");
    // The topics on offer depend on both values: the gift page needs an unmarried player and the
    // question about a nice place a fair condition.
    g_PlayerData.married = 0;
    g_PlayerData.condition = 0.4f;
    // PMgr's timers advance by this frame time and Markers steps by kFrame, so the two must agree
    // for its seconds to be real seconds.
    PMgr.m_fFrameTime = kFrame;
  }
  void TearDown() override {
    // The tags point at villagers, so they are emptied before the base class takes the villagers'
    // world down.
    for (int i = 0; i < Panel.kNameTags; ++i) Panel.m_NameTags[i] = NameTag{};
    DialogTest::TearDown();
  }
  // The villager ready to talk, as the frames before the talk leave it.
  static Postac* Ready(Postac* p) {
    p->fPlayerDistance = 3.0f;
    // Five seconds are well past the two that must lie between talks.
    p->fTalkTimer = 5.0f;
    PMgr.UpdateTalkMarker(p);
    return p;
  }
  static void Markers(Postac* p, float seconds) {
    for (float t = 0.0f; t < seconds; t += kFrame) PMgr.UpdateTalkMarker(p);
  }
  // The subtitle above the villager's head, "" without one.
  static std::string Said(const Postac* p) {
    for (const NameTag& tag : Panel.m_NameTags)
      if (tag.pActor == p) return tag.szLines[0];
    return "";
  }
  static bool KeyIn(const std::string& key, const char* prefix, int first, int last) {
    for (int n = first; n <= last; ++n) {
      char name[32];
      // Numbers are padded to two digits, so prefix "DL0L" and number 1 give "DL0L01". Both first
      // and last belong to the range.
      std::snprintf(name, sizeof name, "%s%02d", prefix, n);
      if (key == name) return true;
    }
    return false;
  }
};

// --- voice files ---

TEST_F(Conversations, AVoiceFallsBackToTheFoldedNumberThenThePlainKeyThenSilence) {
  struct Case {
    const char* key;
    std::vector<std::string> files;  // under sfx\voices\dialogs
    const char* expected;
  };
  // Voice 11 is tried as it is, then folded to 2, then without a voice. Each row has one file
  // fewer than the row before, so the next fallback has to step in, and each uses its own key so
  // that earlier files cannot answer for it.
  const Case cases[] = {
      {"DLA", {"DLAM11.wav", "DLAM2.wav", "DLA.wav"}, "sfx\\voices\\dialogs\\DLAM11.wav"},
      {"DLB", {"DLBM2.wav", "DLB.wav"}, "sfx\\voices\\dialogs\\DLBM2.wav"},
      {"DLC", {"DLC.wav"}, "sfx\\voices\\dialogs\\DLC.wav"},
      {"DLD", {}, "sfx\\voices\\dialogs\\empty.wav"},
  };
  Postac* man = Talker("man");
  man->nVoice = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (const std::string& file : c.files) game.Write("sfx/voices/dialogs/" + file, "RIFF");
    EXPECT_STREQ(VoiceFileName(man, c.key), c.expected);
  }
  const std::vector<std::string> errors = Lines("!error.txt");
  // Exactly one line is expected: falling back to another existing file is no error, only the key
  // without any file is.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "No base dialog wav file sfx\\voices\\dialogs\\DLD.wav"), 1);

  Postac* woman = Talker("woman", "woman");
  woman->nVoice = 8;
  game.Write("sfx/voices/dialogs/DLEF2.wav", "RIFF");
  // Women's files carry an F instead of an M, and voice 8 folds to 2 for them.
  EXPECT_STREQ(VoiceFileName(woman, "DLE"), "sfx\\voices\\dialogs\\DLEF2.wav");
  // Nobody in particular: the plain key, else the seventh man's voice.
  game.Write("sfx/voices/dialogs/DLFM7.wav", "RIFF");
  EXPECT_STREQ(VoiceFileName(nullptr, "DLF"), "sfx\\voices\\dialogs\\DLFM7.wav");
  EXPECT_STREQ(VoiceFileName(man, ""), "");
}

// --- liking ---

TEST_F(Conversations, LikingStaysWithinTheLimitsOfTheVillagersSex) {
  Postac* man = Talker("man");
  Postac* woman = Talker("woman", "woman");
  man->fLiking = woman->fLiking = 0.5f;
  // The man would reach 0.5 + 0.4 = 0.9 and is held at 0.6; the woman would reach 1.2 and is held
  // at 1.0.
  PMgr.ChangeLiking(0.4f, man);
  PMgr.ChangeLiking(0.7f, woman);
  EXPECT_FLOAT_EQ(man->fLiking, 0.6f);
  EXPECT_FLOAT_EQ(woman->fLiking, 1.0f);
  // 0.6 - 0.75 = -0.15 lies below -0.1, so the value is set to 0.1 and not merely stopped at the
  // limit.
  PMgr.ChangeLiking(-0.75f, man);
  EXPECT_FLOAT_EQ(man->fLiking, 0.1f) << "pushed below -0.1 it comes back at 0.1";
  // The comparison below wants exactly one message, so anything queued earlier has to go first.
  testing_support::ClearHudMessages();
  PMgr.AddLiking("woman", -0.5f);
  EXPECT_FLOAT_EQ(woman->fLiking, 0.5f);
  EXPECT_EQ(testing_support::QueuedMessages(), std::vector<std::string>{std::string(PMgr.GetName(woman)) + " likes you"});

  woman->pDsc->fixed_liking = 1;
  PMgr.ChangeLiking(0.3f, woman);
  EXPECT_FLOAT_EQ(woman->fLiking, 0.5f) << "a fixed liking stays";
}

TEST_F(Conversations, ARichAndRespectedPlayerIsLikedMore) {
  Postac* woman = Talker("woman", "woman");
  Postac* man = Talker("man");
  woman->fLiking = man->fLiking = 0.5f;
  g_PlayerData.socialPoints = 100001;
  g_PlayerData.money = 100000.0f;
  // The rank and money add 0.18 to the stored 0.5. The same sum for the man, 0.68, is cut to his
  // limit.
  EXPECT_FLOAT_EQ(PMgr.GetLiking(woman), 0.68f);
  EXPECT_FLOAT_EQ(PMgr.GetLiking(man), 0.6f) << "a man's liking is shown as 0.6 at most";
  g_PlayerData.socialPoints = 50000;
  g_PlayerData.money = 10000.0f;
  // The lower sums add 0.12, and the negative points below take away 0.2. Each result starts from
  // the stored 0.5 again, so GetLiking does not build on its earlier answers.
  EXPECT_FLOAT_EQ(PMgr.GetLiking(woman), 0.62f);
  g_PlayerData.socialPoints = -11;
  g_PlayerData.money = 0.0f;
  EXPECT_FLOAT_EQ(PMgr.GetLiking(woman), 0.3f);
  woman->bWife = 1;
  EXPECT_FLOAT_EQ(PMgr.GetLiking(woman), 1.0f) << "the family always likes the player";
}

// --- talking ---

TEST_F(Conversations, ASecondTalkWithinTwoSecondsDoesNothing) {
  Postac* p = Ready(Talker("farmer"));
  ASSERT_TRUE(p->bTalkMarker);
  ASSERT_TRUE(p->bGreetingOnly) << "a villager off its routine only greets";
  PMgr.TalkToActor(p->hModel);
  const std::string first = Said(p);
  // The greeting is drawn from several lines, so any of the three will do.
  EXPECT_TRUE(first == "Good day." || first == "Hello there." || first == "Busy, busy.") << first;
  // Without this the old subtitle would still be found, and a refused talk would look like an
  // answered one.
  ClearNameTagsOf(p);
  Markers(p, 1.0f);
  PMgr.TalkToActor(p->hModel);
  EXPECT_EQ(Said(p), "");
  // This makes 2.5 seconds since the first talk but only 1.5 since the refused one, so a refused
  // talk must not restart the wait.
  Markers(p, 1.5f);
  PMgr.TalkToActor(p->hModel);
  EXPECT_NE(Said(p), "");
  PMgr.TalkToActor(nullptr);
  EXPECT_TRUE(Logged("Cannot find actor to talk to: "));
}

TEST_F(Conversations, AVillagerWhoseQuestRunsOnlySaysABusyLine) {
  Postac* p = Talker("farmer");
  // The long wait keeps the quest running through all the talks below.
  Quest("name errand\ngiven_by farmer\nprint off_you_go\nwait 100\n", "errand");
  ASSERT_TRUE(QuestSystem.StartQuestByName("errand"));
  Ready(p);
  EXPECT_TRUE(p->bQuestMarker);
  // The line is drawn at random, so several talks are tried. The timer is set anew each time, or
  // the two-second rule would refuse all but the first.
  for (int talk = 0; talk < 8; ++talk) {
    p->fTalkTimer = 5.0f;
    PMgr.TalkToActor(p->hModel);
    const std::string said = Said(p);
    EXPECT_TRUE(said == "Not now." || said == "Good day." || said == "Busy, busy.") << said;
  }
  EXPECT_FALSE(Dialog.IsHeroDialogActive());
}

TEST_F(Conversations, TheFirstKidAnswersTheGreetingAndTheTalkEnds) {
  Postac* kid = Talker("kid");
  // The kid's mark is set before Ready, because it is what lifts the kid above a mere greeting in
  // the marker update.
  kid->bKid1 = 1;
  Ready(kid);
  ASSERT_TRUE(kid->bTalkMarker);
  EXPECT_FALSE(kid->bGreetingOnly);
  PMgr.TalkToActor(kid->hModel);
  ASSERT_TRUE(Dialog.IsHeroDialogActive());
  const std::vector<std::string> keys = Keys(Dialog.FindHeroDialog("temp"));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(KeyIn(keys[0], "DL0L", 11, 15)) << keys[0];
  EXPECT_TRUE(KeyIn(keys[1], "DL1L", 41, 45)) << keys[1];
  PlayHeroDialog(3.0f);
  EXPECT_FALSE(Dialog.IsHeroDialogActive());
  EXPECT_TRUE(Logged("End of hero Dialog"));
}

TEST_F(Conversations, AVillagerWaitingForThePlayerOffersTheTopicsOfItsLiking) {
  Postac* p = Talker("farmer");
  // The "bot" block puts the villager on its daily routine and the next line has it wait for the
  // player; a villager off the routine would only greet.
  p->pPhase = CPMgr::FindPhaseBlock(p->pDsc, "bot");
  p->nPhase = PA_STAND_TO_PLAYER;
  p->ConversationPrefs[0] = 0;
  p->ConversationPrefs[1] = 1;
  p->fLiking = 0.5f;
  Ready(p);
  ASSERT_TRUE(p->bTalkMarker);
  ASSERT_FALSE(p->bGreetingOnly);
  PMgr.TalkToActor(p->hModel);
  ASSERT_TRUE(Dialog.IsHeroDialogActive());
  const HeroDialog* temp = Dialog.FindHeroDialog("temp");
  ASSERT_GE(temp->lines.size(), 3u);
  EXPECT_TRUE(KeyIn(temp->lines[0].szKey, "DL0L", 1, 5)) << temp->lines[0].szKey;
  EXPECT_TRUE(KeyIn(temp->lines[1].szKey, "DL1L", 21, 30)) << "a liking of 0.5: " << temp->lines[1].szKey;
  const HeroDialogLine& topics = temp->lines[2];
  ASSERT_TRUE(topics.bChoice);
  EXPECT_STREQ(topics.szLabel, "Loop");
  std::vector<std::string> answers, targets;
  for (int a = 0; a < topics.nAnswers; ++a) {
    answers.emplace_back(topics.szAnswers[a]);
    targets.emplace_back(topics.szGotoLabel[a]);
  }
  // The weather, a nice place (fair condition), politics, the gift page
  // (liking 0.4 and more, unmarried) and a goodbye.
  ASSERT_EQ(answers.size(), 5u);
  // The goodbye at the end is drawn from four keys, so it is left out here and checked on its own.
  EXPECT_EQ(std::vector<std::string>(answers.begin(), answers.end() - 1),
            (std::vector<std::string>{"DL0L21", "DL0L27", "DL0L29", "DL0L41"}));
  // Only the three topics jump to a label; the fourth answer opens the gift page and the fifth
  // ends the talk.
  EXPECT_EQ(std::vector<std::string>(targets.begin(), targets.begin() + 3),
            (std::vector<std::string>{"pogoda", "niceplace", "polit"}));
  EXPECT_TRUE(topics.bOpenGiftPage[3]);
  EXPECT_TRUE(topics.bEndAfterAnswer[4]);
  const std::string goodbye = answers[4];
  EXPECT_TRUE(goodbye == "DL12L12" || goodbye == "DL11L12" || goodbye == "DL00L14" || goodbye == "DL09L24") << goodbye;
}

TEST_F(Conversations, AQuestGivesAVillagerAHeroDialogThatTheUseKeyStarts) {
  Dialogs("hero_dialog greet\nactor1 HD_HELLO\n", "offer");
  Postac* p = Talker("farmer");
  p->fPlayerDistance = 3.0f;  // near enough to be heard
  Quest("name offer\nset_actor_dialog farmer greet\nactor_say farmer DL3L02\nwait 100\n", "offer");
  ASSERT_TRUE(QuestSystem.StartQuestByName("offer"));
  // The quest's commands run in the frames, so it needs these before the dialog and the spoken
  // line are in place.
  Updates(2, kFrame);
  EXPECT_STREQ(p->szHeroDialog, "greet");
  EXPECT_EQ(Said(p), "Good day.");
  Ready(p);
  EXPECT_FALSE(p->bTalkMarker) << "the offer is no small talk";
  PMgr.TalkToActor(p->hModel);
  ASSERT_TRUE(Dialog.IsHeroDialogActive());
  // The quest's own dialog runs, not one built under the name "temp".
  EXPECT_STREQ(Dialog.m_ActiveHeroDialog.pDialog->szName, "greet");
  PMgr.SetActorDialog("farmer", "");
  EXPECT_EQ(p->bOffersDialog, 0);
  // An unknown villager leaves only a line in the log.
  PMgr.SetActorDialog("nobody", "greet");
  EXPECT_TRUE(Logged("FAILED to find actor to set dialog to: nobody"));
}

TEST_F(Conversations, TheKidsGrowAYearAtTheYearsTurn) {
  Postac* kid = Talker("kid");
  kid->bKid1 = 1;
  kid->nKidAge = 3;
  PMgr.AgeKids();
  EXPECT_EQ(kid->nKidAge, 4);
}

}  // namespace
}  // namespace people_testing
