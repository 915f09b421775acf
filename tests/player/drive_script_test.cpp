// The input `make run` plays, run as it runs it: the program in process,
// headless, on the fixed step. The player walks to the sample tractor and
// takes it with E; W held on the open ground north of the farm drives it,
// never past its limit of 12.222222 x 0.9 for its 100 BHP; S stops it and E
// gets him out again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/frame/winmain.h"
#include "platform/gpu/mode.h"
#include "platform/input/event_script.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "player/player.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DriveScript, TheRunsInputTakesTheTractorDrivesItBelowItsLimitAndLeavesIt) {
  namespace fs = std::filesystem;
  testing_support::TempDir game, appdata;
  testing_support::ScopedCurrentDir cwd{game.path()};
  const fs::path source = std::getenv("TILLHOLM_SOURCE_DIR");
  gpu::RequestMode(gpu::Mode::RecordOnly);
  fs::copy(source / "game", game.path(), fs::copy_options::recursive);
  game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nrunworld maps\\map1.map\n");
  os::SetProgramFolder(game.path());
  os::SetEnv("APPDATA", appdata.path());
  os::UseVirtualClock(true);
  input::EventScript events;
  std::vector<std::string> errors;
  ASSERT_TRUE(events.Load((source / "tools" / "run-sample.events").string(), errors))
      << (errors.empty() ? "" : errors[0]);

  HOBJECT driven = nullptr;
  float fastest = 0.0f, enteredAt = 0.0f, leftAt = 0.0f;
  math::Float3 from, to;
  std::string name;
  double now = 0.0;
  bool closing = false;
  os::SetIdleHook([&] {
    if (closing) return;
    os::AdvanceVirtualClock(1.0 / 60.0);
    now += 1.0 / 60.0;
    events.DeliverDueEvents(os::FindWindow("Tillholm", "Tillholm"));
    if (Player.m_bDrive) {
      if (!driven) {
        enteredAt = static_cast<float>(now);
        name = Player.m_hObject ? Player.m_hObject->szName : "";
        from = Player.m_vPosition;
      }
      to = Player.m_vPosition;
      driven = Player.m_hObject;
      fastest = std::max(fastest, std::fabs(Player.m_fSpeed));
    } else if (driven && leftAt == 0.0f) {
      leftAt = static_cast<float>(now);
    }
    if (now >= 25.5) {
      closing = true;
      os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
    }
  });
  EXPECT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
  os::SetIdleHook(nullptr);
  ASSERT_NE(driven, nullptr) << "E at the tractor";
  EXPECT_EQ(name, "Tractor1");
  EXPECT_NEAR(enteredAt, 14.6f, 0.1f);
  EXPECT_GT(to.z - from.z, 20.0f) << "driven north";
  EXPECT_LE(fastest, 12.222222f * 0.9f + 0.2f) << "the tractor's limit";
  RecordProperty("fastest", std::to_string(fastest));
  EXPECT_NEAR(leftAt, 24.6f, 0.2f) << "E got him out again";
  EXPECT_FALSE(Player.m_bDrive);
}

}  // namespace
