// The field worker on a thread of its own while the main thread works the
// same plants every frame, as the game does: it queues work, sows the field
// under the camera, marks plants harvested as a combine does and reads the
// shares; the worker applies the queue and grows the plants under the field
// mutex. Run under ThreadSanitizer (the tsan preset) as well: no race, and
// no flag bit either thread set once is lost to the other's writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/frame/update_threads.h"
#include "engine/worker_handles.h"
#include "platform/os/thread.h"
#include "tests/support/worker_loop.h"
#include "render/camera.h"
#include "tests/world/field_fixture.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

using field_testing::Arable;
using field_testing::FieldSpec;

class FieldThreads : public field_testing::FieldTest {};

constexpr uint32_t kSide = 100;  // plants along each side: 10,000

}  // namespace

TEST_F(FieldThreads, TheMainThreadAndTheWorkerLoseNoFlagBitOfEachOther) {
  Enter({FieldSpec::Grid(0, 0, kSide / 2.0f, kSide / 2.0f, Arable())});
  Env.m_dwDayOfYear = 50;
  FieldMgr.m_iCurrentField = 0;
  Camera.PublishPosition({25, 10, 25});
  const math::Float3 centre = FieldMgr.m_Fields[0].vCentre, north{0, 0, 1};

  testing_support::WorkerLoop worker(g_hFUpdateMutex, [] { FieldMgr.ThreadUpdate(); });
  ASSERT_TRUE(worker.Started());

  // Once: the worker spreads the whole field. Every frame: it sprays it.
  FieldMgr.QueueFieldWork(FW_WHOLE_FIELD | FW_SPREAD, 0, centre, centre, north, 0, false);
  int ticks = 0;
  float shares = 0.0f;
  for (uint32_t frame = 0; (frame < kSide || ticks < 30) && frame < 5000; ++frame) {
    FieldMgr.QueueFieldWork(FW_WHOLE_FIELD | FW_SPRAY, 0, centre, centre, north, 0, false);
    FieldMgr.DebugSowField(0);
    // The combine's mark, set once on each plant: one row a frame.
    if (frame < kSide)
      for (uint32_t column = 0; column < kSide; ++column)
        SetPlantFlags(FieldMgr.m_Fields[0].pPlants[frame * kSide + column], PF_HARVESTED);
    shares += FieldMgr.m_FieldInfo[0].fSown + FieldMgr.m_FieldInfo[0].fSprayed;
    FieldMgr.Update();
    os::WaitForSingleObject(g_hFUpdateMutex, os::INFINITE_WAIT);
    ticks = FieldMgr.m_nThreadTicks;
    os::ReleaseMutex(g_hFUpdateMutex);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.Stop();
  EXPECT_GE(ticks, 30);
  EXPECT_GT(shares, 0.0f);

  const uint32_t wanted = PF_HARVESTED | PF_SPREAD | PF_SPRAYED | PF_SOWN | PF_CULTIVATED | PF_PLOUGHED;
  uint32_t lost = 0;
  for (uint32_t p = 0; p < kSide * kSide; ++p) {
    const uint32_t flags = Flags(0, p);
    lost += (flags & wanted) != wanted || CropCode(flags) != 1;
  }
  EXPECT_EQ(lost, 0u) << "plants that lost a bit";
}
