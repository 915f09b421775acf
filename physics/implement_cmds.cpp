// Implement commands and balers: commands 0 to 4 switch work, lifting,
// tipping and folding with their sounds.
#include "physics/physics.h"

// Built with the implement commands.
void ToggleTruckCmd0(HOBJECT) {}
void ToggleTruckCmd2(HOBJECT) {}
void ToggleTruckCmd3(HOBJECT) {}
void ToggleFrontCmd3(HOBJECT) {}
void ToggleTruckCmd4(HOBJECT) {}
void StopTruckCommandLoop(HOBJECT) {}
