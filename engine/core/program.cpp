/*
 * Storage for the program-wide globals, null or empty until assigned.
 */
#include "engine/core/program.h"

os::WindowHandle g_hWnd = nullptr;
void* g_hInstance = nullptr;
std::string g_AppData;
std::string g_UserFolder;
