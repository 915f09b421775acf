#pragma once
// DirectInput game controllers (wheels, joysticks) in up to four slots, and
// the system's Plug and Play device ids that tell an Xbox pad's DirectInput
// face apart from a real DirectInput controller.
//
// Axis positions are physical (-1..1, centre 0); a device reports each axis
// in the range set on it (0..65535 until set), as DirectInput does.
// Attaching or detaching a controller posts WM_DEVICECHANGE to the window; a
// device on a detached controller loses its input and cannot be acquired.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/directinput.h"

namespace input {

constexpr int kMaxControllers = 4;
constexpr int kControllerButtons = 128;

enum class Axis { X, Y, Z, RX, Slider };

// The extended joystick state, as far as it is read.
struct JoystickState {
  int32_t lX = 0, lY = 0, lZ = 0, lRx = 0;
  int32_t slider = 0;  // the first slider; 0 when the controller has none
  std::array<uint8_t, kControllerButtons> buttons{};  // high bit set = down
};

class ControllerDevice : public InputDevice {
 public:
  // DIERR_UNPLUGGED once the controller is detached.
  HRESULT GetDeviceInfo(ControllerInstance& info) const;
  // The axis objects: X, Y, Z, RX, then Slider when the controller has one.
  std::vector<Axis> Axes() const;
  // DIERR_NOTFOUND for an axis it lacks, DIERR_INVALIDPARAM when min >= max.
  HRESULT SetAxisRange(Axis axis, int32_t min, int32_t max);
  // Both: DIERR_NOTACQUIRED when not acquired; DIERR_INPUTLOST (and
  // unacquired) when the controller was detached or the call told to fail.
  HRESULT Poll();
  HRESULT GetDeviceState(JoystickState& state);

 private:
  friend class DirectInput;
  ControllerDevice(uint32_t instance, bool slider);
  HRESULT CanAcquire() const override;
  HRESULT CheckAttached(Fault fault);

  uint32_t instance_;
  bool slider_;
  std::array<std::array<int32_t, 2>, 5> ranges_;  // per Axis: min, max
};

// --- the controllers themselves, for the event script and tests ---
struct ControllerModel {
  std::string productName;
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool xinput = false;  // an XInput pad's DirectInput face: its device id holds "IG_"
  bool slider = false;
};
// Slots are 0..3; attaching to a taken slot or detaching an empty one does
// nothing, nor do changes to an empty slot. A controller attaches centred
// with every button up.
void AttachController(int slot, const ControllerModel& model, os::WindowHandle window);
void DetachController(int slot, os::WindowHandle window);
// Positions -1..1 (clamped); the slider is ignored without one.
void SetControllerAxes(int slot, double x, double y, double z, double rx, double slider);
void SetControllerButton(int slot, int button, bool down);

// The DeviceID of every Plug and Play device (the WMI query of
// Win32_PNPEntity): the keyboard, the mouse and each attached controller, as
// "HID\VID_xxxx&PID_xxxx\..." with "&IG_00" after the PID for an XInput
// pad. E_FAIL when the query is told to fail.
HRESULT QueryDeviceIds(std::vector<std::string>& ids);

}  // namespace input
