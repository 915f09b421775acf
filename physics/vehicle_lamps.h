#pragma once
// Vehicle lamps: the sprites of the head, rear and reversing lights at the
// definition's sockets and the headlights' projectors. The removers and
// the switch-off are declared with the vehicle's other hooks (physics.h).
#include "engine/object.h"

// The light switch: off, headlights and rear lights (on the vehicle and
// what it tows), for a tractor then also its rear-facing work lights, off.
void ToggleTruckLights(HOBJECT vehicle);
// Nothing without headlights, on a non-tractor already lit, or on a tractor
// at stage 2; a tractor makes its forward-facing lamps at stage 0 and its
// rear-facing ones at stage 1. Raises the stage.
void AddForwardLights(HOBJECT vehicle);
// Each set once: nothing while it is on or without lamps.
void AddRearLights(HOBJECT vehicle);
void AddBackLights(HOBJECT vehicle);
// The headlight projectors at their sockets on the vehicle, tilted down
// (a work light's turned to face back).
void UpdateForwardLightProjectors(HOBJECT vehicle);
