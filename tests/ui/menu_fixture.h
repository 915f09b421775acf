#pragma once
// The menu over the HUD's device: frames of its update, the cursor moved
// to a pixel or onto an item, the mouse button, and clicks as releases.
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "engine/core/program.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/mouse.h"
#include "render/d3dmain.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/hud_fixture.h"
#include "ui/menu.h"

namespace menu_testing {

using hud_testing::HudTest;

constexpr float kSixtieth = 1.0f / 60.0f;

class MenuTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    g_UserFolder = user.path() + "\\Tillholm";
    user.Write("Tillholm/Save/.keep", "");
    Engine.m_szWorldToStart[0] = 0;
    const std::filesystem::path source = std::filesystem::path(std::getenv("TILLHOLM_SOURCE_DIR")) / "game";
    std::filesystem::copy(source / "sfx/system/menu.wav", std::filesystem::path(game.path()) / "sfx/system/menu.wav");
  }
  void TearDown() override {
    Menu.Off();
    Engine.m_bWorldLoaded = false;
    g_Settings.GlobalTimeSpeed = 1.0f;
    Mouse.m_State = MouseState{};
    HudTest::TearDown();
  }
  // A game frame's menu step.
  static void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      Engine.m_fFrameTime = kSixtieth;
      Menu.Update();
    }
  }
  // The cursor to a pixel (the mouse's two angles span the screen over 0..pi).
  static void MoveTo(float x, float y) {
    Mouse.m_State.yaw = x / static_cast<float>(g_D3DMain.ScreenWidth) * std::numbers::pi;
    Mouse.m_State.pitch = y / static_cast<float>(g_D3DMain.ScreenHeight) * std::numbers::pi;
  }
  static void MoveOnto(const MenuItem& item) {
    MoveTo((item.fLeft + item.fRight) * 0.5f, (item.fTop + item.fBottom) * 0.5f);
  }
  static void Button(bool down) {
    Mouse.m_State.buttons[0] = down;
    Step();
  }
  // Presses on one item and releases over another (or the same).
  static void Click(int pressOn, int releaseOn) {
    MoveOnto(*Menu.FindItem(pressOn));
    Button(true);
    MoveOnto(*Menu.FindItem(releaseOn));
    Button(false);
  }
  static void OpenAt(MenuPage page) {
    Menu.On(page);
    Step();  // the main page is built at the next frame
  }
  bool KeysFileExists() const { return user.Exists("Tillholm/Save/keys.cfg"); }

  testing_support::TempDir user;
};

}  // namespace menu_testing
