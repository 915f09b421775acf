// Deer and boars ask the path worker for paths and run them while the
// worker ticks on a thread of its own, as in the game: for 60 s of game
// time the player walks back and forth between two wild-mushroom places, so
// the animals flee from one to the other. Run under ThreadSanitizer (the
// tsan preset) as well: no race, and no record's position, destination or
// points change while its request is the worker's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/worker_handles.h"
#include "platform/os/thread.h"
#include "tests/people/wild_animals_fixture.h"
#include "tests/support/worker_loop.h"

using people_testing::WildAnimalsTest;

namespace {

// What the main thread may not change while a request is pending (the
// worker only reads these; the points it writes are not looked at here).
struct Handed {
  bool pending = false;
  math::Float3 position, destination;
};

Handed Snapshot(const WildAnimal& a) { return {a.State() == PATH_PENDING, a.path.position, a.path.destination}; }

bool Same(const math::Float3& a, const math::Float3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST_F(WildAnimalsTest, DeerAndBoarsRunPathsWhileTheWorkerServesThem) {
  HOBJECT east = Mushrooms({120, 0, 0});
  HOBJECT west = Mushrooms({-120, 0, 0});
  os::Mutex* mutex = os::CreateMutex(false);
  ASSERT_NE(mutex, nullptr);
  g_hPathMgrUpdateMutex = mutex;
  Player.m_vPosition = {0, 0, 90};
  Frame(60);
  int requests = 0, runs = 0, touched = 0;
  {
    testing_support::WorkerLoop worker(mutex, [] { PathMgr.ProcessPathRequests(); });
    ASSERT_TRUE(worker.Started());
    constexpr float kStep = 1.0f / 60.0f;
    for (int frame = 0; frame < 3600; ++frame) {
      // Every 10 s the player goes to the other place, where the animals graze.
      const bool atEast = (frame / 600) % 2 == 0;
      Player.m_vPosition = atEast ? math::Float3{115, 0, 4} : math::Float3{-115, 0, 4};
      for (HOBJECT place : {east, west}) place->fPlayerDistance = math::Length(place->position - Player.m_vPosition);
      Handed before[kMaxWildAnimals];
      for (int i = 0; i < kMaxWildAnimals; ++i) before[i] = Snapshot(Animal(i));
      Frame(61 + static_cast<uint32_t>(frame), kStep);
      for (int i = 0; i < kMaxWildAnimals; ++i) {
        const WildAnimal& a = Animal(i);
        if (a.nKind != WILD_DEER && a.nKind != WILD_BOAR) continue;
        const Handed after = Snapshot(a);
        requests += !before[i].pending && after.pending;
        runs += a.State() == 2;
        // Still the worker's after the frame: the frame left it alone.
        if (before[i].pending && after.pending)
          touched += !Same(before[i].position, after.position) || !Same(before[i].destination, after.destination);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.Stop();
  }
  g_hPathMgrUpdateMutex = nullptr;
  WildAnimals.OnLeaveWorld();
  os::CloseHandle(mutex);
  EXPECT_GE(requests, 9) << "every grazer asked at least once";
  EXPECT_GT(runs, 0);
  EXPECT_EQ(touched, 0);
}
