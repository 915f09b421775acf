#pragma once
// Inside the window layer only: the windows, queues and timers that the
// headless core (window.cpp) and the desktop backend (window_desktop.cpp)
// share.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/window.h"

struct SDL_Window;

namespace os {

struct Window {
  std::string className;
  std::string title;
  WindowProc procedure = nullptr;
  uint32_t style = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  bool needsPaint = true;
  bool alive = true;
  bool foreign = false;
  std::thread::id owner;
  int lockFd = -1;
  std::vector<std::pair<int, MessageHook>> hooks;
  SDL_Window* native = nullptr;  // the real window on a desktop
  bool fullscreen = false;
  bool focused = true;  // a new visible window is the foreground one
};

namespace detail {

struct Timer {
  WindowHandle window;
  uintptr_t id;
  uint64_t interval;  // milliseconds
  uint64_t due;       // clock milliseconds
};

struct ThreadQueue {
  std::deque<Message> posted;
  bool quit = false;
  int quitCode = 0;
};

struct State {
  std::mutex lock;
  std::map<std::string, WindowClass> classes;
  std::deque<std::unique_ptr<Window>> windows;  // kept after destruction, so stale handles stay harmless
  std::map<std::thread::id, ThreadQueue> queues;
  std::vector<Timer> timers;
  std::vector<MessageBoxRecord> boxes;
  std::function<void()> idle;
  int desktopWidth = 1920, desktopHeight = 1080;
  int nextHook = 1;
  Window foreign;
};

State& S();
bool Alive(WindowHandle w);
// Calls the window's hooks, then its procedure, outside the lock.
LRESULT Call(WindowHandle w, uint32_t msg, WPARAM wp, LPARAM lp);

// --- the desktop backend (window_desktop.cpp) ---
// Makes the window's real counterpart when the desktop is open: false when
// that fails. The size it got is written back into the window.
bool CreateNative(Window& w, bool defaultPosition);
void DestroyNative(Window& w);
void ShowNative(Window& w, bool show);
void RaiseNative(Window& w);
// Shows the box on the desktop, over the window when it is on it, and
// returns once it is dismissed; nothing without a desktop.
void ShowNativeMessageBox(WindowHandle owner, const std::string& caption, const std::string& text, bool error);
// On the desktop's thread: turns the display's pending events into
// messages (window events) or hands them to the event handler.
void PumpDesktop();

}  // namespace detail
}  // namespace os
