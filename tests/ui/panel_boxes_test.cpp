// The HUD's status boxes: the clock's time and weather symbol (the texts
// and pictures the pass hands over), the money box's time on screen and the
// condition bar's (pixels of their bars, on lavapipe), the vehicle box's
// speed digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/strings.h"
#include "engine/main_game.h"
#include "platform/font/font_wrapper.h"
#include "player/player.h"
#include "tests/support/hud_messages.h"
#include "tests/ui/hud_fixture.h"
#include "ui/panel.h"
#include "world/env.h"

namespace {

using hud_testing::HudTest;

class HudBoxes : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    testing_support::LoadSampleTexts();
    g_PlayerData = PlayerData{};
  }
  void TearDown() override {
    Player.m_bDrive = Player.m_bCruise = false;
    Player.m_fSpeed = 0.0f;
    MainGame.m_nFrame = 0;
    HudTest::TearDown();
  }
  // The texts the last frame drew in their own colour (not their shadows), at a size.
  static std::vector<std::string> Texts(float size, uint32_t colour = kHudWhite) {
    std::vector<std::string> out;
    const uint32_t abgr = (colour & 0xFF00FF00u) | ((colour & 0xFFu) << 16) | ((colour >> 16) & 0xFFu);
    for (const font::DrawRecord& r : font::DrawRecords())
      if (r.size == size && r.color == abgr) out.emplace_back(r.text.begin(), r.text.end());
    return out;
  }
  static bool Drew(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  size_t DrawsOf(const char* picture) const {
    const uint32_t id = PictureId(picture);
    const auto draws = HudDraws();
    return static_cast<size_t>(std::count_if(draws.begin(), draws.end(), [id](const gpu::DrawCall& d) {
      return d.Bound(gpu::Stage::Pixel, gpu::SlotKind::Resource, 0) == id;
    }));
  }
};

struct ClockCase {
  const char* name;
  float hour;
  const char* time;
  const char* symbol;  // for a clear day
};

class ClockBox : public HudBoxes, public testing::WithParamInterface<ClockCase> {};

TEST_P(ClockBox, ShowsTheHourWithoutALeadingZeroAndTheMinutesWithOne) {
  const ClockCase& c = GetParam();
  Start(false);
  Env.m_fHour = c.hour;
  g_PlayerData.weather[0] = 0.1f;  // clear
  g_PlayerData.weather[1] = g_PlayerData.weather[2] = 0.9f;  // rain tomorrow and the day after
  font::ClearDrawRecords();
  Frame(0.1f);
  EXPECT_TRUE(Drew(Texts(52.0f), c.time)) << c.time;
  EXPECT_EQ(DrawsOf(c.symbol), 1u) << c.symbol;
  EXPECT_EQ(DrawsOf("hud_watch_sun4.tga"), 2u) << "the forecast's day symbols";
  EXPECT_TRUE(Drew(Texts(32.0f), "Monday, 1  April")) << "the weekday, the day of the month and the month";
}

INSTANTIATE_TEST_SUITE_P(Hours, ClockBox,
                         testing::Values(ClockCase{"FiveOClock", 5.0f, "5:00", "hud_watch_sun0.tga"},
                                         ClockCase{"HalfPastEightInTheEvening", 20.5f, "20:30", "hud_watch_moon0.tga"},
                                         ClockCase{"SevenPastNine", 9.0f + 7.0f / 60.0f, "9:07", "hud_watch_sun0.tga"}),
                         [](const testing::TestParamInfo<ClockCase>& p) { return std::string(p.param.name); });

TEST_F(HudBoxes, TheClockBoxGoesTenSecondsAfterEntryUnlessTheTestFlagKeepsIt) {
  Start(false);
  Env.m_fHour = 12.0f;  // clear all three days: three suns
  Frames(99, 0.1f);
  EXPECT_EQ(DrawsOf("hud_watch_sun0.tga"), 3u);
  Frames(2, 0.1f);
  EXPECT_EQ(DrawsOf("hud_watch_sun0.tga"), 0u);
  Env.m_bTestWywalania = true;
  Frames(200, 0.1f);
  Env.m_bTestWywalania = false;
  EXPECT_EQ(DrawsOf("hud_watch_sun0.tga"), 3u);
  EXPECT_NEAR(Panel.m_fClockTimer, 4.9f, 1e-4f);
}

// The money box's yellow bar (4 units wide, 8 units right of the texts'
// right end at 36 units from the window's edge; 192 to 322 units down).
TEST_F(HudBoxes, AMoneyChangeShowsTheBoxTenSecondsAndASecondChangeFiveSecondsLaterFifteen) {
  constexpr int kBarX = 1024 - 36 + 8 + 2, kBarY = 257;
  Start(true);
  Frame(0.5f);
  EXPECT_EQ(Pixel(kBarX, kBarY), (std::array<uint8_t, 3>{0xec, 0xbf, 0x1a})) << "shown on entering";
  Frames(20, 0.5f);
  EXPECT_TRUE(IsBackdrop(kBarX, kBarY)) << "entering is no change: gone after 10 s";

  g_PlayerData.money += 25.5f;
  Frames(19, 0.5f);
  EXPECT_FALSE(IsBackdrop(kBarX, kBarY)) << "9.5 s after the change";
  Frames(2, 0.5f);
  EXPECT_TRUE(IsBackdrop(kBarX, kBarY)) << "10.5 s after";

  g_PlayerData.money -= 10.0f;
  Frames(10, 0.5f);
  g_PlayerData.socialPoints += 3;
  Frames(19, 0.5f);
  EXPECT_FALSE(IsBackdrop(kBarX, kBarY)) << "14.5 s after the first change";
  Frames(2, 0.5f);
  EXPECT_TRUE(IsBackdrop(kBarX, kBarY)) << "15.5 s after";
}

// The condition bar (centred, 360 units wide, from 560 units down) shows
// while the shown value trails the real one by 0.02 or more.
TEST_F(HudBoxes, TheConditionBarShowsWhileItsValueCatchesUpAndNotForASmallChange) {
  constexpr int kBarX = 512 + 100, kBarY = 570;
  g_PlayerData.condition = 1.0f;
  Start(true);
  Frame(0.1f);  // the first frames take the value at once
  MainGame.m_nFrame = 200;
  g_PlayerData.condition = 0.985f;
  Frame(0.1f);
  EXPECT_TRUE(IsBackdrop(kBarX, kBarY)) << "0.015";
  Frames(10, 0.1f);
  g_PlayerData.condition = 0.885f;
  Frames(15, 0.1f);
  EXPECT_FALSE(IsBackdrop(kBarX, kBarY)) << "1.5 s after a change of 0.1";
  Frames(10, 0.1f);
  EXPECT_TRUE(IsBackdrop(kBarX, kBarY)) << "2.5 s after: within 0.02";
}

struct SpeedCase {
  const char* name;
  float speed;  // m/s, signed
  std::vector<std::string> digits;
};

class VehicleSpeed : public HudBoxes, public testing::WithParamInterface<SpeedCase> {};

TEST_P(VehicleSpeed, TheVehicleBoxDrawsEachDigitOfTheSpeedInKilometresAnHour) {
  Start(false);
  Player.m_bDrive = true;
  Player.m_fSpeed = GetParam().speed;
  font::ClearDrawRecords();
  Frame(0.1f);
  EXPECT_EQ(Texts(48.0f), GetParam().digits);
  EXPECT_TRUE(Drew(Texts(16.0f), "km/h"));
}

INSTANTIATE_TEST_SUITE_P(Speeds, VehicleSpeed,
                         testing::Values(SpeedCase{"FortyFive", 12.5f, {"5", "4"}}, SpeedCase{"Ten", 3.0f, {"0", "1"}},
                                         SpeedCase{"Standing", 0.0f, {"0"}},
                                         SpeedCase{"BackwardsFast", -50.0f, {"9", "9"}}),
                         [](const testing::TestParamInfo<SpeedCase>& p) { return std::string(p.param.name); });

TEST_F(HudBoxes, UnderCruiseControlTheVehicleBoxSaysSo) {
  Start(false);
  Player.m_bDrive = Player.m_bCruise = true;
  Player.m_fSpeed = 10.0f;
  font::ClearDrawRecords();
  Frame(0.1f);
  EXPECT_TRUE(Drew(Texts(22.0f), "Cruise"));
}

}  // namespace
