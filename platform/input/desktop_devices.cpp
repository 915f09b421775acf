// The desktop's input devices through SDL2 (platform/input/desktop.h).
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <map>

#include "platform/input/controller.h"
#include "platform/input/desktop.h"
#include "platform/input/keyboard.h"
#include "platform/input/keys.h"
#include "platform/input/mouse.h"
#include "platform/input/pads.h"
#include "platform/os/desktop.h"

namespace input {
namespace {

// SDL's scan codes (USB usage codes) and the DIK codes of the same keys.
struct ScanCode {
  SDL_Scancode sdl;
  uint8_t dik;
};
// Keys of the extended set carry their plain twin's code plus 0x80: Return is 0x1C and keypad
// Enter 0x9C. Two SDL keys may share a code, as both do at 0x2B. A key without a row here is
// ignored by OnKey.
constexpr ScanCode kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_1, 0x02},           {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},           {SDL_SCANCODE_4, 0x05},           {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},           {SDL_SCANCODE_7, 0x08},           {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},           {SDL_SCANCODE_0, 0x0B},           {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},      {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},           {SDL_SCANCODE_W, 0x11},           {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},           {SDL_SCANCODE_T, 0x14},           {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},           {SDL_SCANCODE_I, 0x17},           {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},           {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_LCTRL, 0x1D},       {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},           {SDL_SCANCODE_D, 0x20},           {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},           {SDL_SCANCODE_H, 0x23},           {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},           {SDL_SCANCODE_L, 0x26},           {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},  {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},   {SDL_SCANCODE_NONUSHASH, 0x2B},   {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},           {SDL_SCANCODE_C, 0x2E},           {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},           {SDL_SCANCODE_N, 0x31},           {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},       {SDL_SCANCODE_PERIOD, 0x34},      {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},      {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},       {SDL_SCANCODE_CAPSLOCK, 0x3A},    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},          {SDL_SCANCODE_F3, 0x3D},          {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},          {SDL_SCANCODE_F6, 0x40},          {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},          {SDL_SCANCODE_F9, 0x43},          {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},  {SDL_SCANCODE_KP_7, 0x47},        {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},        {SDL_SCANCODE_KP_MINUS, 0x4A},    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},        {SDL_SCANCODE_KP_6, 0x4D},        {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},        {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_PERIOD, 0x53},   {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_KP_ENTER, 0x9C},    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},   {SDL_SCANCODE_RALT, 0xB8},        {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},          {SDL_SCANCODE_PAGEUP, 0xC9},      {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},       {SDL_SCANCODE_END, 0xCF},         {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},    {SDL_SCANCODE_INSERT, 0xD2},      {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},        {SDL_SCANCODE_RGUI, 0xDC},        {SDL_SCANCODE_APPLICATION, 0xDD},
};

// No row uses code 0, so 0 can stand for a key that has no DIK code.
int DikOf(SDL_Scancode code) {
  auto it = std::ranges::find(kScanCodes, code, &ScanCode::sdl);
  return it == std::end(kScanCodes) ? 0 : it->dik;
}

// The game controller buttons and the XInput button bits they stand for.
constexpr std::pair<SDL_GameControllerButton, uint16_t> kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PAD_A},
    {SDL_CONTROLLER_BUTTON_B, PAD_B},
    {SDL_CONTROLLER_BUTTON_X, PAD_X},
    {SDL_CONTROLLER_BUTTON_Y, PAD_Y},
    {SDL_CONTROLLER_BUTTON_BACK, PAD_BACK},
    {SDL_CONTROLLER_BUTTON_START, PAD_START},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_DPAD_RIGHT},
};

// Both maps are keyed by SDL's instance id, which the motion, button and removal events carry.
// Each entry owns an open SDL handle, to be closed before it is erased, and remembers the slot it
// feeds. A game controller normally has an entry in both maps, with slots that need not match.
struct Devices {
  bool active = false;
  os::WindowHandle window = nullptr;  // the window events last came to
  std::map<SDL_JoystickID, std::pair<SDL_GameController*, int>> pads;      // pad slot
  std::map<SDL_JoystickID, std::pair<SDL_Joystick*, int>> controllers;  // controller slot
};
Devices g_devices;

// Remembers the window an event names and falls back to the last known one when the id is unknown.
// Pad and joystick events name no window, so their handlers use the remembered one, which is null
// until some event has named a window.
os::WindowHandle WindowOf(uint32_t id) {
  if (os::WindowHandle w = os::WindowOfDesktopId(id)) g_devices.window = w;
  return g_devices.window;
}

// Picks the lowest slot no entry holds, or -1 when all are taken: with 0 and 2 in use it gives 1.
template <typename Map>
int FreeSlot(const Map& taken, int slots) {
  for (int slot = 0; slot < slots; ++slot)
    if (std::ranges::none_of(taken, [slot](const auto& entry) { return entry.second.second == slot; })) return slot;
  return -1;
}

// --- the keyboard ---

void PostChar(uint32_t unit) {
  // The last argument is the message's repeat count, one press. Without a known window the
  // character is dropped.
  if (g_devices.window) os::PostMessage(g_devices.window, os::WM_CHAR, unit, 1);
}

// The control characters Windows types for keys that SDL types nothing for.
void TypeControlCharacter(int dik) {
  // These are the DIK codes of Return, keypad Enter, Backspace, Tab and Escape from the table
  // above.
  switch (dik) {
    case 0x1C:
    case 0x9C:
      return PostChar('\r');
    case 0x0E:
      return PostChar('\b');
    case 0x0F:
      return PostChar('\t');
    case 0x01:
      return PostChar(0x1B);
    default:
      return;
  }
}

// UTF-8 text as the UTF-16 units that WM_CHAR carries.
void TypeText(const char* text) {
  // Read as unsigned, because bytes from 0x80 up would be negative in a signed char and fail the
  // comparisons below.
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p++;
    // The lead byte tells how many bytes follow, and the mask then strips its length bits. For E2
    // 82 AC two follow and c starts as 2; the loop makes it 0x82, then 0x20AC, the euro sign.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
    // Stops at the first byte that is not a continuation. The terminating zero is none either, so
    // a cut-off sequence does not run past the end, and the byte that stopped it is read next as a
    // new start.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = c << 6 | (*p++ & 0x3F);
    if (more > 0) continue;  // a broken sequence types nothing
    // Characters above the 16-bit range go out as a surrogate pair, high half first: 0x1F600
    // leaves 0xF600 after the subtraction and becomes 0xD83D, 0xDE00.
    if (c >= 0x10000) {
      PostChar(0xD800 + ((c - 0x10000) >> 10));
      PostChar(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      PostChar(c);
    }
  }
}

void OnKey(const SDL_KeyboardEvent& e) {
  // Called for its effect on g_devices.window, which SendKey and PostChar use below.
  WindowOf(e.windowID);
  const int dik = DikOf(e.keysym.scancode);
  // A key without a code, or one SendKey returns false for, types no control character. Printable
  // text arrives separately as SDL_TEXTINPUT.
  if (!dik || !SendKey(dik, e.type == SDL_KEYDOWN, g_devices.window)) return;
  if (e.type == SDL_KEYDOWN) TypeControlCharacter(dik);
}

// --- the mouse ---

// Captures the pointer while an exclusive device holds the mouse for a
// window with the focus.
void UpdateHold() {
  // Runs both when the mouse's holder changes and when a window gains or loses the focus, since
  // either can change the answer. The holder must be a desktop window in the foreground, so the
  // pointer is let go when the user switches away.
  os::WindowHandle holder = MouseHolder();
  const bool hold = holder && os::DesktopWindow(holder) && os::IsForegroundWindow(holder);
  // SDL is called only when the mode really changes.
  if (hold != static_cast<bool>(SDL_GetRelativeMouseMode())) SDL_SetRelativeMouseMode(hold ? SDL_TRUE : SDL_FALSE);
}

// SDL's relative mode is itself the record of the capture, so there is no flag of ours to keep in
// step.
bool Held() { return SDL_GetRelativeMouseMode(); }

os::WPARAM ButtonFlags() {
  // Read from SDL's current state, not from the event being handled.
  const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
  const SDL_Keymod mods = SDL_GetModState();
  os::WPARAM flags = 0;
  if (buttons & SDL_BUTTON_LMASK) flags |= os::MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) flags |= os::MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) flags |= os::MK_MBUTTON;
  if (mods & KMOD_SHIFT) flags |= os::MK_SHIFT;
  if (mods & KMOD_CTRL) flags |= os::MK_CONTROL;
  return flags;
}

void OnMouseMotion(const SDL_MouseMotionEvent& e) {
  // SDL also makes mouse events out of touches; those are left out here and in the other mouse
  // handlers.
  if (e.which == SDL_TOUCH_MOUSEID) return;
  os::WindowHandle w = WindowOf(e.windowID);
  // The devices get relative motion whether or not the pointer is captured; only the window
  // message depends on that.
  MoveMouse(e.xrel, e.yrel);
  if (w && !Held()) os::PostMessage(w, os::WM_MOUSEMOVE, ButtonFlags(), os::MakeLParam(e.x, e.y));
}

void OnMouseButton(const SDL_MouseButtonEvent& e) {
  if (e.which == SDL_TOUCH_MOUSEID) return;
  os::WindowHandle w = WindowOf(e.windowID);
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  // DirectInput's buttons 0..3: left, right, middle, the first side button.
  int button = -1;
  // Stays 0 for the side button, which reaches the devices as button 3 but posts nothing to the
  // window.
  uint32_t message = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      button = 0;
      message = down ? os::WM_LBUTTONDOWN : os::WM_LBUTTONUP;
      break;
    case SDL_BUTTON_RIGHT:
      button = 1;
      message = down ? os::WM_RBUTTONDOWN : os::WM_RBUTTONUP;
      break;
    case SDL_BUTTON_MIDDLE:
      button = 2;
      message = down ? os::WM_MBUTTONDOWN : os::WM_MBUTTONUP;
      break;
    case SDL_BUTTON_X1:
      button = 3;
      break;
    default:
      return;
  }
  SetMouseButton(button, down);
  if (w && message && !Held()) os::PostMessage(w, message, ButtonFlags(), os::MakeLParam(e.x, e.y));
}

void OnMouseWheel(const SDL_MouseWheelEvent& e) {
  // A purely horizontal turn has y == 0 and is ignored.
  if (e.which == SDL_TOUCH_MOUSEID || e.y == 0) return;
  os::WindowHandle w = WindowOf(e.windowID);
  // With flipped scrolling SDL reports the opposite sign, so negating it restores the wheel's own
  // direction.
  const int32_t notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
  TurnMouseWheel(notches * os::WHEEL_DELTA);
  if (!w || Held()) return;
  // The wheel message carries screen coordinates.
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  // Narrowed to 16 bits before it moves to the high word: one notch down is -120, or 0xFF88,
  // giving 0xFF880000. Shifting the wider negative number would set bits above that word.
  const auto delta = static_cast<uint16_t>(static_cast<int16_t>(notches * os::WHEEL_DELTA));
  os::PostMessage(w, os::WM_MOUSEWHEEL, static_cast<os::WPARAM>(delta) << 16 | ButtonFlags(), os::MakeLParam(x, y));
}

// --- pads and controllers ---

int16_t Negated(int16_t v) { return static_cast<int16_t>(std::clamp(-static_cast<int32_t>(v), -32768, 32767)); }
// Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255. Negative readings
// count as released.
uint8_t TriggerOf(int16_t v) { return static_cast<uint8_t>(std::clamp(v, int16_t{0}, int16_t{32767}) * 255 / 32767); }

// Takes a device index, valid only for the present list of joysticks; everything later goes by the
// instance id read from it.
void OpenPad(int index) {
  if (!SDL_IsGameController(index)) return;
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  const int slot = FreeSlot(g_devices.pads, kMaxPads);
  // An id already in the map is left alone, which makes a repeated arrival harmless. With every
  // slot taken the pad stays unopened.
  if (g_devices.pads.contains(id) || slot < 0) return;
  SDL_GameController* pad = SDL_GameControllerOpen(index);
  if (!pad) return;
  g_devices.pads[id] = {pad, slot};
  ConnectPad(slot, g_devices.window);
}

void ReadPadAxes(SDL_JoystickID id) {
  auto it = g_devices.pads.find(id);
  // An id that is not in the map, such as that of a pad left unopened, is ignored.
  if (it == g_devices.pads.end()) return;
  auto [pad, slot] = it->second;
  auto axis = [pad = pad](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(pad, a); };
  // XInput's thumbs count up as up; SDL's count up as down.
  SetPadThumbs(slot, axis(SDL_CONTROLLER_AXIS_LEFTX), Negated(axis(SDL_CONTROLLER_AXIS_LEFTY)),
               axis(SDL_CONTROLLER_AXIS_RIGHTX), Negated(axis(SDL_CONTROLLER_AXIS_RIGHTY)));
  SetPadTriggers(slot, TriggerOf(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT)),
                 TriggerOf(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
}

void OnPadButton(const SDL_ControllerButtonEvent& e) {
  auto it = g_devices.pads.find(e.which);
  auto button = std::ranges::find(kPadButtons, static_cast<SDL_GameControllerButton>(e.button),
                                  &std::pair<SDL_GameControllerButton, uint16_t>::first);
  // Buttons with no XInput bit in the table are dropped.
  if (it == g_devices.pads.end() || button == std::end(kPadButtons)) return;
  SetPadButton(it->second.second, button->second, e.type == SDL_CONTROLLERBUTTONDOWN);
}

void ClosePad(SDL_JoystickID id) {
  auto it = g_devices.pads.find(id);
  if (it == g_devices.pads.end()) return;
  // The pad is disconnected and its handle closed while the entry still exists; erasing first
  // would invalidate the iterator both calls read.
  DisconnectPad(it->second.second, g_devices.window);
  SDL_GameControllerClose(it->second.first);
  g_devices.pads.erase(it);
}

void OpenController(int index) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  const int slot = FreeSlot(g_devices.controllers, kMaxControllers);
  if (g_devices.controllers.contains(id) || slot < 0) return;
  // A game controller's joystick may already be open through OpenPad. SDL counts the opens, so
  // each map closes its own handle without ending the other's.
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (!joystick) return;
  ControllerModel model;
  const char* name = SDL_JoystickName(joystick);
  // SDL may have no name for a joystick and return null, which must not reach the string.
  model.productName = name ? name : "Game controller";
  model.vendorId = SDL_JoystickGetVendor(joystick);
  model.productId = SDL_JoystickGetProduct(joystick);
  model.xinput = SDL_IsGameController(index);
  // The fifth axis, index 4, is the one ReadControllerAxes passes on as the slider.
  model.slider = SDL_JoystickNumAxes(joystick) >= 5;
  g_devices.controllers[id] = {joystick, slot};
  AttachController(slot, model, g_devices.window);
}

void ReadControllerAxes(SDL_JoystickID id) {
  auto it = g_devices.controllers.find(id);
  if (it == g_devices.controllers.end()) return;
  SDL_Joystick* joystick = it->second.first;
  auto axis = [joystick](int a) {
    // An axis the joystick lacks reads as centred. Full deflection the other way gives -32768 /
    // 32767, slightly below -1, which SetControllerAxes clamps.
    return a < SDL_JoystickNumAxes(joystick) ? SDL_JoystickGetAxis(joystick, a) / 32767.0 : 0.0;
  };
  SetControllerAxes(it->second.second, axis(0), axis(1), axis(2), axis(3), axis(4));
}

void OnControllerButton(const SDL_JoyButtonEvent& e) {
  auto it = g_devices.controllers.find(e.which);
  if (it != g_devices.controllers.end())
    SetControllerButton(it->second.second, e.button, e.type == SDL_JOYBUTTONDOWN);
}

void CloseController(SDL_JoystickID id) {
  auto it = g_devices.controllers.find(id);
  if (it == g_devices.controllers.end()) return;
  // As in ClosePad, detach and close come before the erase because both read the entry.
  DetachController(it->second.second, g_devices.window);
  SDL_JoystickClose(it->second.first);
  g_devices.controllers.erase(it);
}

void OnWindowEvent(const SDL_WindowEvent& e) {
  os::WindowHandle w = WindowOf(e.windowID);
  // The window's foreground devices are lost first, so UpdateHold then judges the mouse by the new
  // state. On regaining the focus, a device that still holds the mouse captures the pointer again.
  if (e.event == SDL_WINDOWEVENT_FOCUS_LOST && w) LoseForegroundDevices(w);
  if (e.event == SDL_WINDOWEVENT_FOCUS_LOST || e.event == SDL_WINDOWEVENT_FOCUS_GAINED) UpdateHold();
}

void OnEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return OnKey(e.key);
    case SDL_TEXTINPUT:
      // Text goes to the remembered window, so that must be brought up to date before typing.
      WindowOf(e.text.windowID);
      return TypeText(e.text.text);
    case SDL_MOUSEMOTION:
      return OnMouseMotion(e.motion);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return OnMouseButton(e.button);
    case SDL_MOUSEWHEEL:
      return OnMouseWheel(e.wheel);
    case SDL_WINDOWEVENT:
      return OnWindowEvent(e.window);
    // An arrival carries a device index in which, while removal, axis and button events carry the
    // instance id. OpenPad and OpenController therefore take a different number from the handlers
    // beside them.
    case SDL_CONTROLLERDEVICEADDED:
      return OpenPad(e.cdevice.which);
    case SDL_CONTROLLERDEVICEREMOVED:
      return ClosePad(e.cdevice.which);
    case SDL_CONTROLLERAXISMOTION:
      return ReadPadAxes(e.caxis.which);
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      return OnPadButton(e.cbutton);
    case SDL_JOYDEVICEADDED:
      return OpenController(e.jdevice.which);
    case SDL_JOYDEVICEREMOVED:
      return CloseController(e.jdevice.which);
    case SDL_JOYAXISMOTION:
      return ReadControllerAxes(e.jaxis.which);
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      return OnControllerButton(e.jbutton);
    default:
      return;
  }
}

}  // namespace

bool UseDesktopDevices(std::string& why) {
  if (!os::DesktopOpen()) {
    why = "no desktop is open";
    return false;
  }
  // The handlers go in before the controllers are started, so a failure below leaves keyboard and
  // mouse running. A false from that point still needs ReleaseDesktopDevices, unlike the false
  // above, which has installed nothing.
  os::SetDesktopEventHandler(OnEvent);
  SetMouseHoldObserver(UpdateHold);
  g_devices.active = true;
  // SDL starts its joystick subsystem along with this one, so plain joysticks are listed too.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    why = SDL_GetError();
    return false;
  }
  // The ones attached now; their arrival events come again and change nothing.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    OpenPad(i);
    OpenController(i);
  }
  return true;
}

void ReleaseDesktopDevices() {
  // Set even when the controllers failed to start, so this also cleans up after a partial start; a
  // second call does nothing.
  if (!g_devices.active) return;
  while (!g_devices.pads.empty()) ClosePad(g_devices.pads.begin()->first);
  while (!g_devices.controllers.empty()) CloseController(g_devices.controllers.begin()->first);
  // The handles are closed by now, as they must be before their subsystem ends. The test skips the
  // shutdown when the subsystem is not running, as after a failed start.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  SetMouseHoldObserver(nullptr);
  // With the observer gone nothing else would free a captured pointer.
  if (SDL_GetRelativeMouseMode()) SDL_SetRelativeMouseMode(SDL_FALSE);
  os::SetDesktopEventHandler(nullptr);
  // Also forgets the last window, so a later start does not post to it.
  g_devices = Devices{};
}

}  // namespace input
