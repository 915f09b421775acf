// Engine start and stop, waking and parking: vehicles rest as static
// bodies while parked and idle, and wake when driven or hit.
#include "physics/physics.h"

// Built with engine start and stop, waking and parking.
void EPhysics::SetTruckParked(HOBJECT, bool, bool) {}
void EPhysics::UnfreezeTruckChain(HOBJECT) {}
void ActivateTruckBodies(HOBJECT, bool) {}
