#pragma once
// Moving or dressing a vehicle as a whole: the teleport of a vehicle and
// its coupled chain (declared with the physics layer, as are
// `AddTruckDriver` and `AddTruckWheelObjects`), the driver figure and a
// tractor's rear wheel objects.
#include <cstdint>

#include "engine/object.h"

// Deletes the driver figure and clears `hDriver`.
void RemoveTruckDriver(HOBJECT vehicle);
// A tractor's definition mesh for the wheel when the index is below its
// wheel count and the name has at least 10 characters; else "". One shared
// buffer, valid until the next call.
const char* GetTruckWheelMesh(HOBJECT vehicle, int32_t wheel);
// The physics frame's pending couplings of one vehicle (a loaded game's, a
// teleport's): each waits for the vehicle to be built, for post-load
// frame 31 after a load and, for the drawbar and three-point links, for
// the frame countdown to reach 0 (it falls by one a frame until then).
void FormPendingCouplings(HOBJECT vehicle);
