/*
 * Drives the input code from a window and a virtual clock, so that a test decides when time
 * passes. A test changes a device's state, then Tick moves the clock and Pump hands the due
 * messages to Procedure, which calls the timer or device-notice handler. Frame polls separately,
 * without the clock or messages. SetUp must run before StartInput, which needs its window, and
 * TearDown lets the devices go before that window.
 */
#include "tests/engine/input_rig.h"

#include <cstring>

#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/program.h"
#include "engine/input_devices.h"
#include "engine/mouse.h"
#include "platform/input/faults.h"
#include "platform/input/keyboard.h"
#include "platform/input/keys.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"

namespace input_rig {
namespace {

// Handled messages still go on to DefWindowProc, so the handlers only add to the default
// treatment.
os::LRESULT Procedure(os::WindowHandle w, uint32_t m, os::WPARAM wp, os::LPARAM lp) {
  if (m == os::WM_TIMER) OnWindowTimer();
  if (m == os::WM_DEVICECHANGE &&
      (wp == os::DBT_DEVNODES_CHANGED || wp == os::DBT_DEVICEARRIVAL || wp == os::DBT_DEVICEREMOVECOMPLETE))
    OnInputDeviceChange();
  return os::DefWindowProc(w, m, wp, lp);
}

}  // namespace

void InputRig::SetUp() {
  os::SetProgramFolder(game.path());
  os::UseVirtualClock(true);
  os::WindowClass wc;
  wc.procedure = Procedure;
  wc.className = "InputRig";
  os::RegisterClassEx(wc);
  window = os::CreateWindowEx(0, "InputRig", "InputRig", os::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(window, nullptr);
  g_hWnd = window;
  Pump();
}

void InputRig::TearDown() {
  // Releasing the mouse stops the timer, so it comes before the window that receives the ticks is
  // destroyed.
  Mouse.Release();
  CommandMgr.ReleaseKeyboard();
  ReleaseInput();
  os::DestroyWindow(window);
  input::ClearFaults();
}

void InputRig::StartInput() {
  CreateDirectInput();
  Mouse.Init(window);
  CommandMgr.CreateKeyboard(window);
  CommandMgr.SetDefaultBindings();
}

void InputRig::Pump() {
  os::Message m;
  while (os::PeekMessage(m, true)) os::DispatchMessage(m);
}

void InputRig::Tick() {
  // The clock moves first, so that a timer message due at the new time is there for Pump to take.
  os::AdvanceVirtualClock(0.010);
  Pump();
}

void InputRig::PressKey() {
  int q = input::FindKey("Q")->dik;
  input::SendKey(q, true, nullptr);
  Tick();
  input::SendKey(q, false, nullptr);
  Tick();
}

void InputRig::Frame() { PollInput(); }

bool InputRig::Logged(const std::string& line) {
  for (int age = 0; age < EConsole::kLines; ++age)
    if (line == Console.GetLine(age)) return true;
  return false;
}

}  // namespace input_rig
