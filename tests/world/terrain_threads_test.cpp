// The terrain worker on a thread of its own while the main thread moves the
// camera every frame, runs the terrain's update and takes results over in
// its render step under the 1 ms try-lock, as the game does. Run under
// ThreadSanitizer (the tsan preset) as well: no race between the frame,
// the worker and the take-over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/main_game.h"
#include "engine/worker_handles.h"
#include "platform/os/thread.h"
#include "tests/support/worker_loop.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "tests/world/terrain_mesh_fixture.h"
#include "world/terrain.h"

namespace {

class TerrainThreads : public terrain_testing::TerrainMeshTest {
 protected:
  // Six sectors a side: the player walks between sectors (2, 2) and (3, 2),
  // each crossing a full rebuild with its image on the worker's thread,
  // with `perFrame` (frame) after each frame's update and the render step's
  // take-over under the 1 ms try-lock; until four full rebuilds were taken
  // over (on a busy machine that takes longer). Returns their number.
  template <typename PerFrame>
  int WalkBetweenSectors(PerFrame perFrame) {
    EnterFlatAt({-60.0f, 0.0f, -60.0f}, 641);
    os::Mutex* mutex = os::CreateMutex(false);
    EXPECT_NE(mutex, nullptr);
    if (!mutex) return 0;
    testing_support::WorkerLoop worker(mutex, [] { Terrain.ThreadUpdate(); });
    EXPECT_TRUE(worker.Started());
    int images = 0;
    for (uint32_t frame = 40; frame < 6000 && images < 4; ++frame) {
      const bool east = (frame / 60) % 2 == 1;
      Player.m_vPosition = Camera.m_vPosition = {east ? 74.0f : -60.0f, 0.0f, -60.0f};
      MainGame.m_nFrame = frame;
      Terrain.Update();
      perFrame(frame);
      if (os::WaitForSingleObject(mutex, 1) == os::WaitResult::Signaled) {
        images += Terrain.m_iRebuildResult == 1;
        Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext);
        os::ReleaseMutex(mutex);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.Stop();
    os::CloseHandle(mutex);
    return images;
  }
};

TEST_F(TerrainThreads, TheFrameMovesTheCameraWhileTheWorkerRebuildsAndTheRenderStepTakesOver) {
  EnterFlatAt({128.0f, 0.0f, 128.0f}, 385);
  os::Mutex* mutex = os::CreateMutex(false);
  ASSERT_NE(mutex, nullptr);

  testing_support::WorkerLoop worker(mutex, [] { Terrain.ThreadUpdate(); });
  ASSERT_TRUE(worker.Started());

  // Until six results were taken over (on a busy machine that takes longer).
  int takeOvers = 0;
  for (uint32_t frame = 40; frame < 4000 && takeOvers <= 5; ++frame) {
    // Half a unit a frame along x, and back: a near rebuild every 9 frames.
    const float step = static_cast<float>(frame % 200) * 0.5f;
    Camera.m_vPosition = {100.0f + (frame % 400 < 200 ? step : 100.0f - step), 0.0f, 128.0f};
    MainGame.m_nFrame = frame;
    Terrain.Update();
    if (os::WaitForSingleObject(mutex, 1) == os::WaitResult::Signaled) {
      takeOvers += Terrain.m_iRebuildResult != 0;
      Terrain.CheckIfRebuild(g_D3DMain.g_pImmediateContext);
      os::ReleaseMutex(mutex);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.Stop();
  os::CloseHandle(mutex);
  EXPECT_GT(takeOvers, 5);
  EXPECT_GT(Terrain.m_InnerMesh.Render.dwVertices, 0u);
}

TEST_F(TerrainThreads, TheWorkerBuildsDeformationImagesWhileTheFramePressesTheGround) {
  // The wheels press the detailed ground under the walking player every frame.
  int pressed = 0;
  EXPECT_EQ(WalkBetweenSectors([&pressed](uint32_t frame) {
              for (int i = 0; i < 64; ++i)
                pressed += Terrain.PressGround(
                    {Player.m_vPosition.x - 8.0f + 0.25f * i, 0.0f, -60.0f + 0.5f * (frame % 16)}, -0.01f);
            }),
            4);
  EXPECT_GT(pressed, 100);
}

TEST_F(TerrainThreads, TheRenderStepDrawsWheelStampsWhileTheWorkerRebuildsTheWindow) {
  // The walking player's wheels queue tyre stamps every frame, and the
  // render step draws them into the target outside the terrain mutex.
  Terrain.CreateStamps();
  EXPECT_EQ(WalkBetweenSectors([](uint32_t) {
              for (int wheel = 0; wheel < 4; ++wheel)
                Terrain.AddCoverageStamp(0.5f, 3, {Player.m_vPosition.x + wheel, 0.0f, -60.0f}, {0.0f, 0.0f, 1.0f});
              Terrain.RenderKolejkiPokrycia(g_D3DMain.g_pImmediateContext);
            }),
            4);
  EXPECT_EQ(Terrain.m_dwCoverageCount, 0u) << "every frame's stamps were drawn";
}

}  // namespace
