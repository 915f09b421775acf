#pragma once
// The mouse, read through DirectInput in buffered mode on the 10 ms window
// timer. It keeps what the player camera, the menu cursor, the map screen
// and dialogs read: two accumulated angles (yaw and pitch, also the menu
// cursor), a wheel position, per-read movement and the buttons. An active
// pad's right stick and the controller feed the same values.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/os/window.h"

namespace input {
class MouseDevice;
}

// The state block: the unit the menu keeps aside while it is open and that
// save slots store raw, 80 bytes.
struct MouseState {
  uint8_t buttons[4];   // buttons 0..3, 1 = down
  uint8_t reserved[4];  // carried along
  double yaw;           // radians; starts at pi (as a float)
  double pitch;
  double wheel;
  double lookX, lookY, lookWheel;  // sums of sensitivity-scaled movement
  double dx, dy, dz;               // movement of the last read (dy scaled by 1.4, inverted when set)
};
static_assert(sizeof(MouseState) == 80);
static_assert(offsetof(MouseState, yaw) == 8 && offsetof(MouseState, lookX) == 32 && offsetof(MouseState, dz) == 72);

class EMouse {
 public:
  static constexpr double kStartYaw = static_cast<double>(3.14159265358979f);
  static constexpr double kPitchLimit = 1.5358897844950359;  // 88 degrees
  static constexpr uint32_t kBufferEvents = 1024;
  static constexpr uintptr_t kTimerId = 0;
  static constexpr uint32_t kTimerMs = 10;

  EMouse();
  ~EMouse();
  EMouse(const EMouse&) = delete;
  EMouse& operator=(const EMouse&) = delete;

  // Resets the angles, creates and acquires the mouse on the window and
  // starts the 10 ms timer 0 there. Any failure (but an acquisition that a
  // later read retries) leaves the mouse uninitialised, without a message.
  void Init(os::WindowHandle window);
  // Kills the timer, releases the device and clears the state.
  void Release();
  // Acquires the device again (the window came back); nothing without one.
  void Reacquire();
  bool IsInitialised() const { return m_bInitialised; }
  // On every timer tick: the buffered events, the pad and controller feed
  // and the angles.
  void ReadBuffered();
  // The state block to its backup and back (the menu around its use of the
  // cursor, the save manager around a slot).
  void SaveState() { m_Backup = m_State; }
  void RestoreState() { m_State = m_Backup; }

  MouseState m_State{};
  MouseState m_Backup{};

 private:
  void ResetState();

  std::unique_ptr<input::MouseDevice> m_pDevice;
  bool m_bInitialised = false;
  os::WindowHandle m_hWindow = nullptr;
};

extern EMouse Mouse;
