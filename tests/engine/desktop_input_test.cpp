// The engine's input on a desktop: keys, buttons and motion sent through an
// X server of the test's own reach the key bindings and the mouse's angles
// (what the player camera turns by), as the window timer reads them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "engine/command_mgr.h"
#include "engine/engine.h"
#include "engine/mouse.h"
#include "platform/input/desktop.h"
#include "platform/os/desktop.h"
#include "tests/engine/input_rig.h"
#include "tests/support/x_server.h"

namespace {

using testing_support::RunOnDisplay;

class DesktopInput : public input_rig::InputRig {
 protected:
  void SetUp() override {
    if (const std::string missing = testing_support::MissingPrograms({"Xvfb", "xdotool"}); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing;
    x_.emplace();
    ASSERT_TRUE(x_->Started()) << "Xvfb did not start";
    std::string why;
    ASSERT_TRUE(os::OpenDesktop(why)) << why;
    ASSERT_TRUE(input::UseDesktopDevices(why)) << why;
    InputRig::SetUp();  // the rig's window is a real one now
    ASSERT_NE(os::DesktopWindow(window), nullptr);
    os::ShowWindow(window, os::SW_SHOWNORMAL);
    ASSERT_EQ(RunOnDisplay("xdotool search --sync --name '^InputRig$' windowfocus --sync"), 0);
    TickUntil([] { return false; }, 300);  // the focus arrives
    StartInput();
    Engine.m_nFrame = 31;  // past the first frames, when the angles start to move
    g_KeySettings.MSensitivity = 0.4f;
  }
  void TearDown() override {
    InputRig::TearDown();
    input::ReleaseDesktopDevices();
    os::CloseDesktop();
  }

  // Timer ticks, on the real clock too, until `done` or the time is up.
  bool TickUntil(const std::function<bool()>& done, int milliseconds = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  std::optional<testing_support::XServer> x_;
};

TEST_F(DesktopInput, AKeyAndAButtonOnTheDisplayMakeTheirBoundCommandsActive) {
  constexpr int kForward = 3, kLeftButtonCommand = 12;  // W and the left button by default
  // The button is the window's while the pointer is over it.
  ASSERT_EQ(RunOnDisplay("xdotool keydown w mousemove_relative -- 5 5 mousedown 1"), 0);
  EXPECT_TRUE(TickUntil([] { return CommandMgr.IsCommandActive(kForward); })) << "W does not walk forward";
  EXPECT_TRUE(TickUntil([] { return CommandMgr.IsCommandActive(kLeftButtonCommand); }));
  EXPECT_TRUE(CommandMgr.IsLeftMouseDown());
  ASSERT_EQ(RunOnDisplay("xdotool keyup w mouseup 1"), 0);
  EXPECT_TRUE(TickUntil([] {
    return !CommandMgr.IsCommandActive(kForward) && !CommandMgr.IsCommandActive(kLeftButtonCommand);
  }));
}

TEST_F(DesktopInput, MotionOnTheDisplayTurnsTheMousesAnglesBySensitivityTimesCounts) {
  const MouseState before = Mouse.m_State;
  // 100 counts right at sensitivity 0.4: 0.4 x 100 x 0.01 = 0.4 rad of yaw;
  // 50 down count 1.4 times: 0.4 x 70 x 0.01 = 0.28 rad of pitch.
  ASSERT_EQ(RunOnDisplay("xdotool mousemove_relative -- 100 50"), 0);
  auto turned = [&] {
    return Mouse.m_State.yaw - before.yaw > 0.4 - 1e-6 && Mouse.m_State.pitch - before.pitch > 0.28 - 1e-6;
  };
  EXPECT_TRUE(TickUntil(turned)) << "yaw " << Mouse.m_State.yaw - before.yaw << ", pitch "
                                 << Mouse.m_State.pitch - before.pitch;
  EXPECT_NEAR(Mouse.m_State.yaw - before.yaw, 0.4, 1e-6);
  EXPECT_NEAR(Mouse.m_State.pitch - before.pitch, 0.28, 1e-6);
}

}  // namespace
