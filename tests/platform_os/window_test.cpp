/*
 * Drives the os layer's windows through their life: class registration, creation, the message
 * queue, timers, lookup from another process and the lock files behind that lookup. Most windows
 * come from MakeWindow, whose procedure records what it receives in g_seen before passing it to
 * the default handling. Messages reach that procedure either directly, during a call such as
 * creation, or from the queue through PeekMessage and DispatchMessage. The lock tests redirect
 * environment variables for their own scope, so the folder they look at is a temporary one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "platform/os/faults.h"
#include "platform/os/window.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Messages in the order RecordingProc received them, sent and dispatched alike. A test that wants
// only the later ones clears it first, as CloseDestroysAndQuits does.
std::vector<uint32_t> g_seen;

// The exit code 3 posted on WM_DESTROY comes back as wParam of WM_QUIT. The default procedure must
// still be called, since it is what turns WM_CLOSE into the destruction of the window.
os::LRESULT RecordingProc(os::WindowHandle w, uint32_t msg, os::WPARAM wp, os::LPARAM lp) {
  g_seen.push_back(msg);
  if (msg == os::WM_DESTROY) os::PostQuitMessage(3);
  return os::DefWindowProc(w, msg, wp, lp);
}

// Uses cls as both class name and title, which is why the lookups below pass the same string
// twice. Returns null if the class cannot be registered.
os::WindowHandle MakeWindow(const char* cls, uint32_t style = os::WS_POPUP | os::WS_VISIBLE) {
  os::WindowClass wc;
  wc.procedure = RecordingProc;
  wc.className = cls;
  if (!os::RegisterClassEx(wc)) return nullptr;
  return os::CreateWindowEx(0, cls, cls, style, os::CW_USEDEFAULT, os::CW_USEDEFAULT, 1280, 720, nullptr, nullptr,
                            nullptr, nullptr);
}

// Pumps until the queue is empty; returns the messages dispatched.
std::vector<uint32_t> Pump() {
  std::vector<uint32_t> got;
  os::Message m;
  // Passing true takes the message off the queue; without that the loop would meet the same one
  // again. Messages posted while one is dispatched are picked up in the same run.
  while (os::PeekMessage(m, true)) {
    got.push_back(m.message);
    os::DispatchMessage(m);
  }
  return got;
}

}  // namespace

TEST(Window, CreationSendsTheUsualMessagesInOrder) {
  os::WindowHandle w = MakeWindow("T");
  ASSERT_NE(w, nullptr);
  // No message has been pumped yet, so these six were delivered while the window was being
  // created.
  EXPECT_EQ(g_seen, (std::vector<uint32_t>{os::WM_CREATE, os::WM_SHOWWINDOW, os::WM_ACTIVATE, os::WM_SETFOCUS,
                                           os::WM_SIZE, os::WM_MOVE}));
  os::Rect r{};
  ASSERT_TRUE(os::GetClientRect(w, r));
  EXPECT_EQ(r.right, 1280);
  EXPECT_EQ(r.bottom, 720);
}

TEST(Window, DefaultSizeIsTheDesktop) {
  os::SetDesktopSize(1600, 900);
  os::WindowHandle w = MakeWindow("T", os::WS_VISIBLE);
  os::WindowInfo info;
  ASSERT_TRUE(os::GetWindowInfo(w, info));
  EXPECT_EQ(info.width, 1280);  // an explicit size wins
  os::WindowClass wc;
  wc.procedure = RecordingProc;
  wc.className = "D";
  ASSERT_NE(os::RegisterClassEx(wc), 0);
  // Only width and height left at CW_USEDEFAULT take the desktop's 1600 by 900; MakeWindow passes
  // 1280 by 720.
  os::WindowHandle d = os::CreateWindowEx(0, "D", "D", os::WS_VISIBLE, os::CW_USEDEFAULT, os::CW_USEDEFAULT,
                                          os::CW_USEDEFAULT, os::CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(os::GetWindowInfo(d, info));
  EXPECT_EQ(info.width, 1600);
  EXPECT_EQ(info.height, 900);
}

TEST(Window, CloseDestroysAndQuits) {
  os::WindowHandle w = MakeWindow("T");
  // Empties the queue and the recording, so that WM_CLOSE is the first message met in both.
  Pump();
  g_seen.clear();
  ASSERT_TRUE(os::PostMessage(w, os::WM_CLOSE, 0, 0));
  os::Message m;
  ASSERT_TRUE(os::PeekMessage(m, true));
  EXPECT_EQ(m.message, os::WM_CLOSE);
  os::DispatchMessage(m);
  // WM_DESTROY arrives inside the dispatch of WM_CLOSE, so one DispatchMessage records both and
  // the handle is already dead on return.
  EXPECT_EQ(g_seen, (std::vector<uint32_t>{os::WM_CLOSE, os::WM_DESTROY}));
  EXPECT_FALSE(os::IsWindow(w));
  ASSERT_TRUE(os::PeekMessage(m, true));
  EXPECT_EQ(m.message, os::WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(os::PeekMessage(m, true));
  EXPECT_FALSE(os::PostMessage(w, os::WM_NULL, 0, 0));
}

TEST(Window, PostedMessagesComeBeforePaintAndTimers) {
  os::UseVirtualClock(true);
  os::WindowHandle w = MakeWindow("T");
  ASSERT_NE(os::SetTimer(w, 0, 10), 0u);
  // 50 ms cover five periods of the 10 ms timer, yet one tick is expected.
  os::AdvanceVirtualClock(0.05);
  os::PostMessage(w, os::WM_KEYDOWN, 65, 0);
  // Posted first, then the pending paint, then one coalesced timer tick.
  EXPECT_EQ(Pump(), (std::vector<uint32_t>{os::WM_KEYDOWN, os::WM_PAINT, os::WM_TIMER}));
  EXPECT_TRUE(Pump().empty());
  // The clock now stands at 59 ms, short of the next tick at 60; the further 1 ms below makes it
  // due.
  os::AdvanceVirtualClock(0.009);
  EXPECT_TRUE(Pump().empty());
  os::AdvanceVirtualClock(0.001);
  EXPECT_EQ(Pump(), (std::vector<uint32_t>{os::WM_TIMER}));
  EXPECT_TRUE(os::KillTimer(w, 0));
  os::AdvanceVirtualClock(1.0);
  EXPECT_TRUE(Pump().empty());
}

TEST(Window, IdleHookRunsWhenNothingIsWaiting) {
  int idle = 0;
  os::SetIdleHook([&idle] { ++idle; });
  os::Message m;
  EXPECT_FALSE(os::PeekMessage(m, true));
  EXPECT_FALSE(os::PeekMessage(m, true));
  EXPECT_EQ(idle, 2);
  // The hook holds a reference to the local idle, so it must be removed before the test returns.
  os::SetIdleHook(nullptr);
}

TEST(Window, InjectedFailures) {
  os::FailNth(os::Fault::WindowClass, 1);
  os::WindowClass wc;
  wc.procedure = RecordingProc;
  wc.className = "F";
  EXPECT_EQ(os::RegisterClassEx(wc), 0);
  // The same class registers on the second try, so the injected failure left nothing behind under
  // its name.
  EXPECT_NE(os::RegisterClassEx(wc), 0);
  EXPECT_EQ(os::RegisterClassEx(wc), 0) << "a class is registered once";
  // Counts creations from here: the first succeeds, the second fails and the third succeeds again.
  os::FailNth(os::Fault::Window, 2);
  auto make = [] {
    return os::CreateWindowEx(0, "F", "F", os::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  };
  EXPECT_NE(make(), nullptr);
  EXPECT_EQ(make(), nullptr);
  EXPECT_NE(make(), nullptr);
  EXPECT_EQ(os::CreateWindowEx(0, "NoSuchClass", "x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(Window, MessageBoxesAreRecorded) {
  EXPECT_EQ(os::MessageBox(nullptr, "text", "Error!", os::MB_OK), os::IDOK);
  auto boxes = os::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error!");
  EXPECT_EQ(boxes[0].text, "text");
}

TEST(Window, AnotherProcessSeesTheWindowWhileItLives) {
  testing_support::ChildProcess child([](const std::function<void()>& ready) {
    MakeWindow("Shared");
    ready();
  });
  ASSERT_TRUE(child.WaitUntilReady());
  os::WindowHandle found = os::FindWindow("Shared", "Shared");
  ASSERT_NE(found, nullptr);
  os::WindowInfo info;
  ASSERT_TRUE(os::GetWindowInfo(found, info));
  EXPECT_TRUE(info.foreign);
  EXPECT_FALSE(os::PostMessage(found, os::WM_CLOSE, 0, 0)) << "another process's window cannot be sent to";
  // Class and title must both match.
  EXPECT_EQ(os::FindWindow("Shared", "Other title"), nullptr);
  EXPECT_TRUE(child.Release());
  EXPECT_EQ(os::FindWindow("Shared", "Shared"), nullptr) << "the lock dies with the process";
}

namespace {

// Sets an environment variable for the scope of a test, or removes it.
class ScopedEnv {
 public:
  // The old value is read before the body changes the variable; an empty optional means it was not
  // set, and the destructor then removes it.
  ScopedEnv(const char* name, const char* value) : m_name(name), m_old(os::GetEnv(name)) {
    if (value) os::SetEnv(name, value);
    else os::UnsetEnv(name);
  }
  ~ScopedEnv() {
    if (m_old) os::SetEnv(m_name, *m_old);
    else os::UnsetEnv(m_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive this object, as string literals do.
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace

TEST(WindowLock, WithoutARuntimeFolderTheLocksLiveInTheUsersPrivateDataFolder) {
  testing_support::TempDir home;
  // With the three folder variables gone, HOME alone decides. home is declared first and so is
  // removed last, after HOME has been restored.
  ScopedEnv lockDir("TILLHOLM_LOCK_DIR", nullptr), runtime("XDG_RUNTIME_DIR", nullptr), data("XDG_DATA_HOME", nullptr),
      homeVar("HOME", home.path().c_str());
  const std::string folder = os::InstanceLockFolder();
  EXPECT_EQ(folder, home.path() + "/.local/share/tillholm");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "nobody else may place a lock there";
}

TEST(WindowLock, ALockFileOfAnotherUserMarksNoRunningInstance) {
  if (::getuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  testing_support::TempDir locks;
  // Set before the child starts, so both processes use this folder and the chown loop below
  // touches only this test's locks.
  ScopedEnv lockDir("TILLHOLM_LOCK_DIR", locks.path().c_str());
  testing_support::ChildProcess child([](const std::function<void()>& ready) {
    MakeWindow("Owned");
    ready();
  });
  ASSERT_TRUE(child.WaitUntilReady());
  // The window must be found first, otherwise the null result after the change of owner would
  // prove nothing.
  ASSERT_NE(os::FindWindow("Owned", "Owned"), nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(locks.path()))
    ASSERT_EQ(::chown(entry.path().c_str(), 12345, 12345), 0);
  EXPECT_EQ(os::FindWindow("Owned", "Owned"), nullptr);
  EXPECT_TRUE(child.Release());
}
