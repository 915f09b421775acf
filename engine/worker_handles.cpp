/*
 * Defines the mutex and thread pointers through which the main thread and the background workers
 * meet. They start null, so test one before using it.
 */
#include "engine/worker_handles.h"

os::Mutex* g_hTerrainUpdateMutex = nullptr;
os::Mutex* g_hPathMgrUpdateMutex = nullptr;
os::Mutex* g_hGrhUpdateMutex = nullptr;
os::Mutex* g_hFUpdateMutex = nullptr;
os::Mutex* g_hPGUpdateMutex = nullptr;
os::Mutex* g_hBuildingMgrUpdateMutex = nullptr;
os::Thread* g_hTerrainUpdateThread = nullptr;
os::Thread* g_hPathMgrUpdateThread = nullptr;
os::Thread* g_hGrhUpdateThread = nullptr;
os::Thread* g_hFUpdateThread = nullptr;
os::Thread* g_hPGUpdateThread = nullptr;
os::Thread* g_hBuildingMgrUpdateThread = nullptr;
