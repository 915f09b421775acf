#pragma once
// The input side of the program on its own: a game folder, a window whose
// procedure does what the window's message hook does for input (the timer
// polls, device notices), and the virtual clock.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/window.h"
#include "tests/support/temp_dir.h"

namespace input_rig {

class InputRig : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The devices, the mouse with its timer, the keyboard and the defaults,
  // as the start-up makes them.
  void StartInput();
  // Takes every waiting message to the window procedure.
  void Pump();
  // 10 ms on the clock and the messages then due: one timer tick.
  void Tick();
  // Q pressed and released, a tick each.
  void PressKey();
  // A frame's poll of the pads (and the rescan after a device notice).
  void Frame();

  // True when the log's memory holds this line.
  static bool Logged(const std::string& line);

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
  os::WindowHandle window = nullptr;
};

// An input rig whose devices are started.
class StartedInput : public InputRig {
 protected:
  void SetUp() override {
    InputRig::SetUp();
    StartInput();
  }
};

}  // namespace input_rig
