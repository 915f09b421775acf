// The greenhouse worker on a thread of its own while the main thread plants
// and harvests at a planter every frame, runs the day's growth and takes
// the worker's tables over within the 1 ms try-lock, as the frame does. Run
// under ThreadSanitizer (the tsan preset) as well: no race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/worker_handles.h"
#include "platform/os/thread.h"
#include "tests/support/worker_loop.h"
#include "tests/world/greenhouse_fixture.h"
#include "world/greenhouse.h"

namespace {

class GreenhouseThreads : public world_testing::GreenhouseTest {
 protected:
  void TearDown() override {
    if (g_hGrhUpdateMutex) os::CloseHandle(g_hGrhUpdateMutex);
    g_hGrhUpdateMutex = nullptr;
    GreenhouseTest::TearDown();
  }
};

TEST_F(GreenhouseThreads, TheWorkerBuildsWhileTheFramePlantsHarvestsGrowsAndTakesOver) {
  Enter(TomatoScript());
  ASSERT_EQ(Greenhouse.m_dwPlanters, 3u);
  g_hGrhUpdateMutex = os::CreateMutex(false);
  ASSERT_NE(g_hGrhUpdateMutex, nullptr);
  // A plant growing beside the one the player works.
  GrhousePlanter& beside = Planter(0);
  beside.bPlanted = 1;
  beside.kindBits = 1;
  beside.nPlantingDay = 10;
  Player.m_iSelectedSeedling = 1;
  AimAt(Planter(1));

  testing_support::WorkerLoop worker(g_hGrhUpdateMutex, [] { Greenhouse.ThreadUpdate(); });
  ASSERT_TRUE(worker.Started());

  int ticks = 0, takeOvers = 0, planted = 0;
  for (uint32_t frame = 0; (frame < 200 || ticks < 30 || takeOvers < 10) && frame < 5000; ++frame) {
    const bool plant = frame % 2 == 0;
    Key(kPlant, plant);
    Key(kTake, !plant);
    Greenhouse.Update();
    planted += Planter(1).bPlanted;
    if (frame % 7 == 0) Greenhouse.OnNewDay();
    if (Greenhouse.TablesReady() &&
        os::WaitForSingleObject(g_hGrhUpdateMutex, 1) == os::WaitResult::Signaled) {
      Greenhouse.CheckIfRebuild();
      ++takeOvers;
      os::ReleaseMutex(g_hGrhUpdateMutex);
    }
    os::WaitForSingleObject(g_hGrhUpdateMutex, os::INFINITE_WAIT);
    ticks = Greenhouse.m_nThreadTicks;
    os::ReleaseMutex(g_hGrhUpdateMutex);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.Stop();
  EXPECT_GE(ticks, 30);
  EXPECT_GE(takeOvers, 10);
  EXPECT_GT(planted, 50) << "planted on every other frame";
  EXPECT_EQ(Greenhouse.m_nSeedlings[1] + Planter(1).bPlanted, 10) << "every seedling planted came back";
}

}  // namespace
