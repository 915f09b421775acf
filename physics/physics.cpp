#include "physics/physics.h"

EPhysics Physics;

void EPhysics::ResetWorkingFlags() {}
