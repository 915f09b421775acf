// The buffered mouse: events in order, a 1024-event buffer that drops the
// newest on overflow and says so, and buffers that live only while acquired.
#include <gtest/gtest.h>

#include <vector>

#include "input_window.h"
#include "platform/input/mouse.h"

namespace {

using input::MouseEvent;
using input::MouseObject;

class MouseTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(input::DirectInput8Create(di_), input::DI_OK);
    ASSERT_EQ(di_->CreateMouse(mouse_), input::DI_OK);
    ASSERT_EQ(mouse_->SetDataFormat(), input::DI_OK);
    ASSERT_EQ(mouse_->SetCooperativeLevel(window_.handle(), input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND),
              input::DI_OK);
    ASSERT_EQ(mouse_->SetBufferSize(1024), input::DI_OK);
    ASSERT_EQ(mouse_->Acquire(), input::DI_OK);
  }

  // One read of up to 1024 events, as the engine's timer tick makes it.
  std::vector<MouseEvent> Read(HRESULT expected = input::DI_OK) {
    std::vector<MouseEvent> events(1024);
    uint32_t count = 99;
    EXPECT_EQ(mouse_->GetDeviceData(events, count), expected);
    events.resize(count);
    return events;
  }

  input_testing::InputWindow window_;
  std::unique_ptr<input::DirectInput> di_;
  std::unique_ptr<input::MouseDevice> mouse_;
};

TEST_F(MouseTest, EventsArriveInOrderWithButtonsInTheHighBit) {
  input::MoveMouse(5, -3);
  input::MoveMouse(0, 7);  // only the axis that moved
  input::TurnMouseWheel(-120);
  input::SetMouseButton(0, true);
  input::SetMouseButton(0, true);  // already down: no event
  input::SetMouseButton(3, true);
  input::SetMouseButton(0, false);
  input::SetMouseButton(4, true);  // no such button
  std::vector<std::pair<MouseObject, int32_t>> got;
  for (const MouseEvent& e : Read()) got.emplace_back(e.object, e.data);
  std::vector<std::pair<MouseObject, int32_t>> want = {
      {MouseObject::X, 5},          {MouseObject::Y, -3},         {MouseObject::Y, 7},
      {MouseObject::Wheel, -120},   {MouseObject::Button0, 0x80}, {MouseObject::Button3, 0x80},
      {MouseObject::Button0, 0},
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(Read().empty());
  EXPECT_TRUE(window_.TakeMessages().empty());  // an exclusive mouse posts no mouse messages
}

TEST_F(MouseTest, OverflowPast1024KeepsTheOldestAndSaysSo) {
  for (int i = 1; i <= 1030; ++i) input::MoveMouse(i, 0);
  auto events = Read(input::DI_BUFFEROVERFLOW);
  ASSERT_EQ(events.size(), 1024u);
  EXPECT_EQ(events.front().data, 1);
  EXPECT_EQ(events.back().data, 1024);
  EXPECT_TRUE(Read().empty());  // the six newest are gone, and the flag with them

  input::MoveMouse(1, 0);
  EXPECT_EQ(Read().size(), 1u);
}

TEST_F(MouseTest, ShortReadsLeaveTheRestBuffered) {
  for (int i = 1; i <= 5; ++i) input::MoveMouse(i, 0);
  MouseEvent two[2];
  uint32_t count = 0;
  ASSERT_EQ(mouse_->GetDeviceData(two, count), input::DI_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(two[1].data, 2);
  auto rest = Read();
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest.front().data, 3);
}

// Movement while the device is not acquired is not buffered, and a lost
// device drops what it held: after re-acquiring, only new events arrive.
TEST_F(MouseTest, BufferLivesOnlyWhileAcquired) {
  input::MoveMouse(1, 0);
  mouse_->Unacquire();
  input::MoveMouse(2, 0);
  ASSERT_EQ(mouse_->Acquire(), input::DI_OK);
  input::MoveMouse(3, 0);
  auto events = Read();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, 3);

  input::MoveMouse(4, 0);
  input::FailNth(input::Fault::MouseRead, 1);
  EXPECT_TRUE(Read(input::DIERR_INPUTLOST).empty());
  EXPECT_TRUE(Read(input::DIERR_NOTACQUIRED).empty());
  ASSERT_EQ(mouse_->Acquire(), input::DI_OK);
  input::MoveMouse(5, 0);
  events = Read();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, 5);
}

TEST_F(MouseTest, BufferSizeRules) {
  EXPECT_EQ(mouse_->SetBufferSize(16), input::DIERR_ACQUIRED);
  mouse_->Unacquire();
  ASSERT_EQ(mouse_->SetBufferSize(0), input::DI_OK);
  ASSERT_EQ(mouse_->Acquire(), input::DI_OK);
  EXPECT_TRUE(Read(input::DIERR_NOTBUFFERED).empty());

  mouse_->Unacquire();
  input::FailNth(input::Fault::MouseSetBufferSize, 1);
  EXPECT_EQ(mouse_->SetBufferSize(4), input::DIERR_GENERIC);
  ASSERT_EQ(mouse_->SetBufferSize(4), input::DI_OK);
  ASSERT_EQ(mouse_->Acquire(), input::DI_OK);
  for (int i = 0; i < 6; ++i) input::MoveMouse(1, 0);
  EXPECT_EQ(Read(input::DI_BUFFEROVERFLOW).size(), 4u);
}

// Every acquired mouse device gets its own copy of the events.
TEST_F(MouseTest, TwoDevicesEachGetEveryEvent) {
  std::unique_ptr<input::MouseDevice> second;
  ASSERT_EQ(di_->CreateMouse(second), input::DI_OK);
  second->SetDataFormat();
  second->SetBufferSize(8);
  second->Acquire();
  input::MoveMouse(9, 0);
  MouseEvent e[8];
  uint32_t count = 0;
  ASSERT_EQ(second->GetDeviceData(e, count), input::DI_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Read().size(), 1u);
  second.reset();
  input::MoveMouse(1, 0);  // the released device is no longer fed
  EXPECT_EQ(Read().size(), 1u);
}

}  // namespace
