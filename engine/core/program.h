#pragma once
// What WinMain sets up for the whole program and every subsystem reads: the
// window, the instance, and the per-user folder.
#include <string>

#include "platform/os/window.h"

extern os::WindowHandle g_hWnd;
extern void* g_hInstance;
// APPDATA as read at start-up (empty when it is not set), and the per-user
// folder "%s\Tillholm" built from it (empty without APPDATA).
extern std::string g_AppData;
extern std::string g_UserFolder;
