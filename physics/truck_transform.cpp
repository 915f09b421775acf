// Truck transform and pistons: vehicle objects, wheels and front partners
// follow their chassis bodies, and pistons span their sockets.
#include "physics/physics.h"

// Built with the truck transform.
void UpdateTruckPistons(HOBJECT) {}
