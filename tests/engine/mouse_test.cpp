// The mouse: buffered reads on the window timer, the angles and their
// limits, the buttons, the pad and controller feed, and its set-up.
#include <gtest/gtest.h>

#include "engine/command_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "engine/mouse.h"
#include "people/dialog.h"
#include "tests/support/hero_dialog_scene.h"
#include "platform/input/faults.h"
#include "platform/input/keyboard.h"
#include "platform/input/keys.h"
#include "platform/input/mouse.h"
#include "platform/input/pads.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "tests/engine/input_rig.h"
#include "ui/menu.h"

namespace {

using input_rig::InputRig;
using input_rig::StartedInput;

class MouseInput : public StartedInput {
 protected:
  void SetUp() override {
    StartedInput::SetUp();
    Engine.m_nFrame = 31;  // past the first frames, when the angles start to move
    g_KeySettings.MSensitivity = 0.4f;
  }
  MouseState& state = Mouse.m_State;
};

TEST_F(MouseInput, StartsFacingPi) {
  EXPECT_TRUE(Mouse.IsInitialised());
  EXPECT_DOUBLE_EQ(state.yaw, static_cast<double>(3.1415927f));
  EXPECT_DOUBLE_EQ(state.pitch, 0.0);
}

TEST_F(MouseInput, YawGrowsBySensitivityTimesCountsTimesAHundredth) {
  // 100 counts at sensitivity 0.4: 0.4 x 100 x 0.01 = 0.4 rad.
  double before = state.yaw;
  input::MoveMouse(100, 0);
  Tick();
  EXPECT_NEAR(state.yaw - before, 0.4, 1e-6);
  EXPECT_DOUBLE_EQ(state.dx, 100.0);
  EXPECT_NEAR(state.lookX, 0.4 * 100 * 0.01, 1e-6);
  Tick();  // nothing moved since
  EXPECT_DOUBLE_EQ(state.dx, 0.0);
  EXPECT_NEAR(state.yaw - before, 0.4, 1e-6);
}

TEST_F(MouseInput, TheAnglesWaitForTheFirstFramesOutsideTheMenu) {
  Engine.m_nFrame = 30;
  double yaw = state.yaw;
  input::MoveMouse(50, 50);
  Tick();
  EXPECT_DOUBLE_EQ(state.yaw, yaw);
  EXPECT_DOUBLE_EQ(state.dy, 70.0);  // the movement itself is kept
  Menu.On(0);
  input::MoveMouse(50, 0);
  Tick();
  EXPECT_GT(state.yaw, yaw);
}

TEST_F(MouseInput, PitchIsHeldInPlayButNotInTheMenu) {
  struct Case {
    bool menu, dialog, tab;
    bool limited;
  } cases[] = {
      {false, false, false, true},
      {true, false, false, false},
      {false, true, false, false},
      {false, false, true, false},
  };
  for (const Case& c : cases) {
    Menu.m_bActive = c.menu;
    testing_support::SetHeroDialogRunning(c.dialog);
    Player.m_bCursorMode = c.tab;
    state.pitch = 0.0;
    for (int i = 0; i < 20; ++i) {
      input::MoveMouse(0, 2000);
      Tick();
    }
    if (c.limited)
      EXPECT_DOUBLE_EQ(state.pitch, EMouse::kPitchLimit);
    else
      EXPECT_GT(state.pitch, EMouse::kPitchLimit) << c.menu << c.dialog << c.tab;
  }
}

TEST_F(MouseInput, InvertingTurnsTheVerticalMovementInPlayOnly) {
  g_D3DMain.m_VideoSettings.InvertMouse = true;
  input::MoveMouse(0, 10);
  Tick();
  EXPECT_DOUBLE_EQ(state.dy, -14.0);
  EXPECT_NEAR(state.lookY, 0.4 * 10 * 0.01, 1e-6);
  Menu.On(0);
  input::MoveMouse(0, 10);
  Tick();
  EXPECT_DOUBLE_EQ(state.dy, 14.0);
  EXPECT_NEAR(state.lookY, 0.04 + 0.4 * 10 * 0.005, 1e-6);  // finer in the menu
}

TEST_F(MouseInput, ButtonsAreKeyCodes256To258) {
  for (int button = 0; button < 4; ++button) input::SetMouseButton(button, true);
  Tick();
  for (int button = 0; button < 4; ++button) EXPECT_EQ(state.buttons[button], 1) << button;
  EXPECT_TRUE(CommandMgr.IsLeftMouseDown());
  EXPECT_TRUE(CommandMgr.IsKeyDown(257));
  EXPECT_TRUE(CommandMgr.IsKeyDown(258));
  EXPECT_FALSE(CommandMgr.IsKeyDown(259));  // button 3 stays with the mouse
  input::SetMouseButton(0, false);
  Tick();
  EXPECT_FALSE(CommandMgr.IsCommandActive(12));
}

TEST_F(MouseInput, AnyMovementWhileAPadIsActiveSwitchesToKeyboardAndMouse) {
  input::ConnectPad(0, nullptr);
  Frame();
  ASSERT_EQ(g_Input.activeDevice, 0);
  input::MoveMouse(0, 1);
  Tick();
  EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 0);

  input::SetPadButton(0, input::PAD_X, true);
  Frame();
  ASSERT_EQ(g_Input.activeDevice, 0);
  input::TurnMouseWheel(120);
  Tick();
  EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
}

TEST_F(MouseInput, TheActivePadsRightStickTurnsTheCamera) {
  input::ConnectPad(0, nullptr);
  input::SetPadThumbs(0, 0, 0, 32767, 32767);
  Frame();
  Tick();
  EXPECT_NEAR(state.dx, 30 * 1.0 * 0.4, 1e-6);
  EXPECT_NEAR(state.dy, -30 * 1.0 * 0.4, 1e-6);
}

TEST_F(MouseInput, TheActivePadMovesTheCursorOfTheTabScreen) {
  input::ConnectPad(0, nullptr);
  Player.m_bCursorMode = true;
  input::SetPadThumbs(0, 32767, 0, 0, 0);
  input::SetPadButton(0, input::PAD_DPAD_UP, true);
  Frame();
  Tick();
  EXPECT_NEAR(state.dx, 20 * 1.0 * 0.4, 1e-6);
  EXPECT_NEAR(state.dy, -16 * 0.4, 1e-6);
  // Not on the map screen, which moves its own way.
  Menu.On(EMenu::kMapPage);
  Tick();
  EXPECT_DOUBLE_EQ(state.dx, 0.0);
}

TEST_F(MouseInput, TheMenuPutsTheAnglesBack) {
  state.yaw = 1.0;
  state.pitch = 0.25;
  Mouse.SaveState();
  Menu.On(0);
  input::MoveMouse(300, -200);
  Tick();
  EXPECT_NE(state.yaw, 1.0);
  Menu.Off();
  Mouse.RestoreState();
  EXPECT_DOUBLE_EQ(state.yaw, 1.0);
  EXPECT_DOUBLE_EQ(state.pitch, 0.25);
}

TEST_F(MouseInput, ALostMouseIsAcquiredAgainAndTheNextTickReads) {
  input::FailNth(input::Fault::MouseRead, 1);
  input::MoveMouse(10, 0);
  Tick();  // the read fails, the mouse is acquired again (its buffer starts empty)
  EXPECT_DOUBLE_EQ(state.dx, 0.0);
  input::MoveMouse(20, 0);
  Tick();
  EXPECT_DOUBLE_EQ(state.dx, 20.0);
}

TEST_F(MouseInput, SensitivityIsKeptAtLeastAHundredth) {
  g_KeySettings.MSensitivity = 0.0f;
  Tick();
  EXPECT_FLOAT_EQ(g_KeySettings.MSensitivity, 0.01f);
}

TEST_F(MouseInput, ReleaseStopsTheTimerAndClearsTheState) {
  input::SetMouseButton(1, true);
  Tick();
  Mouse.Release();
  EXPECT_FALSE(Mouse.IsInitialised());
  EXPECT_DOUBLE_EQ(state.yaw, 0.0);
  EXPECT_EQ(state.buttons[1], 0);
  // No timer: the keyboard is no longer read either.
  input::SendKey(input::FindKey("W")->dik, true, nullptr);
  Tick();
  EXPECT_FALSE(CommandMgr.IsCommandActive(3));
}

TEST_F(InputRig, AMouseThatCannotBeMadeLeavesNoTimer) {
  for (input::Fault fault : {input::Fault::MouseCreate, input::Fault::MouseSetDataFormat,
                             input::Fault::MouseSetCooperativeLevel, input::Fault::MouseSetBufferSize}) {
    CreateDirectInput();
    input::FailNth(fault, 1);
    Mouse.Init(window);
    EXPECT_FALSE(Mouse.IsInitialised()) << static_cast<int>(fault);
    EXPECT_FALSE(os::KillTimer(window, EMouse::kTimerId));
    ReleaseInput();
  }
}

TEST_F(InputRig, AMouseThatCannotBeAcquiredYetStillStartsTheTimer) {
  CreateDirectInput();
  input::FailNth(input::Fault::MouseAcquire, 1);
  Mouse.Init(window);
  EXPECT_TRUE(Mouse.IsInitialised());
  Tick();  // acquires it
  input::MoveMouse(5, 0);
  Tick();
  EXPECT_DOUBLE_EQ(Mouse.m_State.dx, 5.0);
}

// A resize while the menu is open gives the menu its window back: the mouse
// is acquired at once, so the next tick reads it, and the keyboard is made
// again. Outside the menu only the keyboard is made again, and the mouse
// waits for the tick that finds it lost.
TEST_F(InputRig, AResizeInTheMenuTakesTheMouseAndTheKeyboardAgain) {
  for (bool menu : {true, false}) {
    SCOPED_TRACE(menu ? "menu open" : "menu closed");
    CreateDirectInput();
    input::FailNth(input::Fault::MouseAcquire, 1);
    Mouse.Init(window);
    CommandMgr.CreateKeyboard(window);
    ASSERT_TRUE(CommandMgr.HasKeyboard());
    ASSERT_TRUE(Engine.m_bDirectKeyboard);
    Menu.m_bActive = menu;
    input::FailNth(input::Fault::KeyboardCreate, 1);
    g_D3DMain.OnResize();
    EXPECT_FALSE(CommandMgr.HasKeyboard()) << "the keyboard was made again (and the injected failure met it)";
    input::ClearFaults();
    input::MoveMouse(5, 0);
    Tick();
    EXPECT_DOUBLE_EQ(Mouse.m_State.dx, menu ? 5.0 : 0.0);
    Menu.m_bActive = false;
    Engine.DisableDirectKeyboard();
    Mouse.Release();
    ReleaseInput();
  }
}

}  // namespace
