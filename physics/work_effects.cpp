// Work effects: the animated effects behind working implements.
#include "physics/physics.h"

// Built with the work effects.
void CreateTruckWorkEffects(HOBJECT) {}
void DeleteTruckWorkEffects(HOBJECT) {}
