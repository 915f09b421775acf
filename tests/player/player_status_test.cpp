// The status record: its 268 bytes at their offsets, the reset, the needs
// and their messages, an achievement and the progress values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/quests.h"
#include "player/player.h"
#include "tests/support/hud_messages.h"
#include "tests/support/temp_dir.h"
#include "world/env.h"

namespace {

// The tests check the status record through its saved bytes and drive the player's needs,
// achievements and skills by calling their updates directly. Written turns a record into bytes and
// At reads a value from them; it copies with memcpy because an offset need not suit the type's
// alignment, and it checks no bounds, so the caller must stay inside the 268 bytes. The other
// tests work on the globals g_PlayerData, Player and QuestSystem, so they set the values they rely
// on before each update.
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

std::vector<uint8_t> Written(const PlayerData& data) {
  SaveStream stream;
  WritePlayerData(&stream, data);
  return stream.Bytes();
}

TEST(PlayerData, TheResetGivesANewGamesValuesAtTheirOffsets) {
  PlayerData d;
  // Fills the record with a pattern that the reset has to overwrite. A byte that still reads 0x5A
  // afterwards was left alone by Reset, which is how the kept fields are told from the cleared
  // ones.
  std::memset(&d, 0x5A, sizeof d);
  d.Reset();
  const std::vector<uint8_t> bytes = Written(d);
  // Must hold before the loops below index the bytes up to 267.
  ASSERT_EQ(bytes.size(), 268u);
  EXPECT_EQ(At<float>(bytes, 72), 520.0f) << "money";
  for (size_t offset : {80u, 84u, 88u}) EXPECT_EQ(At<float>(bytes, offset), 1.0f) << offset;
  for (size_t offset : {109u, 110u, 111u}) EXPECT_EQ(bytes[offset], 1) << offset;
  for (size_t offset = 0; offset < 32; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;
  EXPECT_EQ(bytes[32], 0x5A) << "the resumed mark is no reset's";
  EXPECT_EQ(At<int32_t>(bytes, 76), 0) << "social points";
  EXPECT_EQ(At<int32_t>(bytes, 120), 0) << "children: else a new game would earn AC_FATHER at once";
  for (size_t offset = 124; offset < 268; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;
  // The last three are the weather values, which a reset leaves as they are.
  for (size_t offset : {36u, 60u, 64u, 96u, 100u, 104u}) EXPECT_EQ(bytes[offset], 0x5A) << "kept at " << offset;
}

TEST(PlayerData, ReadsBackWhatItWrote) {
  // The braces give a value to the fields that Reset does not touch, so the comparison of whole
  // records is well defined.
  PlayerData d{};
  d.Reset();
  d.money = 1234.5f;
  d.socialPoints = -7;
  d.weather[2] = 0.75f;
  d.district = 4;
  d.fishCaught = 101;
  d.achievements[AC_RICH_MAN] = 1;
  SaveStream in(Written(d));
  PlayerData back{};
  ReadPlayerData(&in, &back);
  EXPECT_FALSE(in.ShortRead());
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
  const std::vector<uint8_t> bytes = Written(d);
  // A round trip alone would also succeed if writer and reader had both moved a field, so the
  // offsets are checked too.
  EXPECT_EQ(At<int32_t>(bytes, 220), 4);
  EXPECT_EQ(At<uint32_t>(bytes, 212), 101u);
  EXPECT_EQ(At<float>(bytes, 104), 0.75f);
}

class Needs : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadSampleTexts();
    testing_support::ClearHudMessages();
    g_PlayerData.Reset();
    // UpdateNeeds takes a rise of eat above its last value as a meal. Starting both at 1 keeps the
    // reset from looking like one.
    Player.m_fLastEat = Player.m_fLastSleep = 1.0f;
    MainGame.m_nFrame = 200;
  }
  void TearDown() override { testing_support::ClearHudMessages(); }
  // The messages waiting in the HUD's box with the key's text.
  static int Shown(const char* key) {
    // The queue holds finished texts, so the key is first turned into its text and then compared.
    const std::string text = TextMgr.GetText((std::string(">") + key).c_str());
    int n = 0;
    for (const std::string& info : testing_support::QueuedMessages()) n += info == text;
    return n;
  }

 private:
  // Members are built in this order and destroyed in reverse, so the folder exists before current_
  // takes its path and is removed only after current_ is gone.
  testing_support::TempDir folder_;
  testing_support::ScopedCurrentDir current_{folder_.path()};
};

TEST_F(Needs, EatFallsTo065AfterAThirdOfADayOfGameTimeAndSaysSoOnce) {
  for (float rate : {12.0f, 60.0f}) {
    g_PlayerData.Reset();
    Player.m_fLastEat = Player.m_fLastSleep = 1.0f;
    Env.m_fClockSpeed = rate;
    Engine.m_fFrameTime = 0.5f;
    // Frames for a fall from 1 to 0.65: 0.35 x 43200 / 12 / 0.5 = 2520 at the slow clock, 504 at
    // the fast one. The first loop stops two frames short and the second ends two past, which
    // leaves room for rounding.
    const int frames = static_cast<int>(0.35f * 43200.0f / rate / 0.5f);
    // The message of the first rate is still in the queue during the second, so only the increase
    // is counted.
    const int before = Shown("M41");
    for (int i = 0; i < frames - 2; ++i) Player.UpdateNeeds();
    EXPECT_GT(g_PlayerData.eat, 0.65f) << rate;
    for (int i = 0; i < 4; ++i) Player.UpdateNeeds();
    EXPECT_LT(g_PlayerData.eat, 0.65f) << rate;
    EXPECT_EQ(Shown("M41") - before, 1) << rate;
  }
}

TEST_F(Needs, EatingShowsOnlyTheEatingMessage) {
  Engine.m_fFrameTime = 0.016f;
  g_PlayerData.eat = 0.2f;
  // Eat has risen from 0.05 to 0.2, which is a meal, though the value is still low.
  Player.m_fLastEat = 0.05f;
  Player.UpdateNeeds();
  EXPECT_EQ(Shown("M50"), 1);
  EXPECT_EQ(Shown("M43"), 0);
}

TEST_F(Needs, TheConditionFollowsEatAndSleep) {
  // With no time passing the needs stay put, so the result depends on the two values alone: 0.25
  // to the power 0.85 is about 0.308, and the mean with 1 about 0.654.
  Engine.m_fFrameTime = 0.0f;
  g_PlayerData.eat = 0.25f;
  g_PlayerData.sleep = 1.0f;
  Player.m_fLastEat = 0.25f;
  Player.UpdateNeeds();
  EXPECT_NEAR(g_PlayerData.condition, 0.5 * (std::pow(0.25, 0.85) + 1.0), 1e-5);
}

TEST(Achievements, RichManTakesAQuarterMillionInWholeMoney) {
  // The fraction is cut, not rounded: 249999.9 counts as 249999 and misses the mark, while
  // 250000.4 counts as 250000 and reaches it.
  for (const auto& [money, earned] : std::vector<std::pair<float, bool>>{{250000.4f, true}, {249999.9f, false}}) {
    g_PlayerData.Reset();
    g_PlayerData.money = money;
    Player.m_fAchievementTimer = 0.0f;
    Player.UpdateAchievements();
    EXPECT_EQ(g_PlayerData.achievements[AC_RICH_MAN], earned ? 1 : 0) << money;
    EXPECT_EQ(g_PlayerData.achievements[AC_WORKER], 0);
  }
}

TEST(Achievements, CitizenTakesTheFinishedQuestNamedMain) {
  QuestRecord& main = QuestSystem.m_Quests[0];
  QSCommand command{};
  for (const bool finished : {false, true}) {
    g_PlayerData.Reset();
    main = QuestRecord{};
    std::strcpy(main.szName, "main");
    main.pFirstCommand = &command;
    main.bFinished = finished;
    Player.m_fAchievementTimer = 0.0f;
    Player.UpdateAchievements();
    EXPECT_EQ(g_PlayerData.achievements[AC_CITIZEN], finished ? 1 : 0) << finished;
  }
  // The slot still points to the local command, which ends with this test, so it is cleared.
  main = QuestRecord{};
}

TEST(Achievements, TheNamesAreFoundByTheirPlace) {
  // Fixed numbers pin the order of the names: one inserted before them would shift their places.
  // An unknown name gives -1.
  EXPECT_EQ(FindAchievement("AC_RICH_MAN"), 18);
  EXPECT_EQ(FindAchievement("AC_TREASURE_HUNTER"), 23);
  EXPECT_EQ(FindAchievement("AC_NOBODY"), -1);
}

TEST(Skills, AValueNearTheTopReachesAtMost100) {
  Player.m_fSpeed = 5.0f;
  Player.m_fSkills[4] = 99.99f;
  // The gain shrinks towards the top: 1000 x (1 - 99.99 x 0.01) is about 0.1, which would lead to
  // 100.09 without the limit.
  Player.RaiseSkill(4, 1000.0f);
  EXPECT_EQ(Player.m_fSkills[4], 100.0f);
  Player.m_fSkills[3] = 50.0f;
  Player.RaiseSkill(3, 10.0f);
  EXPECT_FLOAT_EQ(Player.m_fSkills[3], 55.0f) << "10 x (1 - 50 x 0.01)";
  Player.m_fSpeed = 0.05f;
  Player.RaiseSkill(0, 10.0f);
  EXPECT_EQ(Player.m_fSkills[0], 0.0f) << "driving skills wait for motion";
  Player.RaiseSkill(12, 10.0f);
}

}  // namespace
