// What the three DirectInput device kinds share: the set-up order, the
// acquisition rules and the failures that can be injected at each step.
#include <gtest/gtest.h>

#include <ostream>

#include "input_window.h"
#include "platform/input/controller.h"
#include "platform/input/keyboard.h"
#include "platform/input/mouse.h"

namespace {

using input::Fault;
using input_testing::InputWindow;

// A valid level names one of exclusive and non-exclusive plus foreground or background; the tests
// below also pass combinations that break this.
constexpr uint32_t kExclusiveForeground = input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND;

// Creates a device of one kind and reads it once; each step is where an
// injected fault must show.
struct Kind {
  // Serves both as the printed parameter and as the suffix of the test's name, so it must be
  // unique and made of letters, digits or underscores.
  const char* name;
  // The fault to inject at each step of this kind. `create` doubles as the tag by which Create
  // chooses the device to make.
  Fault create, dataFormat, cooperativeLevel, acquire, read;
};

// googletest finds this by argument-dependent lookup and prints the kind's name in failure
// messages instead of the bytes of the struct.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// One of the three owning pointers is filled, by Create. `base` owns nothing: it points to the
// same object for the calls that all kinds share, while Read needs the concrete type.
struct Device {
  std::unique_ptr<input::KeyboardDevice> keyboard;
  std::unique_ptr<input::MouseDevice> mouse;
  std::unique_ptr<input::ControllerDevice> controller;
  input::InputDevice* base = nullptr;
};

// `base` is taken from the owning pointer whether or not the call succeeded, so after a failure it
// is null and the tests can check that no device was left behind.
HRESULT Create(input::DirectInput& di, const Kind& kind, Device& d) {
  HRESULT hr;
  if (kind.create == Fault::KeyboardCreate) {
    hr = di.CreateKeyboard(d.keyboard);
    d.base = d.keyboard.get();
  } else if (kind.create == Fault::MouseCreate) {
    hr = di.CreateMouse(d.mouse);
    // The mouse is read through buffered data and needs a buffer first. The check is there for an
    // injected creation failure, which leaves no mouse.
    if (d.mouse) d.mouse->SetBufferSize(16);
    d.base = d.mouse.get();
  } else {
    // Relies on the controller attached in SetUp; with none attached, at(0) would throw.
    hr = di.CreateController(di.EnumControllers().at(0).instance, d.controller);
    d.base = d.controller.get();
  }
  return hr;
}

// Picks the read by whichever pointer is set, so it must not be called after a failed Create. No
// input is ever sent, so a DI_OK here means a successful read of nothing new.
HRESULT Read(const Device& d) {
  if (d.keyboard) {
    input::KeyboardState state;
    return d.keyboard->GetDeviceState(state);
  }
  if (d.mouse) {
    input::MouseEvent events[4];
    uint32_t count = 0;
    return d.mouse->GetDeviceData(events, count);
  }
  input::JoystickState state;
  return d.controller->GetDeviceState(state);
}

const Kind kKinds[] = {
    {"keyboard", Fault::KeyboardCreate, Fault::KeyboardSetDataFormat, Fault::KeyboardSetCooperativeLevel,
     Fault::KeyboardAcquire, Fault::KeyboardRead},
    {"mouse", Fault::MouseCreate, Fault::MouseSetDataFormat, Fault::MouseSetCooperativeLevel, Fault::MouseAcquire,
     Fault::MouseRead},
    {"controller", Fault::ControllerCreate, Fault::ControllerSetDataFormat, Fault::ControllerSetCooperativeLevel,
     Fault::ControllerAcquire, Fault::ControllerRead},
};

class DeviceTest : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    ASSERT_EQ(input::DirectInput8Create(di_), input::DI_OK);
    // Attached for every kind, although the keyboard and mouse tests make no use of it, so that
    // SetUp needs no knowledge of the parameter.
    input::AttachController(0, {"Wheel", 0x046D, 0xC29B, false, false}, nullptr);
  }

  InputWindow window_;
  std::unique_ptr<input::DirectInput> di_;
};

TEST_P(DeviceTest, SetUpInOrderThenRead) {
  Device d;
  ASSERT_EQ(Create(*di_, GetParam(), d), input::DI_OK);
  // Reading is refused before the device is acquired, and acquiring before it has a data format,
  // so the two errors fix the order of the steps.
  EXPECT_EQ(Read(d), input::DIERR_NOTACQUIRED);
  EXPECT_EQ(d.base->Acquire(), input::DIERR_INVALIDPARAM);  // no data format yet
  ASSERT_EQ(d.base->SetDataFormat(), input::DI_OK);
  // Three rejected levels in turn: no window, both exclusive and non-exclusive, and exclusive with
  // neither foreground nor background. None of them may stop the valid call that follows.
  EXPECT_EQ(d.base->SetCooperativeLevel(nullptr, kExclusiveForeground), input::DIERR_HANDLE);
  EXPECT_EQ(d.base->SetCooperativeLevel(window_.handle(), input::DISCL_EXCLUSIVE | input::DISCL_NONEXCLUSIVE |
                                                              input::DISCL_FOREGROUND),
            input::DIERR_INVALIDPARAM);
  EXPECT_EQ(d.base->SetCooperativeLevel(window_.handle(), input::DISCL_EXCLUSIVE), input::DIERR_INVALIDPARAM);
  ASSERT_EQ(d.base->SetCooperativeLevel(window_.handle(), kExclusiveForeground), input::DI_OK);
  EXPECT_EQ(d.base->CooperativeWindow(), window_.handle());
  EXPECT_EQ(d.base->CooperativeFlags(), kExclusiveForeground);
  ASSERT_EQ(d.base->Acquire(), input::DI_OK);
  // A repeated Acquire or Unacquire is no error but reports that nothing changed. In between,
  // format and level are locked, even when the level passed is the one already set.
  EXPECT_EQ(d.base->Acquire(), input::DI_NOEFFECT);
  EXPECT_EQ(d.base->SetDataFormat(), input::DIERR_ACQUIRED);
  EXPECT_EQ(d.base->SetCooperativeLevel(window_.handle(), kExclusiveForeground), input::DIERR_ACQUIRED);
  EXPECT_EQ(Read(d), input::DI_OK);
  EXPECT_EQ(d.base->Unacquire(), input::DI_OK);
  EXPECT_EQ(d.base->Unacquire(), input::DI_NOEFFECT);
  EXPECT_EQ(Read(d), input::DIERR_NOTACQUIRED);
}

// Each step fails when told to, leaves the device as it was, and works on
// the next try.
TEST_P(DeviceTest, InjectedFailuresAtEachStep) {
  const Kind& kind = GetParam();
  input::FailNth(kind.create, 1);
  Device d;
  // The fault is used up by this call, so the same call succeeds right after it.
  EXPECT_TRUE(FAILED(Create(*di_, kind, d)));
  EXPECT_EQ(d.base, nullptr);
  ASSERT_EQ(Create(*di_, kind, d), input::DI_OK);

  input::FailNth(kind.dataFormat, 1);
  EXPECT_TRUE(FAILED(d.base->SetDataFormat()));
  // The failed call must not have set the format: Acquire still complains that there is none.
  EXPECT_EQ(d.base->Acquire(), input::DIERR_INVALIDPARAM);
  ASSERT_EQ(d.base->SetDataFormat(), input::DI_OK);

  input::FailNth(kind.cooperativeLevel, 1);
  EXPECT_TRUE(FAILED(d.base->SetCooperativeLevel(window_.handle(), kExclusiveForeground)));
  EXPECT_EQ(d.base->CooperativeWindow(), nullptr);
  ASSERT_EQ(d.base->SetCooperativeLevel(window_.handle(), kExclusiveForeground), input::DI_OK);

  input::FailNth(kind.acquire, 1);
  EXPECT_EQ(d.base->Acquire(), input::DIERR_OTHERAPPHASPRIO);
  EXPECT_FALSE(d.base->Acquired());
  ASSERT_EQ(d.base->Acquire(), input::DI_OK);

  // A lost read unacquires the device: it reads again only once re-acquired.
  input::FailNth(kind.read, 2);
  // The fault is armed for the second read, so the first one proves that the device was working
  // before it was lost.
  EXPECT_EQ(Read(d), input::DI_OK);
  EXPECT_EQ(Read(d), input::DIERR_INPUTLOST);
  EXPECT_FALSE(d.base->Acquired());
  EXPECT_EQ(Read(d), input::DIERR_NOTACQUIRED);
  ASSERT_EQ(d.base->Acquire(), input::DI_OK);
  EXPECT_EQ(Read(d), input::DI_OK);
}

// The lambda names the instances by kind, such as SetUpInOrderThenRead/mouse, instead of by index.
INSTANTIATE_TEST_SUITE_P(Kinds, DeviceTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind>& p) { return std::string(p.param.name); });

TEST(DirectInputObject, CreationFailsWhenTold) {
  std::unique_ptr<input::DirectInput> di;
  // Counting to 2 lets the first creation through, fails the second and leaves the third alone.
  input::FailNth(Fault::DirectInput, 2);
  EXPECT_EQ(input::DirectInput8Create(di), input::DI_OK);
  EXPECT_EQ(input::DirectInput8Create(di), input::DIERR_GENERIC);
  // The pointer held the object from the first call, so null here shows that a failed creation
  // clears its output rather than keeping the old object.
  EXPECT_EQ(di, nullptr);
  EXPECT_EQ(input::DirectInput8Create(di), input::DI_OK);
  EXPECT_NE(di, nullptr);
}

}  // namespace
