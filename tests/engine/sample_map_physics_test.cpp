// The sample game's map under the real frames: its crate, a box body from
// its world-file physics lines, falls the 2 m onto the farm's ground (a
// static terrain mesh) and rests there by world frame 360.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "physics/physics.h"
#include "tests/engine/game_frame_fixture.h"

class SampleMapPhysics : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    namespace fs = std::filesystem;
    const fs::path source = fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    for (const char* folder : {"maps", "prefabs"})
      fs::copy(source / folder, game / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Engine.SetWorldToStart("maps\\map1.map");
  }
};

TEST_F(SampleMapPhysics, TheCrateFallsOntoTheGroundAndRestsByWorldFrame360) {
  RunUntilGameFrame(30);
  // The sky dome takes no part in physics: made as the environment makes
  // it, far outside the world, it has no body. Made here at the origin
  // with a box body around the whole farm, it would hold the crate.
  for (StrObject& o : Engine.m_Objects)
    if (o.bUsed && CompareNoCase(o.szFileName, "prefabs\\sky\\sky_dome.x") == 0) Physics.RemoveObjectBody(&o);
  HOBJECT crate = Engine.FindObject("crate");
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(crate->pbtRigidBody, nullptr) << "its world-file physics lines give it a body";
  EXPECT_FLOAT_EQ(crate->pbtRigidBody->getInvMass(), 1.0f / 8.0f);
  EXPECT_EQ(crate->position.y, 2.4f) << "still, up to world frame 44";
  HOBJECT ground = nullptr;
  for (StrObject& o : Engine.m_Objects)
    if (o.bUsed && o.bTerrainMesh) ground = &o;
  ASSERT_TRUE(ground && ground->pbtRigidBody);
  EXPECT_TRUE(ground->bStaticBody);

  // The world steps from frame 45, but not while the barn door swings (from
  // about frame 85, a second after the level start hands it its action, for
  // some 85 frames): an action object moving near the player has him
  // refresh his ground contact, and a frame that re-places the walking
  // player steps no physics. The crate lands at about frame 180 and sleeps
  // after its 2 s at rest.
  RunUntilGameFrame(360);
  // The crate is 0.8 high and the ground's top at 0 (at most 0.06 for the
  // box a mesh without collision arrays becomes).
  EXPECT_NEAR(crate->position.y, 0.4f, 0.1f);
  EXPECT_EQ(crate->pbtRigidBody->getActivationState(), ISLAND_SLEEPING) << "at rest";
  float active = -1.0f;
  ASSERT_TRUE(Console.GetVariable("NumActivePhysicsObjects", active));
  EXPECT_EQ(active, 0.0f);
}
