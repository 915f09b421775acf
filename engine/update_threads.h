#pragma once
// The worker threads of the managers that update in the background.

// Starts at most one missing worker per call, from the game layer's 20th frame.
void StartUpdateThreads();
