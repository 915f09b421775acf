// The HUD's messages: how long a message stays in its box (pixels, on
// lavapipe), the sound of each message coming up, the warnings' repeat
// rule, the queue's limits and duplicates, the quest messages and the log
// lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/text_mgr.h"
#include "people/quests.h"
#include "tests/support/hud_messages.h"
#include "tests/ui/hud_fixture.h"
#include "ui/panel.h"

namespace {

using hud_testing::HudTest;
using testing_support::QueuedMessages;
using testing_support::QueuedWarnings;

class HudMessages : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    testing_support::LoadSampleTexts();
  }
  // How many messages came into the queue during `seconds` of HUD frames
  // with the action run before each.
  template <typename Action>
  int MessagesAdded(float seconds, float step, Action action) {
    int added = 0;
    for (float t = 0.0f; t < seconds; t += step) {
      const int before = Panel.m_nInfos;
      action();
      added += Panel.m_nInfos > before;
      Frame(step);
    }
    return added;
  }
};

// A text of n lines once wrapped into the box.
std::string LinesOfText(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "Plough before sowing and cultivate before the seed goes in ";
  return text;
}

struct ShownCase {
  const char* name;
  int lines;
  float shown;  // seconds the box stays, then one blank
};

class MessageTimes : public HudMessages, public testing::WithParamInterface<ShownCase> {};

// The box (left 36, top 40, 620 wide, (lines + 2) x 20 + 10 high) is seen
// by a pixel of its background near its lower right corner, where no text
// of the case reaches.
TEST_P(MessageTimes, AMessageIsShownFiveSecondsALineThenLeavesOneBlankSecond) {
  const ShownCase& c = GetParam();
  Start(true);
  AddPanelInfo(LinesOfText(c.lines).c_str(), 1, nullptr, false, 0, kHudWhite);
  ASSERT_EQ(Panel.m_Infos[0].nLines, c.lines);
  const int x = 640, y = 40 + (c.lines + 2) * 20 + 10 - 5;
  Frames(static_cast<int>((c.shown - 0.5f) * 2.0f), 0.5f);
  EXPECT_FALSE(IsBackdrop(x, y)) << "shown at " << c.shown - 0.5f << " s";
  Frames(10, 0.1f);
  EXPECT_TRUE(IsBackdrop(x, y)) << "the blank second";
  EXPECT_EQ(Panel.m_nInfos, 1);
  Frames(10, 0.1f);
  EXPECT_EQ(Panel.m_nInfos, 0) << "gone after " << c.shown + 1.5f << " s";
}

INSTANTIATE_TEST_SUITE_P(Lines, MessageTimes,
                         testing::Values(ShownCase{"OneLine", 1, 5.0f}, ShownCase{"EightLines", 8, 40.0f}),
                         [](const testing::TestParamInfo<ShownCase>& p) { return std::string(p.param.name); });

TEST_F(HudMessages, ASecondMessageAddedMeanwhileSoundsOnlyWhenItsTurnComes) {
  Start(false);
  AddPanelInfo("The first", 1, "Title", false, 0, kHudWhite);
  EXPECT_EQ(MessageSounds(), 1);
  AddPanelInfo("The second", 1, "Title", false, 0, kHudWhite);
  EXPECT_EQ(MessageSounds(), 1);
  Frames(59, 0.1f);
  EXPECT_EQ(MessageSounds(), 1);
  Frames(2, 0.1f);
  EXPECT_EQ(MessageSounds(), 2);
  EXPECT_EQ(QueuedMessages(), std::vector<std::string>{"The second"});
  AddPanelInfo("Untitled", 1, nullptr, false, 0, kHudWhite);
  Frames(70, 0.1f);
  EXPECT_EQ(MessageSounds(), 3) << "its turn sounds, though it came without a title";
}

// Each warning is asked for 7 s after the one before, when its message has
// gone: the repeat rule alone decides what comes up.
TEST_F(HudMessages, AWarningIsNotRepeatedWithin30SecondsUnlessAnotherCameBetween) {
  Start(false);
  struct Step {
    int32_t code;
    bool shown;
  };
  // At 0, 7, 14, ... 56 s: the repeat of the 21st second's 5 waits until 51 s.
  const Step steps[] = {{5, true},  {5, false}, {6, true},  {5, true}, {5, false},
                        {5, false}, {5, false}, {5, false}, {5, true}};
  int second = 0;
  for (const Step& step : steps) {
    const int before = Panel.m_nInfos;
    ShowPanelWarning(step.code);
    EXPECT_EQ(Panel.m_nInfos > before, step.shown) << "code " << step.code << " at " << second << " s";
    if (step.shown) {
      EXPECT_EQ(QueuedWarnings(), std::vector<int32_t>{step.code});
      EXPECT_EQ(Panel.m_Infos[0].szTitle, std::string(TextMgr.GetText(">M20")));
    }
    Frames(70, 0.1f);
    second += 7;
  }
}

TEST_F(HudMessages, ACodeWithoutATextSetsTheRepeatStateAndShowsNothing) {
  Start(false);
  for (int32_t code : {11, 23, 24, -1, 31}) {
    ShowPanelWarning(code);
    EXPECT_TRUE(QueuedMessages().empty()) << code;
    EXPECT_EQ(Panel.m_nLastWarning, code);
  }
}

TEST_F(HudMessages, SixteenHundredCallsOfOneCodeLeaveOneMessage) {
  Start(false);
  EXPECT_EQ(MessagesAdded(1600.0f / 60.0f, 1.0f / 60.0f, [] { ShowPanelWarning(4); }), 1);
}

// Four messages, each compared with the first lines of the queued ones but
// the newest; the eighth finds the queue full.
TEST_F(HudMessages, TheQueueDropsACopyOfAnOlderMessageAndAnEighth) {
  Start(false);
  for (const char* text : {"one", "two", "three"}) AddPanelInfo(text, 1, nullptr, false, 0, kHudWhite);
  for (const char* copy : {"one", "two"}) AddPanelInfo(copy, 1, nullptr, false, 0, kHudWhite);
  EXPECT_EQ(QueuedMessages(), (std::vector<std::string>{"one", "two", "three"}));
  AddPanelInfo("three", 1, nullptr, false, 0, kHudWhite);
  EXPECT_EQ(QueuedMessages(), (std::vector<std::string>{"one", "two", "three", "three"}));
  for (const char* text : {"five", "six", "seven"}) AddPanelInfo(text, 1, nullptr, false, 0, kHudWhite);
  EXPECT_FALSE(Logged("MAX_PANEL_INFO EXCEEDED!"));
  AddPanelInfo("eight", 1, nullptr, false, 0, kHudWhite);
  EXPECT_EQ(Panel.m_nInfos, MAX_PANEL_INFO);
  EXPECT_EQ(QueuedMessages().back(), "seven");
  EXPECT_TRUE(Logged("MAX_PANEL_INFO EXCEEDED!"));
}

TEST_F(HudMessages, AKeyShowsItsTextUnderTheInformationTitleAndAKeyWithoutTextShowsNoBox) {
  Start(true);
  AddPanelInfo("MSaved", 0, nullptr, false, 0, kHudWhite);
  EXPECT_EQ(QueuedMessages(), std::vector<std::string>{TextMgr.GetText(">MSaved")});
  EXPECT_EQ(Panel.m_Infos[0].szTitle, std::string(TextMgr.GetText(">MInfo")));
  EXPECT_FLOAT_EQ(Panel.m_Infos[0].fTime, 6.0f);
  Frames(61, 0.1f);
  ASSERT_EQ(Panel.m_nInfos, 0);

  AddPanelInfo("NoSuchKey", 0, "A title", false, 0, kHudWhite);
  ASSERT_EQ(Panel.m_nInfos, 1);
  EXPECT_EQ(Panel.m_Infos[0].nLines, 0);
  EXPECT_FLOAT_EQ(Panel.m_Infos[0].fTime, 1.0f);
  Frame(0.1f);
  EXPECT_TRUE(IsBackdrop(640, 65)) << "no box";
  Frames(10, 0.1f);
  EXPECT_EQ(Panel.m_nInfos, 0);

  AddPanelInfo("", 1, nullptr, false, 0, kHudWhite);
  AddPanelInfo(nullptr, 1, nullptr, false, 0, kHudWhite);
  EXPECT_EQ(Panel.m_nInfos, 0) << "no text, no message";
}

struct RewardCase {
  const char* name;
  const char* award;
  int32_t cash, social;
  const char* text;  // with the sample game's texts
};

class QuestRewards : public HudMessages, public testing::WithParamInterface<RewardCase> {};

TEST_P(QuestRewards, AFinishedQuestNamesItsRewards) {
  const RewardCase& c = GetParam();
  Start(false);
  QuestRecord quest;
  std::snprintf(quest.szTitle, sizeof quest.szTitle, "The harvest");
  std::snprintf(quest.szObjective, sizeof quest.szObjective, "Bring the straw home.");
  std::snprintf(quest.szAward, sizeof quest.szAward, "%s", c.award);
  quest.iCashAward = c.cash;
  quest.iSocialAward = c.social;
  ShowQuestFinishedInfo(&quest);
  EXPECT_EQ(QueuedMessages(), std::vector<std::string>{c.text});
  EXPECT_STREQ(Panel.m_Infos[0].szTitle, "Task done: The harvest");
  EXPECT_TRUE(Panel.m_Infos[0].bKeyPrompt);
  EXPECT_EQ(Panel.m_Infos[0].dwColour, kHudYellow);
}

INSTANTIATE_TEST_SUITE_P(
    Quests, QuestRewards,
    testing::Values(RewardCase{"None", "", 0, 0, "Bring the straw home."},
                    RewardCase{"Cash", "", 100, 0, "Your reward: 100 Cash."},
                    RewardCase{"CashAndPoints", "", 100, 5, "Your reward: 100 Cash and 5 Social points."},
                    RewardCase{"ItemCashAndPoints", "AT109", 100, 5,
                               "Your reward: Treasure chest, 100 Cash and 5 Social points."}),
    [](const testing::TestParamInfo<RewardCase>& p) { return std::string(p.param.name); });

TEST_F(HudMessages, TheLogKeepsItsTenNewestLinesOf63Characters) {
  Start(false);
  for (int i = 0; i < 11; ++i) AddPanelLogLine(("line " + std::to_string(i)).c_str());
  AddPanelLogLine(nullptr);
  EXPECT_STREQ(Panel.m_szLog[0], "line 10");
  EXPECT_STREQ(Panel.m_szLog[9], "line 1");
  AddPanelLogLine(std::string(80, 'x').c_str());
  EXPECT_EQ(std::string(Panel.m_szLog[0]), std::string(63, 'x'));
  Panel.OnEnterWorld();
  EXPECT_STREQ(Panel.m_szLog[1], "") << "cleared on entering a world";
}

}  // namespace
