/*
 * Checks how the engine turns elapsed time into a frame time, a frame rate and its own clock, how
 * it keeps the next world's name and the quit message, and how its update removes marked objects.
 * The timing tests move a virtual clock by hand, so their expected values are plain arithmetic and
 * nothing sleeps. The update tests run Init first and load a small model from a temporary folder.
 * Engine, settings and console are globals, so a test sets the state it depends on before it acts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "platform/os/clock.h"
#include "render/object_mgr.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_meshes.h"

class FrameGate : public testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the timer is read below; otherwise the previous time would come from the
    // real clock and the first frame would span two different clocks.
    os::UseVirtualClock(true);
    Engine.Construct();
    // Starts the measurement at the present, so the first frame lasts exactly as long as the clock
    // is advanced.
    Engine.m_dPrevTime = HighResTimer(4);
  }
  // One frame after `seconds` of real time.
  float Frame(double seconds) {
    os::AdvanceVirtualClock(seconds);
    EXPECT_TRUE(Engine.AcceptFrame());
    return Engine.m_fFrameTime;
  }
};

// The stall is clamped to 0.5 s first and multiplied afterwards: 2 s with fast forward gives 0.5 x
// 100 = 50, and at speed 0.5 it gives 25. The raw time keeps the full 2 s.
TEST_F(FrameGate, ClampFastForwardAndTimeSpeed) {
  struct Case {
    double stall;
    bool fastForward;
    float speed;
    float expected;
  } cases[] = {
      {0.02, false, 1.0f, 0.02f}, {2.0, false, 1.0f, 0.5f},  {2.0, true, 1.0f, 50.0f},
      {2.0, true, 0.5f, 25.0f},   {0.1, false, 2.0f, 0.2f},  {0.5, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Engine.m_bFastForward = c.fastForward;
    g_Settings.GlobalTimeSpeed = c.speed;
    EXPECT_FLOAT_EQ(Frame(c.stall), c.expected) << c.stall << " s, x100 " << c.fastForward << ", speed " << c.speed;
    EXPECT_NEAR(Engine.m_dFrameTimeRaw, c.stall, 1e-9);
  }
}

TEST_F(FrameGate, FrameRateAveragesThreeWindowsBeforeTheTimeSpeed) {
  g_Settings.GlobalTimeSpeed = 0.0f;  // the frame time is 0, the frame rate still moves
  // Frames of 30 ms: a window closes when its sum passes 0.1 s, after 4 frames.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Frame(0.03), 0.0f);
  // Three frames sum to 0.09 s, so no window has closed and the average has not moved.
  EXPECT_FLOAT_EQ(Engine.m_fFpsAverage, 0.0f);
  Frame(0.03);
  EXPECT_NEAR(Engine.m_fFps[2], 4 / 0.12f, 1e-3);
  // The newest window goes in the last place. The average divides by three even while the other
  // two are still 0, so it reads 33.3 / 3 = 11.1.
  EXPECT_NEAR(Engine.m_fFpsAverage, 4 / 0.12f / 3, 1e-3);
  for (int i = 0; i < 8; ++i) Frame(0.03);
  EXPECT_NEAR(Engine.m_fFps[0], 33.333f, 1e-2);
  EXPECT_NEAR(Engine.m_fFpsAverage, 33.333f, 1e-2);
  EXPECT_EQ(Engine.m_nFpsFrames, 0u);
  // Three windows of 20 ms frames replace them one by one, oldest first.
  for (int i = 0; i < 6; ++i) Frame(0.02);
  EXPECT_NEAR(Engine.m_fFps[2], 50.0f, 1e-2);
  // The six frames close one window at 6 / 0.12 = 50, which pushes out the oldest of the three:
  // (33.3 + 33.3 + 50) / 3 = 38.9.
  EXPECT_NEAR(Engine.m_fFpsAverage, (33.333f + 33.333f + 50.0f) / 3, 2e-2);
}

// The clock adds up frame times after the clamp and the speed: 0.1 x 2 = 0.2, then the 2 s stall
// as 0.5 x 2 = 1. It therefore falls behind real time in a long stall.
TEST_F(FrameGate, EngineClockSumsScaledFrameTimes) {
  Engine.StartEngineClock();
  g_Settings.GlobalTimeSpeed = 2.0f;
  Frame(0.1);
  Frame(2.0);
  EXPECT_FLOAT_EQ(Engine.m_fEngineTime, 0.2f + 1.0f);
}

// A negative step is raised to 0 for the frame time, so nothing runs backwards, while the raw
// value keeps the -1.
TEST_F(FrameGate, TimerGoingBackGivesNoTime) {
  Engine.m_dPrevTime = HighResTimer(4) + 1.0;
  Frame(0.0);
  EXPECT_FLOAT_EQ(Engine.m_fFrameTime, 0.0f);
  EXPECT_DOUBLE_EQ(Engine.m_dFrameTimeRaw, -1.0);
}

TEST_F(FrameGate, MillisecondClock) {
  uint32_t a = Engine.ReadClockMs();
  os::AdvanceVirtualClock(1.5);
  EXPECT_EQ(Engine.ReadClockMs() - a, 1500u);
  // Each read moves the last reading to m_nMsPrev, so this difference belongs to the second read,
  // made in the line above.
  EXPECT_EQ(Engine.m_nMsNow - Engine.m_nMsPrev, 1500u);
}

TEST(WorldQueue, LastNameWinsAndIsCut) {
  // Raised first so that the drop to false shows: queuing a world switches the world's rendering
  // off.
  Engine.m_bRenderWorld = true;
  Engine.SetWorldToStart("maps\\first.map");
  Engine.SetWorldToStart("maps\\second.map");
  EXPECT_STREQ(Engine.m_szWorldToStart, "maps\\second.map");
  EXPECT_FALSE(Engine.m_bRenderWorld);
  std::string longName(300, 'w');
  Engine.SetWorldToStart(longName.c_str());
  // 127 characters and the terminator; a longer name is cut, not refused.
  EXPECT_EQ(std::strlen(Engine.m_szWorldToStart), 127u);
}

TEST(QuitPath, KeepsAtMost255Characters) {
  std::string text(400, 'q');
  EXPECT_TRUE(Engine.QuitWithMessage(text.c_str()));
  EXPECT_TRUE(Engine.m_bQuit);
  EXPECT_EQ(std::string(Engine.m_szQuitMessage), std::string(255, 'q'));
}

// The result tells whether a message is kept, not whether the program quits: m_bQuit stays set
// when the message is cleared.
TEST(QuitPath, EmptyOrNoTextClearsAKeptMessage) {
  EXPECT_TRUE(Engine.QuitWithMessage("no device"));
  EXPECT_FALSE(Engine.QuitWithMessage(""));
  EXPECT_FALSE(Engine.m_bQuitMessage);
  EXPECT_TRUE(Engine.QuitWithMessage("again"));
  EXPECT_FALSE(Engine.QuitWithMessage(nullptr));
  EXPECT_FALSE(Engine.m_bQuitMessage);
  EXPECT_TRUE(Engine.m_bQuit);
}

class EngineUpdate : public testing::Test {
 protected:
  void SetUp() override {
    game.Write("box.x", testing_support::kTriangleX);
    Engine.Init();
  }
  // Sets the deletion mark directly on the new object. Nothing is removed until Engine.Update()
  // runs.
  HOBJECT Add(uint8_t type, bool marked) {
    StrAddObjectParams params;
    params.type = type;
    std::strcpy(params.szFileName, "box.x");
    HOBJECT o = Engine.AddObject(&params);
    EXPECT_NE(o, nullptr);
    if (o) o->bMarkedForDeletion = marked;
    return o;
  }
  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

TEST_F(EngineUpdate, DeletesMarkedObjectsBelowTheLightEnd) {
  HOBJECT mesh = Add(OBJ_MESH, true);
  HOBJECT kept = Add(OBJ_MESH, false);
  HOBJECT skinned = Add(OBJ_SKINNED, true);
  HOBJECT light = Add(OBJ_LIGHT, true);
  HOBJECT projector = Add(OBJ_PROJECTOR, true);
  ASSERT_TRUE(Engine.Update());
  EXPECT_FALSE(mesh->bUsed);
  EXPECT_TRUE(kept->bUsed);
  EXPECT_FALSE(skinned->bUsed);
  EXPECT_FALSE(light->bUsed);
  EXPECT_TRUE(projector->bUsed) << "projector slots wait for a direct delete";
  float total = 0;
  // Update publishes the count after its deletions: of five objects, the unmarked mesh and the
  // projector remain.
  ASSERT_TRUE(Console.GetVariable("NumTotalObjects", total));
  EXPECT_EQ(total, 2.0f);
}

// A live instance object marked for deletion goes at the frame's end with
// the instanced-object manager's removing byte raised around its deletion;
// its instance lets go of it.
TEST_F(EngineUpdate, ALiveInstanceObjectIsDeletedUnderTheManagersRemovingByte) {
  // The object and its instance point at each other, and both links are set by hand here. The
  // deletion has to clear the instance's side, or it would keep a handle to a freed slot.
  ObjectInstance instance;
  HOBJECT tree = Add(OBJ_MESH, true);
  tree->bInstance = true;
  tree->pInstance = &instance;
  instance.hObject = tree;
  ASSERT_TRUE(Engine.Update());
  EXPECT_FALSE(tree->bUsed);
  EXPECT_EQ(instance.hObject, nullptr);
  EXPECT_FALSE(ObjectMgr.m_bRemoving) << "lowered again after the deletion";
}

TEST_F(EngineUpdate, DoesNothingWhileSwitchedOff) {
  g_Settings.UpdateEngine = 0;
  HOBJECT mesh = Add(OBJ_MESH, true);
  EXPECT_FALSE(Engine.Update());
  EXPECT_TRUE(mesh->bUsed);
}

// A plain TEST without the fixture, so Init has not been called for it.
TEST(EngineUpdateBeforeInit, Refuses) { EXPECT_FALSE(Engine.Update()); }

TEST_F(EngineUpdate, TraceLinesOnlyWithDebug) {
  Engine.Update();
  EXPECT_STRNE(Console.GetLine(1), "********* Engine Update 50");
  g_Settings.Debug = 1;
  Engine.Update();
  EXPECT_STREQ(Console.GetLine(0), "*** exiting  Engine::Update()");
  EXPECT_STREQ(Console.GetLine(1), "********* Engine Update 50");
}

TEST_F(EngineUpdate, WarnsAboutTooManyObjects) {
  for (int i = 0; i < 9181; ++i) Add(OBJ_MESH, false);
  Engine.Update();
  // The warning is expected as the newest line, which holds only with the debug traces off, since
  // the exit trace would follow it.
  EXPECT_STREQ(Console.GetLine(0), "Warning - Large m_TotalObjects == 9181");
}
