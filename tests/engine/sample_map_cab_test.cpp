// The sample game's tractor taken and left again in the running program:
// while the player drives, its dashboard and mirrors are drawn into their
// targets before the scene; afterwards their textures have their own views
// back and the targets are gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/engine.h"
#include "engine/frame/winmain.h"
#include "physics/ph_mirror.h"
#include "physics/ph_panel.h"
#include "platform/gpu/record.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/window.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/renderer.h"
#include "tests/support/temp_dir.h"

namespace {

// A first ride loads the panel texture and the text's glyphs for good; the
// second is measured.
constexpr int kFirstRide = 34, kFirstLeave = 37;
constexpr int kEnterFrame = 40, kCheckFrame = 44, kLeaveFrame = 48, kFrames = 52;

class SampleMapCab : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::copy(fs::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game", game.path(), fs::copy_options::recursive);
    // The building worker stays off: its merge of the far barn lands in
    // whichever frame the worker's timing gives, with GPU objects of its own.
    game.Write("ar.cfg", "BackupConsole 0\nStartMenu 0\nUpdateBuildings 0\nrunworld maps\\map1.map\n");
    os::SetProgramFolder(game.path());
    os::SetEnv("APPDATA", appdata.path());
    os::UseVirtualClock(true);
  }
  // The player gets in or out (the vehicle handling enables and disables
  // the dashboard and the mirrors).
  static void TakeTractor(bool take) {
    HOBJECT tractor = Engine.FindObject("Tractor1");
    ASSERT_TRUE(tractor && tractor->hTruck);
    if (take) {
      g_D3DMain.m_VideoSettings.DrawMirrors = true;
      Player.m_hVehicleToEnter = tractor;
      ASSERT_TRUE(Player.EnterVehicle());
    } else {
      Player.ExitVehicle(nullptr);
    }
  }
  // The frame's draws into the target, by their place in the frame.
  static std::vector<size_t> DrawsInto(const gpu::FrameRecord& frame, const gpu::RenderTargetView* target) {
    std::vector<size_t> out;
    for (size_t i = 0; i < frame.draws.size(); ++i)
      if (target && !frame.draws[i].renderTargets.empty() && frame.draws[i].renderTargets[0] == target->Id())
        out.push_back(i);
    return out;
  }

  testing_support::TempDir game;
  testing_support::TempDir appdata;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

}  // namespace

TEST_F(SampleMapCab, DrivingDrawsTheDashboardAndMirrorsBeforeTheSceneAndLeavingGivesTheirTexturesBack) {
  uint32_t liveBefore = 0, liveAfter = 0, presents = 0;
  std::vector<size_t> panelDraws, mirrorDraws;
  size_t frameDraws = 0;
  bool panelOn = false, mirrorOn = false, panelOwnView = false, mirrorOwnView = false;
  strTexture *panel = nullptr, *mirror = nullptr;
  int n = 0;
  os::SetIdleHook([&] {
    os::AdvanceVirtualClock(1.0 / 60.0);
    ++n;
    if (n == kFirstRide || n == kFirstLeave) TakeTractor(n == kFirstRide);
    // The quests' default map icon, which their first update (game frame
    // 40) loads while the tractor is taken, is loaded before the count.
    if (n == kFirstLeave) Renderer.AddTexture("hud_map_job.tga", false);
    if (n == kEnterFrame) {
      liveBefore = gpu::GetRecord().LiveTotal();
      TakeTractor(true);
      panelOn = PhPanel.IsEnabled();
      mirrorOn = PhMirror.IsEnabled();
      panel = Renderer.FindTexture("tractor01_panel.tga");
      mirror = Renderer.FindTexture("system_mirrors.tga");
    }
    if (n == kCheckFrame + 1) {
      const gpu::FrameRecord& frame = gpu::GetRecord().lastFrame;
      panelDraws = DrawsInto(frame, PhPanel.m_Target.pRTV);
      mirrorDraws = DrawsInto(frame, PhMirror.m_Target.pRTV);
      frameDraws = frame.draws.size();
      presents = gpu::GetRecord().presents;
    }
    if (n == kLeaveFrame) {
      TakeTractor(false);
      liveAfter = gpu::GetRecord().LiveTotal();
      panelOwnView = panel && !panel->overrideView;
      mirrorOwnView = mirror && !mirror->overrideView;
    }
    if (n == kFrames) os::PostMessage(os::FindWindow("Tillholm", "Tillholm"), os::WM_CLOSE, 0, 0);
  });
  ASSERT_EQ(WinMain(nullptr, nullptr, "", os::SW_SHOWNORMAL), 0);
  os::SetIdleHook(nullptr);

  EXPECT_TRUE(panelOn) << "the sample tractor names its panel texture";
  EXPECT_TRUE(mirrorOn);
  EXPECT_GT(presents, 0u);
  ASSERT_FALSE(panelDraws.empty()) << "the copy, the needles and the gear text";
  ASSERT_FALSE(mirrorDraws.empty()) << "the sky at least";
  std::vector<size_t> cab = panelDraws;
  cab.insert(cab.end(), mirrorDraws.begin(), mirrorDraws.end());
  std::sort(cab.begin(), cab.end());
  EXPECT_EQ(cab.back() + 1, cab.size()) << "the frame opens with the cab's targets";
  EXPECT_GT(frameDraws, cab.size()) << "the scene follows";
  EXPECT_TRUE(panelOwnView);
  EXPECT_TRUE(mirrorOwnView);
  EXPECT_LE(liveAfter, liveBefore);
}
