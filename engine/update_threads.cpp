#include "engine/update_threads.h"

std::atomic<bool> g_bUpdateThreadsRunning{false};

// The workers themselves are started here once the managers they update
// have their thread steps; until then none is created and none is waited for.
void StartUpdateThreads() {}

void EnableUpdateThreads() { g_bUpdateThreadsRunning = true; }

void StopUpdateThreads() { g_bUpdateThreadsRunning = false; }
