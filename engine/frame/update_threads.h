#pragma once
// The worker threads of the managers that update in the background: the
// terrain, the path finder, the greenhouses, the fields, the grass and crops,
// and the buildings. Each has one thread and one mutex; a worker takes its
// mutex, runs one update of its manager, gives the mutex back and sleeps its
// interval, until the running flag is cleared.
#include <atomic>

#include "platform/os/thread.h"

// Set while the workers may run; they end once they see it cleared.
extern std::atomic<bool> g_bUpdateThreadsRunning;

// The workers' mutexes and threads; null while they do not exist. The main
// thread takes a mutex where it hands work to its worker or takes results.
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

// Once per frame: nothing before the game layer's 20th frame of the world;
// then every missing mutex is made, and at most one missing thread per call,
// in the fixed order. A failed creation logs "<handle name> FAILED" and is
// tried again on a later call.
void StartUpdateThreads();
// The last step of a world's entry: the workers may run.
void EnableUpdateThreads();
// Clears the running flag and waits for every worker to end, then closes
// their threads and mutexes; after it no worker runs, so the managers may
// free what their workers update.
void StopUpdateThreads();
