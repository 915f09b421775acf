#include "engine/mouse.h"

#include <algorithm>
#include <cmath>

#include "engine/command_mgr.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "people/dialog.h"
#include "platform/input/mouse.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "ui/menu.h"

EMouse Mouse;

namespace {

bool PadActive() { return g_Input.activeDevice >= 0 && g_Input.activeDevice < input::kMaxPads; }

// The menu, a hero dialog or the Tab screen: the mouse and the sticks move
// a cursor, finely, instead of the camera.
bool CursorMode() { return Menu.m_bActive || Dialog.IsHeroDialogActive() || Player.m_bCursorMode; }

// A button of the active pad's button word (bit n = button n).
bool PadButtonDown(int button) { return g_Input.buttons[button] != 0; }

}  // namespace

EMouse::EMouse() = default;
EMouse::~EMouse() = default;

void EMouse::ResetState() {
  m_State.yaw = m_State.pitch = m_State.wheel = 0.0;
  m_State.lookX = m_State.lookY = m_State.lookWheel = 0.0;
}

void EMouse::Init(os::WindowHandle window) {
  ResetState();
  m_State.yaw = kStartYaw;
  m_bInitialised = false;
  m_pDevice.reset();
  m_hWindow = window;
  input::DirectInput* di = GetDirectInput();
  if (!di) return;
  std::unique_ptr<input::MouseDevice> device;
  if (FAILED(di->CreateMouse(device)) || FAILED(device->SetDataFormat()) ||
      FAILED(device->SetCooperativeLevel(window, input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND)) ||
      FAILED(device->SetBufferSize(kBufferEvents)))
    return;
  // A mouse that cannot be acquired now (another program has it) is
  // acquired by a later read; the timer must run in any case, since it also
  // drives the keyboard and the controller.
  device->Acquire();
  if (os::SetTimer(window, kTimerId, kTimerMs) == 0) return;
  m_pDevice = std::move(device);
  m_bInitialised = true;
}

void EMouse::Release() {
  if (m_hWindow) os::KillTimer(m_hWindow, kTimerId);
  if (m_pDevice) m_pDevice->Unacquire();
  m_pDevice.reset();
  m_bInitialised = false;
  ResetState();
  std::fill(std::begin(m_State.buttons), std::end(m_State.buttons), uint8_t{0});
}

void EMouse::Reacquire() {
  if (m_pDevice) m_pDevice->Acquire();
}

void EMouse::ReadBuffered() {
  if (!m_bInitialised) return;
  float& sensitivity = g_KeySettings.MSensitivity;
  sensitivity = std::max(sensitivity, 0.01f);
  const double S = sensitivity;
  MouseState& st = m_State;
  st.dx = st.dy = st.dz = 0.0;
  if (!m_pDevice) return;

  input::MouseEvent events[kBufferEvents];
  uint32_t count = 0;
  if (FAILED(m_pDevice->GetDeviceData(events, count))) {
    m_pDevice->Acquire();
    return;
  }

  const bool invertMouse = g_D3DMain.m_VideoSettings.InvertMouse;
  const bool cursor = CursorMode();
  const bool invert = invertMouse && !cursor;
  const double scale = cursor ? 0.005 : 0.01;
  // Mouse use takes over from a pad.
  auto takeOver = [](double v) {
    if (std::fabs(v) > 0.1 && PadActive()) SetActiveInputDevice(kKeyboardAndMouse);
  };
  for (uint32_t i = 0; i < count; ++i) {
    const double v = events[i].data;
    switch (events[i].object) {
      case input::MouseObject::X:
        takeOver(v);
        st.dx += v;
        st.lookX += S * v * scale;
        break;
      case input::MouseObject::Y:
        takeOver(v);
        st.dy += invert ? -1.4 * v : 1.4 * v;
        st.lookY += S * v * scale;
        break;
      case input::MouseObject::Wheel:
        takeOver(v);
        st.dz += v;
        st.lookWheel += S * v * 0.01;
        break;
      default: {
        int button = static_cast<int>(events[i].object) - static_cast<int>(input::MouseObject::Button0);
        bool down = (events[i].data & 0x80) != 0;
        st.buttons[button] = down ? 1 : 0;
        if (button == 3) break;
        CommandMgr.SetKeyState(kMouseButtonCode + button, down);
        if (down && !Menu.m_bActive && PadActive()) SetActiveInputDevice(kKeyboardAndMouse);
        break;
      }
    }
  }

  // The active pad or controller steers the same values.
  if (g_Input.activeDevice >= 0) {
    if (!cursor) {
      double lookX = g_Input.analog[ANALOG_LOOK_X];
      double lookY = g_Input.analog[ANALOG_LOOK_Y];
      if (std::fabs(lookX) > 0.02) st.dx += 30.0 * lookX * S;
      if (std::fabs(lookY) > 0.02) st.dy += (invertMouse ? 30.0 : -30.0) * lookY * S;
    } else if (!(PadActive() && Menu.m_bActive && Menu.m_nPage == EMenu::kMapPage)) {
      double moveX = g_Input.analog[ANALOG_MOVE_X];
      double moveY = g_Input.analog[ANALOG_MOVE_Y];
      if (std::fabs(moveX) > 0.02) st.dx += 20.0 * moveX * S;
      if (std::fabs(moveY) > 0.02) st.dy += 20.0 * moveY * S;
      if (PadActive()) {
        if (PadButtonDown(2)) st.dx -= 12.0 * S;  // left
        if (PadButtonDown(3)) st.dx += 12.0 * S;  // right
        if (PadButtonDown(0)) st.dy -= 16.0 * S;  // up
        if (PadButtonDown(1)) st.dy += 16.0 * S;  // down
      }
    }
  }

  // The angles wait for the first frames of a world, unless a cursor is shown.
  if (cursor || Engine.m_nFrame > 30) {
    st.yaw += S * st.dx * 0.01;
    st.pitch += S * st.dy * 0.01;
    st.wheel += S * st.dz * 0.01;
  }
  if (Menu.m_bActive) return;  // yaw and pitch are the menu cursor
  if (!cursor) st.pitch = std::clamp(st.pitch, -kPitchLimit, kPitchLimit);
}
