/*
 * Merges XInput pads and one DirectInput controller into a single button table, a set of analog
 * values and the key states of the bindings. One device is active at a time; using another one
 * makes it active and selects its preset of bindings. PollInput reads the pads and then turns
 * their state into buttons and movement, while OnWindowTimer reads mouse, keyboard and controller.
 * A device change only raises a flag, which the next PollInput handles. All of it shares g_Input,
 * and CreateDirectInput needs the window to exist, since controllers are bound to g_hWnd.
 */
#include "engine/input_devices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/program.h"
#include "engine/core/text_mgr.h"
#include "engine/mouse.h"
#include "people/dialog.h"
#include "platform/os/env.h"
#include "player/player.h"
#include "ui/menu.h"

InputDevices g_Input;

namespace {

constexpr int kPadButtons = 16;
// The triggers are analog but take places in the button table; ProcessPads writes them after the
// loop over the 16 bits, so their result stands.
constexpr int kLeftTriggerButton = 10;
constexpr int kRightTriggerButton = 11;
constexpr int kRunButton = 9;  // right shoulder
constexpr int kAlternateButton = 1;        // d-pad down
constexpr int kPreviousVehicleButton = 2;  // d-pad left
constexpr int kNextVehicleButton = 3;      // d-pad right
constexpr uint8_t kTriggerThreshold = 100;
constexpr int kLeftThumbDeadZone = 7849;
constexpr int kRightThumbDeadZone = 8689;
constexpr float kThumbScale = 1.0f / 32767.0f;
// Goes with the factor 0.001 in PollAnalogDevice: a full push of 1000 becomes 1.0. Change both
// together.
constexpr int32_t kAxisRange = 1000;

std::unique_ptr<input::DirectInput> g_pDirectInput;

bool IsPad(int index) { return index >= 0 && index < input::kMaxPads; }

// Pad and controller buttons share the button table of this module and the
// key states of the bindings.
void SetButton(int button, bool down) {
  g_Input.buttons[button] = down ? 1 : 0;
  CommandMgr.SetKeyState(kControllerButtonCode + button, down);
}

// Values are not rescaled past the dead zone: for the left stick 7848 gives 0 and 7849 gives about
// 0.24. The clamp is for -32768, which would come out just below -1.
float Thumb(int16_t raw, int deadZone) {
  if (std::abs(static_cast<int>(raw)) < deadZone) return 0.0f;
  return std::clamp(static_cast<float>(raw) * kThumbScale, -1.0f, 1.0f);
}

void ReleaseController() {
  if (!g_Input.controller) return;
  Console.PrintStr2("Unregistering game device ", g_Input.productName);
  g_Input.controller->Unacquire();
  g_Input.controller.reset();
  g_Input.slider = false;
}

// Sets up a created controller for reading: its format, the window and the
// axis ranges. False when it cannot be read at all.
bool SetUpController(input::ControllerDevice& device) {
  if (FAILED(device.SetDataFormat()) ||
      FAILED(device.SetCooperativeLevel(g_hWnd, input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND)))
    return false;
  for (input::Axis axis : device.Axes()) {
    // A refused range ends the loop but not the set-up: the controller is still used, and a slider
    // further down the list goes unnoticed.
    if (FAILED(device.SetAxisRange(axis, -kAxisRange, kAxisRange))) break;
    if (axis == input::Axis::Slider) g_Input.slider = true;
  }
  return true;
}

// The pad shaping for play: walking speed on foot, running with the right
// shoulder, the triggers as throttle and brake at the wheel.
void ShapeActivePad(const input::PadState& pad) {
  float& moveX = g_Input.analog[ANALOG_MOVE_X];
  float& moveY = g_Input.analog[ANALOG_MOVE_Y];
  if (!Player.m_bDrive) {
    if (g_Input.buttons[kRunButton] && g_PlayerData.condition >= 0.3f) {
      // The smallest push past the dead zone is about 0.24, so times four even that runs at nearly
      // full speed.
      moveX = std::clamp(moveX * 4.0f, -1.0f, 1.0f);
      moveY = std::clamp(moveY * 4.0f, -1.0f, 1.0f);
    } else {
      moveX = std::clamp(moveX, -0.5f, 0.5f);
      moveY = std::clamp(moveY, -0.5f, 0.5f);
    }
    return;
  }
  // At the wheel the stick's Y is dropped. Throttle is negative, like the stick pushed forward,
  // and the brake is tested last, so it wins when both triggers are held.
  moveY = 0.0f;
  if (pad.rightTrigger > kTriggerThreshold) moveY = -(pad.rightTrigger / 255.0f);
  if (pad.leftTrigger > kTriggerThreshold) moveY = pad.leftTrigger / 255.0f;
  // With this option a trigger counts only from 192 up: 191 / 255 is 0.749 and becomes 0.
  if (Player.m_bDrivingOption && std::fabs(moveY) < 0.75f) moveY = 0.0f;
}

// "VID_%4X" / "PID_%4X" in a device id; 0 when absent.
uint32_t HexAfter(const std::string& id, const char* tag) {
  size_t at = id.find(tag);
  if (at == std::string::npos) return 0;
  unsigned value = 0;
  return std::sscanf(id.c_str() + at + std::strlen(tag), "%4X", &value) == 1 ? value : 0;
}

}  // namespace

input::DirectInput* GetDirectInput() { return g_pDirectInput.get(); }

void CreateDirectInput() {
  if (FAILED(input::DirectInput8Create(g_pDirectInput))) LogError("Could not create Direct Input main object!");
  // The pads are polled first because FirstConnectedDevice goes by their connected flags. Without
  // DirectInput they still work, and RescanControllers returns at once.
  PollPads();
  RescanControllers();
  SetActiveInputDevice(FirstConnectedDevice());
}

void ReleaseInput() {
  // The controller goes before the DirectInput object that created it. The active device is set
  // directly, so no preset is selected during shutdown.
  if (g_Input.controller) g_Input.controller->Unacquire();
  g_Input.controller.reset();
  g_Input.slider = false;
  g_Input.productName[0] = 0;
  g_Input.activeDevice = kKeyboardAndMouse;
  g_pDirectInput.reset();
}

void PollInput() {
  PollPads();
  ProcessPads();
  if (g_Input.deviceChanged) HandleDeviceChange();
}

void PollPads() {
  bool arrived[input::kMaxPads];
  for (int i = 0; i < input::kMaxPads; ++i) {
    PadEntry& pad = g_Input.pads[i];
    pad.connected = input::XInputGetState(static_cast<uint32_t>(i), pad.state) == input::ERROR_SUCCESS;
    // True only in the poll where a pad appears. A new pad takes over from keyboard or controller,
    // but not from an active pad; for that it must be used.
    arrived[i] = pad.connected && !g_Input.prevConnected[i];
    g_Input.prevConnected[i] = pad.connected;
  }
  int active = g_Input.activeDevice;
  if (!IsPad(active)) {
    const bool* first = std::find(std::begin(arrived), std::end(arrived), true);
    if (first != std::end(arrived)) SetActiveInputDevice(static_cast<int>(first - arrived));
  } else if (!g_Input.pads[active].connected) {
    SetActiveInputDevice(FirstConnectedDevice());
  }
}

void ProcessPads() {
  for (int i = 0; i < input::kMaxPads; ++i) {
    const PadEntry& pad = g_Input.pads[i];
    if (!pad.connected) continue;
    const input::PadState& s = pad.state;
    // XInput counts up as positive; the left Y is negated so that forward is negative, as the
    // movement code here expects.
    float values[4] = {Thumb(s.thumbLX, kLeftThumbDeadZone), -Thumb(s.thumbLY, kLeftThumbDeadZone),
                       Thumb(s.thumbRX, kRightThumbDeadZone), Thumb(s.thumbRY, kRightThumbDeadZone)};
    if (std::ranges::any_of(values, [](float v) { return std::fabs(v) > 0.05f; })) SetActiveInputDevice(i);
    if (g_Input.activeDevice == i) std::copy(std::begin(values), std::end(values), g_Input.analog);

    auto button = [i](int b, bool down) {
      if (down) {
        SetActiveInputDevice(i);
        SetButton(b, true);
      } else if (g_Input.activeDevice == i) {
        SetButton(b, false);
      }
    };
    for (int b = 0; b < kPadButtons; ++b) button(b, (s.buttons >> b) & 1);
    button(kLeftTriggerButton, s.leftTrigger > kTriggerThreshold);
    button(kRightTriggerButton, s.rightTrigger > kTriggerThreshold);

    // Comes after the buttons, since the shaping reads the run button. In menus, dialogs and
    // cursor mode the plain stick values stay.
    if (g_Input.activeDevice == i && !Menu.m_bActive && !Dialog.IsHeroDialogActive() && !Player.m_bCursorMode)
      ShapeActivePad(s);
  }
}

void PollAnalogDevice() {
  input::ControllerDevice* device = g_Input.controller.get();
  if (!device) return;
  // Poll fails while the device is not acquired, as on the first call or after losing the
  // foreground; this call then only acquires, and a later one reads.
  if (FAILED(device->Poll())) {
    device->Acquire();
    return;
  }
  input::JoystickState state;
  if (FAILED(device->GetDeviceState(state))) return;
  float x = static_cast<float>(state.lX * 0.001);
  float y = static_cast<float>((state.lY + (g_Input.slider ? state.slider : 0)) * 0.001);
  float z = static_cast<float>(state.lZ * 0.001);
  float rx = static_cast<float>(state.lRx * 0.001);
  // Compared with the values last stored while the controller was active, so slow movement adds up
  // until it passes 0.1 and a resting stick does not take over.
  if (std::fabs(x - g_Input.axisX) >= 0.1f || std::fabs(y - g_Input.axisY) > 0.1f ||
      std::fabs(z - g_Input.axisZ) > 0.1f || std::fabs(rx - g_Input.axisRX) > 0.1f) {
    Console.Print("  analog moved!");
    SetActiveInputDevice(kAnalogDevice);
  }
  if (g_Input.activeDevice == kAnalogDevice) {
    g_Input.axisX = x;
    g_Input.axisY = y;
    g_Input.axisZ = z;
    g_Input.axisRX = rx;
    auto move = [](float v) { return std::fabs(v) < 0.07f ? 0.0f : std::clamp(v, -1.0f, 1.0f); };
    g_Input.analog[ANALOG_MOVE_X] = move(x);
    g_Input.analog[ANALOG_MOVE_Y] = move(y);
  }
  for (int b = 0; b < input::kControllerButtons; ++b) {
    if (state.buttons[b] & 0x80) {
      Console.Print("  analog button pressed!");
      SetActiveInputDevice(kAnalogDevice);
      SetButton(b, true);
    } else if (g_Input.activeDevice == kAnalogDevice) {
      SetButton(b, false);
    }
  }
}

void OnWindowTimer() {
  Mouse.ReadBuffered();
  CommandMgr.PollKeyboard();
  PollAnalogDevice();
}

// Only notes the change; releasing and reopening the controller is left to the next PollInput.
void OnInputDeviceChange() { g_Input.deviceChanged = true; }

void HandleDeviceChange() {
  Console.Print("Device changed detected - checking!");
  ReleaseController();
  RescanControllers();
  SetActiveInputDevice(FirstConnectedDevice());
  g_Input.deviceChanged = false;
}

void RescanControllers() {
  if (!g_pDirectInput) return;
  for (const input::ControllerInstance& found : g_pDirectInput->EnumControllers()) {
    // Pads already come in through PollPads; taken here too, the same pad would be read twice.
    if (IsXInputDevice(found.product)) {
      Console.Print("DirectInput detected XInput device, ignoring!");
      continue;
    }
    ReleaseController();
    std::unique_ptr<input::ControllerDevice> device;
    if (FAILED(g_pDirectInput->CreateController(found.instance, device))) continue;
    input::ControllerInstance info;
    if (FAILED(device->GetDeviceInfo(info))) continue;
    std::snprintf(g_Input.productName, sizeof g_Input.productName, "%s", info.productName.c_str());
    Console.PrintStr2("Registering analog device ", g_Input.productName);
    g_Input.slider = false;
    if (!SetUpController(*device)) {
      g_Input.productName[0] = 0;
      continue;
    }
    // Kept only once fully set up; a candidate that failed is freed at the end of its turn and the
    // next one is tried.
    g_Input.controller = std::move(device);
    break;
  }
}

bool IsXInputDevice(uint32_t product) {
  // The WMI query of the Plug and Play devices, inside its own COM use.
  bool comHere = SUCCEEDED(os::CoInitializeEx(0));
  std::vector<std::string> ids;
  bool xinput = false;
  if (SUCCEEDED(input::QueryDeviceIds(ids))) {
    for (const std::string& id : ids) {
      if (id.find("IG_") == std::string::npos) continue;
      // Product id in the high half, vendor id in the low: "VID_12AB&PID_34CD" gives 0x34CD12AB.
      uint32_t vidPid = HexAfter(id, "PID_") << 16 | HexAfter(id, "VID_");
      if (vidPid == product) {
        xinput = true;
        break;
      }
    }
  }
  if (comHere) os::CoUninitialize();
  return xinput;
}

void SetActiveInputDevice(int index) {
  // While the key page is open the device stays as it is, so the presets do not switch under it.
  if (Menu.m_bActive && Menu.m_nPage == EMenu::kKeyPage) return;
  int preset;
  if (index == kKeyboardAndMouse || index > kAnalogDevice) {
    g_Input.activeDevice = kKeyboardAndMouse;
    preset = 0;
  } else if (index == kAnalogDevice && g_Input.controller) {
    g_Input.activeDevice = kAnalogDevice;
    preset = 2;
  } else if (IsPad(index) && g_Input.pads[index].connected) {
    g_Input.activeDevice = index;
    preset = 1;
  } else {
    // An unplugged pad or absent controller was asked for; the first connected device replaces it,
    // with the preset of its kind.
    g_Input.activeDevice = FirstConnectedDevice();
    preset = GetActiveControllerKind();
  }
  CommandMgr.SelectPreset(preset);
}

int FirstConnectedDevice() {
  for (int i = 0; i < input::kMaxPads; ++i)
    if (g_Input.pads[i].connected) return i;
  return g_Input.controller ? kAnalogDevice : kKeyboardAndMouse;
}

int GetActiveControllerKind(const InputDevices& devices) {
  if (IsPad(devices.activeDevice)) return 1;
  return devices.activeDevice == kAnalogDevice ? 2 : 0;
}

std::string GetControllerName(int index) {
  if (IsPad(index) && g_Input.pads[index].connected) {
    char name[300];
    std::snprintf(name, sizeof name, "%s%i", TextMgr.GetText(">LT04"), index + 1);
    return name;
  }
  if (index == kAnalogDevice && g_Input.controller) return g_Input.productName;
  return TextMgr.GetText(">Lt03");
}

namespace {

// Controllers share this table, so the same place means something else unless a pad is active.
bool ActivePadButton(int button) { return IsPad(g_Input.activeDevice) && g_Input.buttons[button]; }

}  // namespace

bool IsPadAlternateHeld() { return ActivePadButton(kAlternateButton); }
bool IsPadNextVehicleDown() { return ActivePadButton(kNextVehicleButton); }
bool IsPadPreviousVehicleDown() { return ActivePadButton(kPreviousVehicleButton); }
