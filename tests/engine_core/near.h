#pragma once
// Tolerant comparisons of the math records the engine core works with.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/matrix.h"

namespace core_test {

inline void ExpectNear(const math::Float3& a, const math::Float3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

inline bool IsFinite(const math::Float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace core_test
