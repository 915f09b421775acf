// Windows on a real display, an X server of the test's own: the window
// calls reach the display, and what the display does to a window comes
// back as its messages.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/desktop.h"
#include "platform/os/window.h"
#include "tests/support/x_server.h"

namespace {

using testing_support::RunOnDisplay;

std::vector<os::Message> g_received;  // what the procedure was sent, in order

os::LRESULT Procedure(os::WindowHandle w, uint32_t m, os::WPARAM wp, os::LPARAM lp) {
  g_received.push_back({w, m, wp, lp});
  return os::DefWindowProc(w, m, wp, lp);
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = testing_support::MissingPrograms({"Xvfb", "xdotool"}); !missing.empty())
      GTEST_SKIP() << "not installed: " << missing;
    x_.emplace();
    ASSERT_TRUE(x_->Started()) << "Xvfb did not start";
    std::string why;
    ASSERT_TRUE(os::OpenDesktop(why)) << why;
    os::WindowClass wc;
    wc.procedure = Procedure;
    wc.className = "DesktopWindow";
    os::RegisterClassEx(wc);
    window_ = Create("DesktopWindow", 0, 0, 640, 360);
    ASSERT_NE(os::DesktopWindow(window_), nullptr);
    ASSERT_EQ(RunOnDisplay("xdotool search --sync --name '^DesktopWindow$' windowfocus --sync"), 0);
    Pump([] { return false; }, 300);
  }
  void TearDown() override {
    os::DestroyWindow(window_);
    os::CloseDesktop();
    g_received.clear();
  }

  static os::WindowHandle Create(const char* title, int x, int y, int width, int height) {
    return os::CreateWindowEx(0, "DesktopWindow", title, os::WS_POPUP | os::WS_VISIBLE, x, y, width, height, nullptr,
                              nullptr, nullptr, nullptr);
  }
  // Dispatches the messages until `done` or the time is up.
  static bool Pump(const std::function<bool()>& done, int milliseconds = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      os::Message m;
      while (os::PeekMessage(m, true)) os::DispatchMessage(m);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  static bool Received(os::WindowHandle w, uint32_t message, os::WPARAM wParam) {
    for (const os::Message& m : g_received)
      if (m.window == w && m.message == message && m.wParam == wParam) return true;
    return false;
  }

  std::optional<testing_support::XServer> x_;
  os::WindowHandle window_ = nullptr;
};

TEST_F(DesktopWindow, TheDisplayShowsTheWindowWithItsTitleAndSize) {
  os::WindowInfo info;
  ASSERT_TRUE(os::GetWindowInfo(window_, info));
  EXPECT_TRUE(info.onDesktop);
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(RunOnDisplay("xdotool search --name '^DesktopWindow$' getwindowgeometry | grep -q 'Geometry: 640x360'"), 0);
  EXPECT_TRUE(os::IsForegroundWindow(window_));
}

TEST_F(DesktopWindow, AWindowResizedOnTheDisplayIsToldItsNewClientSize) {
  g_received.clear();
  ASSERT_EQ(RunOnDisplay("xdotool search --name '^DesktopWindow$' windowsize --sync %1 400 300"), 0);
  EXPECT_TRUE(Pump([&] { return Received(window_, os::WM_SIZE, os::SIZE_RESTORED); }));
  os::Rect client;
  ASSERT_TRUE(os::GetClientRect(window_, client));
  EXPECT_EQ(client.right, 400);
  EXPECT_EQ(client.bottom, 300);
}

TEST_F(DesktopWindow, TheFocusGoingElsewhereAndBackDeactivatesAndActivatesTheWindow) {
  os::WindowHandle other = Create("OtherWindow", 700, 0, 200, 200);
  ASSERT_NE(other, nullptr);
  g_received.clear();
  ASSERT_EQ(RunOnDisplay("xdotool search --sync --name '^OtherWindow$' windowfocus --sync"), 0);
  EXPECT_TRUE(Pump([&] { return Received(window_, os::WM_KILLFOCUS, 0); }));
  EXPECT_TRUE(Received(window_, os::WM_ACTIVATE, os::WA_INACTIVE));
  EXPECT_FALSE(os::IsForegroundWindow(window_));
  ASSERT_EQ(RunOnDisplay("xdotool search --name '^DesktopWindow$' windowfocus --sync"), 0);
  EXPECT_TRUE(Pump([&] { return Received(window_, os::WM_SETFOCUS, 0); }));
  EXPECT_TRUE(Received(window_, os::WM_ACTIVATE, os::WA_ACTIVE));
  EXPECT_TRUE(os::IsForegroundWindow(window_));
  os::DestroyWindow(other);
}

TEST_F(DesktopWindow, AMessageBoxOnTheDesktopWaitsForItsOk) {
  // xdotool cannot read the box's UTF-8 title; xwininfo finds it.
  if (const std::string missing = testing_support::MissingPrograms({"xwininfo"}); !missing.empty())
    GTEST_SKIP() << "not installed: " << missing;
  // Someone at the screen reads the box and presses Enter, again if a busy
  // machine lost the press, until the box is gone. The reader is a process
  // of its own, started before the box: spawned from a thread while the
  // box's own fork ran, it now and then hung the test.
  ASSERT_EQ(RunOnDisplay("( seen=0; for i in $(seq 600); do"
                         "  id=$(xwininfo -root -tree | awk '/\"Exit info:\"/ {print $1}');"
                         "  if [ -n \"$id\" ]; then seen=1; xdotool windowfocus --sync \"$id\" sleep 0.2 key Return;"
                         "  elif [ $seen = 1 ]; then exit 0; fi;"
                         "  sleep 0.3;"
                         "done ) > /dev/null 2>&1 &"),
            0);
  EXPECT_EQ(os::MessageBox(window_, "The field is ploughed.", "Exit info:", os::MB_OK), os::IDOK);
  const auto boxes = os::MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, "Exit info:");
  EXPECT_EQ(boxes.back().text, "The field is ploughed.");
}

}  // namespace
