// Implement commands and balers: commands 0 to 4 switch work, lifting,
// tipping and folding with their sounds.
#include "physics/physics.h"

// Built with the implement commands.
void ToggleTruckCmd4(HOBJECT) {}
void StopTruckCommandLoop(HOBJECT) {}
