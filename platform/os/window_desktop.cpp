// The desktop backend of the window layer: real windows through SDL2, and
// the display's window events as window messages.
#include <SDL2/SDL.h>

#include <cstdio>

#include "platform/os/desktop.h"
#include "platform/os/window_state.h"

namespace os {
namespace {

// The state of the SDL video connection. While `open` is false, windows have no native part and
// the functions below do nothing or report none.
struct Desktop {
  bool open = false;
  // The thread that opened the desktop; PumpDesktop returns at once on others.
  std::thread::id thread;
  std::function<void(const SDL_Event&)> handler;
};

// Touched by the desktop's thread only, like SDL's video itself.
Desktop g_desktop;

using detail::Call;
using detail::S;

// Turns one SDL event into stored window state and messages. Events for windows not known here, or
// already destroyed, are dropped.
void OnWindowEvent(const SDL_WindowEvent& e) {
  WindowHandle w = WindowOfDesktopId(e.windowID);
  if (!w) return;
  // Each case changes the window under the lock, then sends its messages
  // (as Windows sends them, synchronously) outside it.
  auto change = [w](auto apply) {
    std::lock_guard g(S().lock);
    return apply(*w);
  };
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      // The size event does not say why the size changed, so the window's flags tell a maximized
      // window from a restored one.
      const bool maximized = SDL_GetWindowFlags(w->native) & SDL_WINDOW_MAXIMIZED;
      change([&](Window& win) {
        win.width = e.data1;
        win.height = e.data2;
        return true;
      });
      Call(w, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(e.data1, e.data2));
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED:
      // The stored size is left alone, so the restore below can report it again.
      Call(w, WM_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: {
      // These events carry no size, so the last stored one is sent.
      const auto [width, height] = change([](Window& win) { return std::pair{win.width, win.height}; });
      Call(w, WM_SIZE, e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
           MakeLParam(width, height));
      break;
    }
    case SDL_WINDOWEVENT_MOVED:
      change([&](Window& win) {
        win.x = e.data1;
        win.y = e.data2;
        return true;
      });
      Call(w, WM_MOVE, 0, MakeLParam(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_HIDDEN: {
      const bool show = e.event == SDL_WINDOWEVENT_SHOWN;
      // ShowWindow stores the new visibility and sends its message before SDL's event arrives; the
      // event then finds no change and the message is not repeated.
      if (change([show](Window& win) { return std::exchange(win.visible, show) != show; }))
        Call(w, WM_SHOWWINDOW, show ? 1 : 0, 0);
      break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
      // Only marks the window; PeekMessage turns the mark into WM_PAINT once the queue is empty.
      change([](Window& win) { return win.needsPaint = true; });
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // Messages go out only on a real change, so a repeated focus event does not activate the
      // window twice.
      if (change([](Window& win) { return !std::exchange(win.focused, true); })) {
        Call(w, WM_ACTIVATE, WA_ACTIVE, 0);
        Call(w, WM_SETFOCUS, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      if (change([](Window& win) { return std::exchange(win.focused, false); })) {
        Call(w, WM_ACTIVATE, WA_INACTIVE, 0);
        Call(w, WM_KILLFOCUS, 0, 0);
      }
      break;
    case SDL_WINDOWEVENT_CLOSE:  // the close box: Windows' default handling sends WM_CLOSE
      // The procedure decides: DefWindowProc destroys the window, while a procedure that handles
      // the message itself can keep it open.
      Call(w, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}

}  // namespace

bool OpenDesktop(std::string& why) {
  // A second call changes nothing, and the first caller's thread stays the one that pumps events.
  if (g_desktop.open) return true;
  // Ctrl+C and SIGTERM keep ending the program; SDL would only queue a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // On failure `open` stays false, so windows are still created, but without a native part.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = SDL_GetError();
    return false;
  }
  g_desktop.open = true;
  g_desktop.thread = std::this_thread::get_id();
  SDL_DisplayMode mode;
  // Default-sized windows then fill the first display; if its mode cannot be read, the previous
  // default stays.
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) SetDesktopSize(mode.w, mode.h);
  return true;
}

void CloseDesktop() {
  if (!g_desktop.open) return;
  // Cleared before SDL shuts down, so later lookups and pumps no longer reach its video part.
  g_desktop.open = false;
  g_desktop.handler = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool DesktopOpen() { return g_desktop.open; }

SDL_Window* DesktopWindow(WindowHandle w) {
  std::lock_guard g(S().lock);
  return detail::Alive(w) ? w->native : nullptr;
}

WindowHandle WindowOfDesktopId(uint32_t id) {
  // SDL is asked only while the desktop is open; a known SDL window may still belong to none of
  // ours, hence the search.
  SDL_Window* native = g_desktop.open ? SDL_GetWindowFromID(id) : nullptr;
  if (!native) return nullptr;
  std::lock_guard g(S().lock);
  for (auto& w : S().windows)
    if (w->alive && w->native == native) return w.get();
  return nullptr;
}

void SetDesktopEventHandler(std::function<void(const SDL_Event&)> handler) { g_desktop.handler = std::move(handler); }

bool SetWindowFullscreen(WindowHandle w, bool fullscreen) {
  SDL_Window* native = DesktopWindow(w);
  // SDL_WINDOW_FULLSCREEN_DESKTOP covers the display without changing its video mode. The stored
  // flag changes only once SDL has agreed.
  if (!native || SDL_SetWindowFullscreen(native, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  std::lock_guard g(S().lock);
  w->fullscreen = fullscreen;
  return true;
}

bool IsForegroundWindow(WindowHandle w) {
  std::lock_guard g(S().lock);
  // A window without a native part has no focus to lose, so it counts as in front while it lives.
  return detail::Alive(w) && (!w->native || w->focused);
}

namespace detail {

// Called by CreateWindowEx with S().lock held. False makes the whole creation fail; with no
// desktop it succeeds and leaves `native` null.
bool CreateNative(Window& w, bool defaultPosition) {
  if (!g_desktop.open) return true;
  // Any window may be resized: a desktop's window manager decides its size
  // (a tiling one does whatever the window asks), and what it draws follows.
  uint32_t flags = (w.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN) | SDL_WINDOW_RESIZABLE;
  if (w.style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
  // CreateWindowEx has already turned a default position into 0, so the flag is needed to let the
  // window manager choose.
  const int x = defaultPosition ? SDL_WINDOWPOS_UNDEFINED : w.x;
  const int y = defaultPosition ? SDL_WINDOWPOS_UNDEFINED : w.y;
  // The GPU layer presents through Vulkan; without a Vulkan loader the
  // window still comes, showing nothing.
  w.native = SDL_CreateWindow(w.title.c_str(), x, y, w.width, w.height, flags | SDL_WINDOW_VULKAN);
  // The second try drops only the Vulkan flag, because SDL refuses that flag when it finds no
  // loader.
  if (!w.native) w.native = SDL_CreateWindow(w.title.c_str(), x, y, w.width, w.height, flags);
  if (!w.native) {
    std::fprintf(stderr, "os: the window \"%s\" cannot be made: %s\n", w.title.c_str(), SDL_GetError());
    return false;
  }
  // The window manager may have chosen another size or place. The real values replace the
  // requested ones, so the first WM_SIZE and WM_MOVE report them.
  SDL_GetWindowSize(w.native, &w.width, &w.height);
  SDL_GetWindowPosition(w.native, &w.x, &w.y);
  return true;
}

void DestroyNative(Window& w) {
  if (!w.native) return;
  SDL_DestroyWindow(w.native);
  // Cleared so that a second call does nothing and lookups by SDL window no longer match.
  w.native = nullptr;
}

// Runs under the caller's lock and sends no messages; SDL's own event for it arrives with a later
// pump.
void ShowNative(Window& w, bool show) {
  if (!w.native) return;
  if (show)
    SDL_ShowWindow(w.native);
  else
    SDL_HideWindow(w.native);
}

void RaiseNative(Window& w) {
  if (w.native) SDL_RaiseWindow(w.native);
}

void ShowNativeMessageBox(WindowHandle owner, const std::string& caption, const std::string& text, bool error) {
  if (!g_desktop.open) return;
  const uint32_t kind = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  // Waits until the user closes the box. A window without a native part gives a null parent, and
  // the box then stands alone.
  if (SDL_ShowSimpleMessageBox(kind, caption.c_str(), text.c_str(), DesktopWindow(owner)) != 0)
    std::fprintf(stderr, "os: the message box cannot be shown: %s\n", SDL_GetError());
}

void PumpDesktop() {
  // SDL wants its events pumped on the thread that started video, so PeekMessage on other threads
  // sees only their queues, paints and timers.
  if (!g_desktop.open || std::this_thread::get_id() != g_desktop.thread) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_WINDOWEVENT) OnWindowEvent(e.window);
    // The handler sees each event, window events included, after their messages were sent. It is
    // copied first so that it may replace or clear itself while it runs.
    if (auto handler = g_desktop.handler) handler(e);
  }
}

}  // namespace detail
}  // namespace os
