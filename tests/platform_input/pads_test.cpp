// The four XInput slots: pads appear and vanish (posting WM_DEVICECHANGE),
// report their state with a packet number that moves on every change, and
// keep the vibration they were given.
#include <gtest/gtest.h>

#include "input_window.h"
#include "platform/input/pads.h"

namespace {

using input_testing::InputWindow;

// The notice names no slot, so the tests ask XInputGetState which pad came or went.
bool IsDeviceChange(const os::Message& m) {
  return m.message == os::WM_DEVICECHANGE && m.wParam == os::DBT_DEVNODES_CHANGED && m.lParam == 0;
}

TEST(Pads, AppearAndVanishWithADeviceNotice) {
  InputWindow window;
  input::PadState state;
  EXPECT_EQ(input::XInputGetState(1, state), input::ERROR_DEVICE_NOT_CONNECTED);

  input::ConnectPad(1, window.handle());
  auto arrival = window.TakeMessages();
  ASSERT_EQ(arrival.size(), 1u);
  EXPECT_TRUE(IsDeviceChange(arrival[0]));
  EXPECT_EQ(arrival[0].window, window.handle());
  ASSERT_EQ(input::XInputGetState(1, state), input::ERROR_SUCCESS);
  EXPECT_EQ(state.buttons, 0);
  // A pad sits in the slot it was connected to, not in the first free one, so slot 0 stays empty.
  EXPECT_EQ(input::XInputGetState(0, state), input::ERROR_DEVICE_NOT_CONNECTED);

  input::ConnectPad(1, window.handle());  // connected already: no second notice
  EXPECT_TRUE(window.TakeMessages().empty());

  // A is held down when the pad goes, so the reconnect further down shows that a held button does
  // not come back with it.
  input::SetPadButton(1, input::PAD_A, true);
  input::DisconnectPad(1, window.handle());
  auto removal = window.TakeMessages();
  ASSERT_EQ(removal.size(), 1u);
  EXPECT_TRUE(IsDeviceChange(removal[0]));
  EXPECT_EQ(input::XInputGetState(1, state), input::ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(state.buttons, 0);  // a missing pad reads as nothing pressed

  input::DisconnectPad(1, window.handle());
  EXPECT_TRUE(window.TakeMessages().empty());

  input::ConnectPad(1, window.handle());  // comes back released
  ASSERT_EQ(input::XInputGetState(1, state), input::ERROR_SUCCESS);
  EXPECT_EQ(state.buttons, 0);
}

TEST(Pads, StateAndPacketNumber) {
  input::ConnectPad(2, nullptr);
  input::PadState state;
  input::XInputGetState(2, state);
  // The later checks count from this reading, so they do not depend on where the numbering starts.
  uint32_t packet = state.packet;

  input::SetPadButton(2, input::PAD_RIGHT_SHOULDER, true);
  input::SetPadButton(2, input::PAD_A, true);
  input::SetPadTriggers(2, 101, 255);
  input::SetPadThumbs(2, 7848, -32768, 32767, 1);
  input::XInputGetState(2, state);
  EXPECT_EQ(state.buttons, input::PAD_RIGHT_SHOULDER | input::PAD_A);
  EXPECT_EQ(state.leftTrigger, 101);
  EXPECT_EQ(state.rightTrigger, 255);
  EXPECT_EQ(state.thumbLX, 7848);
  EXPECT_EQ(state.thumbLY, -32768);
  EXPECT_EQ(state.thumbRX, 32767);
  EXPECT_EQ(state.thumbRY, 1);
  // Four calls changed something, so the number moved by 4: one for each button, one for the
  // trigger pair and one for all four thumb axes together.
  EXPECT_EQ(state.packet, packet + 4);

  input::SetPadTriggers(2, 101, 255);  // no change, same packet
  input::SetPadButton(2, input::PAD_A, true);
  input::XInputGetState(2, state);
  EXPECT_EQ(state.packet, packet + 4);

  input::SetPadButton(2, input::PAD_A, false);
  input::XInputGetState(2, state);
  // Only the released bit is cleared, and a release counts as a change just as a press does: 4 + 1
  // = 5.
  EXPECT_EQ(state.buttons, input::PAD_RIGHT_SHOULDER);
  EXPECT_EQ(state.packet, packet + 5);
}

TEST(Pads, EmptySlotsAndBadIndexes) {
  input::SetPadButton(3, input::PAD_B, true);  // nothing there to press
  input::ConnectPad(3, nullptr);
  input::PadState state;
  input::XInputGetState(3, state);
  EXPECT_EQ(state.buttons, 0);

  // Valid indexes are 0 to 3. Index 4 gives a different error from a valid slot that has no pad.
  EXPECT_EQ(input::XInputGetState(4, state), input::ERROR_BAD_ARGUMENTS);
  EXPECT_EQ(input::XInputSetState(4, {}), input::ERROR_BAD_ARGUMENTS);
  input::ConnectPad(-1, nullptr);
  input::ConnectPad(4, nullptr);
  // The loop leaves out slot 3, which was connected above. Slots 0 to 2 must still be empty, so
  // neither -1 nor 4 was mapped onto one of them.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(input::XInputGetState(i, state), input::ERROR_DEVICE_NOT_CONNECTED);
}

TEST(Pads, VibrationIsKeptWhileConnected) {
  EXPECT_EQ(input::XInputSetState(0, {100, 200}), input::ERROR_DEVICE_NOT_CONNECTED);
  input::ConnectPad(0, nullptr);
  // The motors get different values, so swapping them would show.
  EXPECT_EQ(input::XInputSetState(0, {65535, 200}), input::ERROR_SUCCESS);
  EXPECT_EQ(input::LastPadVibration(0).leftMotor, 65535);
  EXPECT_EQ(input::LastPadVibration(0).rightMotor, 200);
  input::DisconnectPad(0, nullptr);
  input::ConnectPad(0, nullptr);
  // Vibration does not outlast the connection: the reconnected pad starts at 0, not at the 65535
  // set before.
  EXPECT_EQ(input::LastPadVibration(0).leftMotor, 0);
}

}  // namespace
