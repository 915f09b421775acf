#pragma once
// The worker threads of the managers that update in the background.
#include <atomic>

// Set while the workers may run; they end once they see it cleared.
extern std::atomic<bool> g_bUpdateThreadsRunning;

// Starts at most one missing worker per call, from the game layer's 20th frame.
void StartUpdateThreads();
// The last step of a world's entry: the workers may run.
void EnableUpdateThreads();
// Clears the running flag and waits for every worker to end; after it no
// worker runs, so the managers may free what their workers update.
void StopUpdateThreads();
