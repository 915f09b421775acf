// Villagers of seven yards live their routine for a minute of game time
// while the path worker serves their walks on a thread of its own, as the
// game runs it. Run under ThreadSanitizer (the tsan preset) as well: the
// walk points are read only after the worker published them.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/os/thread.h"
#include "tests/people/daily_life_fixture.h"
#include "tests/support/worker_loop.h"

namespace people_testing {
namespace {

class RoutineThreads : public DailyLifeTest {
 protected:
  void TearDown() override {
    if (m_pMutex) os::CloseHandle(m_pMutex);
    DailyLifeTest::TearDown();
  }
  os::Mutex* m_pMutex = nullptr;
};

TEST_F(RoutineThreads, TwentyVillagersWalkBetweenTheirYardPartsWhileTheWorkerFindsThePaths) {
  for (int y = 0; y < 7; ++y) {
    const math::Float3 at{y * 60.0f - 180.0f, 0.0f, 40.0f};
    Place(("yard" + std::to_string(y)).c_str(), g_AFarmersYard, at);
    Place(("door" + std::to_string(y)).c_str(), g_AFarmersHomeDoor, at + math::Float3{4.0f, 0.0f, 0.0f});
    Place(("gardenA" + std::to_string(y)).c_str(), g_AFarmersGarden, at + math::Float3{0.0f, 0.0f, 18.0f});
    Place(("gardenB" + std::to_string(y)).c_str(), g_AFarmersGarden, at + math::Float3{12.0f, 0.0f, -16.0f});
    Place(("sawing" + std::to_string(y)).c_str(), g_AFarmersSawing, at + math::Float3{-14.0f, 0.0f, 6.0f});
    Place(("henhouse" + std::to_string(y)).c_str(), g_AFarmersHenhouse, at + math::Float3{10.0f, 0.0f, 10.0f});
  }
  PMgr.OnEnterWorld();
  int villagers = 0;
  for (uint32_t y = 0; y < PMgr.m_nYards; ++y) villagers += VillagersOf(&PMgr.m_Yards[y], false);
  ASSERT_GE(villagers, 20);

  m_pMutex = os::CreateMutex(false);
  ASSERT_NE(m_pMutex, nullptr);
  testing_support::WorkerLoop worker(m_pMutex, [] { PathMgr.ProcessPathRequests(); });
  ASSERT_TRUE(worker.Started());
  Engine.m_fFrameTime = 0.1f;
  for (int frame = 0; frame < 600; ++frame) {  // 60 s
    ++MainGame.m_nFrame;
    Engine.m_fEngineTime += Engine.m_fFrameTime;
    PathMgr.Update();
    Frames(1);
    if (frame % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  worker.Stop();
  int walked = 0;
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    const Postac& p = PMgr.NPCs()[i];
    if (!p.InUse() || !p.pPhase || !p.pPhase->bot) continue;
    walked += p.fWalked > 1.0f;
    const int32_t state = p.path.State();
    EXPECT_TRUE(state == PATH_IDLE || state == PATH_PENDING || state == PATH_FOUND || state == PATH_NONE);
  }
  EXPECT_GE(walked, 10) << "most of them walked to a part of their yard";
}

}  // namespace
}  // namespace people_testing
