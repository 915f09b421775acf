/*
 * Fans simulated mouse input out to the buffers of the live mouse devices, from which each owner
 * reads at its own pace. Devices enter a shared list when constructed and leave it when destroyed;
 * movement, wheel and button calls all go through one send step that walks this list. The same
 * list answers which window holds the mouse, and an observer is told when an acquisition change or
 * a destruction may have altered that answer. A device needs a buffer size set before it is
 * acquired, or it collects nothing.
 */
#include "platform/input/mouse.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace input {

// The mouse itself: its buttons and the devices its events go to.
struct SystemMouse {
  static inline std::vector<MouseDevice*> devices;  // every live mouse device
  // Shared by all devices and kept up to date even when none is acquired, so a later acquisition
  // brings no event for a button already held.
  static inline std::array<bool, kMouseButtons> buttons{};
  static inline void (*holdObserver)() = nullptr;  // a plain pointer: still there when devices of global managers go

  static void HoldMayHaveChanged() {
    if (holdObserver) holdObserver();
  }

  static void Send(MouseObject object, int32_t data) {
    for (MouseDevice* device : devices) {
      if (!device->Acquired() || device->capacity_ == 0) continue;
      // The newest event is the one dropped, so what is already buffered keeps its order; the flag
      // lasts until a read reports it or the acquisition changes.
      if (device->buffer_.size() >= device->capacity_)
        device->overflowed_ = true;
      else
        device->buffer_.push_back({object, data});
    }
  }
};

MouseDevice::MouseDevice()
    : InputDevice({Fault::MouseSetDataFormat, Fault::MouseSetCooperativeLevel, Fault::MouseAcquire}) {
  SystemMouse::devices.push_back(this);
}

MouseDevice::~MouseDevice() {
  std::erase(SystemMouse::devices, this);
  // Called after the erase, so an observer that asks MouseHolder no longer finds this device.
  SystemMouse::HoldMayHaveChanged();
}

HRESULT MouseDevice::SetBufferSize(uint32_t events) {
  if (Acquired()) return DIERR_ACQUIRED;
  if (ShouldFail(Fault::MouseSetBufferSize)) return DIERR_GENERIC;
  capacity_ = events;
  return DI_OK;
}

void MouseDevice::AcquisitionChanged() {
  // Events left from before the change must not show up in a later read.
  buffer_.clear();
  overflowed_ = false;
  SystemMouse::HoldMayHaveChanged();
}

os::WindowHandle MouseHolder() {
  for (const MouseDevice* device : SystemMouse::devices)
    if (device->Acquired() && (device->CooperativeFlags() & DISCL_EXCLUSIVE)) return device->CooperativeWindow();
  return nullptr;
}

void SetMouseHoldObserver(void (*observer)()) { SystemMouse::holdObserver = observer; }

HRESULT MouseDevice::GetDeviceData(std::span<MouseEvent> events, uint32_t& count) {
  count = 0;
  if (capacity_ == 0) return DIERR_NOTBUFFERED;
  if (HRESULT hr = CheckRead(Fault::MouseRead); FAILED(hr)) return hr;
  // With 5 events buffered and room for 3, this read takes the oldest 3 and leaves 2 for the next.
  size_t n = std::min(events.size(), buffer_.size());
  std::copy_n(buffer_.begin(), n, events.begin());
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n));
  count = static_cast<uint32_t>(n);
  // Reading clears the flag, so one overflow is reported once; the events copied above are valid
  // in that case too.
  bool overflowed = std::exchange(overflowed_, false);
  return overflowed ? DI_BUFFEROVERFLOW : DI_OK;
}

HRESULT DirectInput::CreateMouse(std::unique_ptr<MouseDevice>& device) {
  device.reset();
  if (ShouldFail(Fault::MouseCreate)) return DIERR_GENERIC;
  device.reset(new MouseDevice);
  return DI_OK;
}

void MoveMouse(int32_t dx, int32_t dy) {
  // A diagonal move takes two slots, X first: with one slot free, X is kept, Y is dropped and the
  // device is marked as overflowed.
  if (dx != 0) SystemMouse::Send(MouseObject::X, dx);
  if (dy != 0) SystemMouse::Send(MouseObject::Y, dy);
}

void TurnMouseWheel(int32_t dz) {
  if (dz != 0) SystemMouse::Send(MouseObject::Wheel, dz);
}

void SetMouseButton(int button, bool down) {
  if (button < 0 || button >= kMouseButtons || SystemMouse::buttons[button] == down) return;
  SystemMouse::buttons[button] = down;
  // Relies on the button values being consecutive: button 2 gives 12 + 2 = 14, which is Button2.
  auto object = static_cast<MouseObject>(static_cast<uint32_t>(MouseObject::Button0) + static_cast<uint32_t>(button));
  SystemMouse::Send(object, down ? 0x80 : 0);
}

}  // namespace input
