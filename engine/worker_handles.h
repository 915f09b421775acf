#pragma once
// The mutexes and threads of the workers that update managers in the
// background (the terrain, the path finder, the greenhouses, the fields, the
// grass and crops, and the buildings); null while they do not exist. The
// main thread takes a worker's mutex where it hands work to it or takes its
// results. The application frame starts and stops the workers
// (engine/frame/update_threads.h).
#include "platform/os/thread.h"

extern os::Mutex* g_hTerrainUpdateMutex;
extern os::Mutex* g_hPathMgrUpdateMutex;
extern os::Mutex* g_hGrhUpdateMutex;
extern os::Mutex* g_hFUpdateMutex;
extern os::Mutex* g_hPGUpdateMutex;
extern os::Mutex* g_hBuildingMgrUpdateMutex;
extern os::Thread* g_hTerrainUpdateThread;
extern os::Thread* g_hPathMgrUpdateThread;
extern os::Thread* g_hGrhUpdateThread;
extern os::Thread* g_hFUpdateThread;
extern os::Thread* g_hPGUpdateThread;
extern os::Thread* g_hBuildingMgrUpdateThread;
