// Teleport, driver figure and wheel objects.
#include "physics/physics.h"

// Built with the teleport, the driver figure and the wheel objects.
void AddTruckDriver(HOBJECT) {}
void TeleportTruck(HOBJECT, const math::Float3&, const Orientation&) {}
void AddTruckWheelObjects(HOBJECT, int32_t) {}
