// The path worker on a thread of its own while the main thread plays its
// part every frame, as the game does: villagers ask for paths (some to
// places without a free cell), obstacles move and are collected, and free
// cells are asked for; the worker serves the requests and stamps the
// obstacles every five seconds of engine time. Run under ThreadSanitizer
// (the tsan preset) as well: no race, and every request ends found or not.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

#include "engine/main_game.h"
#include "people/animals.h"
#include "people/path_mgr.h"
#include "people/pmgr.h"
#include "platform/os/thread.h"
#include "tests/people/people_fixture.h"
#include "tests/support/walk_grid.h"
#include "tests/support/worker_loop.h"

namespace {

class PathThreads : public people_testing::PeopleTest {
 protected:
  void TearDown() override {
    MainGame.m_nFrame = 0;
    if (m_pMutex) os::CloseHandle(m_pMutex);
    PeopleTest::TearDown();
  }
  os::Mutex* m_pMutex = nullptr;
};

constexpr int kRequesters = 6;
// Destinations: open ground, and a square of 30 m without a walkable cell.
const math::Float3 kDestinations[] = {{40, 0, 0}, {-30, 0, 24}, {200, 0, 200}, {10, 0, -60}, {0, 0, 36}};

}  // namespace

TEST_F(PathThreads, RequestsEndFoundOrNotWhileTheWorkerSearchesAndStamps) {
  testing_support::FillWalkGrid(PathMgr);
  for (int32_t row = 800 - 107; row <= 800 - 93; ++row)
    for (int32_t column = 893; column <= 907; ++column) testing_support::SetCell(PathMgr, column, row, 0xFF, 0);
  PMgr.OnEnterWorld();
  WildAnimals.OnEnterWorld();
  HOBJECT post = Mesh("post", {4, 0, 4});
  Engine.SetObjectFlags2(post, 0x800, 0x800);
  MainGame.m_nFrame = 60;

  m_pMutex = os::CreateMutex(false);
  ASSERT_NE(m_pMutex, nullptr);
  testing_support::WorkerLoop worker(m_pMutex, [] { PathMgr.ProcessPathRequests(); });
  ASSERT_TRUE(worker.Started());

  int found = 0, none = 0, stampings = 0;
  float lastStamp = 0.0f;
  for (int frame = 0; frame < 3000 && (found < 20 || none < 5 || stampings < 3); ++frame) {
    for (int slot = 0; slot < kRequesters; ++slot) {
      PathRequest& r = PMgr.NPCs()[slot].path;
      const int32_t state = r.State();
      if (state == PATH_PENDING) continue;
      if (state == PATH_FOUND) {
        ++found;
        EXPECT_GT(r.nPoints, 0);
        EXPECT_LE(r.nPoints, kMaxWalkPoints);
      }
      none += state == PATH_NONE;
      r.bInUse = 1;
      r.Request({static_cast<float>(slot * 2), 0, 0}, kDestinations[(frame + slot) % std::size(kDestinations)]);
    }
    Engine.SetObjectPosition(post, {4.0f + static_cast<float>(frame % 20), 0, 4}, false);
    PathMgr.Update();
    EXPECT_NE(PathMgr.FindNearestFreeCell({0, 0, 0}, 8.0f, nullptr, nullptr, nullptr, nullptr), nullptr);
    Engine.m_fEngineTime += 1.0f;
    os::WaitForSingleObject(m_pMutex, os::INFINITE_WAIT);
    if (PathMgr.m_fLastStampTime != lastStamp) {
      lastStamp = PathMgr.m_fLastStampTime;
      ++stampings;
    }
    os::ReleaseMutex(m_pMutex);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The last requests are served before the worker stops.
  for (int wait = 0; wait < 5000; ++wait) {
    bool pending = false;
    for (int slot = 0; slot < kRequesters; ++slot) pending |= PMgr.NPCs()[slot].path.State() == PATH_PENDING;
    if (!pending) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.Stop();
  EXPECT_GE(found, 20);
  EXPECT_GE(none, 5);
  EXPECT_GE(stampings, 3);
  for (int slot = 0; slot < kRequesters; ++slot) {
    const int32_t state = PMgr.NPCs()[slot].path.State();
    EXPECT_TRUE(state == PATH_FOUND || state == PATH_NONE) << slot << ": " << state;
  }
}
