#pragma once
// The system keyboard: one DIK state shared by every keyboard device, and
// the key messages Windows posts to the focus window. A key event changes
// both at once, from the key table, so what the bindings read at the next
// timer tick and what the console and menu receive always agree. A device
// keeps each press for its next read, as a buffered device keeps the press
// event: a key pressed and released between two reads reads down once.
#include <array>
#include <cstdint>

#include "platform/input/directinput.h"

namespace input {

// Windows posts these instead of WM_KEYDOWN / WM_KEYUP for Alt, F10 and
// keys pressed while Alt is down.
using os::WM_SYSKEYDOWN;
using os::WM_SYSKEYUP;

// One byte per DIK code; the high bit is set while the key is down.
using KeyboardState = std::array<uint8_t, 256>;

class KeyboardDevice : public InputDevice {
 public:
  // DIERR_NOTACQUIRED when not acquired; DIERR_INPUTLOST (and unacquired)
  // when the read is told to fail, after which the caller re-creates or
  // re-acquires the device. A key pressed since the last read (while the
  // device was acquired) reads down, even when it is up again.
  HRESULT GetDeviceState(KeyboardState& state);

 private:
  friend class DirectInput;
  KeyboardDevice();
  void AcquisitionChanged() override;

  std::array<uint32_t, 256> seenPresses_;  // the presses of each key at the last read
};

// --- the keyboard itself, for the event script and tests ---
// Presses or releases a key of the key table: its DIK byte changes and the
// window (when not null) gets the key message with the key's virtual-key
// code (lParam as Windows builds it: repeat count 1, scan code, extended
// bit, Alt held, previous state, transition). A press of a key that is down
// already is an auto-repeat; releasing a key that is up does nothing. False
// for a code no key has.
bool SendKey(int dik, bool down, os::WindowHandle window);

}  // namespace input
