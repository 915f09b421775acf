#pragma once
// The system mouse, read in buffered mode: every acquired mouse device with
// a buffer collects the movements and button changes made while it is
// acquired, in order, and a read takes the oldest first. A full buffer drops
// newer events, and the next read says so (DI_BUFFEROVERFLOW). An exclusive
// mouse sends the window no mouse messages, so none are posted.
#include <cstdint>
#include <deque>
#include <span>

#include "platform/input/directinput.h"

namespace input {

constexpr int kMouseButtons = 4;

// What an event is about (the byte offset DirectInput's mouse format gives it).
enum class MouseObject : uint32_t { X = 0, Y = 4, Wheel = 8, Button0 = 12, Button1 = 13, Button2 = 14, Button3 = 15 };

struct MouseEvent {
  MouseObject object = MouseObject::X;
  int32_t data = 0;  // relative counts for the axes; a button's byte, high bit set = down
};

class MouseDevice : public InputDevice {
 public:
  // The number of events the buffer holds; 0 (the start) reads nothing.
  // DIERR_ACQUIRED while acquired.
  HRESULT SetBufferSize(uint32_t events);
  // Moves up to events.size() of the oldest buffered events into `events`;
  // `count` says how many. DI_BUFFEROVERFLOW when events were dropped since
  // the last read, DIERR_NOTBUFFERED without a buffer, DIERR_NOTACQUIRED when
  // not acquired, DIERR_INPUTLOST (and unacquired) when told to fail.
  HRESULT GetDeviceData(std::span<MouseEvent> events, uint32_t& count);

  ~MouseDevice() override;

 private:
  friend class DirectInput;
  friend struct SystemMouse;
  MouseDevice();
  void AcquisitionChanged() override;

  uint32_t capacity_ = 0;
  std::deque<MouseEvent> buffer_;  // oldest first
  bool overflowed_ = false;
};

// The window that holds the mouse: the cooperative window of an acquired,
// exclusive mouse device; null when no device holds it. The observer hears
// of every acquisition change that may change it (a desktop then captures
// the pointer, or lets it go).
os::WindowHandle MouseHolder();
void SetMouseHoldObserver(void (*observer)());

// --- the mouse itself, for the event script and tests ---
// A movement (each non-zero axis is one event), a wheel turn (120 counts a
// notch) and a button change (nothing when the button is already so).
void MoveMouse(int32_t dx, int32_t dy);
void TurnMouseWheel(int32_t dz);
void SetMouseButton(int button, bool down);

}  // namespace input
