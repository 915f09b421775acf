// Commands and their keys: the presets and their defaults, the key names
// and the DirectInput keyboard.
#include <gtest/gtest.h>

#include <string>

#include "engine/command_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "platform/input/faults.h"
#include "platform/input/keyboard.h"
#include "platform/input/keys.h"
#include "tests/engine/input_rig.h"
#include "ui/menu.h"
#include "ui/panel.h"

namespace {

using input_rig::InputRig;
using input_rig::StartedInput;

// Buttons count from 0 here, although the keyboard preset's names count them from 1: Button(0) is
// shown as "btn #1".
constexpr int Button(int n) { return kControllerButtonCode + n; }

TEST(KeyBindings, DefaultsOfThePresets) {
  CommandMgr.SetDefaultBindings();
  struct Case {
    int command;
    // One key code per preset; preset 0 is keyboard and mouse, and 0 means that the command has no
    // key.
    int keys[kKeyPresets];
  } cases[] = {
      {1, {42, Button(9), 0}},        {3, {17, 0, 0}},
      {4, {31, 0, 15}},               {10, {41, 41, 41}},
      {12, {256, Button(13), Button(0)}}, {17, {50, Button(5), 50}},
      {83, {59, 59, 59}},             {90, {66, 66, 66}},
      {93, {15, Button(8), Button(5)}}, {2, {0, 0, 0}},
      {91, {0, 0, 0}},                {387, {0, 0, 0}},
  };
  for (const Case& c : cases)
    for (int preset = 0; preset < kKeyPresets; ++preset)
      EXPECT_EQ(CommandMgr.GetPresetBinding(preset, c.command), c.keys[preset])
          << "command " << c.command << ", preset " << preset;
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 0);  // keyboard and mouse are active
  // GetBinding reads the active table, which here matches preset 0: command 12 gives 256, not
  // preset 1's Button(13).
  EXPECT_EQ(CommandMgr.GetBinding(12), 256);
}

TEST(KeyBindings, ACommandReadsTheStateOfItsKey) {
  CommandMgr.SetDefaultBindings();
  // The state is set by key code without any device. Code 17 is the default of command 3, while
  // command 4 waits for 31.
  CommandMgr.SetKeyState(17, true);
  EXPECT_TRUE(CommandMgr.IsCommandActive(3));
  EXPECT_FALSE(CommandMgr.IsCommandActive(4));
  CommandMgr.SetKeyState(kMouseButtonCode, true);
  EXPECT_TRUE(CommandMgr.IsLeftMouseDown());
  EXPECT_TRUE(CommandMgr.IsCommandActive(12));
  // Unbound commands read code 0, which no key sets; numbers past the table
  // read nothing.
  CommandMgr.SetKeyState(387, true);
  // Command 2 is in the table but unbound; 388 is the first number past it, as the table ends at
  // 387.
  for (int command : {2, 388, 1000, -1}) EXPECT_FALSE(CommandMgr.IsCommandActive(command)) << command;
  // Key code 400 is out of range. The binding was 0 before, so this holds whether the code is
  // refused or stored as 0.
  CommandMgr.SetBinding(2, 400);
  EXPECT_EQ(CommandMgr.GetBinding(2), 0);
}

TEST(KeyBindings, SelectingAPresetClampsItAndTellsTheHudAndTheMenu) {
  CommandMgr.SetDefaultBindings();
  CommandMgr.SetBinding(18, 20);  // E moved to T
  // SetBinding changes the active table only. Storing it in preset 0 is what lets the later return
  // to that preset find 20 again.
  CommandMgr.StorePreset(0);
  // 7 is clamped to the last preset, 2, and -3 below to the first, 0.
  CommandMgr.SelectPreset(7);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 2);
  EXPECT_EQ(CommandMgr.GetBinding(18), Button(1));
  EXPECT_EQ(Menu.m_nInputDevice, 2);
  EXPECT_EQ(Panel.m_nInputDevice, 2);
  CommandMgr.SelectPreset(-3);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 0);
  EXPECT_EQ(CommandMgr.GetBinding(18), 20);
  EXPECT_EQ(Menu.m_nInputDevice, 0);
}

// Pad names apply to the first sixteen buttons only and count from 0, so Button(15) is "btn #16"
// or "#15". From Button(16) on, both presets give the "btn" name. Codes without a name give an
// empty string, not null.
TEST(KeyBindings, KeyNamesFollowThePreset) {
  CommandMgr.SetDefaultBindings();
  struct Case {
    int code;
    const char* keyboardName;
    const char* padName;
  } cases[] = {
      {2, "1", "1"},           {10, "9", "9"},
      {11, "0", "0"},          {15, "TAB", "TAB"},
      {Button(0), "btn #1", "#0"}, {Button(15), "btn #16", "#15"},
      {Button(16), "btn #17", "btn #17"}, {Button(127), "btn #128", "btn #128"},
      {259, "", ""},           {387 + 1, "", ""},
  };
  for (int preset : {0, 1}) {
    CommandMgr.SelectPreset(preset);
    for (const Case& c : cases)
      EXPECT_STREQ(CommandMgr.GetKeyName(c.code), preset ? c.padName : c.keyboardName) << c.code;
  }
}

TEST(KeyBindings, TheKeyPageListsTheMovementKeysOnlyForTheKeyboard) {
  // The keyboard's page has four commands more and starts with command 3; the page of preset 2
  // starts with 18.
  EXPECT_EQ(CCommandMgr::KeyPageCommands(0).size(), 19u);
  EXPECT_EQ(CCommandMgr::KeyPageCommands(0).front(), 3);
  EXPECT_EQ(CCommandMgr::KeyPageCommands(2).size(), 15u);
  EXPECT_EQ(CCommandMgr::KeyPageCommands(2).front(), 18);
  // A listed command must have a label, whereas one that is not offered, such as 10, gives null.
  for (int command : CCommandMgr::KeyPageCommands(0)) EXPECT_NE(CCommandMgr::GetCommandLabel(command), nullptr);
  EXPECT_STREQ(CCommandMgr::GetCommandLabel(25), ">CMDEnter");
  EXPECT_EQ(CCommandMgr::GetCommandLabel(10), nullptr);
}

// --- the DirectInput keyboard ---

using Keyboard = StartedInput;

TEST_F(Keyboard, ItsStatesAreReadOnTheTimer) {
  ASSERT_TRUE(CommandMgr.HasKeyboard());
  EXPECT_TRUE(Engine.m_bDirectKeyboard);
  input::SendKey(input::FindKey("W")->dik, true, nullptr);
  // Sending a key changes the device only; the bindings see it once a tick has read the keyboard.
  EXPECT_FALSE(CommandMgr.IsCommandActive(3));
  Tick();
  EXPECT_TRUE(CommandMgr.IsCommandActive(3));
  input::SendKey(input::FindKey("W")->dik, false, nullptr);
  Tick();
  EXPECT_FALSE(CommandMgr.IsCommandActive(3));
  CommandMgr.ReleaseKeyboard();
  EXPECT_FALSE(Engine.m_bDirectKeyboard);
}

TEST_F(Keyboard, ALostKeyboardIsMadeAgainOutsideTheMenu) {
  int w = input::FindKey("W")->dik;
  input::SendKey(w, true, nullptr);
  Tick();
  // The fault is set after the first tick, so it meets the read that would have seen W released. W
  // therefore stays down for one tick more, until the new keyboard is read.
  input::FailNth(input::Fault::KeyboardRead, 1);
  input::SendKey(w, false, nullptr);
  Tick();  // the read fails: states keep their values, the keyboard is made again
  EXPECT_TRUE(CommandMgr.IsCommandActive(3));
  EXPECT_TRUE(CommandMgr.HasKeyboard());
  Tick();
  EXPECT_FALSE(CommandMgr.IsCommandActive(3));
}

TEST_F(Keyboard, ALostKeyboardWaitsWhileTheMenuIsOpen) {
  int esc = input::FindKey("ESCAPE")->dik;
  int w = input::FindKey("W")->dik;
  input::SendKey(w, true, nullptr);
  input::SendKey(esc, true, nullptr);
  Tick();
  EXPECT_TRUE(CommandMgr.IsKeyDown(esc));
  Menu.m_bActive = true;  // open, as the poll sees it (opening itself lets the keyboard go)
  input::FailNth(input::Fault::KeyboardRead, 1);
  input::SendKey(w, false, nullptr);
  // The first tick loses the keyboard and the next two show that the open menu keeps it from being
  // made again.
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_TRUE(CommandMgr.IsCommandActive(3));  // the last state read
  EXPECT_FALSE(CommandMgr.IsKeyDown(esc));     // but Escape reads up
  Menu.m_bActive = false;
  Tick();  // made again
  Tick();
  EXPECT_FALSE(CommandMgr.IsCommandActive(3));
  // Escape was never released on the device, so the new keyboard reads it as down again, while W's
  // release is seen at last.
  EXPECT_TRUE(CommandMgr.IsKeyDown(esc));
}

// This uses the plain rig, so DirectInput is created by hand and no keyboard exists before the
// loop.
TEST_F(InputRig, KeyboardFailuresAreLoggedAndLeaveNoDevice) {
  CreateDirectInput();
  struct Case {
    input::Fault fault;
    const char* line;
  } cases[] = {
      {input::Fault::KeyboardCreate, "CreateDevice(keyboard) failed!"},
      {input::Fault::KeyboardSetDataFormat, "keyboard SetDataFormat failed"},
      {input::Fault::KeyboardSetCooperativeLevel, "keyboard SetCooperativeLevel failed"},
  };
  for (const Case& c : cases) {
    // A working keyboard is made first, to show that a failed second creation does not leave the
    // old one in place. The fault is set only after this call, or it would meet the wrong
    // creation.
    CommandMgr.CreateKeyboard(window);
    ASSERT_TRUE(CommandMgr.HasKeyboard());
    input::FailNth(c.fault, 1);
    CommandMgr.CreateKeyboard(window);
    EXPECT_FALSE(CommandMgr.HasKeyboard()) << c.line;
    EXPECT_TRUE(Logged(c.line));
  }
}

}  // namespace
