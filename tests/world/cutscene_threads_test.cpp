// The wedding's cuts while the terrain and grass workers run on threads of
// their own: each cut jumps the camera and asks both to rebuild around it
// through their hand-overs, never by writing what a worker reads, while the
// frame takes the terrain's results over under the 1 ms try-lock. Run under
// ThreadSanitizer (the tsan preset) as well: no race.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/os/thread.h"
#include "player/action.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "tests/support/worker_loop.h"
#include "tests/support/x_meshes.h"
#include "tests/world/terrain_mesh_fixture.h"
#include "world/grass.h"
#include "world/terrain.h"

namespace {

class CutsceneThreads : public terrain_testing::TerrainMeshTest {
 protected:
  void TearDown() override {
    Action.m_Wedding = WeddingCutscene{};
    Action.m_bActionRunning = false;
    TerrainMeshTest::TearDown();
  }
};

TEST_F(CutsceneThreads, ShotStartsAskBothWorkersToRebuildWhileTheyRun) {
  // Six sectors a side, the player standing in sector (2, 2).
  EnterFlatAt({-60.0f, 0.0f, -60.0f}, 641);
  game.Write("meshes/box.x", testing_support::kTriangleX);
  HOBJECT cameras[2] = {};
  const math::Float3 at[2] = {{-60.0f, 2.0f, -60.0f}, {60.0f, 2.0f, 60.0f}};
  for (int i = 0; i < 2; ++i) {
    cameras[i] = Engine.CreateObject(OBJ_MESH, "meshes\\box.x", FLAG_VISIBLE, 0, &at[i], nullptr, nullptr);
    ASSERT_NE(cameras[i], nullptr);
  }
  // Shots of 0.2 s, the camera jumping between the two each cut.
  WeddingCutscene& w = Action.m_Wedding;
  for (int i = 0; i < 400; ++i) {
    CutsceneShot& shot = w.shots.emplace_back();
    shot.hCamera = cameras[i % 2];
    shot.fDuration = 0.2f;
    shot.fFov = 1.0f;
  }
  w.nCurrent = 0;
  Action.m_bActionRunning = true;
  Action.m_nActionId = g_AWeddingCeremony;

  os::Mutex* terrainMutex = os::CreateMutex(false);
  os::Mutex* grassMutex = os::CreateMutex(false);
  ASSERT_NE(terrainMutex, nullptr);
  ASSERT_NE(grassMutex, nullptr);
  testing_support::WorkerLoop terrain(terrainMutex, [] { Terrain.ThreadUpdate(); });
  testing_support::WorkerLoop grass(grassMutex, [] { PGrsMgr.ThreadUpdate(); });
  ASSERT_TRUE(terrain.Started());
  ASSERT_TRUE(grass.Started());

  Engine.m_fFrameTime = 0.02f;
  int cuts = 0, images = 0;
  for (uint32_t frame = 40; frame < 8000 && images < 4; ++frame) {
    MainGame.m_nFrame = frame;
    const int shot = w.nCurrent;
    if (!Action.StepWeddingCutscene()) break;
    cuts += w.nCurrent != shot;
    Terrain.Update();
    if (os::WaitForSingleObject(terrainMutex, 1) == os::WaitResult::Signaled) {
      images += Terrain.m_iRebuildResult == 1;
      Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext);
      os::ReleaseMutex(terrainMutex);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  terrain.Stop();
  grass.Stop();
  os::CloseHandle(terrainMutex);
  os::CloseHandle(grassMutex);
  EXPECT_GT(cuts, 0);
  EXPECT_GE(images, 4) << "every cut asks for a new window of the terrain around the player";
  EXPECT_TRUE(PGrsMgr.m_bForceRebuild.load()) << "the grass worker's request, waiting for its grass";
  for (HOBJECT o : cameras) Engine.DeleteObject(o);
}

}  // namespace
