// Fishing under the real frames: the cast onto water ahead, walking away
// from the float, a strike during a bite, and the school kept off land.
#include <gtest/gtest.h>

#include <string>

#include "engine/command_mgr.h"
#include "tests/player/hands_fixture.h"

namespace {

constexpr int kMouseLeft = kMouseButtonCode;

class Fishing : public HandsWorld {
 protected:
  void SetUp() override {
    HandsWorld::SetUp();
    BoxMesh("prefabs\\vehicles\\fishing_rod\\fishing_rod_nocenter.x", 0.1f);
    BoxMesh("prefabs\\vehicles\\fishing_rod\\float_nocenter.x", 0.05f);
    for (int i = 1; i <= 4; ++i) BoxMesh("prefabs\\vehicles\\fishing_rod\\fish" + std::to_string(i) + "_nocenter.x", 0.1f);
    BoxMesh("meshes\\pond.x", 3.0f);
  }
  // The start point, a pond whose near face is 17 ahead of the eyes (its
  // middle 20 ahead), the rod in the hands for more than a second.
  void EnterWithRod() {
    Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
    Items("item fish1\nitem fish2\n");
    HOBJECT pond = Place("meshes\\pond.x", Ahead(20.0f) - math::Float3{0.0f, 2.5f, 0.0f}, true);
    pond->bSurface = true;
    Player.m_iToolKind = 2;
    Player.SetHandMode(HAND_TOOL);
    Steps(70);
  }
  void Click() {
    HoldKey(kMouseLeft, true);
    Step();
    HoldKey(kMouseLeft, false);
    Step();
  }
  // Frames until the rod's state is the one given (at most `frames`).
  int StepsUntilRodState(int state, int frames) {
    int n = 0;
    while (Player.m_iRodState != state && n < frames) {
      Step();
      ++n;
    }
    return n;
  }
};

TEST_F(Fishing, ACastOntoWaterAheadFliesAfterOnePointEightSecondsAndRestsBy2Point8) {
  EnterWithRod();
  ASSERT_TRUE(Player.m_bFishing);
  ASSERT_TRUE(Player.m_bCastPossible) << "water within 30 along the look";
  Click();
  ASSERT_EQ(Player.m_iRodState, 1);
  const int frames = StepsUntilRodState(2, 400);
  EXPECT_NEAR(frames / 60.0f, 2.8f, 0.1f) << "the flight's second after 1.8 s";
  EXPECT_NEAR(Player.m_vFloatWater.x, Player.m_vCastTarget.x, 1e-4f);
  EXPECT_NEAR(Player.m_vFloatWater.z, Player.m_vCastTarget.z, 1e-4f);
}

TEST_F(Fishing, WalkingFiveAwayFromTheCastReelsInWithoutAFish) {
  EnterWithRod();
  Click();
  StepsUntilRodState(2, 400);
  ASSERT_EQ(Player.m_iRodState, 2);
  Player.PlaceAt(Player.m_vPosition + math::Float3{-5.0f, 0.0f, 0.0f});
  Steps(2);
  EXPECT_EQ(Player.m_iRodState, 4);
  StepsUntilRodState(0, 600);
  EXPECT_EQ(Player.m_iRodState, 0);
  EXPECT_EQ(Player.m_Inventory.items.Count("fish1") + Player.m_Inventory.items.Count("fish2"), 0u);
}

TEST_F(Fishing, AStrikeDuringABiteLandsOneFishCountedAndShown) {
  EnterWithRod();
  Click();
  StepsUntilRodState(2, 400);
  ASSERT_EQ(Player.m_iRodState, 2);
  const uint32_t before = g_PlayerData.fishCaught;
  Player.m_bBite = true;
  Click();
  ASSERT_EQ(Player.m_iRodState, 4);
  EXPECT_NE(Player.m_hCaughtFish, nullptr) << "on the line";
  StepsUntilRodState(0, 600);
  EXPECT_EQ(Player.m_Inventory.items.Count("fish1") + Player.m_Inventory.items.Count("fish2"), 1u);
  EXPECT_EQ(g_PlayerData.fishCaught, before + 1);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), std::string(TextMgr.GetText(">AT58")) + " +1");
}

// Without water about the player the school stays hidden and tries again
// every 0.3 to 0.6 s.
TEST_F(Fishing, TheSchoolIsNeverPlacedOnLand) {
  Enter(Marker("game_start_point", {0.0f, 1.0f, 0.0f}), 30);
  for (int i = 0; i < 120; ++i) {
    Step();
    ASSERT_FALSE(Player.m_bSchoolVisible);
    ASSERT_LE(Player.m_fSchoolTimer, 0.6f);
  }
}

}  // namespace
