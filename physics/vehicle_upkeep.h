#pragma once
// Per-frame vehicle upkeep around the physics step: engine temperature,
// dirt and wetness, engine hours and odometer, the steering of towed
// trailer axles, the rescue of vehicles that fell out of the world, the
// work-effect objects' marks, and the cranes' hooks and load slots.
#include "engine/object.h"
#include "platform/math/vector.h"

// Every vehicle but the player's cools by the physics frame time / 120.
void DecayEngineTemp(HOBJECT vehicle);
// The player's vehicle and traffic cars: dirt and wetness of the body, its
// wheels (by their ground) and its partners, by the weather and movement.
void UpdateTruckDirt(HOBJECT vehicle);
// Engine hours by the frame time; this frame's speed pair and, above
// 0.6 km/h, the odometer in kilometres (reversing counts down). Nothing
// while frozen.
void UpdateTruckOdometer(HOBJECT vehicle);
// Once per step: each towed trailer steers its axles by the angle to its
// tower (at most acos 0.6); raises the tipping-allowed byte on its timer.
void UpdateTrailerAxleSteering();
// A usable vehicle 2 s out of the terrain grid, or more than 50 m from the
// terrain height under it, is faded out and moved to a road (not in the
// first 140 frames of a world).
void OutOfWorldCheck(HOBJECT vehicle);
// The nearest free point of the nearest traffic path to the point (the
// player's position when null), else the ground under the world's centre;
// then the teleport.
void FindTeleportTarget(HOBJECT vehicle, const math::Float3* point);
// The start readiness: set to 1; read back (0 without object or record).
void SetTruckStartState(HOBJECT vehicle);
float GetTruckStartState(HOBJECT vehicle);
// Every frame before the vehicles place their work effects.
void ClearRashPlacedMarks();

// --- cranes (`HDS`) ---
// The load slots at their sockets (and their objects with them), the rope
// point, and the hanging hook drawn toward 1.6 m below it.
void UpdateCraneHook(HOBJECT vehicle);
// The nearest free load slot within 2 m (x/z) of the point.
bool FindFreeCraneSlot(HOBJECT vehicle, const math::Float3& point, math::Float3* position, int32_t* index);
