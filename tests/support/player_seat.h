#pragma once
// The player at the wheel for the sample-map tests: seated in a vehicle as
// the menu's enter-car page seats him, then driven by the keys of the
// default bindings, held or tapped across the real frames.
#include "engine/command_mgr.h"
#include "player/player.h"

namespace testing_support {

// Keyboard scan codes of the default bindings at the wheel.
constexpr int kKeyAccelerate = 17, kKeyBrake = 31, kKeyUse = 18, kKeyHitch = 16;
constexpr int kKeyImplement0 = 19, kKeyImplement3 = 44;

// True when the player sits in the vehicle afterwards.
inline bool SeatPlayer(HOBJECT vehicle) {
  Player.m_hVehicleToEnter = vehicle;
  return Player.EnterVehicle() && Player.m_hObject == vehicle;
}

inline void HoldKey(int scanCode, bool down) { CommandMgr.SetKeyState(scanCode, down); }

// A key down for one frame of `frame()`, then up for one.
template <class RunFrame>
void TapKey(int scanCode, RunFrame frame) {
  HoldKey(scanCode, true);
  frame();
  HoldKey(scanCode, false);
  frame();
}

// The accelerator held while `frame()` runs, at most `most` times, until
// `gone()` reaches `metres`, then let go; returns what `gone()` says then.
template <class RunFrame, class Gone>
float AccelerateFor(float metres, int most, RunFrame frame, Gone gone) {
  HoldKey(kKeyAccelerate, true);
  for (int i = 0; i < most && gone() < metres; ++i) frame();
  HoldKey(kKeyAccelerate, false);
  return gone();
}

}  // namespace testing_support
