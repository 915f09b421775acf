#pragma once
// The DirectInput-style object and what its three device kinds share:
// data format, cooperative level and acquisition. A device only delivers
// data while it is acquired; a device that loses its input (an injected read
// failure, an unplugged controller) is unacquired and must be acquired again.
//
// Input runs on the main thread only (the frame poll and the window timer).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/faults.h"
#include "platform/os/result.h"
#include "platform/os/window.h"

namespace input {

// Result codes (the values DirectInput gives them).
constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT DIERR_NOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);

// Cooperative levels: one of exclusive / non-exclusive and one of
// foreground / background.
constexpr uint32_t DISCL_EXCLUSIVE = 0x1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x2;
constexpr uint32_t DISCL_FOREGROUND = 0x4;
constexpr uint32_t DISCL_BACKGROUND = 0x8;

class InputDevice {
 public:
  virtual ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  // The device kind's own format (keyboard, mouse or extended joystick
  // state); DIERR_ACQUIRED while acquired.
  HRESULT SetDataFormat();
  // DIERR_HANDLE for a window that does not exist, DIERR_INVALIDPARAM for a
  // flag set that is not one of each pair, DIERR_ACQUIRED while acquired.
  HRESULT SetCooperativeLevel(os::WindowHandle window, uint32_t flags);
  // DIERR_INVALIDPARAM before a data format is set; DI_NOEFFECT when
  // acquired already; DIERR_OTHERAPPHASPRIO for a foreground device whose
  // window does not have the focus.
  HRESULT Acquire();
  // DI_NOEFFECT when not acquired.
  HRESULT Unacquire();

  bool Acquired() const { return acquired_; }
  uint32_t CooperativeFlags() const { return cooperativeFlags_; }
  os::WindowHandle CooperativeWindow() const { return cooperativeWindow_; }

 protected:
  struct Faults {
    Fault setDataFormat, setCooperativeLevel, acquire;
  };
  explicit InputDevice(const Faults& faults);

  // Before a read: DIERR_NOTACQUIRED when not acquired, DIERR_INPUTLOST (and
  // no longer acquired) when the read is to fail; else DI_OK.
  HRESULT CheckRead(Fault readFault);
  // Loses the acquisition, as when the device's input is taken away.
  void Lose();

 private:
  // Kinds that can be unplugged refuse acquisition then.
  virtual HRESULT CanAcquire() const { return DI_OK; }
  // Called on every change of acquisition (the mouse drops its buffer).
  virtual void AcquisitionChanged() {}

  Faults faults_;
  bool formatSet_ = false;
  bool acquired_ = false;
  uint32_t cooperativeFlags_ = 0;
  os::WindowHandle cooperativeWindow_ = nullptr;
};

class KeyboardDevice;
class MouseDevice;
class ControllerDevice;

// An attached game controller as the device enumeration lists it.
struct ControllerInstance {
  uint32_t instance = 0;  // this attachment; a re-attached controller is a new instance
  uint32_t product = 0;   // the product identifier's first 32 bits: PID x 65536 + VID
  std::string productName;
};

class DirectInput {
 public:
  // The system keyboard and mouse; fail only when told to.
  HRESULT CreateKeyboard(std::unique_ptr<KeyboardDevice>& device);
  HRESULT CreateMouse(std::unique_ptr<MouseDevice>& device);
  // The attached game controllers, in slot order.
  std::vector<ControllerInstance> EnumControllers() const;
  // DIERR_DEVICENOTREG when that instance is no longer attached.
  HRESULT CreateController(uint32_t instance, std::unique_ptr<ControllerDevice>& device);
};

// The DirectInput object; fails only when told to.
HRESULT DirectInput8Create(std::unique_ptr<DirectInput>& object);

// The window lost the focus: every foreground device on it loses its
// acquisition, as DirectInput takes it away then.
void LoseForegroundDevices(os::WindowHandle window);

}  // namespace input
