/*
 * Holds the set-up and acquisition state that the device kinds share, and tracks live devices so
 * that a focus loss can reach them. A data format must be set before Acquire, and format and
 * cooperative level can change only while the device is not acquired. An acquisition is given up
 * through Lose, which tells the derived kind through AcquisitionChanged.
 */
#include "platform/input/directinput.h"

#include <algorithm>
#include <vector>

#include "platform/os/desktop.h"

namespace input {
namespace {
// Every live device (input runs on the main thread). Never destroyed: the
// devices of global managers are destroyed at exit, after it would be.
std::vector<InputDevice*>& LiveDevices() {
  static auto* devices = new std::vector<InputDevice*>;
  return *devices;
}
}  // namespace

InputDevice::InputDevice(const Faults& faults) : faults_(faults) { LiveDevices().push_back(this); }

// Leaves the list so that LoseForegroundDevices never follows a pointer to a dead device.
InputDevice::~InputDevice() { std::erase(LiveDevices(), this); }

HRESULT InputDevice::SetDataFormat() {
  if (acquired_) return DIERR_ACQUIRED;
  if (ShouldFail(faults_.setDataFormat)) return DIERR_GENERIC;
  formatSet_ = true;
  return DI_OK;
}

HRESULT InputDevice::SetCooperativeLevel(os::WindowHandle window, uint32_t flags) {
  if (!os::IsWindow(window)) return DIERR_HANDLE;
  // True when exactly one of the two bits is set: flags 0x5 pass both pairs, while 0x3 fails the
  // first because both its bits are set.
  auto oneOf = [flags](uint32_t a, uint32_t b) { return ((flags & a) != 0) != ((flags & b) != 0); };
  if (!oneOf(DISCL_EXCLUSIVE, DISCL_NONEXCLUSIVE) || !oneOf(DISCL_FOREGROUND, DISCL_BACKGROUND))
    return DIERR_INVALIDPARAM;
  if (acquired_) return DIERR_ACQUIRED;
  if (ShouldFail(faults_.setCooperativeLevel)) return DIERR_GENERIC;
  cooperativeWindow_ = window;
  cooperativeFlags_ = flags;
  return DI_OK;
}

HRESULT InputDevice::Acquire() {
  if (!formatSet_) return DIERR_INVALIDPARAM;
  if (acquired_) return DI_NOEFFECT;
  if (HRESULT hr = CanAcquire(); FAILED(hr)) return hr;
  if ((cooperativeFlags_ & DISCL_FOREGROUND) && !os::IsForegroundWindow(cooperativeWindow_))
    return DIERR_OTHERAPPHASPRIO;
  // Asked last, so the countdown drops only for attempts that would otherwise succeed.
  if (ShouldFail(faults_.acquire)) return DIERR_OTHERAPPHASPRIO;
  acquired_ = true;
  AcquisitionChanged();
  return DI_OK;
}

HRESULT InputDevice::Unacquire() {
  if (!acquired_) return DI_NOEFFECT;
  Lose();
  return DI_OK;
}

HRESULT InputDevice::CheckRead(Fault readFault) {
  if (!acquired_) return DIERR_NOTACQUIRED;
  if (ShouldFail(readFault)) {
    Lose();
    return DIERR_INPUTLOST;
  }
  return DI_OK;
}

void InputDevice::Lose() {
  // Cleared before the hook runs, so the derived kind already sees Acquired() as false.
  acquired_ = false;
  AcquisitionChanged();
}

HRESULT DirectInput8Create(std::unique_ptr<DirectInput>& object) {
  // Reset first, so a failed creation leaves the caller with null and not an earlier object.
  object.reset();
  if (ShouldFail(Fault::DirectInput)) return DIERR_GENERIC;
  object = std::make_unique<DirectInput>();
  return DI_OK;
}

void LoseForegroundDevices(os::WindowHandle window) {
  for (InputDevice* device : LiveDevices())
    if (device->Acquired() && (device->CooperativeFlags() & DISCL_FOREGROUND) && device->CooperativeWindow() == window)
      device->Unacquire();
}

}  // namespace input
