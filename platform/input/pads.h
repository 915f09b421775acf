#pragma once
// Four XInput pad slots. A connected pad reports its state with a packet
// number that changes whenever the state does; vibration is recorded.
// Connecting or disconnecting a pad posts WM_DEVICECHANGE to the window.
#include <cstdint>

#include "platform/os/window.h"

namespace input {

constexpr int kMaxPads = 4;

// Results (the Windows error codes XInput returns).
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_BAD_ARGUMENTS = 160;
constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

// Button bits of the button word (bits 10 and 11 are never set).
constexpr uint16_t PAD_DPAD_UP = 0x0001;
constexpr uint16_t PAD_DPAD_DOWN = 0x0002;
constexpr uint16_t PAD_DPAD_LEFT = 0x0004;
constexpr uint16_t PAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t PAD_START = 0x0010;
constexpr uint16_t PAD_BACK = 0x0020;
constexpr uint16_t PAD_LEFT_THUMB = 0x0040;
constexpr uint16_t PAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t PAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t PAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t PAD_A = 0x1000;
constexpr uint16_t PAD_B = 0x2000;
constexpr uint16_t PAD_X = 0x4000;
constexpr uint16_t PAD_Y = 0x8000;

struct PadState {
  uint32_t packet = 0;
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0, rightTrigger = 0;
  int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
  bool operator==(const PadState&) const = default;
};

struct PadVibration {
  uint16_t leftMotor = 0, rightMotor = 0;  // 0..65535
};

// ERROR_DEVICE_NOT_CONNECTED (and a zero state) for an empty slot,
// ERROR_BAD_ARGUMENTS for a pad index outside 0..3.
uint32_t XInputGetState(uint32_t pad, PadState& state);
uint32_t XInputSetState(uint32_t pad, const PadVibration& vibration);

// --- the pads themselves, for the event script and tests ---
// Each takes a pad index 0..3; changes to an empty slot do nothing, and a
// pad connects with everything released and centred.
void ConnectPad(int pad, os::WindowHandle window);
void DisconnectPad(int pad, os::WindowHandle window);
void SetPadButton(int pad, uint16_t button, bool down);  // button: one PAD_ bit
void SetPadTriggers(int pad, uint8_t left, uint8_t right);
void SetPadThumbs(int pad, int16_t lx, int16_t ly, int16_t rx, int16_t ry);
// The last vibration set on the pad (zero once it disconnects).
PadVibration LastPadVibration(int pad);

}  // namespace input
