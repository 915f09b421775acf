// The desktop's devices on an X server of the test's own: what xdotool
// sends through the server and what SDL's virtual pads report reach the
// keyboard, mouse and pads that the engine reads.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/controller.h"
#include "platform/input/desktop.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/pads.h"
#include "platform/os/desktop.h"
#include "tests/support/x_server.h"

namespace {

using testing_support::RunOnDisplay;

// The window does nothing of its own with its messages; the tests look at what Pump collected, not
// at what a procedure saw.
os::LRESULT Procedure(os::WindowHandle w, uint32_t m, os::WPARAM wp, os::LPARAM lp) {
  return os::DefWindowProc(w, m, wp, lp);
}

class DesktopDevices : public ::testing::Test {
 protected:
  // The order matters: the X server must run before the desktop opens on it, the devices attach to
  // the opened desktop, and the window has to exist before xdotool can look for it. googletest
  // calls TearDown even after a skip or a failed ASSERT here, when window_ may still be null.
  void SetUp() override {
    if (const std::string missing = testing_support::MissingPrograms({"Xvfb", "xdotool"}); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing;
    x_.emplace();
    ASSERT_TRUE(x_->Started()) << "Xvfb did not start";
    std::string why;
    ASSERT_TRUE(os::OpenDesktop(why)) << why;
    ASSERT_TRUE(input::UseDesktopDevices(why)) << why;
    os::WindowClass wc;
    wc.procedure = Procedure;
    wc.className = "DesktopInput";
    os::RegisterClassEx(wc);
    window_ = os::CreateWindowEx(0, "DesktopInput", "DesktopInput", os::WS_POPUP | os::WS_VISIBLE, 0, 0, 320, 240,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(os::DesktopWindow(window_), nullptr);
    // xdotool finds the window by its title, and the anchors in the pattern keep out longer names.
    // It waits until the window exists and has the focus, since the key presses that tests send go
    // to the focused window.
    ASSERT_EQ(RunOnDisplay("xdotool search --sync --name '^DesktopInput$' windowfocus --sync"), 0);
    // The condition is never true, so this pumps for the full 300 ms to let start-up messages
    // arrive. They stay in messages_, where Posted and PostedAny will find them too.
    Pump([] { return false; }, 300);
  }
  // Undoes SetUp in reverse: window, devices, desktop. The X server is a member and so stops only
  // after this has returned.
  void TearDown() override {
    os::DestroyWindow(window_);
    input::ReleaseDesktopDevices();
    os::CloseDesktop();
  }

  // Pumps the messages (kept in `messages_`) until `done` or the time is up.
  bool Pump(const std::function<bool()>& done, int milliseconds = 3000) {
    // A steady clock keeps the deadline independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      os::Message m;
      // The queue is emptied before the condition is tried, so `done` sees the effect of all
      // messages waiting at that moment. The 5 ms sleep below leaves other processes, the X server
      // among them, time to deliver more.
      while (os::PeekMessage(m, true)) {
        messages_.push_back(m);
        os::DispatchMessage(m);  // a paint message stays until the window is painted
      }
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last try after the deadline counts input that arrived during the final sleep.
    return done();
  }
  // Searches everything pumped since SetUp, because messages_ is never cleared: a match may be
  // older than the last command sent, and a negative check covers the whole test so far.
  bool Posted(uint32_t message, os::WPARAM wParam) const {
    for (const os::Message& m : messages_)
      if (m.message == message && m.wParam == wParam) return true;
    return false;
  }
  bool PostedAny(uint32_t message) const {
    for (const os::Message& m : messages_)
      if (m.message == message) return true;
    return false;
  }

  // Optional so that the server starts in SetUp, after the check that its program is installed,
  // and not when the fixture is constructed.
  std::optional<testing_support::XServer> x_;
  os::WindowHandle window_ = nullptr;
  std::vector<os::Message> messages_;
};

TEST_F(DesktopDevices, AKeyOnTheDisplayChangesTheKeyboardStateAndPostsItsMessages) {
  input::DirectInput di;
  std::unique_ptr<input::KeyboardDevice> keyboard;
  ASSERT_EQ(di.CreateKeyboard(keyboard), input::DI_OK);
  ASSERT_EQ(keyboard->SetDataFormat(), input::DI_OK);
  ASSERT_EQ(keyboard->Acquire(), input::DI_OK);
  // The state is indexed by DIK code and the bit 0x80 means down. A read that fails counts as not
  // down.
  auto down = [&](int dik) {
    input::KeyboardState state{};
    return keyboard->GetDeviceState(state) == input::DI_OK && (state[dik] & 0x80);
  };
  // Pressed without being released, so that the key is still held whenever Pump gets round to
  // reading the state.
  ASSERT_EQ(RunOnDisplay("xdotool keydown a"), 0);
  EXPECT_TRUE(Pump([&] { return down(0x1E); })) << "A (DIK 0x1E) is not down";
  // WM_KEYDOWN carries the virtual key, which for letters is the capital's code whatever the shift
  // state, while WM_CHAR carries the character typed, here a small a.
  EXPECT_TRUE(Posted(os::WM_KEYDOWN, 'A'));
  EXPECT_TRUE(Posted(os::WM_CHAR, 'a')) << "the typed letter";
  ASSERT_EQ(RunOnDisplay("xdotool keyup a key Return"), 0);
  // Waits for both halves of the command: the A is up again and the press of Enter, virtual key
  // 0x0D, has been posted.
  EXPECT_TRUE(Pump([&] { return !down(0x1E) && Posted(os::WM_KEYDOWN, 0x0D); }));
  EXPECT_TRUE(Posted(os::WM_KEYUP, 'A'));
  EXPECT_TRUE(Posted(os::WM_CHAR, '\r')) << "Enter types a carriage return, as on Windows";
}

TEST_F(DesktopDevices, AHeldMouseGetsRelativeMotionAndTheWindowNoMouseMessages) {
  input::DirectInput di;
  std::unique_ptr<input::MouseDevice> mouse;
  ASSERT_EQ(di.CreateMouse(mouse), input::DI_OK);
  ASSERT_EQ(mouse->SetDataFormat(), input::DI_OK);
  ASSERT_EQ(mouse->SetCooperativeLevel(window_, input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND), input::DI_OK);
  // GetDeviceData reads buffered events, so the buffer has to be sized, and that before motion is
  // sent.
  ASSERT_EQ(mouse->SetBufferSize(64), input::DI_OK);
  ASSERT_EQ(mouse->Acquire(), input::DI_OK);
  EXPECT_EQ(input::MouseHolder(), window_);
  EXPECT_TRUE(SDL_GetRelativeMouseMode()) << "the pointer is captured while the device holds it";

  // Sums over all reads, as one movement may arrive as several events or over several passes of
  // Pump.
  int32_t dx = 0, dy = 0;
  bool clicked = false;
  auto read = [&] {
    input::MouseEvent events[64];
    uint32_t count = 0;
    mouse->GetDeviceData(events, count);
    for (uint32_t i = 0; i < count; ++i) {
      if (events[i].object == input::MouseObject::X) dx += events[i].data;
      if (events[i].object == input::MouseObject::Y) dy += events[i].data;
      if (events[i].object == input::MouseObject::Button0 && (events[i].data & 0x80)) clicked = true;
    }
    // The totals have to match exactly: extra motion, for instance from the pointer being
    // captured, would carry the sums past 30 and 20 and the condition would stay false.
    return dx == 30 && dy == 20 && clicked;
  };
  ASSERT_EQ(RunOnDisplay("xdotool mousemove_relative -- 30 20 click 1"), 0);
  EXPECT_TRUE(Pump(read)) << "moved " << dx << ", " << dy << (clicked ? ", clicked" : ", no click");
  // Checked over all messages since SetUp, and after the motion and click have reached the device,
  // so they had their chance to show up at the window as well.
  EXPECT_FALSE(PostedAny(os::WM_MOUSEMOVE));
  EXPECT_FALSE(PostedAny(os::WM_LBUTTONDOWN));

  // Let go, the pointer is the window's again and so are its messages.
  ASSERT_EQ(mouse->Unacquire(), input::DI_OK);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  // The inner search supplies the window's id, which makes 40, 50 a position inside the window,
  // where the move must produce a message again.
  ASSERT_EQ(RunOnDisplay("xdotool mousemove --window \"$(xdotool search --name '^DesktopInput$')\" 40 50"), 0);
  EXPECT_TRUE(Pump([&] { return PostedAny(os::WM_MOUSEMOVE); }));
}

TEST_F(DesktopDevices, AWheelClickIsANotchForTheDeviceAndAWheelMessageForTheWindow) {
  input::DirectInput di;
  std::unique_ptr<input::MouseDevice> mouse;
  ASSERT_EQ(di.CreateMouse(mouse), input::DI_OK);
  ASSERT_EQ(mouse->SetDataFormat(), input::DI_OK);
  // Non-exclusive is the difference from the test above: the device and the window both get the
  // wheel, and no window is recorded as the mouse's holder.
  ASSERT_EQ(mouse->SetCooperativeLevel(window_, input::DISCL_NONEXCLUSIVE | input::DISCL_FOREGROUND), input::DI_OK);
  ASSERT_EQ(mouse->SetBufferSize(64), input::DI_OK);
  ASSERT_EQ(mouse->Acquire(), input::DI_OK);
  EXPECT_EQ(input::MouseHolder(), nullptr) << "a shared mouse holds nothing";
  int32_t turned = 0;
  auto read = [&] {
    input::MouseEvent events[64];
    uint32_t count = 0;
    mouse->GetDeviceData(events, count);
    for (uint32_t i = 0; i < count; ++i)
      if (events[i].object == input::MouseObject::Wheel) turned += events[i].data;
    return turned == -os::WHEEL_DELTA;
  };
  // X's button 5 is the wheel turned towards the user: one notch back.
  ASSERT_EQ(RunOnDisplay("xdotool search --name '^DesktopInput$' mousemove --window %1 40 50 click 5"), 0);
  EXPECT_TRUE(Pump(read)) << "the wheel turned " << turned;
  // The window's message may come later than the device's event, so it is pumped for separately.
  // The notch sits in the high 16 bits of wParam as a signed number: -120 is stored as 0xFF88,
  // which without the cast to int16_t would read as 65416.
  EXPECT_TRUE(Pump([&] {
    for (const os::Message& m : messages_)
      if (m.message == os::WM_MOUSEWHEEL && static_cast<int16_t>(m.wParam >> 16) == -os::WHEEL_DELTA) return true;
    return false;
  })) << "no WM_MOUSEWHEEL of -120";
}

TEST_F(DesktopDevices, AGameControllerIsAPadAndItsJoystickADirectInputFaceOfOne) {
  // The virtual joystick gets as many axes and buttons as SDL's game controller enums have, so
  // that the enum values can serve directly as axis and button indices below.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  input::PadState state;
  // The pad appears in slot 0 only once the pumped events have reported it, hence the wait rather
  // than a single check.
  EXPECT_TRUE(Pump([&] { return input::XInputGetState(0, state) == input::ERROR_SUCCESS; })) << "pad 0 is not connected";
  EXPECT_TRUE(PostedAny(os::WM_DEVICECHANGE));
  input::DirectInput di;
  const auto controllers = di.EnumControllers();
  // The same hardware shows up a second time as a DirectInput controller. The "&IG_" in its id is
  // what lets a reader recognise the double and leave it to XInput.
  ASSERT_EQ(controllers.size(), 1u);
  std::vector<std::string> ids;
  ASSERT_EQ(input::QueryDeviceIds(ids), S_OK);
  EXPECT_NE(ids.back().find("&IG_"), std::string::npos) << "the engine takes the pad through XInput only";

  // The test opens a handle of its own, because SDL sets virtual buttons and axes through an open
  // joystick.
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  ASSERT_NE(joystick, nullptr);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, 32767);  // down
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // SDL takes over the virtual values on an update, so each try asks for one before reading. SDL
  // counts y downwards and XInput upwards, so 32767 arrives as -32767, and a fully pulled trigger
  // of 32767 becomes 255.
  auto moved = [&] {
    SDL_JoystickUpdate();
    input::XInputGetState(0, state);
    return (state.buttons & input::PAD_A) && state.thumbLY == -32767 && state.rightTrigger == 255;
  };
  EXPECT_TRUE(Pump(moved)) << "buttons " << state.buttons << ", left y " << state.thumbLY << ", right trigger "
                           << int{state.rightTrigger};
  // The test's handle is closed before the device is detached; afterwards slot 0 has to fall back
  // to not connected.
  SDL_JoystickClose(joystick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  EXPECT_TRUE(Pump([&] { return input::XInputGetState(0, state) == input::ERROR_DEVICE_NOT_CONNECTED; }));
}

}  // namespace
