/*
 * Keeps the plugged-in controllers in a global slot table and lets DirectInput-style devices read
 * them. The feeding side changes positions and buttons by slot, while a ControllerDevice looks its
 * controller up by instance number at each call. A device therefore stays tied to the controller
 * it was made for: once that one is detached its lookup fails, even if another has taken the slot.
 */
#include "platform/input/controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/input/device_change.h"

namespace input {
namespace {

struct Controller {
  uint32_t instance = 0;  // 0 = empty slot
  ControllerModel model;
  std::array<double, 5> position{};  // per Axis
  std::array<bool, kControllerButtons> buttons{};
};

std::array<Controller, kMaxControllers> g_slots;
// Incremented before use, so the first controller gets 1 and 0 keeps meaning an empty slot.
uint32_t g_lastInstance = 0;

// Gives null for a slot out of range and for an empty one alike; the range test must come before
// the indexing.
Controller* Slot(int slot) {
  if (slot < 0 || slot >= kMaxControllers || g_slots[slot].instance == 0) return nullptr;
  return &g_slots[slot];
}

const Controller* Attached(uint32_t instance) {
  auto it = std::ranges::find(g_slots, instance, &Controller::instance);
  // Searching for 0 would find an empty slot, hence the separate test.
  return instance != 0 && it != g_slots.end() ? &*it : nullptr;
}

ControllerInstance Describe(const Controller& c) {
  // Product id in the high half, vendor id in the low: product 0xABCD and vendor 0x1234 give
  // 0xABCD1234. The cast keeps the shift out of a signed int.
  return {c.instance, static_cast<uint32_t>(c.model.productId) << 16 | c.model.vendorId, c.model.productName};
}

// Maps -1..1 linearly onto the range: 0.5 in -1000..1000 gives 0.75 * 2000 - 1000 = 500, and 0 in
// 0..65535 rounds 32767.5 up to 32768. The span is a double because the full int32 range would
// overflow an int32.
int32_t Report(double position, const std::array<int32_t, 2>& range) {
  double span = static_cast<double>(range[1]) - static_cast<double>(range[0]);
  return static_cast<int32_t>(range[0] + std::llround((position + 1.0) * 0.5 * span));
}

}  // namespace

ControllerDevice::ControllerDevice(uint32_t instance, bool slider)
    : InputDevice({Fault::ControllerSetDataFormat, Fault::ControllerSetCooperativeLevel, Fault::ControllerAcquire}),
      instance_(instance),
      slider_(slider) {
  ranges_.fill({0, 65535});
}

HRESULT ControllerDevice::GetDeviceInfo(ControllerInstance& info) const {
  const Controller* c = Attached(instance_);
  if (!c) return DIERR_UNPLUGGED;
  info = Describe(*c);
  return DI_OK;
}

std::vector<Axis> ControllerDevice::Axes() const {
  std::vector<Axis> axes{Axis::X, Axis::Y, Axis::Z, Axis::RX};
  if (slider_) axes.push_back(Axis::Slider);
  return axes;
}

HRESULT ControllerDevice::SetAxisRange(Axis axis, int32_t min, int32_t max) {
  if (axis == Axis::Slider && !slider_) return DIERR_NOTFOUND;
  if (min >= max) return DIERR_INVALIDPARAM;
  if (ShouldFail(Fault::ControllerSetRange)) return DIERR_GENERIC;
  // Axis values index both this array and Controller::position, so their order must stay the same.
  ranges_[static_cast<int>(axis)] = {min, max};
  return DI_OK;
}

HRESULT ControllerDevice::CanAcquire() const { return Attached(instance_) ? DI_OK : DIERR_UNPLUGGED; }

HRESULT ControllerDevice::CheckAttached(Fault fault) {
  // Detachment counts only while acquired; otherwise CheckRead decides the result.
  if (Acquired() && !Attached(instance_)) {
    Lose();
    return DIERR_INPUTLOST;
  }
  return CheckRead(fault);
}

HRESULT ControllerDevice::Poll() { return CheckAttached(Fault::ControllerPoll); }

HRESULT ControllerDevice::GetDeviceState(JoystickState& state) {
  if (HRESULT hr = CheckAttached(Fault::ControllerRead); FAILED(hr)) return hr;
  // The lookup cannot be null here, because CheckAttached has already failed for a detached
  // controller.
  const Controller& c = *Attached(instance_);
  auto report = [&](Axis axis) { return Report(c.position[static_cast<int>(axis)], ranges_[static_cast<int>(axis)]); };
  state.lX = report(Axis::X);
  state.lY = report(Axis::Y);
  state.lZ = report(Axis::Z);
  state.lRx = report(Axis::RX);
  state.slider = slider_ ? report(Axis::Slider) : 0;
  for (int i = 0; i < kControllerButtons; ++i) state.buttons[i] = c.buttons[i] ? 0x80 : 0;
  return DI_OK;
}

std::vector<ControllerInstance> DirectInput::EnumControllers() const {
  std::vector<ControllerInstance> list;
  for (const Controller& c : g_slots)
    if (c.instance != 0) list.push_back(Describe(c));
  return list;
}

HRESULT DirectInput::CreateController(uint32_t instance, std::unique_ptr<ControllerDevice>& device) {
  device.reset();
  const Controller* c = Attached(instance);
  if (!c) return DIERR_DEVICENOTREG;
  if (ShouldFail(Fault::ControllerCreate)) return DIERR_GENERIC;
  // Plain new, since make_unique cannot reach the private constructor.
  device.reset(new ControllerDevice(instance, c->model.slider));
  return DI_OK;
}

void AttachController(int slot, const ControllerModel& model, os::WindowHandle window) {
  if (slot < 0 || slot >= kMaxControllers || g_slots[slot].instance != 0) return;
  g_slots[slot] = Controller{++g_lastInstance, model, {}, {}};
  PostDeviceChange(window);
}

void DetachController(int slot, os::WindowHandle window) {
  if (!Slot(slot)) return;
  // The slot is emptied before the message goes out, so whoever answers it finds the controller
  // gone.
  g_slots[slot] = Controller{};
  PostDeviceChange(window);
}

void SetControllerAxes(int slot, double x, double y, double z, double rx, double slider) {
  Controller* c = Slot(slot);
  if (!c) return;
  c->position = {x, y, z, rx, c->model.slider ? slider : 0.0};
  // NaN and infinities become centre, as clamp would let a NaN through to the rounding in Report;
  // 1.7 becomes 1.
  for (double& p : c->position) p = std::isfinite(p) ? std::clamp(p, -1.0, 1.0) : 0.0;
}

void SetControllerButton(int slot, int button, bool down) {
  Controller* c = Slot(slot);
  if (c && button >= 0 && button < kControllerButtons) c->buttons[button] = down;
}

HRESULT QueryDeviceIds(std::vector<std::string>& ids) {
  ids.clear();
  if (ShouldFail(Fault::DeviceQuery)) return E_FAIL;
  ids = {"ACPI\\PNP0303\\4&1D401FB5&0", "HID\\VID_046D&PID_C077\\7&2D1E2C4B&0&0000"};
  for (const Controller& c : g_slots) {
    if (c.instance == 0) continue;
    char id[96];
    // The instance number keeps two controllers of one model apart. The longest id has 45
    // characters, well within the buffer.
    std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X%s\\7&%X&0&0000", c.model.vendorId, c.model.productId,
                  c.model.xinput ? "&IG_00" : "", c.instance);
    ids.emplace_back(id);
  }
  return S_OK;
}

}  // namespace input
