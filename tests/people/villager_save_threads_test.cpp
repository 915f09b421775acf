// The villagers' block written every frame while the path worker, on a
// thread of its own, fills the walk points of the villagers' requests: the
// save holds the worker's mutex while it writes, so no block holds a path
// half written. Run under ThreadSanitizer (the tsan preset) as well: no race.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/save_stream.h"
#include "engine/main_game.h"
#include "engine/worker_handles.h"
#include "people/path_mgr.h"
#include "tests/people/villager_fixture.h"
#include "tests/support/walk_grid.h"
#include "tests/support/worker_loop.h"

namespace people_testing {
namespace {

class VillagerSaveThreads : public VillagerTest {
 protected:
  void TearDown() override {
    g_hPathMgrUpdateMutex = nullptr;
    if (m_pMutex) os::CloseHandle(m_pMutex);
    MainGame.m_nFrame = 0;
    VillagerTest::TearDown();
  }
  os::Mutex* m_pMutex = nullptr;
};

constexpr int kWalkers = 4;
const math::Float3 kGoals[] = {{40, 0, 0}, {-30, 0, 24}, {10, 0, -60}, {0, 0, 36}};

TEST_F(VillagerSaveThreads, ABlockWrittenEveryFrameWhileTheWorkerAnswersHoldsWholePaths) {
  testing_support::FillWalkGrid(PathMgr);
  Script("actor farmer\nmodel models\\villager.x\n");
  std::vector<Postac*> walkers;
  for (int i = 0; i < kWalkers; ++i) walkers.push_back(Villager("farmer", {static_cast<float>(2 * i), 0, 0}));
  for (Postac* p : walkers) ASSERT_NE(p, nullptr);
  MainGame.m_nFrame = 60;
  m_pMutex = os::CreateMutex(false);
  ASSERT_NE(m_pMutex, nullptr);
  g_hPathMgrUpdateMutex = m_pMutex;
  testing_support::WorkerLoop worker(m_pMutex, [] { PathMgr.ProcessPathRequests(); });
  ASSERT_TRUE(worker.Started());

  int answered = 0;
  size_t size = 0;
  for (int frame = 0; frame < 2000 && answered < 40; ++frame) {
    for (int i = 0; i < kWalkers; ++i) {
      PathRequest& r = walkers[i]->path;
      const int32_t state = r.State();
      if (state == PATH_PENDING) continue;
      answered += state == PATH_FOUND || state == PATH_NONE;
      r.Request(walkers[i]->vPosition, kGoals[(frame + i) % 4]);
    }
    SaveStream block;
    PMgr.Save(&block);
    if (size == 0) size = block.Bytes().size();
    EXPECT_EQ(block.Bytes().size(), size) << "every record keeps its length";
    SaveStream check(block.Bytes());
    EXPECT_TRUE(CPMgr::CheckBlock(&check));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int wait = 0; wait < 5000; ++wait) {
    bool pending = false;
    for (Postac* p : walkers) pending |= p->path.State() == PATH_PENDING;
    if (!pending) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.Stop();
  EXPECT_GE(answered, 40);
}

}  // namespace
}  // namespace people_testing
