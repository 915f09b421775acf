// The sample world's hands: in hand mode 1 the hands and the repair tool
// stand in front of the eyes at half scale, the hands turned half a turn;
// hidden again, neither is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "player/materials.h"
#include "player/player.h"
#include "render/camera.h"
#include "tests/engine/sample_game_fixture.h"

namespace {

class SampleHands : public SampleGameFrame {};

TEST_F(SampleHands, InRepairModeTheHandsAndTheHammerStandBeforeTheEyes) {
  EnterSampleWorld(45);
  HOBJECT hands = Materials.m_hHands;
  const MaterialDef* repair = Materials.GetMaterialDef(kNoMaterial);
  ASSERT_NE(hands, nullptr) << "the hands model of the sample";
  ASSERT_NE(hands->pSkinMesh, nullptr);
  ASSERT_TRUE(repair && repair->hTool) << "the plain repair's tool";
  g_PlayerData.repairAllowed = 1;
  Player.SetHandMode(HAND_REPAIR);
  for (int i = 0; i < 30; ++i) {
    Frame();
    Player.RenderHook();  // as the frame render runs it (no device here)
    Materials.UpdateHeldObjects();
  }
  const Orientation& camera = Camera.m_Orientation;
  // The default offsets: 0.85 down the camera's up axis, 0.12 along its forward.
  const math::Float3 expected = Camera.m_vPosition - camera.up * 0.85f + camera.forward * 0.12f;
  EXPECT_NEAR(hands->position.x, expected.x, 1e-3f);
  EXPECT_NEAR(hands->position.y, expected.y, 1e-3f);
  EXPECT_NEAR(hands->position.z, expected.z, 1e-3f);
  EXPECT_NEAR(hands->scale.x, 0.5f, 1e-6f);
  EXPECT_NEAR(repair->hTool->scale.x, 0.5f, 1e-6f);
  EXPECT_NEAR(math::Dot(hands->orientation.forward, camera.forward), -1.0f, 1e-3f) << "half a turn about up";
  EXPECT_NEAR(math::Dot(hands->orientation.up, camera.up), 1.0f, 1e-3f);
  EXPECT_TRUE(hands->flags & FLAG_VISIBLE);
  EXPECT_TRUE(repair->hTool->flags & FLAG_VISIBLE);
  EXPECT_EQ(game.Read("!ConsoleLog.txt").find("FAILED to read working socket"), std::string::npos)
      << "the hands hold the hammer at their socket";

  Player.HideHands();
  EXPECT_FALSE(hands->flags & FLAG_VISIBLE);
  EXPECT_FALSE(repair->hTool->flags & FLAG_VISIBLE);
}

}  // namespace
