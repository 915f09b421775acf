// The key table and the system keyboard: a key event changes the DIK state
// and posts the matching key message, and the keyboard device reads it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "input_window.h"
#include "platform/input/keyboard.h"
#include "platform/input/keys.h"

namespace {

using input_testing::InputWindow;

TEST(KeyTable, CodesAndNamesAreUniqueAndEveryKeyHasAVirtualKey) {
  std::set<int> codes;
  std::set<std::string> names;
  for (const input::KeyInfo& key : input::AllKeys()) {
    EXPECT_TRUE(codes.insert(key.dik).second) << key.name;
    EXPECT_TRUE(names.insert(key.name).second) << key.name;
    EXPECT_NE(key.vk, 0) << key.name;
    EXPECT_EQ(input::FindKey(key.dik), &key);
    EXPECT_EQ(input::FindKey(key.name), &key);
  }
}

TEST(KeyTable, KnownKeysCarryTheirDocumentedCodes) {
  struct Case {
    const char* name;
    int dik;
    int vk;
  };
  const Case cases[] = {
      {"minus", 12, 189},      {"LSHIFT", 42, 16},  {"RSHIFT", 54, 16},  {"GRAVE", 41, 192},
      {"ESCAPE", 1, 27},       {"TAB", 15, 9},      {"RETURN", 28, 13},  {"NUMPADENTER", 156, 13},
      {"RCONTROL", 157, 17},   {"SPACE", 57, 32},   {"W", 17, 'W'},      {"1", 2, '1'},
      {"0", 11, '0'},          {"F1", 59, 112},     {"F8", 66, 119},     {"UP", 200, 38},
      {"DOWN", 208, 40},       {"LEFT", 203, 37},   {"RIGHT", 205, 39},  {"INSERT", 210, 45},
      {"DELETE", 211, 46},     {"DECIMAL", 83, 110}, {"ADD", 78, 107},   {"SUBTRACT", 74, 109},
      {"BACKSLASH", 43, 220},  {"LMENU", 56, 18},
  };
  for (const Case& c : cases) {
    const input::KeyInfo* key = input::FindKey(c.name);
    ASSERT_NE(key, nullptr) << c.name;
    EXPECT_EQ(key->dik, c.dik) << c.name;
    EXPECT_EQ(key->vk, c.vk) << c.name;
  }
  EXPECT_EQ(input::FindKey(0x54), nullptr);
  EXPECT_EQ(input::FindKey("NOSUCHKEY"), nullptr);
}

class KeyboardTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(input::DirectInput8Create(di_), input::DI_OK);
    ASSERT_EQ(di_->CreateKeyboard(keyboard_), input::DI_OK);
    ASSERT_EQ(keyboard_->SetDataFormat(), input::DI_OK);
    ASSERT_EQ(keyboard_->SetCooperativeLevel(window_.handle(), input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND),
              input::DI_OK);
    ASSERT_EQ(keyboard_->Acquire(), input::DI_OK);
  }

  input::KeyboardState Read() {
    input::KeyboardState state{};
    EXPECT_EQ(keyboard_->GetDeviceState(state), input::DI_OK);
    return state;
  }

  InputWindow window_;
  std::unique_ptr<input::DirectInput> di_;
  std::unique_ptr<input::KeyboardDevice> keyboard_;
};

// Every key, pressed and released: the state byte and the message agree on
// the key, and lParam carries the scan code, extended bit and transition.
TEST_F(KeyboardTest, EveryKeyUpdatesStateAndPostsItsVirtualKey) {
  for (const input::KeyInfo& key : input::AllKeys()) {
    bool alt = key.vk == input::VK_MENU || key.vk == input::VK_F10;
    ASSERT_TRUE(input::SendKey(key.dik, true, window_.handle()));
    EXPECT_EQ(Read()[key.dik], 0x80) << key.name;
    auto down = window_.TakeMessages();
    ASSERT_EQ(down.size(), 1u) << key.name;
    EXPECT_EQ(down[0].message, alt ? input::WM_SYSKEYDOWN : os::WM_KEYDOWN) << key.name;
    EXPECT_EQ(down[0].wParam, key.vk) << key.name;
    auto lp = static_cast<uint32_t>(down[0].lParam);
    EXPECT_EQ(lp & 0xFFFF, 1u);
    EXPECT_EQ((lp >> 16) & 0xFF, key.dik & 0x7Fu) << key.name;
    EXPECT_EQ((lp >> 24) & 1, (key.dik >> 7) & 1u) << key.name;
    EXPECT_EQ(lp >> 30, 0u) << key.name;

    ASSERT_TRUE(input::SendKey(key.dik, false, window_.handle()));
    EXPECT_EQ(Read()[key.dik], 0) << key.name;
    auto up = window_.TakeMessages();
    ASSERT_EQ(up.size(), 1u) << key.name;
    EXPECT_EQ(up[0].message, alt ? input::WM_SYSKEYUP : os::WM_KEYUP) << key.name;
    EXPECT_EQ(up[0].wParam, key.vk) << key.name;
    EXPECT_EQ(static_cast<uint32_t>(up[0].lParam) >> 30, 3u) << key.name;
  }
}

TEST_F(KeyboardTest, RepeatsAltCombinationsAndStrayReleases) {
  const int a = input::FindKey("A")->dik, alt = input::FindKey("LMENU")->dik;
  input::SendKey(a, true, window_.handle());
  input::SendKey(a, true, window_.handle());  // auto-repeat: previous state set
  auto repeat = window_.TakeMessages();
  ASSERT_EQ(repeat.size(), 2u);
  EXPECT_EQ((static_cast<uint32_t>(repeat[1].lParam) >> 30) & 1, 1u);
  input::SendKey(a, false, window_.handle());
  input::SendKey(a, false, window_.handle());  // already up: nothing
  EXPECT_EQ(window_.TakeMessages().size(), 1u);

  input::SendKey(alt, true, window_.handle());
  input::SendKey(a, true, window_.handle());
  auto combo = window_.TakeMessages();
  ASSERT_EQ(combo.size(), 2u);
  EXPECT_EQ(combo[1].message, input::WM_SYSKEYDOWN);
  EXPECT_EQ(combo[1].wParam, static_cast<os::WPARAM>('A'));
  EXPECT_EQ((static_cast<uint32_t>(combo[1].lParam) >> 29) & 1, 1u);  // Alt held
  auto state = Read();
  EXPECT_EQ(state[alt], 0x80);
  EXPECT_EQ(state[a], 0x80);

  EXPECT_FALSE(input::SendKey(0x54, true, window_.handle()));
  EXPECT_TRUE(window_.TakeMessages().empty());
}

// Without a window the state still changes (the device does not need one
// to read), so a test can drive the bindings alone.
TEST_F(KeyboardTest, NoWindowChangesStateOnly) {
  input::SendKey(12, true, nullptr);
  EXPECT_EQ(Read()[12], 0x80);
  EXPECT_TRUE(window_.TakeMessages().empty());
}

// A tap between two reads is kept for the next read, as a buffered device
// keeps its press event: down once, then up. A second device reads it too;
// presses made while a device was not acquired are not its to report.
TEST_F(KeyboardTest, ATapBetweenTwoReadsReadsDownOnce) {
  const int e = input::FindKey("E")->dik;
  std::unique_ptr<input::KeyboardDevice> second;
  ASSERT_EQ(di_->CreateKeyboard(second), input::DI_OK);
  ASSERT_EQ(second->SetDataFormat(), input::DI_OK);
  ASSERT_EQ(second->SetCooperativeLevel(window_.handle(), input::DISCL_EXCLUSIVE | input::DISCL_FOREGROUND),
            input::DI_OK);
  ASSERT_EQ(second->Acquire(), input::DI_OK);

  input::SendKey(e, true, nullptr);
  input::SendKey(e, false, nullptr);
  EXPECT_EQ(Read()[e], 0x80);
  EXPECT_EQ(Read()[e], 0);
  input::KeyboardState other{};
  ASSERT_EQ(second->GetDeviceState(other), input::DI_OK);
  EXPECT_EQ(other[e], 0x80);

  // A held key with auto-repeats is one press.
  input::SendKey(e, true, nullptr);
  input::SendKey(e, true, nullptr);
  EXPECT_EQ(Read()[e], 0x80);
  input::SendKey(e, false, nullptr);
  EXPECT_EQ(Read()[e], 0);

  ASSERT_EQ(keyboard_->Unacquire(), input::DI_OK);
  input::SendKey(e, true, nullptr);
  input::SendKey(e, false, nullptr);
  ASSERT_EQ(keyboard_->Acquire(), input::DI_OK);
  EXPECT_EQ(Read()[e], 0);
}

}  // namespace
