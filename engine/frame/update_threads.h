#pragma once
// The worker threads of the managers that update in the background: the
// terrain, the path finder, the greenhouses, the fields, the grass and crops,
// and the buildings (their handles: engine/worker_handles.h). Each has one
// thread and one mutex; a worker takes its mutex, runs one update of its
// manager, gives the mutex back and sleeps its interval, until the running
// flag is cleared.
#include <atomic>

// Set while the workers may run; they end once they see it cleared.
extern std::atomic<bool> g_bUpdateThreadsRunning;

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
