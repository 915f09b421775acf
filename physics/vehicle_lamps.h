#pragma once
// Vehicle lamps: the sprites of the head, rear and reversing lights at the
// definition's sockets and the headlights' projectors. The removers and
// the switch-off are declared with the vehicle's other hooks (physics.h).
#include "engine/object.h"
#include "platform/math/vector.h"

struct strFXDef;

// A lamp's glowing sprite of the texture, grey level 0..255 and size, kept
// until deleted; one record, filled again at every call.
const strFXDef* LampSprite(const char* texture, float colour, float size);
// A light projector (flags 1) at the point with its texture, cone, radius
// and both light intensity values; null when it cannot be made.
HOBJECT CreateLampProjector(const math::Float3& at, const char* texture, float cone, float radius, float light);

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
