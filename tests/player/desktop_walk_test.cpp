// The player on a desktop: the program runs the sample map in a real window
// of an X server of the test's own, and W, a mouse move and Space sent
// through that server walk the player, turn the view and make him jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/main_game.h"
#include "engine/frame/winmain.h"
#include "engine/mouse.h"
#include "platform/gpu/mode.h"
#include "platform/input/desktop.h"
#include "platform/os/clock.h"
#include "platform/os/desktop.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "player/player.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

namespace {

using testing_support::RunOnDisplay;

// Each step of the set-up needs the one before it: the X server must be up before the desktop is
// opened, and the desktop open before its devices are used. TearDown gives them back in reverse
// order, and x_, declared first, is destroyed last.
class DesktopWalk : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = testing_support::MissingPrograms({"Xvfb", "xdotool"}); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing;
    x_.emplace();
    ASSERT_TRUE(x_->Started()) << "Xvfb did not start";
    std::string why;
    ASSERT_TRUE(os::OpenDesktop(why)) << why;
    ASSERT_TRUE(input::UseDesktopDevices(why)) << why;
    gpu::RequestMode(gpu::Mode::RecordOnly);
    namespace fs = std::filesystem;
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game", game.path(), fs::copy_options::recursive);
    // Written after the copy, because fs::copy without an overwrite option fails on a file that
    // already exists.
    game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\n");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    os::UseVirtualClock(true);
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skipped SetUp too; x_ is then still empty and no desktop
    // was opened.
    if (!x_) return;
    input::ReleaseDesktopDevices();
    os::CloseDesktop();
  }

  std::optional<testing_support::XServer> x_;
  testing_support::TempDir game, appdata;
  // Declared after game, so the folder exists when it becomes the current one, and cwd is
  // destroyed before the folder is.
  testing_support::ScopedCurrentDir cwd{game.path()};
};

TEST_F(DesktopWalk, WTheMouseAndSpaceWalkTurnAndJumpThePlayer) {
  // Game frames at which the display is told something.
  constexpr uint32_t kFocus = 100, kWalk = 110, kStop = 230, kTurn = 240, kJump = 300, kLand = 310, kEnd = 400;
  math::Float3 walkFrom, walkTo;
  double yawBefore = 0.0, yawAfter = 0.0;
  float ground = 0.0f, highest = -1e9f;
  uint32_t last = 0;
  bool closing = false;
  os::SetIdleHook([&] {
    if (closing) return;
    // The clock moves on every idle call, the steps below only when m_nFrame has changed, so a
    // command goes out once even if several calls fall in one frame.
    os::AdvanceVirtualClock(1.0 / 60.0);
    const uint32_t frame = MainGame.m_nFrame;
    if (frame == last) return;  // one step per game frame
    last = frame;
    // With --sync xdotool waits for the window and for its focus, which the key events from frame
    // 110 on depend on.
    if (frame == kFocus) RunOnDisplay("xdotool search --sync --name '^Tillholm$' windowfocus --sync mousemove --window %1 300 300");
    if (frame == kWalk) {
      walkFrom = Player.m_vPosition;
      RunOnDisplay("xdotool keydown w");
    }
    if (frame == kStop) {
      RunOnDisplay("xdotool keyup w");
      walkTo = Player.m_vPosition;
      yawBefore = Mouse.m_State.yaw;
      RunOnDisplay("xdotool mousemove_relative -- 120 0");
    }
    // Read at frame 260, 30 frames after the pointer was moved at frame 230.
    if (frame == kTurn + 20) yawAfter = Mouse.m_State.yaw;
    if (frame == kJump) {
      ground = Player.m_vPosition.y;
      RunOnDisplay("xdotool keydown space");
    }
    if (frame > kJump) highest = std::max(highest, Player.m_vPosition.y);
    if (frame == kLand) RunOnDisplay("xdotool keyup space");
    if (frame >= kEnd) {
      // From here on the hook returns at its first line, so the close is posted once.
      closing = true;
      os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
    }
  });
  ASSERT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
  // The hook holds references to this function's locals and must be gone before they are.
  os::SetIdleHook(nullptr);
  EXPECT_GT(std::hypot(walkTo.x - walkFrom.x, walkTo.z - walkFrom.z), 2.0f) << "W walks";
  EXPECT_GT(std::fabs(yawAfter - yawBefore), 0.2) << "the mouse turns the view";
  EXPECT_GT(highest - ground, 0.1f) << "Space jumps";
}

}  // namespace
