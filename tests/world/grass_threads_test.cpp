// The grass worker on a thread of its own, as the game runs it: it rebuilds
// the tables under the grass mutex whenever the last ones were taken over,
// while the main thread cuts grass, asks for rebuilds (a set day), takes
// the tables over under the 1 ms try-lock and draws them. Run under
// ThreadSanitizer (the tsan preset) as well: no race between the worker,
// the take-over, the draw and the cut days.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/thread.h"
#include "tests/support/worker_loop.h"
#include "tests/world/vegetation_fixture.h"

namespace {

class GrassThreads : public vegetation_testing::Vegetation {};

TEST_F(GrassThreads, TheWorkerRebuildsWhileTheRenderStepTakesOverAndTheMainThreadCutsGrass) {
  GameData("scripts\\grass_meadow.txt", [] {
    std::string text = std::string("world ") + vegetation_testing::kWorld + "\ntexture a.dds\n";
    for (int i = 0; i < 32; ++i) text += std::string("prefab ") + (i == 31 ? "meshes\\wheat.x" : vegetation_testing::kTuft) + "\n";
    return text;
  }());
  WritePgr(Meadow());
  Enter();
  os::Mutex* mutex = os::CreateMutex(false);
  ASSERT_NE(mutex, nullptr);

  testing_support::WorkerLoop worker(mutex, [] { PGrsMgr.ThreadUpdate(); });
  ASSERT_TRUE(worker.Started());

  int takeOvers = 0;
  for (uint32_t frame = 0; frame < 300 || takeOvers < 20; ++frame) {
    ASSERT_LT(frame, 20000u) << "the worker stopped handing tables over";
    // The mower's strip: one cell a frame, cut today, as the field code does.
    PGrsMgr.m_pCutDays[frame % 900].store(static_cast<uint8_t>(Env.m_dwDayOfYear + 1), std::memory_order_relaxed);
    if (frame % 7 == 0) PGrsMgr.InvalidateRebuildPosition();
    if (PGrsMgr.TablesReady() && os::WaitForSingleObject(mutex, 1) == os::WaitResult::Signaled) {
      PGrsMgr.CheckIfRebuild();
      os::ReleaseMutex(mutex);
      ++takeOvers;
    }
    DrawFrame([](gpu::DeviceContext* context) { PGrsMgr.Render(context); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.Stop();
  os::CloseHandle(mutex);
  // Cells cut today are hidden: the last tables hold fewer than all 900.
  uint32_t drawn = 0;
  for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) drawn += PGrsMgr.m_pTables[t].dwRenderCount;
  EXPECT_LT(drawn, 900u);
  EXPECT_GE(takeOvers, 20);
}

}  // namespace
