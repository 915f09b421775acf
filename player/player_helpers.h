#pragma once
// Small helpers the player's files share: random intervals and spreads of
// the project's generator, flat distances, showing an object and the crane
// of a vehicle.
#include <cmath>
#include <cstdint>

#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "physics/truck.h"

// A uniform value in [from, from + span).
inline float RandomInterval(float from, float span) { return from + RandomFloat(span); }
// A random 0..span with a random sign.
inline float RandomSpread(float span) { return RandomFloat(span) * (RandomFloat(1.0f) < 0.5f ? -1.0f : 1.0f); }
// One of the `count` whole numbers from `from`.
inline uint32_t RandomIndex(uint32_t from, uint32_t count) {
  return from + static_cast<uint32_t>(RandomFloat(static_cast<float>(count))) % count;
}
// Horizontal (x, z) distance.
inline float FlatDistance(const math::Float3& a, const math::Float3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
// The visible flag of the object (nothing for null).
inline void ShowObject(HOBJECT o, bool shown) {
  if (o) Engine.SetObjectFlags(o, shown ? FLAG_VISIBLE : 0, FLAG_VISIBLE);
}
// The vehicle record of an `HDS` crane truck; null for anything else.
inline HTRUCK* CraneOf(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  return t && t->pDsc && t->pDsc->HDS ? t : nullptr;
}
