#pragma once
// Entering a world and leaving it: every manager's enter and leave step in a
// fixed order (EEngine::OnEnterWorld and EEngine::LeaveWorld are here too).
#include <functional>

// Enters the named world ("*..." is the empty world); empties the queue.
// True when the world was entered.
bool ProcessStartWorld(const char* name);
// The steps before the world's objects are read.
void PreEnterWorld();
// Called with each step's name as the world entry and the leave run it,
// before the step; null for none. Lets a test follow the order.
void SetWorldStepObserver(std::function<void(const char* step)> observer);
