// The player walks the sample map as `make run` runs it: the program in
// process, headless, on the fixed step, with an input script of the
// `--input` format holding W (and Left Shift) for three seconds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/frame/winmain.h"
#include "engine/main_game.h"
#include "platform/gpu/mode.h"
#include "platform/input/event_script.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "player/player.h"
#include "tests/support/temp_dir.h"

namespace {

// Where the player stands when the keys go down and once he has stopped.
struct Walk {
  math::Float3 from, to;
  float Distance() const { return std::hypot(to.x - from.x, to.z - from.z); }
};

class WalkScript : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    gpu::RequestMode(gpu::Mode::RecordOnly);
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game", game.path(), fs::copy_options::recursive);
    game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\n");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    os::UseVirtualClock(true);
  }

  // Runs the program with the script (its times count from the start) and
  // closes it at `seconds`.
  Walk Run(const std::string& script, double down, double seconds) {
    input::EventScript events;
    std::vector<std::string> errors;
    EXPECT_TRUE(events.Parse(script, "walk", errors)) << (errors.empty() ? "" : errors[0]);
    Walk walk;
    double now = 0.0;
    bool closing = false, started = false;
    os::SetIdleHook([&] {
      if (closing) return;
      os::AdvanceVirtualClock(1.0 / 60.0);
      now += 1.0 / 60.0;
      if (!started && now >= down) {
        walk.from = Player.m_vPosition;
        started = true;
      }
      events.DeliverDueEvents(os::FindWindow("Tillholm", "Tillholm"));
      if (now >= seconds) {
        walk.to = Player.m_vPosition;
        closing = true;
        os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
      }
    });
    EXPECT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
    os::SetIdleHook(nullptr);
    return walk;
  }

  testing_support::TempDir game, appdata;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

// The walk limit ramps from 0.02 to its full value over 2 s: 0.05 a step on
// average, then the full limit for the third second, 60 steps a second.
TEST_F(WalkScript, WHeldThreeSecondsWalksAlongTheStartFacing) {
  const Walk walk = Run("6 key down W\n9 key up W\n", 6.0, 11.0);
  EXPECT_NEAR(walk.Distance(), 120 * 0.05f + 60 * 0.08f, 0.3f);
  RecordProperty("metres", std::to_string(walk.Distance()));
  EXPECT_NEAR(walk.to.x, walk.from.x, 0.1f) << "the start point faces +z";
  EXPECT_GT(walk.to.z, walk.from.z);
}

TEST_F(WalkScript, WithLeftShiftThePlayerSprints) {
  const Walk walk = Run("6 key down LSHIFT\n6 key down W\n9 key up W\n9 key up LSHIFT\n", 6.0, 11.0);
  EXPECT_NEAR(walk.Distance(), 120 * 0.08f + 60 * 0.14f, 0.5f);
  RecordProperty("metres", std::to_string(walk.Distance()));
}

}  // namespace
