#pragma once
// The process: start-up, the window and its procedure, shutdown.
#include <cstdint>

#include "platform/os/result.h"
#include "platform/os/window.h"

// The program. Returns 0 on an orderly run and for a second instance, 1 when
// the window or the device cannot be made or the run quit on an error; a
// line on stderr then says what failed, and one after any run that logged
// errors says how many and shows the first.
int WinMain(void* instance, void* previousInstance, const char* commandLine, int showCommand);
void GenericPreSetup();
HRESULT InitWindow(void* instance, int showCommand, const char* className);
os::LRESULT WndProc(os::WindowHandle window, uint32_t message, os::WPARAM wParam, os::LPARAM lParam);
