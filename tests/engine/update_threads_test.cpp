// The six workers: their start over the frames after the 20th game frame,
// their order, the retry after a failed creation, and the stop that joins
// every worker before its manager's data is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/frame/update_threads.h"
#include "engine/frame/world_entry.h"
#include "engine/worker_handles.h"
#include "people/path_mgr.h"
#include "platform/os/faults.h"
#include "player/buildings.h"
#include "tests/engine/game_frame_fixture.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/greenhouse.h"
#include "world/terrain.h"

namespace {

os::Mutex** const kMutexes[] = {&g_hTerrainUpdateMutex, &g_hPathMgrUpdateMutex, &g_hGrhUpdateMutex,
                                &g_hFUpdateMutex,       &g_hPGUpdateMutex,      &g_hBuildingMgrUpdateMutex};
os::Thread** const kThreads[] = {&g_hTerrainUpdateThread, &g_hPathMgrUpdateThread, &g_hGrhUpdateThread,
                                 &g_hFUpdateThread,       &g_hPGUpdateThread,      &g_hBuildingMgrUpdateThread};

int CountMutexes() {
  int n = 0;
  for (os::Mutex** m : kMutexes) n += *m != nullptr;
  return n;
}

// The workers with a thread, in table order.
std::vector<int> Running() {
  std::vector<int> running;
  for (int i = 0; i < 6; ++i)
    if (*kThreads[i]) running.push_back(i);
  return running;
}

// Each manager's worker ticks, read once the workers are stopped.
std::vector<int> Ticks() {
  return {Terrain.m_nThreadTicks,  PathMgr.m_nThreadTicks, Greenhouse.m_nThreadTicks,
          FieldMgr.m_nThreadTicks, PGrsMgr.m_nThreadTicks, BuildingMgr.m_nThreadTicks};
}

}  // namespace

class Workers : public GameFrame {
 protected:
  void TearDown() override { StopUpdateThreads(); }
  // Runs a frame; returns the game frame counter its engine side saw.
  uint32_t FrameSeen() {
    uint32_t seen = MainGame.m_nFrame;
    Frame();
    return seen;
  }
};

TEST_F(Workers, MutexesAtFrame20ThenOneThreadPerFrameInTableOrder) {
  Frame();  // enters the queued world
  ASSERT_TRUE(Engine.m_bWorldLoaded);
  ASSERT_TRUE(g_bUpdateThreadsRunning);
  while (MainGame.m_nFrame < 20) {
    FrameSeen();
    EXPECT_EQ(CountMutexes(), 0) << "game frame " << MainGame.m_nFrame;
  }
  EXPECT_EQ(FrameSeen(), 20u);
  EXPECT_EQ(CountMutexes(), 6);
  EXPECT_TRUE(Running().empty());
  std::vector<int> expected;
  for (int worker = 0; worker < 6; ++worker) {
    EXPECT_EQ(FrameSeen(), 21u + worker);
    expected.push_back(worker);
    EXPECT_EQ(Running(), expected);
  }
  FrameSeen();
  EXPECT_EQ(Running().size(), 6u);
}

TEST_F(Workers, AFailedCreationIsLoggedAndRetriedStillOnePerFrame) {
  Frame();
  RunUntilGameFrame(20);
  os::FailNth(os::Fault::Mutex, 3);  // the greenhouses' mutex
  Frame();
  EXPECT_EQ(CountMutexes(), 5);
  EXPECT_STREQ(Console.GetLine(0), "g_hGrhUpdateMutex FAILED");
  os::FailNth(os::Fault::Thread, 1);
  Frame();
  EXPECT_STREQ(Console.GetLine(0), "g_hTerrainUpdateThread FAILED");
  EXPECT_TRUE(Running().empty());
  Frame();
  EXPECT_EQ(Running(), (std::vector<int>{0}));
  Frame();
  EXPECT_EQ(Running(), (std::vector<int>{0, 1}));
  // The greenhouses' mutex is made and the walk goes on to the fields'
  // thread; the greenhouses' thread follows on the next frame.
  Frame();
  EXPECT_EQ(CountMutexes(), 6);
  EXPECT_EQ(Running(), (std::vector<int>{0, 1, 3}));
  Frame();
  EXPECT_EQ(Running(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Workers, AWorldLeftBeforeItsTwentiethFrameHasNoWorkers) {
  Frame();
  RunUntilGameFrame(19);
  ProcessStartWorld("maps\\farm.map");
  EXPECT_EQ(CountMutexes(), 0);
  EXPECT_EQ(Ticks(), std::vector<int>(6, 0));
}

TEST_F(Workers, LeavingJoinsEveryWorkerAndClosesItsHandles) {
  Frame();
  RunUntilGameFrame(30);
  ASSERT_EQ(Running().size(), 6u);
  ProcessStartWorld("maps\\farm.map");  // leaves the running world first
  EXPECT_EQ(CountMutexes(), 0);
  EXPECT_TRUE(Running().empty());
  // Each worker ran its first update at once; none runs after the stop.
  std::vector<int> ticks = Ticks();
  for (int t : ticks) EXPECT_GE(t, 1);
  os::Sleep(60);
  EXPECT_EQ(Ticks(), ticks);
  // The new world makes six new mutexes and threads.
  RunUntilGameFrame(30);
  EXPECT_EQ(CountMutexes(), 6);
  EXPECT_EQ(Running().size(), 6u);
}

// Built with ThreadSanitizer this shows that the workers and the main thread
// share nothing unguarded across several entries and leaves.
TEST_F(Workers, EnteringAndLeavingWhileTheWorkersRun) {
  Frame();
  for (int world = 0; world < 4; ++world) {
    RunUntilGameFrame(30);
    ASSERT_EQ(Running().size(), 6u) << "world " << world;
    // The main thread hands over under each mutex, as the managers do.
    for (os::Mutex** m : kMutexes) {
      ASSERT_EQ(os::WaitForSingleObject(*m, os::INFINITE_WAIT), os::WaitResult::Signaled);
      ++Terrain.m_nThreadTicks;
      --Terrain.m_nThreadTicks;
      os::ReleaseMutex(*m);
    }
    os::Sleep(30);
    ProcessStartWorld("maps\\farm.map");
    EXPECT_TRUE(Running().empty());
  }
  std::vector<int> ticks = Ticks();
  for (int t : ticks) EXPECT_GE(t, 4);
}

TEST(StopUpdateThreads, WithNoWorkerReturnsAtOnce) {
  EnableUpdateThreads();
  StopUpdateThreads();
  EXPECT_FALSE(g_bUpdateThreadsRunning);
  EXPECT_EQ(CountMutexes(), 0);
}
