#include "platform/input/keyboard.h"

#include "platform/input/keys.h"

namespace input {
namespace {

KeyboardState g_keys{};
// The presses of each key so far (auto-repeats not counted): a device that
// has not read since a press reads the key down once.
std::array<uint32_t, 256> g_presses{};

bool AltDown() { return (g_keys[0x38] | g_keys[0xB8]) & 0x80; }

os::LPARAM KeyMessageLParam(int dik, bool down, bool wasDown, bool altDown) {
  uint32_t value = 1;                                // repeat count
  value |= static_cast<uint32_t>(dik & 0x7F) << 16;  // scan code
  if (dik & 0x80) value |= 1u << 24;                 // extended key
  if (altDown) value |= 1u << 29;                    // context code
  if (wasDown) value |= 1u << 30;                    // previous key state
  if (!down) value |= 1u << 31;                      // transition
  return static_cast<os::LPARAM>(value);
}

}  // namespace

KeyboardDevice::KeyboardDevice()
    : InputDevice({Fault::KeyboardSetDataFormat, Fault::KeyboardSetCooperativeLevel, Fault::KeyboardAcquire}),
      seenPresses_(g_presses) {}

// Presses made while the device was not acquired are not its to report.
void KeyboardDevice::AcquisitionChanged() { seenPresses_ = g_presses; }

HRESULT KeyboardDevice::GetDeviceState(KeyboardState& state) {
  if (HRESULT hr = CheckRead(Fault::KeyboardRead); FAILED(hr)) return hr;
  // Read without the presses since the last read, a tap between two frames
  // at a few frames a second was never seen.
  state = g_keys;
  for (size_t code = 0; code < state.size(); ++code)
    if (g_presses[code] != seenPresses_[code]) state[code] |= 0x80;
  seenPresses_ = g_presses;
  return DI_OK;
}

HRESULT DirectInput::CreateKeyboard(std::unique_ptr<KeyboardDevice>& device) {
  device.reset();
  if (ShouldFail(Fault::KeyboardCreate)) return DIERR_GENERIC;
  device.reset(new KeyboardDevice);
  return DI_OK;
}

bool SendKey(int dik, bool down, os::WindowHandle window) {
  const KeyInfo* key = FindKey(dik);
  if (!key) return false;
  bool wasDown = g_keys[key->dik] & 0x80;
  if (!down && !wasDown) return true;
  g_keys[key->dik] = down ? 0x80 : 0;
  if (down && !wasDown) ++g_presses[key->dik];
  bool alt = AltDown();
  if (window) {
    bool system = alt || key->vk == VK_MENU || key->vk == VK_F10;
    uint32_t message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? os::WM_KEYDOWN : os::WM_KEYUP);
    os::PostMessage(window, message, key->vk, KeyMessageLParam(key->dik, down, wasDown, alt));
  }
  return true;
}

}  // namespace input
