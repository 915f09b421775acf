#pragma once
// What a top-level window hears when a device comes or goes. A window that
// has not registered for device-interface notices, as ours has not, gets
// only WM_DEVICECHANGE with DBT_DEVNODES_CHANGED (and no data).
#include "platform/os/window.h"

namespace input {

inline void PostDeviceChange(os::WindowHandle window) {
  if (window) os::PostMessage(window, os::WM_DEVICECHANGE, os::DBT_DEVNODES_CHANGED, 0);
}

}  // namespace input
