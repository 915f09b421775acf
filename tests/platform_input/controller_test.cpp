// DirectInput game controllers: enumeration, axis ranges, buttons, what a
// device on a detached controller sees, and the device ids that tell an
// Xbox pad's DirectInput face apart.
#include <gtest/gtest.h>

#include "input_window.h"
#include "platform/input/controller.h"

namespace {

using input_testing::InputWindow;

// After the vendor and product ids come two flags: the first gives the controller an XInput-style
// device id, the second gives it a slider. The wheel and the pad set them the opposite way round,
// so each flag is seen both on and off.
const input::ControllerModel kWheel{"Racing Wheel", 0x046D, 0xC29B, false, true};
const input::ControllerModel kXboxPad{"Controller (XBOX 360 For Windows)", 0x045E, 0x028E, true, false};

class ControllerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(input::DirectInput8Create(di_), input::DI_OK); }

  // Creates, sets up and acquires a device on the instance.
  std::unique_ptr<input::ControllerDevice> Open(uint32_t instance) {
    // The instance has to come from EnumControllers after the controller was attached. The
    // failures are EXPECTs because the helper returns a value, and a null device is handed back
    // before the set-up calls would dereference it.
    std::unique_ptr<input::ControllerDevice> device;
    EXPECT_EQ(di_->CreateController(instance, device), input::DI_OK);
    if (!device) return device;
    // The data format has to be set before Acquire, and the cooperative level can't be changed
    // while the device is acquired, so this order is fixed.
    EXPECT_EQ(device->SetDataFormat(), input::DI_OK);
    EXPECT_EQ(device->SetCooperativeLevel(window_.handle(), input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND),
              input::DI_OK);
    EXPECT_EQ(device->Acquire(), input::DI_OK);
    return device;
  }

  // Declared before di_, so it is destroyed after it: the window that devices were given as their
  // cooperative window outlasts the DirectInput object.
  InputWindow window_;
  std::unique_ptr<input::DirectInput> di_;
};

TEST_F(ControllerTest, EnumeratedInSlotOrderWithProductIdentifier) {
  EXPECT_TRUE(di_->EnumControllers().empty());
  // Slot 2 is filled before slot 0, so a list in order of attachment would show the wheel first.
  // The expected list has the pad of slot 0 first.
  input::AttachController(2, kWheel, window_.handle());
  input::AttachController(0, kXboxPad, window_.handle());
  input::AttachController(0, kWheel, window_.handle());  // slot taken: nothing
  auto messages = window_.TakeMessages();
  // Three attach calls but two messages: the one on the occupied slot 0 neither replaces the pad
  // nor notifies the window.
  ASSERT_EQ(messages.size(), 2u);
  for (const auto& m : messages) {
    EXPECT_EQ(m.message, os::WM_DEVICECHANGE);
    EXPECT_EQ(m.wParam, os::DBT_DEVNODES_CHANGED);
  }

  auto list = di_->EnumControllers();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].productName, kXboxPad.productName);
  // The product identifier packs the product id into the high 16 bits and the vendor id into the
  // low 16: 0x028E and 0x045E give 0x028E045E.
  EXPECT_EQ(list[0].product, 0x028E045Eu);
  EXPECT_EQ(list[1].productName, "Racing Wheel");
  EXPECT_EQ(list[1].product, 0xC29B046Du);
  EXPECT_NE(list[0].instance, list[1].instance);

  // Opening the second entry by its instance has to lead to the wheel, which shows that the
  // instance, not the position in the list, selects the controller.
  auto device = Open(list[1].instance);
  input::ControllerInstance info;
  ASSERT_EQ(device->GetDeviceInfo(info), input::DI_OK);
  EXPECT_EQ(info.productName, "Racing Wheel");
}

TEST_F(ControllerTest, AxesReportInTheRangeSetOnThem) {
  input::AttachController(0, kWheel, nullptr);
  auto device = Open(di_->EnumControllers()[0].instance);
  auto axes = device->Axes();
  EXPECT_EQ(axes, (std::vector<input::Axis>{input::Axis::X, input::Axis::Y, input::Axis::Z, input::Axis::RX,
                                             input::Axis::Slider}));
  // The arguments after the slot are x, y, z, rx and slider, each as a share of the travel from -1
  // to 1.
  input::SetControllerAxes(0, 0.5, -1, 1, 0, -0.25);
  input::JoystickState state;
  ASSERT_EQ(device->GetDeviceState(state), input::DI_OK);
  // An axis value v maps to min + (v + 1) / 2 * (max - min). For 0.5 in 0..65535 that is 0.75 *
  // 65535 = 49151.25, read as 49151; -1 gives the minimum and 1 the maximum.
  EXPECT_EQ(state.lX, 49151);  // the range DirectInput starts with: 0..65535
  EXPECT_EQ(state.lY, 0);
  EXPECT_EQ(state.lZ, 65535);

  // The axes are not moved again before the next read, so the same positions must now come out in
  // the new range: 0.5 becomes 500 and the slider's -0.25 becomes -250. The ranges are also
  // changed while the device is acquired, which is allowed, unlike a change of data format.
  for (input::Axis axis : axes) ASSERT_EQ(device->SetAxisRange(axis, -1000, 1000), input::DI_OK);
  ASSERT_EQ(device->GetDeviceState(state), input::DI_OK);
  EXPECT_EQ(state.lX, 500);
  EXPECT_EQ(state.lY, -1000);
  EXPECT_EQ(state.lZ, 1000);
  EXPECT_EQ(state.lRx, 0);
  EXPECT_EQ(state.slider, -250);

  input::SetControllerAxes(0, 7, -7, 0, 0, 0);  // clamped to the travel
  ASSERT_EQ(device->GetDeviceState(state), input::DI_OK);
  EXPECT_EQ(state.lX, 1000);
  EXPECT_EQ(state.lY, -1000);

  // A range needs a maximum above its minimum; 5 to 5 has no width to map the travel onto.
  EXPECT_EQ(device->SetAxisRange(input::Axis::X, 5, 5), input::DIERR_INVALIDPARAM);
  // The count 1 makes the next call fail. The range 0 to 10 is valid in itself, so the fault is
  // what accounts for DIERR_GENERIC.
  input::FailNth(input::Fault::ControllerSetRange, 1);
  EXPECT_EQ(device->SetAxisRange(input::Axis::X, 0, 10), input::DIERR_GENERIC);
}

TEST_F(ControllerTest, WithoutSliderAndButtons) {
  // Slot 1 is used while slot 0 stays empty, yet the stick is the first entry of the list: empty
  // slots leave no gaps in the enumeration.
  input::AttachController(1, {"Stick", 0x1234, 0x5678, false, false}, nullptr);
  auto device = Open(di_->EnumControllers()[0].instance);
  EXPECT_EQ(device->Axes().size(), 4u);
  EXPECT_EQ(device->SetAxisRange(input::Axis::Slider, -1000, 1000), input::DIERR_NOTFOUND);
  // The slider is pushed to its end although this controller has none; the state below must still
  // report 0 for it.
  input::SetControllerAxes(1, 0, 0, 0, 0, 1);
  input::SetControllerButton(1, 0, true);
  input::SetControllerButton(1, 127, true);
  input::SetControllerButton(1, 128, true);  // no such button
  input::JoystickState state;
  ASSERT_EQ(device->GetDeviceState(state), input::DI_OK);
  // A pressed button reads 0x80 and a released one 0. Indices run from 0 to 127, so the press of
  // 128 above must leave no trace.
  EXPECT_EQ(state.slider, 0);
  EXPECT_EQ(state.buttons[0], 0x80);
  EXPECT_EQ(state.buttons[1], 0);
  EXPECT_EQ(state.buttons[127], 0x80);
  input::SetControllerButton(1, 0, false);
  ASSERT_EQ(device->GetDeviceState(state), input::DI_OK);
  EXPECT_EQ(state.buttons[0], 0);
}

// Unplugging loses the device's input; it cannot be acquired again, and the
// same controller plugged back in is a new instance to create a device on.
TEST_F(ControllerTest, DetachedControllerIsLost) {
  // With a null window no notice is posted for the arrival, so the single message counted below
  // belongs to the detach.
  input::AttachController(0, kWheel, nullptr);
  uint32_t instance = di_->EnumControllers()[0].instance;
  auto device = Open(instance);
  ASSERT_EQ(device->Poll(), input::DI_OK);

  input::DetachController(0, window_.handle());
  EXPECT_EQ(window_.TakeMessages().size(), 1u);
  // The loss is reported once. The first Poll returns DIERR_INPUTLOST and drops the acquisition,
  // so the second one finds a device that is merely not acquired, and Acquire then tells that the
  // controller is gone.
  EXPECT_EQ(device->Poll(), input::DIERR_INPUTLOST);
  EXPECT_FALSE(device->Acquired());
  EXPECT_EQ(device->Poll(), input::DIERR_NOTACQUIRED);
  EXPECT_EQ(device->Acquire(), input::DIERR_UNPLUGGED);
  input::ControllerInstance info;
  EXPECT_EQ(device->GetDeviceInfo(info), input::DIERR_UNPLUGGED);
  std::unique_ptr<input::ControllerDevice> stale;
  // The old instance number no longer names a controller, and the failed call leaves the output
  // pointer null.
  EXPECT_EQ(di_->CreateController(instance, stale), input::DIERR_DEVICENOTREG);
  EXPECT_EQ(stale, nullptr);

  input::AttachController(0, kWheel, nullptr);
  uint32_t again = di_->EnumControllers()[0].instance;
  EXPECT_NE(again, instance);
  EXPECT_EQ(device->Acquire(), input::DIERR_UNPLUGGED);  // the old device stays dead
  auto fresh = Open(again);
  EXPECT_EQ(fresh->Poll(), input::DI_OK);
}

TEST_F(ControllerTest, PollFailureIsRecoveredByAcquiring) {
  input::AttachController(0, kWheel, nullptr);
  auto device = Open(di_->EnumControllers()[0].instance);
  // The fault stands for a loss with the controller still attached, so unlike after a detach,
  // Acquire can bring the device back.
  input::FailNth(input::Fault::ControllerPoll, 1);
  EXPECT_EQ(device->Poll(), input::DIERR_INPUTLOST);
  // The first attempt to re-acquire is refused and the second succeeds, so a caller that keeps
  // retrying Acquire recovers.
  input::FailNth(input::Fault::ControllerAcquire, 1);
  EXPECT_EQ(device->Acquire(), input::DIERR_OTHERAPPHASPRIO);
  EXPECT_EQ(device->Acquire(), input::DI_OK);
  EXPECT_EQ(device->Poll(), input::DI_OK);
}

TEST_F(ControllerTest, DeviceIdsMarkXInputPads) {
  input::AttachController(0, kXboxPad, nullptr);
  input::AttachController(1, kWheel, nullptr);
  std::vector<std::string> ids;
  ASSERT_EQ(input::QueryDeviceIds(ids), S_OK);
  int xinput = 0;
  for (const std::string& id : ids) {
    // "IG_" in a device id is the mark of an XInput device. Ids without it are passed over, and
    // the count after the loop makes sure that exactly one id, the pad's, had it.
    if (id.find("IG_") == std::string::npos) continue;
    ++xinput;
    EXPECT_NE(id.find("VID_045E&PID_028E&IG_00"), std::string::npos) << id;
  }
  EXPECT_EQ(xinput, 1);
  // The wheel's id has a backslash directly after the product id, where the pad's goes on with
  // "&IG_00".
  EXPECT_EQ(std::count_if(ids.begin(), ids.end(),
                          [](const std::string& id) { return id.find("VID_046D&PID_C29B\\") != std::string::npos; }),
            1);

  // The list still holds the ids of the query before, so an empty result shows that a failed query
  // clears it.
  input::FailNth(input::Fault::DeviceQuery, 1);
  EXPECT_EQ(input::QueryDeviceIds(ids), E_FAIL);
  EXPECT_TRUE(ids.empty());
}

}  // namespace
