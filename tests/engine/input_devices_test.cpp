// Pads and the DirectInput controller: their values, buttons and triggers,
// which device is active, device arrival and removal, and the XInput test.
#include <gtest/gtest.h>

#include <string>

#include "engine/command_mgr.h"
#include "engine/input_devices.h"
#include "platform/input/controller.h"
#include "platform/input/faults.h"
#include "platform/input/keyboard.h"
#include "platform/input/keys.h"
#include "platform/input/pads.h"
#include "platform/os/env.h"
#include "player/player.h"
#include "tests/engine/input_rig.h"
#include "ui/menu.h"

namespace {

using input_rig::InputRig;
using input_rig::StartedInput;

// Feeds pad, key and controller states into the input layer and checks the values, buttons and
// active device that come out in g_Input and CommandMgr. A state set through the input functions
// counts only after the next Frame() or Tick(). Pads go by their index as active device, and each
// switch also changes the command preset: 0 for the keyboard, 1 for a pad, 2 for the controller.
// Faults are armed before the call that should meet them, which is why the last test starts the
// input itself.
const input::ControllerModel kWheel{"Racing Wheel", 0x046D, 0xC29B, false, true};
// Arrives through DirectInput like the wheel but is recognised as an XInput device, so registering
// it too would read the same pad twice.
const input::ControllerModel kPadFace{"Controller (XBOX 360 For Windows)", 0x045E, 0x028E, true, false};

class Pads : public StartedInput {
 protected:
  // A connected pad, made active.
  void ActivePad(int pad) {
    // The pad needs no device notice here; the next Frame() finds it and makes it active.
    input::ConnectPad(pad, nullptr);
    Frame();
    ASSERT_EQ(g_Input.activeDevice, pad);
  }
};

TEST_F(Pads, ThumbsHaveDeadZonesAndTheLeftYPointsUp) {
  ActivePad(0);
  Menu.On(0);  // no shaping for play
  // The rows sit on both sides of each dead zone: 7848 gives 0 and 7849 passes for the left stick,
  // 8688 and 8689 for the right. Values past the zone are not stretched, so 7849 becomes 7849 /
  // 32767, about 0.24. An input of -32768 is held at -1, and only the left Y changes sign.
  struct Case {
    int16_t lx, ly, rx, ry;
    float moveX, moveY, lookX, lookY;
  } cases[] = {
      {7848, -7848, 8688, -8688, 0, 0, 0, 0},
      {7849, 0, 8689, 0, 7849 / 32767.0f, 0, 8689 / 32767.0f, 0},
      {32767, 32767, -32768, 32767, 1, -1, -1, 1},
      {-32768, -32768, 0, -9000, -1, 1, 0, -9000 / 32767.0f},
  };
  for (const Case& c : cases) {
    input::SetPadThumbs(0, c.lx, c.ly, c.rx, c.ry);
    Frame();
    EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_X], c.moveX) << c.lx;
    EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_Y], c.moveY) << c.ly;
    EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_LOOK_X], c.lookX) << c.rx;
    EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_LOOK_Y], c.lookY) << c.ry;
  }
}

TEST_F(Pads, TriggersPastOneHundredAreButtonsTenAndEleven) {
  ActivePad(0);
  // 100 is still released and 101 is pressed. The codes follow the button numbering from 260, so
  // 270 is button 10 and 271 is button 11. The last row checks that both let go again.
  struct Case {
    uint8_t left, right;
    bool button10, button11;
  } cases[] = {{100, 100, false, false}, {0, 101, false, true}, {101, 255, true, true}, {0, 0, false, false}};
  for (const Case& c : cases) {
    input::SetPadTriggers(0, c.left, c.right);
    Frame();
    EXPECT_EQ(CommandMgr.IsKeyDown(270), c.button10) << int{c.left};
    EXPECT_EQ(CommandMgr.IsKeyDown(271), c.button11) << int{c.right};
  }
}

TEST_F(Pads, ButtonsAreKeyCodesFrom260) {
  ActivePad(0);
  // Bit 12 appears twice: as key code 260 + 12 = 272 and as index 12 of the button array.
  input::SetPadButton(0, input::PAD_A, true);  // bit 12
  Frame();
  EXPECT_TRUE(CommandMgr.IsKeyDown(272));
  EXPECT_EQ(g_Input.buttons[12], 1);
  EXPECT_TRUE(CommandMgr.IsCommandActive(18));  // use, on the pad's preset
  input::SetPadButton(0, input::PAD_A, false);
  Frame();
  EXPECT_FALSE(CommandMgr.IsKeyDown(272));
}

TEST_F(Pads, ASecondPadPluggedInWhileTheKeyboardIsUsedBecomesActive) {
  ActivePad(0);
  // The key takes the input from pad 0, which stays connected. When pad 1 arrives it is chosen
  // over pad 0, so a new arrival counts for more than a lower index.
  PressKey();
  ASSERT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
  input::ConnectPad(1, nullptr);
  Frame();
  EXPECT_EQ(g_Input.activeDevice, 1);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 1);
}

TEST_F(Pads, AKeyHeldRightAfterAPadArrivesKeepsTheKeyboard) {
  // The key goes down before the pad arrives and is never released. The new pad wins one frame,
  // then the held key must win it back.
  input::SendKey(input::FindKey("W")->dik, true, nullptr);
  input::ConnectPad(0, nullptr);
  Frame();
  EXPECT_EQ(g_Input.activeDevice, 0);
  // Repeated because each Frame() sees the pad still connected. If it were taken as new more than
  // once, the active device would flip between pad and keyboard and the held command would drop
  // out.
  for (int i = 0; i < 5; ++i) {
    Tick();  // the held key takes the input back
    EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
    Frame();  // and the pad, no longer new, leaves it there
    EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
    EXPECT_TRUE(CommandMgr.IsCommandActive(3));
  }
}

TEST_F(Pads, AnUnpluggedActivePadHandsOverToTheFirstConnectedDevice) {
  ActivePad(2);
  // With another pad already active, an arrival does not take over; compare the test where the
  // keyboard was in use.
  input::ConnectPad(3, nullptr);
  Frame();
  EXPECT_EQ(g_Input.activeDevice, 2);
  input::DisconnectPad(2, nullptr);
  Frame();
  EXPECT_EQ(g_Input.activeDevice, 3);
  // With the last pad gone only the keyboard and mouse remain, and the preset has to follow the
  // device back to 0.
  input::DisconnectPad(3, nullptr);
  Frame();
  EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 0);
}

TEST_F(Pads, TheKeyPageBlocksEverySwitch) {
  input::ConnectPad(0, nullptr);
  Menu.On(EMenu::kKeyPage);
  Frame();
  // The pad's arrival, a stick far outside the dead zone and a pressed button could each bring a
  // switch, and none may do so while this page is open.
  input::SetPadThumbs(0, 20000, 0, 0, 0);
  input::SetPadButton(0, input::PAD_B, true);
  Frame();
  EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 0);
  // Stick and button are still held, so one frame after the page closes the pad becomes active
  // with its preset.
  Menu.Off();
  Frame();
  EXPECT_EQ(g_Input.activeDevice, 0);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 1);
}

TEST_F(Pads, ShapingForWalkingRunningAndDriving) {
  ActivePad(0);
  // On foot the stick is capped at 0.5, and smaller values pass as they are. Running multiplies by
  // 4 and caps at 1, so 8000 / 32767 gives about 0.98. When driving, only the triggers count, each
  // past 100; the right one gives negative values, and the left one wins when both are pressed.
  // With the option set, 180 / 255 = 0.71 is dropped and 200 / 255 = 0.78 is kept.
  struct Case {
    bool drive, run, option;
    float condition;
    int16_t ly;
    uint8_t left, right;
    float moveY;
  } cases[] = {
      {false, false, false, 1.0f, -32767, 0, 0, 0.5f},   // walking pace
      {false, false, false, 1.0f, -9000, 0, 0, 9000 / 32767.0f},
      {false, true, false, 1.0f, -8000, 0, 0, 4 * 8000 / 32767.0f},
      {false, true, false, 1.0f, -32767, 0, 0, 1.0f},
      {false, true, false, 0.29f, -32767, 0, 0, 0.5f},   // too tired to run
      {true, false, false, 1.0f, -32767, 0, 0, 0.0f},    // the stick does not drive
      {true, false, false, 1.0f, 0, 0, 200, -200 / 255.0f},
      {true, false, false, 1.0f, 0, 150, 200, 150 / 255.0f},
      {true, false, false, 1.0f, 0, 100, 100, 0.0f},
      {true, false, true, 1.0f, 0, 0, 180, 0.0f},         // below 0.75 is dropped
      {true, false, true, 1.0f, 0, 0, 200, -200 / 255.0f},
  };
  for (const Case& c : cases) {
    // Each row sets every input it depends on, since these globals and the pad keep their state
    // from the row before.
    Player.m_bDrive = c.drive;
    Player.m_bDrivingOption = c.option;
    g_PlayerData.condition = c.condition;
    input::SetPadButton(0, input::PAD_RIGHT_SHOULDER, c.run);
    input::SetPadThumbs(0, 0, c.ly, 0, 0);
    input::SetPadTriggers(0, c.left, c.right);
    Frame();
    EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_Y], c.moveY)
        << "drive " << c.drive << " run " << c.run << " ly " << c.ly << " triggers " << int{c.left} << "/"
        << int{c.right};
  }
  // Not while the Tab screen is open.
  Player.m_bDrive = false;
  // The same full stick gave 0.5 in the first row; 1.0 here shows that the walking cap is left
  // out.
  Player.m_bCursorMode = true;
  input::SetPadButton(0, input::PAD_RIGHT_SHOULDER, false);
  input::SetPadThumbs(0, 0, -32767, 0, 0);
  Frame();
  EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_Y], 1.0f);
}

TEST_F(Pads, NamesForTheMenu) {
  // Only the second pad is connected, so the shown number (index + 1) can be told from the index,
  // and the first connected device is not 0.
  input::ConnectPad(1, nullptr);
  Frame();
  EXPECT_EQ(GetControllerName(1), "2");  // the text of ">LT04" and the number
  EXPECT_EQ(GetControllerName(0), "");    // the text of ">Lt03"
  EXPECT_EQ(GetControllerName(4), "");
  EXPECT_EQ(GetControllerName(-1), "");
  EXPECT_EQ(FirstConnectedDevice(), 1);
}

// --- the DirectInput controller ---

class Controller : public StartedInput {
 protected:
  void Attach(const input::ControllerModel& model) {
    // The window is needed because the notice of the arrival goes to it. Pump() must come before
    // Frame(), which rescans only after the notice has been handled.
    input::AttachController(0, model, window);
    Pump();   // the device notice
    Frame();  // and the rescan
  }
};

TEST_F(Controller, IsRegisteredOnItsArrival) {
  Attach(kWheel);
  EXPECT_TRUE(Logged("Device changed detected - checking!"));
  EXPECT_TRUE(Logged("Registering analog device Racing Wheel"));
  ASSERT_NE(g_Input.controller, nullptr);
  EXPECT_TRUE(g_Input.slider);
  EXPECT_EQ(g_Input.controller->CooperativeWindow(), window);
  // Exclusive and foreground access means the controller is lost when the window loses the focus,
  // so it has to be acquired again later.
  EXPECT_EQ(g_Input.controller->CooperativeFlags(), input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND);
  EXPECT_EQ(g_Input.activeDevice, kAnalogDevice);  // the first connected device
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 2);
  EXPECT_EQ(GetControllerName(4), "Racing Wheel");
  // The rescan clears the flag; left set, it would cause another rescan in the next frame.
  EXPECT_FALSE(g_Input.deviceChanged);

  // Removal takes the same path as arrival: notice, pump, then the rescan in the frame.
  input::DetachController(0, window);
  Pump();
  Frame();
  EXPECT_TRUE(Logged("Unregistering game device Racing Wheel"));
  EXPECT_EQ(g_Input.controller, nullptr);
  EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
}

TEST_F(Controller, AnXInputPadSeenThroughDirectInputIsLeftToXInput) {
  Attach(kPadFace);
  EXPECT_TRUE(Logged("DirectInput detected XInput device, ignoring!"));
  EXPECT_EQ(g_Input.controller, nullptr);
  // The XInput check uses COM, and a count of 0 shows that each initialisation was paired with its
  // release.
  EXPECT_EQ(os::ComInitCount(), 0);
}

TEST_F(Controller, AFailedDeviceQueryCountsAsNoXInputDevice) {
  // Armed before the device arrives, because the query runs during the rescan. When it fails, the
  // device is kept as an ordinary controller, and the COM count must still return to 0.
  input::FailNth(input::Fault::DeviceQuery, 1);
  Attach(kPadFace);
  EXPECT_FALSE(Logged("DirectInput detected XInput device, ignoring!"));
  EXPECT_NE(g_Input.controller, nullptr);
  EXPECT_EQ(os::ComInitCount(), 0);
}

TEST_F(Controller, OneThatCannotBeMadeIsSkipped) {
  // No window is given for these two, so no notice arrives and the test calls
  // OnInputDeviceChange() itself. The wheel comes first and meets the failure; the scan has to go
  // on to the flight stick.
  input::AttachController(1, kWheel, nullptr);
  input::AttachController(2, {"Flight Stick", 0x044F, 0xB10A, false, false}, nullptr);
  input::FailNth(input::Fault::ControllerCreate, 1);
  OnInputDeviceChange();
  Frame();
  EXPECT_TRUE(Logged("Registering analog device Flight Stick"));
  EXPECT_FALSE(Logged("Registering analog device Racing Wheel"));
  // The wheel has a slider and the flight stick has none, so nothing of the skipped device may
  // remain.
  EXPECT_FALSE(g_Input.slider);
}

TEST_F(Controller, AxesSteerAndButtonsPress) {
  Attach(kWheel);
  // Puts the keyboard in charge, so that the controller has something to take over from.
  PressKey();
  input::SetControllerAxes(0, 0.05, 0.0, 0.0, 0.0, 0.0);  // too little to take over
  Tick();
  EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
  // 0.5 on X is enough to switch, and the same tick already delivers the values. Y is -0.2 + 0.3 =
  // 0.1.
  input::SetControllerAxes(0, 0.5, -0.2, 0.0, 0.0, 0.3);
  Tick();
  EXPECT_TRUE(Logged("  analog moved!"));
  EXPECT_EQ(g_Input.activeDevice, kAnalogDevice);
  EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_X], 0.5f);
  EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_Y], 0.1f);  // Y plus the slider
  // 0.06 lies just under the limit for X, while Y and the slider add up to 3.0 and must be cut to
  // 1.
  input::SetControllerAxes(0, 0.06, 2.0, 0.0, 0.0, 1.0);
  Tick();
  EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_X], 0.0f);  // below 0.07
  EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_Y], 1.0f);  // 2.0 at most 1

  // The highest button tested: 260 + 127 = 387.
  input::SetControllerButton(0, 127, true);
  Tick();
  EXPECT_TRUE(Logged("  analog button pressed!"));
  EXPECT_TRUE(CommandMgr.IsKeyDown(387));
  input::SetControllerButton(0, 127, false);
  Tick();
  EXPECT_FALSE(CommandMgr.IsKeyDown(387));
}

TEST_F(Controller, ALostControllerIsAcquiredOnALaterTick) {
  Attach(kWheel);
  input::SetControllerAxes(0, 0.5, 0.0, 0.0, 0.0, 0.0);
  // A tick that has to acquire the controller reads no values yet, so X stays 0 although the axis
  // is at 0.5; the next tick reads it.
  Tick();  // acquires it
  EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_X], 0.0f);
  Tick();
  ASSERT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_X], 0.5f);
  input::FailNth(input::Fault::ControllerPoll, 1);
  // The axis moves to the other side while the poll fails, so an old value (0.5) and a fresh one
  // (-0.5) cannot be confused.
  input::SetControllerAxes(0, -0.5, 0.0, 0.0, 0.0, 0.0);
  Tick();  // the poll fails; the values keep their last state
  EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_X], 0.5f);
  Tick();
  EXPECT_FLOAT_EQ(g_Input.analog[ANALOG_MOVE_X], -0.5f);
}

// --- start-up without DirectInput ---

TEST_F(InputRig, WithoutDirectInputThePadsStillWork) {
  // Must be armed before StartInput(), which creates the DirectInput object. The keyboard depends
  // on that object and is missing afterwards, while the pads go through XInput and still answer.
  input::FailNth(input::Fault::DirectInput, 1);
  input::ConnectPad(0, nullptr);
  StartInput();
  EXPECT_EQ(game.Read("!error.txt"), "Could not create Direct Input main object!\n");
  EXPECT_FALSE(CommandMgr.HasKeyboard());
  EXPECT_EQ(g_Input.activeDevice, 0);  // the first connected device, at once
  // START is bit 4, so its key code is 260 + 4 = 264.
  input::SetPadButton(0, input::PAD_START, true);
  Frame();
  EXPECT_TRUE(CommandMgr.IsKeyDown(264));
}

}  // namespace
