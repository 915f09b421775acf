#pragma once
// The input devices of a desktop (platform/os/desktop.h): the display's
// keyboard, mouse, game controllers and joysticks, through SDL2, feed the
// same system keyboard, mouse, pads and controllers that event scripts and
// tests feed, so everything above reads them alike.
//
// - Keys change the keyboard state and post their key messages (SDL's
//   scan codes become DIK codes and virtual keys); typed text posts WM_CHAR.
// - Mouse motion, buttons and the wheel go to the acquired mouse devices;
//   while no exclusive device holds the mouse the window also gets
//   WM_MOUSEMOVE, the button messages and WM_MOUSEWHEEL. While one holds it,
//   the pointer is captured and only relative motion comes.
// - Game controllers are the XInput pads (slots 0..3); every joystick,
//   a game controller's too (marked as an XInput face), is a DirectInput
//   controller. Dead zones are the engine's business: values pass as read.
// - A window that loses the focus takes its foreground devices with it.
#include <string>

namespace input {

// Takes the desktop's events; the desktop must be open. False with the
// reason when the controllers cannot be opened (keyboard and mouse work
// all the same).
bool UseDesktopDevices(std::string& why);
// Lets the controllers go and the desktop's events pass.
void ReleaseDesktopDevices();

}  // namespace input
