/*
 * Keeps the pad slots in one shared array that the simulation calls write and the XInput-style
 * calls read. Button, trigger and thumb changes all pass through one update step, which ignores
 * empty slots and advances the packet number on a real change. A pad must be connected first;
 * disconnecting wipes its slot, vibration included.
 */
#include "platform/input/pads.h"

#include <array>

#include "platform/input/device_change.h"

namespace input {
namespace {

struct Pad {
  bool connected = false;
  PadState state;
  PadVibration vibration;
};

std::array<Pad, kMaxPads> g_pads;

// The connected pad at this index, else null.
Pad* Connected(int pad) {
  if (pad < 0 || pad >= kMaxPads || !g_pads[pad].connected) return nullptr;
  return &g_pads[pad];
}

// Applies a change to a connected pad; a new packet number when it changed
// anything.
template <typename Change>
void Update(int pad, Change change) {
  Pad* p = Connected(pad);
  if (!p) return;
  // The copy includes the packet number, which the change functions leave alone, so the comparison
  // reacts to the inputs only. Pressing a held button again keeps the packet as it was.
  PadState before = p->state;
  change(p->state);
  if (p->state != before) ++p->state.packet;
}

}  // namespace

uint32_t XInputGetState(uint32_t pad, PadState& state) {
  state = {};
  // Tested while still unsigned, so a huge index is rejected before the cast to int could make it
  // negative.
  if (pad >= kMaxPads) return ERROR_BAD_ARGUMENTS;
  const Pad* p = Connected(static_cast<int>(pad));
  if (!p) return ERROR_DEVICE_NOT_CONNECTED;
  state = p->state;
  return ERROR_SUCCESS;
}

uint32_t XInputSetState(uint32_t pad, const PadVibration& vibration) {
  if (pad >= kMaxPads) return ERROR_BAD_ARGUMENTS;
  Pad* p = Connected(static_cast<int>(pad));
  if (!p) return ERROR_DEVICE_NOT_CONNECTED;
  p->vibration = vibration;
  return ERROR_SUCCESS;
}

void ConnectPad(int pad, os::WindowHandle window) {
  if (pad < 0 || pad >= kMaxPads || g_pads[pad].connected) return;
  // The packet starts at 1, which sets a fresh pad apart from the all-zero state of an empty slot.
  // Connecting an occupied slot returns above, so its state survives and no message is posted.
  g_pads[pad] = Pad{true, PadState{1}, PadVibration{}};
  PostDeviceChange(window);
}

void DisconnectPad(int pad, os::WindowHandle window) {
  if (!Connected(pad)) return;
  g_pads[pad] = Pad{};
  PostDeviceChange(window);
}

void SetPadButton(int pad, uint16_t button, bool down) {
  // The bit operations work on int, hence the cast back to 16 bits. Releasing clears just the
  // given bit: 0x1010 without 0x1000 leaves 0x0010.
  Update(pad, [&](PadState& s) { s.buttons = static_cast<uint16_t>(down ? s.buttons | button : s.buttons & ~button); });
}

void SetPadTriggers(int pad, uint8_t left, uint8_t right) {
  Update(pad, [&](PadState& s) {
    s.leftTrigger = left;
    s.rightTrigger = right;
  });
}

void SetPadThumbs(int pad, int16_t lx, int16_t ly, int16_t rx, int16_t ry) {
  Update(pad, [&](PadState& s) {
    s.thumbLX = lx;
    s.thumbLY = ly;
    s.thumbRX = rx;
    s.thumbRY = ry;
  });
}

PadVibration LastPadVibration(int pad) {
  const Pad* p = Connected(pad);
  return p ? p->vibration : PadVibration{};
}

}  // namespace input
