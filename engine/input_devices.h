#pragma once
// The input devices: the DirectInput object, up to four XInput pads and one
// DirectInput game controller (a wheel or joystick that is not an XInput
// pad). Which of them, or keyboard and mouse, is the active device decides
// the key preset; their sticks and pedals become four analog values and
// their buttons the controller buttons of the key bindings.
//
// Everything runs on the main thread: the pads once per frame (PollInput),
// the controller on the 10 ms window timer (OnWindowTimer).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/input/controller.h"
#include "platform/input/pads.h"

// Active device indices: -1 keyboard and mouse, 0..3 a pad, 4 the controller.
constexpr int kKeyboardAndMouse = -1;
constexpr int kAnalogDevice = 4;

// Analog values, each -1..1.
enum AnalogValue { ANALOG_MOVE_X, ANALOG_MOVE_Y, ANALOG_LOOK_X, ANALOG_LOOK_Y };

struct PadEntry {
  bool connected = false;
  input::PadState state;  // the last state read
};

struct InputDevices {
  PadEntry pads[input::kMaxPads];
  bool prevConnected[input::kMaxPads] = {};  // the previous poll's connected flags
  std::unique_ptr<input::ControllerDevice> controller;
  bool slider = false;  // the controller has a slider axis, added to Y
  char productName[260] = {};
  float axisX = 0, axisY = 0, axisZ = 0, axisRX = 0;  // the controller's last values
  int32_t activeDevice = kKeyboardAndMouse;
  bool deviceChanged = false;
  float analog[4] = {};
  uint8_t buttons[input::kControllerButtons] = {};  // 1 = down
};

extern InputDevices g_Input;

// --- process start and end ---
// Creates the DirectInput object (without it the program goes on with the
// pads alone), polls the pads, registers a controller and activates the
// first connected device.
void CreateDirectInput();
// Releases the controller and the DirectInput object; keyboard and mouse
// become the active input.
void ReleaseInput();
// The DirectInput object the keyboard, mouse and controller are made on;
// null when it could not be created.
input::DirectInput* GetDirectInput();

// --- polls ---
// Once per frame: the pads, their values, then a rescan when a device came
// or went.
void PollInput();
void PollPads();
void ProcessPads();
// On the window timer: the controller's axes and buttons.
void PollAnalogDevice();
// What the window's message hook runs on WM_TIMER (the mouse read, the
// keyboard poll and the controller poll) and on WM_DEVICECHANGE with
// DBT_DEVNODES_CHANGED, DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE (a
// rescan on the next frame).
void OnWindowTimer();
void OnInputDeviceChange();
void HandleDeviceChange();
// Enumerates the attached controllers and registers the first that is not
// an XInput pad.
void RescanControllers();
// True when the system lists a Plug and Play device with this product
// identifier (PID x 65536 + VID) as an XInput pad. A failed query counts as
// not an XInput device.
bool IsXInputDevice(uint32_t product);

// --- the active device ---
// Makes the device active and selects its key preset (0 keyboard and mouse,
// 1 pad, 2 controller). A pad that is not connected, or a controller that
// is not there, gives the first connected device. Ignored while the menu
// shows the key page.
void SetActiveInputDevice(int index);
// The lowest connected pad, else the controller when there is one, else -1.
int FirstConnectedDevice();
// 1 while a pad is active, 2 while the controller is, else 0.
int GetActiveControllerKind(const InputDevices& devices = g_Input);
// The name the menu shows for a device.
std::string GetControllerName(int index);

// --- an XInput pad's driving buttons, false unless a pad is the active
// device: down on the d-pad is the alternate button (the implement keys act
// only while it is held, the cruise key only while it is not; it is also
// the second function under which the use and hitch keys do not count),
// right and left switch to the next and previous vehicle ---
bool IsPadAlternateHeld();
bool IsPadNextVehicleDown();
bool IsPadPreviousVehicleDown();
