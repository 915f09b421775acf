#pragma once
// Work effects: the animated meshes of a vehicle's `working_FX` lines,
// which rise out of the ground behind its working points while it works
// and sink away when it stops.
#include "engine/object.h"
#include "platform/math/vector.h"

// Placing effect `index` (below 32) at the working point this frame:
// working, it fades in over a second of frame time and rises with its
// intensity; not working, it fades out and is hidden at 0. Nothing for an
// index without an effect object.
void UpdateTruckWorkEffect(HOBJECT vehicle, uint32_t index, const math::Float3& point, bool working);
