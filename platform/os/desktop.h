#pragma once
// The desktop: windows on a real display, through SDL2. It is chosen once,
// before the first window is made; from then on every top-level window is a
// real one (its size, title, visibility, full screen and focus follow the
// window calls; WS_POPUP makes it borderless; the window manager may resize
// any of them), and the display's events become the window's messages:
// WM_SIZE, WM_MOVE, WM_ACTIVATE, WM_SETFOCUS / WM_KILLFOCUS, WM_PAINT,
// WM_CLOSE. Keyboard, mouse and controller events go on to the input
// layer's handler; the GPU layer presents into the windows and the sound
// layer plays through the desktop's audio device. Without it everything
// stays headless.
//
// The desktop belongs to the thread that opened it: only that thread's
// PeekMessage pumps its events.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/window.h"

union SDL_Event;
struct SDL_Window;

namespace os {

// Opens the display (SDL's video subsystem); false with the reason when
// there is none. Default-sized windows then get the display's size.
bool OpenDesktop(std::string& why);
// Closes it once every window is gone.
void CloseDesktop();
bool DesktopOpen();

// The SDL window of a window on the desktop; null for a headless one.
SDL_Window* DesktopWindow(WindowHandle window);
// The window of an SDL window id; null when none of ours has it.
WindowHandle WindowOfDesktopId(uint32_t id);

// Receives, in order, every event the window layer does not turn into
// messages itself (keys, text, mouse, controllers and joysticks), and the
// window events too, after their messages.
void SetDesktopEventHandler(std::function<void(const SDL_Event&)> handler);

// Full screen on the window's display at the display's own mode, or back
// to the window's place and size. False for a window not on the desktop.
bool SetWindowFullscreen(WindowHandle window, bool fullscreen);

// Whether the window has the keyboard focus. A headless window always has:
// it is alone on its screen.
bool IsForegroundWindow(WindowHandle window);

}  // namespace os
