#pragma once
// The process: start-up, the window and its procedure, shutdown.
#include <string>

#include "platform/os/result.h"
#include "platform/os/window.h"

extern os::WindowHandle g_hWnd;
extern void* g_hInstance;
// APPDATA as read at start-up (empty when it is not set), and the per-user
// folder "%s\Tillholm" built from it (empty without APPDATA).
extern std::string g_AppData;
extern std::string g_UserFolder;

// The program. Returns 0 on an orderly run and for a second instance, 1 when
// the window or the device cannot be made.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);
void GenericPreSetup();
HRESULT InitWindow(void* instance, int showCommand, const char* className);
os::LRESULT WndProc(os::WindowHandle window, uint32_t message, os::WPARAM wParam, os::LPARAM lParam);
