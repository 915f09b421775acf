// The event script: every kind of line reaches the devices it names, events
// come due on the os clock (deterministically on the virtual one), and bad
// lines are reported with their line numbers while nothing is kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "input_window.h"
#include "platform/input/controller.h"
#include "platform/input/event_script.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"
#include "platform/input/pads.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"

namespace {

using input::EventScript;
using input_testing::InputWindow;

class EventScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    // Switched on before any script is parsed, because event times are counted from the moment of
    // reading. From then on time moves only when a test advances it, so the results don't depend
    // on how fast it runs.
    os::UseVirtualClock(true);
    ASSERT_EQ(input::DirectInput8Create(di_), input::DI_OK);
  }

  // For scripts that are meant to be valid. The ASSERT ends this helper and not the calling test,
  // and shows the first error reported.
  void Parse(const char* text) {
    std::vector<std::string> errors;
    ASSERT_TRUE(script_.Parse(text, "test", errors)) << (errors.empty() ? "" : errors[0]);
  }

  InputWindow window_;
  std::unique_ptr<input::DirectInput> di_;
  EventScript script_;
};

TEST_F(EventScriptTest, EveryKindOfLineReachesItsDevice) {
  std::unique_ptr<input::KeyboardDevice> keyboard;
  // All devices are acquired before the script is delivered, so that the input reaches a device
  // that is already listening.
  di_->CreateKeyboard(keyboard);
  keyboard->SetDataFormat();
  keyboard->Acquire();
  std::unique_ptr<input::MouseDevice> mouse;
  di_->CreateMouse(mouse);
  mouse->SetDataFormat();
  mouse->SetBufferSize(1024);
  mouse->Acquire();

  // The lines also vary the syntax: keywords in capitals, keys by name and by code, trailing
  // comments, a blank line, a # inside quotes that belongs to the name, and hex ids with and
  // without 0x.
  Parse(
      "# every device once\n"
      "0 key down minus\n"
      "0 KEY DOWN 42   # left shift by its code\n"
      "0 key up 42\n"
      "0 mouse move 10 -4\n"
      "0 mouse wheel 120\n"
      "0 mouse down 1\n"
      "\n"
      "0 pad 3 connect\n"
      "0 pad 3 down rb\n"
      "0 pad 3 down 0\n"
      "0 pad 3 triggers 0 101\n"
      "0 pad 3 thumbs 7848 -1 32767 -32768\n"
      "0 controller 1 attach \"Wheel # 2\" 0x046d C29B slider xinput\n"
      "0 controller 1 axes 0.5 0 -1 1 0.25\n"
      "0 controller 1 down 127\n");
  // Six lines for key and mouse, five for the pad and three for the controller; the comment and
  // the blank line make no events. Since all are timed at 0, one delivery without moving the clock
  // takes them all.
  EXPECT_EQ(script_.Pending(), 14u);
  EXPECT_EQ(script_.DeliverDueEvents(window_.handle()), 14);
  EXPECT_EQ(script_.Pending(), 0u);

  input::KeyboardState keys;
  ASSERT_EQ(keyboard->GetDeviceState(keys), input::DI_OK);
  // The name "minus" stands for key code 12.
  EXPECT_EQ(keys[12], 0x80);
  EXPECT_EQ(keys[42], 0x80);  // pressed and released since the last read: down once
  // The second read shows that the short press is reported once and then forgotten.
  ASSERT_EQ(keyboard->GetDeviceState(keys), input::DI_OK);
  EXPECT_EQ(keys[42], 0);
  auto messages = window_.TakeMessages();
  ASSERT_EQ(messages.size(), 5u);  // three key messages, then a notice per device arrival
  EXPECT_EQ(messages[0].message, os::WM_KEYDOWN);
  // The window gets virtual keys rather than the script's key codes: 189 is the minus key, and
  // left shift, code 42, arrives as the general shift key 16.
  EXPECT_EQ(messages[0].wParam, 189u);
  EXPECT_EQ(messages[1].wParam, 16u);
  EXPECT_EQ(messages[2].message, os::WM_KEYUP);
  EXPECT_EQ(messages[3].message, os::WM_DEVICECHANGE);
  EXPECT_EQ(messages[4].message, os::WM_DEVICECHANGE);

  input::MouseEvent events[8];
  uint32_t count = 0;
  ASSERT_EQ(mouse->GetDeviceData(events, count), input::DI_OK);
  // Three mouse lines make four events, because a move is split into one event for X and one for
  // Y.
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(events[1].object, input::MouseObject::Y);
  EXPECT_EQ(events[1].data, -4);
  EXPECT_EQ(events[2].data, 120);
  EXPECT_EQ(events[3].object, input::MouseObject::Button1);

  input::PadState pad;
  ASSERT_EQ(input::XInputGetState(3, pad), input::ERROR_SUCCESS);
  // The pad's buttons were given once by name and once by number: "rb" is the right shoulder and 0
  // is up on the directional pad.
  EXPECT_EQ(pad.buttons, input::PAD_RIGHT_SHOULDER | input::PAD_DPAD_UP);
  EXPECT_EQ(pad.rightTrigger, 101);
  EXPECT_EQ(pad.thumbLX, 7848);
  EXPECT_EQ(pad.thumbRY, -32768);

  auto controllers = di_->EnumControllers();
  // The connected pad 3 is not listed here; pads and DirectInput controllers are separate devices
  // in a script.
  ASSERT_EQ(controllers.size(), 1u);
  EXPECT_EQ(controllers[0].productName, "Wheel # 2");
  EXPECT_EQ(controllers[0].product, 0xC29B046Du);
  std::unique_ptr<input::ControllerDevice> wheel;
  ASSERT_EQ(di_->CreateController(controllers[0].instance, wheel), input::DI_OK);
  wheel->SetDataFormat();
  wheel->Acquire();
  // With this range the script's -1 to 1 becomes -1000 to 1000, so 0.5 reads 500 and 0.25 reads
  // 250.
  for (input::Axis axis : wheel->Axes()) wheel->SetAxisRange(axis, -1000, 1000);
  input::JoystickState joystick;
  ASSERT_EQ(wheel->GetDeviceState(joystick), input::DI_OK);
  EXPECT_EQ(joystick.lX, 500);
  EXPECT_EQ(joystick.lZ, -1000);
  EXPECT_EQ(joystick.slider, 250);
  // The button went down before this device was created, so the state belongs to the controller
  // and not to the devices opened on it.
  EXPECT_EQ(joystick.buttons[127], 0x80);
  std::vector<std::string> ids;
  input::QueryDeviceIds(ids);
  // The script's xinput flag puts "&IG_" behind the product id, even though the name and ids are
  // those of a wheel.
  EXPECT_NE(std::find_if(ids.begin(), ids.end(),
                         [](const std::string& id) { return id.find("PID_C29B&IG_") != std::string::npos; }),
            ids.end());
}

// Events come due on the clock, counted from when the script was read; at
// 60 frames a second the event at 0.5 s lands on frame 30.
TEST_F(EventScriptTest, EventsComeDueOnTheClock) {
  os::AdvanceVirtualClock(100);  // the clock's own origin does not matter
  Parse(
      "0    pad 0 connect\n"
      "0.5  pad 0 down a\n"
      "1    pad 0 up a\n"
      "1    pad 0 disconnect\n");
  // Only the event at 0 is due, and the second call at the same time must not deliver it again.
  EXPECT_EQ(script_.DeliverDueEvents(window_.handle()), 1);
  EXPECT_EQ(script_.DeliverDueEvents(window_.handle()), 0);

  int frame = 0;
  // Runs until the next event leaves the queue. Thirty steps of 1/60 s make 0.5 s, so a count of
  // 29 would mean it came early and 31 that it came late.
  while (script_.Pending() == 3) {
    ++frame;
    os::AdvanceVirtualClock(1.0 / 60.0);
    script_.DeliverDueEvents(window_.handle());
  }
  EXPECT_EQ(frame, 30);
  input::PadState pad;
  input::XInputGetState(0, pad);
  EXPECT_EQ(pad.buttons, input::PAD_A);

  // The clock stands at about 0.5 s after the script was read: 0.49 more gives 0.99, still too
  // soon, and another 0.02 gives 1.01, past both events.
  os::AdvanceVirtualClock(0.49);
  EXPECT_EQ(script_.DeliverDueEvents(window_.handle()), 0);
  os::AdvanceVirtualClock(0.02);
  EXPECT_EQ(script_.DeliverDueEvents(window_.handle()), 2);  // both events at 1 s, in file order
  EXPECT_EQ(input::XInputGetState(0, pad), input::ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(EventScriptTest, BadLinesAreReportedWithTheirLineNumber) {
  struct Case {
    // A single faulty line; the test places it second in a script, after a valid one.
    const char* line;
    // The start of the expected message, without the file name and line number, which the test
    // adds.
    const char* error;
  };
  // Ordered by the part that is wrong: time, device, key, mouse, pad, controller. Numeric limits
  // are probed one step outside, such as 256 for a trigger or 32768 for a thumb. "nan" and "inf"
  // are there because common number parsers accept them, yet neither can be a time.
  const Case cases[] = {
      {"abc key down A", "the time must be a number of seconds, 0 or more, not \"abc\""},
      {"-1 key down A", "the time must be"},
      {"nan key down A", "the time must be"},
      {"inf key down A", "the time must be"},
      {"0.5", "missing device"},
      {"1 keyboard down A", "unknown device (key, mouse, pad or controller) \"keyboard\""},
      {"1 key press A", "unknown action (down or up) \"press\""},
      {"1 key down", "missing key"},
      {"1 key down NOSUCH", "unknown key \"NOSUCH\""},
      {"1 key down 84", "unknown key \"84\""},
      {"1 key down A B", "unexpected \"B\""},
      {"1 mouse move 5", "missing dy"},
      {"1 mouse move 5 x", "dy must be a whole number from -2147483648 to 2147483647, not \"x\""},
      {"1 mouse move 2147483648 0", "dx must be a whole number"},
      {"1 mouse down 4", "the mouse button must be a whole number from 0 to 3, not \"4\""},
      {"1 mouse jump", "unknown mouse action \"jump\""},
      {"1 pad 4 connect", "the pad number must be a whole number from 0 to 3, not \"4\""},
      {"1 pad 0 down 10", "unknown pad button \"10\""},
      {"1 pad 0 down GUIDE", "unknown pad button \"GUIDE\""},
      {"1 pad 0 triggers 256 0", "the left trigger must be a whole number from 0 to 255"},
      {"1 pad 0 thumbs 0 0 0 32768", "ry must be a whole number from -32768 to 32767"},
      {"1 pad 0 connect now", "unexpected \"now\""},
      {"1 controller 0 attach \"Wheel 046D C29B", "a quoted text is not closed"},
      {"1 controller 0 attach Wheel 046D XYZ", "the product id must be 1 to 4 hex digits, not \"XYZ\""},
      {"1 controller 0 attach Wheel 12345 1", "the vendor id must be 1 to 4 hex digits"},
      {"1 controller 0 attach Wheel 1 1 turbo", "unknown controller flag \"turbo\""},
      {"1 controller 0 attach Wheel 1", "missing product id"},
      {"1 controller 4 detach", "the controller number must be a whole number from 0 to 3"},
      {"1 controller 0 axes 0 0 0 1.5", "rx must be a number from -1 to 1, not \"1.5\""},
      {"1 controller 0 axes 0 0 0", "missing rx"},
      {"1 controller 0 axes 0 0 0 0 0 0", "unexpected \"0\""},
      {"1 controller 0 down 128", "the button must be a whole number from 0 to 127, not \"128\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    std::string text = std::string("0 key down A\n") + c.line + "\n";
    EXPECT_FALSE(script_.Parse(text, "in.txt", errors)) << c.line;
    // One faulty line yields one error, with no follow-up complaints about its remaining words.
    // ASSERT guards the access to errors[0].
    ASSERT_EQ(errors.size(), 1u) << c.line;
    EXPECT_THAT(errors[0], testing::StartsWith(std::string("in.txt:2: ") + c.error)) << c.line;
    EXPECT_EQ(script_.Pending(), 0u) << c.line;
  }
}

TEST_F(EventScriptTest, EveryBadLineIsReportedAndNothingIsKept) {
  // Leaves one event pending, so that the check for 0 below tells something about the script read
  // before as well as the faulty one.
  Parse("0 pad 0 connect\n");
  std::vector<std::string> errors;
  EXPECT_FALSE(script_.Parse("2 key down A\r\n1 key up A\r\n\r\n2 pad 9 connect\r\n3 key up A\r\n", "s", errors));
  EXPECT_EQ(errors, (std::vector<std::string>{"s:2: the time 1 is before the previous event's 2",
                                              "s:4: the pad number must be a whole number from 0 to 3, not \"9\""}));
  EXPECT_EQ(script_.Pending(), 0u);  // the script read before is gone too
  EXPECT_EQ(script_.DeliverDueEvents(window_.handle()), 0);
}

TEST_F(EventScriptTest, LoadsFilesAndReportsMissingOnes) {
  testing_support::TempDir dir;
  // Written with Windows line ends, which must load like plain ones.
  dir.Write("input.txt", "0 key down GRAVE\r\n0.25 key up GRAVE\r\n");
  std::vector<std::string> errors;
  ASSERT_TRUE(script_.Load(dir / "input.txt", errors));
  EXPECT_EQ(script_.Pending(), 2u);

  EXPECT_FALSE(script_.Load(dir / "missing.txt", errors));
  // The / joins the folder and the name before + adds the message, so the error is expected to
  // begin with the full path, with no line number because no line was read.
  EXPECT_EQ(errors, std::vector<std::string>{dir / "missing.txt" + ": cannot read the file"});
  EXPECT_FALSE(script_.Load(dir.path(), errors));  // a folder is no script
  // The two events from input.txt are gone: a failed Load drops the earlier script just as a
  // failed Parse does.
  EXPECT_EQ(script_.Pending(), 0u);

  dir.Write("empty.txt", "");
  // A file without any lines is a valid script that has no events, unlike one that can't be read.
  EXPECT_TRUE(script_.Load(dir / "empty.txt", errors));
  EXPECT_EQ(script_.Pending(), 0u);
}

}  // namespace
