#pragma once
// What the daily routine's files share: distances and directions in the
// ground plane (villagers walk on it), the family's roles and the clock's
// rain.
#include <cmath>

#include "people/pmgr.h"
#include "platform/math/vector.h"
#include "world/env.h"

inline float FlatDistance(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The vector laid flat and made unit; zero when nothing is left of it.
inline math::Float3 FlatUnit(math::Float3 v) {
  v.y = 0.0f;
  const float length = math::Length(v);
  return length > 0.0f ? v * (1.0f / length) : math::Float3{};
}

inline bool IsKid(const Postac* p) { return p->bKid1 || p->bKid2; }

// Above 0.6 the weather counts as rain: villagers go home, activities end.
inline bool IsRaining() { return Env.m_fWeather > 0.6f; }
