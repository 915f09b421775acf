// Input event scripts through the whole input side: the key messages and
// key states reach the bindings on the window timer, devices that come and
// go switch the active device and the key preset.
#include <gtest/gtest.h>

#include <vector>

#include "engine/command_mgr.h"
#include "engine/input_devices.h"
#include "platform/input/event_script.h"
#include "platform/os/clock.h"
#include "tests/engine/input_rig.h"

namespace {

using input_rig::StartedInput;

class InputScript : public StartedInput {
 protected:
  void Load(const char* text) {
    std::vector<std::string> errors;
    ASSERT_TRUE(script.Parse(text, "test", errors)) << (errors.empty() ? "" : errors[0]);
  }
  // One 10 ms step: the clock, the events that came due, then the messages
  // (with the timer's tick). Returns whether events were delivered.
  bool Step() {
    os::AdvanceVirtualClock(0.010);
    bool delivered = script.DeliverDueEvents(window) > 0;
    Pump();
    return delivered;
  }
  input::EventScript script;
};

constexpr int kForward = 3;  // W on the keyboard

TEST_F(InputScript, HoldingWForTwoSecondsHoldsItsCommandFromTheNextTick) {
  Load("0.5 key down W\n2.5 key up W\n");
  int activeSteps = 0, changes = 0;
  for (int step = 0; step < 300; ++step) {
    os::AdvanceVirtualClock(0.010);
    bool before = CommandMgr.IsCommandActive(kForward);
    bool delivered = script.DeliverDueEvents(window) > 0;
    EXPECT_EQ(CommandMgr.IsCommandActive(kForward), before);  // the key state waits for the tick
    Pump();
    bool after = CommandMgr.IsCommandActive(kForward);
    // The press and the release each show at the tick right after them.
    EXPECT_EQ(after != before, delivered) << "step " << step;
    if (delivered) {
      EXPECT_EQ(after, changes == 0);
      ++changes;
    }
    activeSteps += after;
  }
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(activeSteps, 200);
  EXPECT_FALSE(CommandMgr.IsCommandActive(kForward));
}

TEST_F(InputScript, APadThatAppearsTakesOverAndAKeyPressTakesBack) {
  Load(
      "0.1 pad 0 connect\n"
      "0.5 key down Q\n"
      "0.6 key up Q\n");
  ASSERT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
  // The pad's arrival reaches the frame through its device notice too.
  while (!Step()) Frame();
  Frame();
  EXPECT_EQ(g_Input.activeDevice, 0);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 1);
  EXPECT_EQ(CommandMgr.GetBinding(12), kControllerButtonCode + 13);
  for (int i = 0; i < 10; ++i) {
    Step();
    Frame();
  }
  EXPECT_EQ(g_Input.activeDevice, 0);

  while (!Step()) Frame();  // the key press, read at this tick
  EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
  EXPECT_EQ(CommandMgr.GetCurrentPreset(), 0);
  EXPECT_EQ(CommandMgr.GetBinding(12), kMouseButtonCode);
  for (int i = 0; i < 30; ++i) {
    Step();
    Frame();
  }
  EXPECT_EQ(g_Input.activeDevice, kKeyboardAndMouse);
  EXPECT_TRUE(InputScript::Logged("Device changed detected - checking!"));
}

// At a few frames a second a 12 ms tap falls between two frames: the main
// loop's turn takes the window's messages (one timer tick) and then runs a
// frame. The tick after the tap still reads the key down, so the next frame
// sees it once and a command that fires on the press fires once.
TEST_F(InputScript, AQuickTapBetweenTwoSlowFramesFiresItsCommandOnce) {
  constexpr int kInteract = 18;  // E on the keyboard
  Load("0.900 key down E\n0.912 key up E\n");
  int fired = 0;
  bool held = false;
  for (int turn = 0; turn < 8; ++turn) {
    // A frame of 300 ms, during which both events come.
    for (int ms = 0; ms < 300; ms += 4) {
      os::AdvanceVirtualClock(0.004);
      script.DeliverDueEvents(window);
    }
    Pump();
    Frame();
    const bool down = CommandMgr.IsCommandActive(kInteract);
    if (down && !held) ++fired;
    held = down;
  }
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(CommandMgr.IsCommandActive(kInteract));
}

}  // namespace
