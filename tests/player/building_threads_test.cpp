// The building worker on a thread of its own while the main thread plays:
// built with ThreadSanitizer this shows that the worker reads only its
// copies and the markers' states, whatever the main thread does to the
// markers' parts meanwhile, and that a save sees no marker in the middle
// of a hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/worker_handles.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "tests/player/building_fixture.h"

namespace building_testing {
namespace {

class BuildingThreads : public BuildingTest {
 protected:
  void SetUp() override {
    BuildingTest::SetUp();
    Mesh("prefabs\\barn\\wall_broken.x", 1.0f);
    Mesh("prefabs\\barn\\wall_fixed.x", 1.0f);
    Script("barn", "part 1 0 WALL prefabs\\barn\\wall_broken.x\npart 2 -1 WALL prefabs\\barn\\wall_fixed.x\n"
                   "path 1 2\n");
    for (int b = 0; b < 4; ++b) MarkerObject(("barn" + std::to_string(b)).c_str(), {40.0f * b, 0, 0}, 5.0f);
    BuildingMgr.OnEnterWorld();
    for (int b = 0; b < 4; ++b)
      for (int i = 0; i < 6; ++i)
        WorldPart("prefabs\\barn\\wall_broken.x", {40.0f * b - 3 + i, 0, 0},
                  ("w" + std::to_string(b) + "_" + std::to_string(i)).c_str());
    BuildingMgr.Update();
    StartWorker();
    SaveSlot(1, "maps\\test.map");
    g_hBuildingMgrUpdateMutex = os::CreateMutex(false);
  }
  void TearDown() override {
    os::CloseHandle(g_hBuildingMgrUpdateMutex);
    g_hBuildingMgrUpdateMutex = nullptr;
    BuildingTest::TearDown();
  }
};

TEST_F(BuildingThreads, TheWorkerTicksWhileTheMainThreadChangesTheBuildingsAndSaves) {
  std::atomic<bool> running{true};
  std::atomic<int> ticks{0};
  os::Thread* worker = os::CreateThread([&] {
    while (running) {
      os::WaitForSingleObject(g_hBuildingMgrUpdateMutex, os::INFINITE_WAIT);
      BuildingMgr.MTUpdate();
      os::ReleaseMutex(g_hBuildingMgrUpdateMutex);
      ++ticks;
      os::Sleep(1);
    }
    return 0u;
  });
  ASSERT_NE(worker, nullptr);
  int saves = 0;
  for (int frame = 0; frame < 400; ++frame) {
    // Far and near again, now and then.
    CameraAt({(frame / 40) % 2 ? 500.0f : 60.0f, 0, 0});
    BuildingMgr.Update();
    const std::string name = "w" + std::to_string(frame % 4) + "_" + std::to_string(frame % 6);
    if (HOBJECT part = Engine.FindObject(name.c_str())) {
      if (frame % 7 == 0) Engine.SetObjectPosition(part, part->position + math::Float3{0, 0.01f, 0}, false);
      if (frame % 11 == 0) RepairNow(part);
      if (frame % 53 == 0) Engine.DeleteObject(part);
    }
    if (frame % 50 == 25) {
      BuildingMgr.PrepareSave();
      for (uint32_t i = 0; i < BuildingMgr.m_nMarkers; ++i) {
        const int32_t state = BuildingMgr.m_Markers[i].iStatus.load();
        EXPECT_TRUE(state == kMarkerParts || state == kMarkerWhole) << "marker " << i << " in state " << state;
      }
      EXPECT_TRUE(BuildingMgr.Save());
      ++saves;
    }
    os::Sleep(1);
  }
  running = false;
  ASSERT_EQ(os::WaitForSingleObject(worker, os::INFINITE_WAIT), os::WaitResult::Signaled);
  os::CloseHandle(worker);
  EXPECT_GT(ticks.load(), 0);
  EXPECT_EQ(saves, 8);
}

}  // namespace
}  // namespace building_testing
