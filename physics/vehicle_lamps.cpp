// Vehicle lamps: head, rear and reversing lights.
#include "physics/physics.h"

// Built with the vehicle lamps.
void RemoveForwardLights(HOBJECT) {}
void RemoveRearLights(HOBJECT) {}
void RemoveBackLights(HOBJECT) {}
void SwitchOffTruckLights(HOBJECT) {}
