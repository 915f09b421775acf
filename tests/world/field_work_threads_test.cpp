// The implements on the main thread while the field worker ticks on its
// own: every frame the player's combine harvests a row, a mower behind it
// cuts a strip and a wheel tramples young wheat, while the worker grows the
// field and applies the harvest queue. Run under ThreadSanitizer (the tsan
// preset) as well: no race, and no flag bit either thread set is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include "engine/engine.h"
#include "engine/worker_handles.h"
#include "platform/os/thread.h"
#include "tests/support/worker_loop.h"
#include "player/player.h"
#include "tests/world/field_work_fixture.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

using field_testing::FieldSpec;
using field_testing::Sown;

constexpr uint32_t kSide = 100;  // plants along each side of a 50 m field
constexpr uint32_t kFrames = 80;
constexpr float kMowerX = 10.0f;
constexpr float kWheatZ = 49.5f;  // the last row: young wheat

class FieldWorkThreads : public field_testing::FieldWorkTest {};

}  // namespace

TEST_F(FieldWorkThreads, ImplementsAndTheWorkerLoseNoFlagBitOfEachOther) {
  // Grass (the perennial) sown on day 0; on day 70 the worker's growth
  // makes it ripe (stage 3). The last row is wheat at stage 1, cultivated.
  FieldSpec field = FieldSpec::Grid(0, 0, kSide / 2.0f, kSide / 2.0f, Sown(7, 0) | PF_CULTIVATED);
  field.owned = 1;
  for (uint32_t c = 0; c < kSide; ++c) field.flags[(kSide - 1) * kSide + c] = Sown(0, 63, 0, 1) | PF_CULTIVATED;
  Enter({field});
  Env.m_dwDayOfYear = 70;

  VehicleDsc* d = nullptr;
  HOBJECT combine = AddVehicle("vehicles\\combine.x", {25.0f, 0.0f, 0.0f}, &d);
  d->kombajn = 1;
  d->grain_capacity = 1000.0;
  combine->hTruck->bCmd3 = 1;
  VehicleDsc* m = nullptr;
  HOBJECT mower = AddVehicle("vehicles\\mower.x", {kMowerX, 0.0f, 0.0f}, &m);
  m->dwWorkingFx = 1;
  std::strcpy(m->szWorkingFxSocket[0], "cut");
  Socket("vehicles\\mower.x", "cut", {0.0f, 0.0f, 0.0f});
  Couple(combine, mower);
  mower->hTruck->bCmd3 = 1;
  Drive(combine, 1.0f);

  testing_support::WorkerLoop worker(g_hFUpdateMutex, [] { FieldMgr.ThreadUpdate(); });
  ASSERT_TRUE(worker.Started());

  std::set<uint32_t> harvested, mown, trampled;
  Engine.m_fFrameTime = 0.05f;
  int ticks = 0;
  for (uint32_t frame = 0; (frame < kFrames || ticks < 30) && frame < 5000; ++frame) {
    if (frame < kFrames) {
      const float z = 5.0f + 0.5f * static_cast<float>(frame);
      Engine.SetObjectPosition(combine, {25.0f, 0.0f, z - 2.0f}, false);
      Engine.SetObjectPosition(mower, {kMowerX, 0.0f, z - 4.0f}, false);
      combine->hTruck->vCutStart = {20.0f, 0.0f, z};
      combine->hTruck->vCutEnd = {30.0f, 0.0f, z};
      // What the header's samples (every 0.25, to 0.5 short of the end)
      // and the mower's 1.3 m reach take this frame.
      for (float t = 0.25f; t < 9.5f; t += 0.25f) {
        uint32_t index = 0;
        if (FieldMgr.GetPlantIndex({20.0f + t, 0.0f, z}, 0, &index)) harvested.insert(index);
      }
      for (uint32_t p = 0; p < kSide * kSide; ++p)
        if (std::hypot(0.5f * (p % kSide) - kMowerX, 0.5f * (p / kSide) - (z - 4.0f)) < 1.3f) mown.insert(p);
      FieldMgr.Update();
      FieldMgr.MowWithRearMower();
      if (frame < kSide / 2)
        for (uint32_t k = 0; k < 2; ++k) {
          const uint32_t column = 2 * frame + k;
          FieldMgr.TramplePlants(0, {0.5f * static_cast<float>(column), 0.0f, kWheatZ}, nullptr, 0.4f);
          trampled.insert((kSide - 1) * kSide + column);
        }
    } else {
      FieldMgr.Update();
    }
    os::WaitForSingleObject(g_hFUpdateMutex, os::INFINITE_WAIT);
    ticks = FieldMgr.m_nThreadTicks;
    os::ReleaseMutex(g_hFUpdateMutex);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The last queues reach the worker before it stops.
  for (int i = 0; i < 5; ++i) {
    FieldMgr.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  worker.Stop();
  Tick();
  EXPECT_GE(ticks, 30);

  uint32_t lost = 0;
  for (uint32_t p = 0; p < kSide * kSide; ++p) {
    const uint32_t flags = Flags(0, p);
    if (trampled.count(p)) {
      lost += CropCode(flags) != 0 || (flags & PF_SOWN);
    } else if (harvested.count(p) || mown.count(p)) {
      lost += !(flags & PF_HARVESTED) || CropCode(flags) != kPerennialCode;
    } else if (p < (kSide - 1) * kSide) {
      lost += (flags & PF_HARVESTED) || Stage(flags) != kRipeStage || CropCode(flags) != kPerennialCode;
    }
  }
  EXPECT_EQ(lost, 0u) << "plants that lost a bit or gained a wrong one";
  EXPECT_GT(harvested.size(), 0u);
  EXPECT_GT(mown.size(), 0u);
}
