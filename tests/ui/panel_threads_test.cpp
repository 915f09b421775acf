// The field worker's warnings on its own thread while the main thread runs
// the game's frames with their HUD passes, as the game does: every tick the
// worker ploughs a growing crop of the player's and raises warning 4; the
// main thread hands the warnings to the HUD and ages its messages. Run under
// ThreadSanitizer (the tsan preset) as well: no race, and the warning comes
// up once every 30 s of frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/worker_handles.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "tests/render/render_fixture.h"
#include "tests/support/hud_messages.h"
#include "tests/support/worker_loop.h"
#include "tests/world/field_fixture.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

using field_testing::Arable;
using field_testing::FieldSpec;

class PanelThreads : public field_testing::FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    testing_support::LoadSampleTexts();
    ASSERT_EQ(render_testing::StartTestDevice(640, 480), S_OK);
  }
  void TearDown() override {
    FieldTest::TearDown();
    MeshMgr.DeleteAllMeshes();  // the field markers' mesh, made on the device
    g_D3DMain.ReleaseDevice();
  }
};

TEST_F(PanelThreads, TheFieldWorkersWarningComesUpOnceEveryThirtySecondsOfHudFrames) {
  Enter({FieldSpec::Grid(0, 0, 10, 10, Arable(PF_PLOUGHED | PF_CULTIVATED))});
  Env.m_dwDayOfYear = 50;
  FieldMgr.m_iCurrentField = 0;
  Camera.m_vPosition = {5, 10, 5};
  const math::Float3 centre = FieldMgr.m_Fields[0].vCentre, north{0, 0, 1};

  std::atomic<int> ticks{0};
  testing_support::WorkerLoop worker(g_hFUpdateMutex, [&ticks] {
    FieldMgr.ThreadUpdate();
    ++ticks;
  });
  ASSERT_TRUE(worker.Started());
  constexpr float kStep = 0.05f;
  std::vector<float> shownAt;
  int frames = 0;
  for (float t = 0.0f; t < 70.0f; t += kStep, ++frames) {
    // A crop of the player's that the player's plough destroys again.
    FieldMgr.DebugSowField(0);
    FieldMgr.QueueFieldWork(FW_WHOLE_FIELD | FW_PLOUGH, 0, centre, centre, north, 0, true);
    const size_t before = testing_support::QueuedMessages().size();
    FieldMgr.Update();
    if (testing_support::QueuedMessages().size() > before) {
      shownAt.push_back(t);
      EXPECT_EQ(testing_support::QueuedWarnings(), std::vector<int32_t>{EFieldMgr::kCropDestroyed});
    }
    Engine.m_fFrameTime = kStep;
    UpdatePanel();
    RenderPanel();
    // A whole tick of the worker after this frame's work, however busy the
    // machine: a fixed pause let a loaded machine skip ticks and the warning.
    for (const int next = ticks + 2; ticks < next;) std::this_thread::yield();
  }
  worker.Stop();
  ASSERT_EQ(shownAt.size(), 3u) << "in 70 s, over " << frames << " frames";
  EXPECT_LT(shownAt[0], 1.0f) << "the first tick's warning";
  for (size_t i = 1; i < shownAt.size(); ++i) {
    EXPECT_GE(shownAt[i] - shownAt[i - 1], 30.0f - kStep / 2);
    EXPECT_LT(shownAt[i] - shownAt[i - 1], 31.0f) << "the worker warns every tick";
  }
}

// A worker that adds messages and warnings itself, as the HUD lets it,
// while the main thread ages the queue: the queue's lock keeps them apart.
TEST_F(PanelThreads, AWorkerAddsMessagesWhileTheHudPassesAgeThem) {
  std::atomic<bool> running{true};
  std::atomic<int> added{0};
  std::thread worker([&] {
    for (int i = 0; running; ++i) {
      AddPanelInfo(i % 2 ? "Odd" : "Even", 1, "From the worker", false, 0, kHudWhite);
      ShowPanelWarning(i % 31);
      ++added;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  for (int frame = 0; frame < 2000; ++frame) {
    Engine.m_fFrameTime = 0.5f;
    UpdatePanel();
    RenderPanel();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  running = false;
  worker.join();
  EXPECT_GT(added, 100);
  const std::vector<std::string> queued = testing_support::QueuedMessages();
  EXPECT_LE(queued.size(), static_cast<size_t>(MAX_PANEL_INFO));
}

}  // namespace
