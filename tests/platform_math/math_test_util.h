/*
 * Each overload checks component by component with EXPECT_NEAR, so a mismatch fails the test but
 * lets the remaining components be reported too.
 */
#pragma once
// Comparisons of vectors, quaternions and matrices within a tolerance.
#include <gtest/gtest.h>

#include "platform/math/matrix.h"

namespace math_test {

constexpr float kTolerance = 1e-5f;

inline void ExpectNear(const math::Float3& a, const math::Float3& b, float tolerance = kTolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Signs count here: q and -q compare as different.
inline void ExpectNear(const math::Quaternion& a, const math::Quaternion& b, float tolerance = kTolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

inline void ExpectNear(const math::Matrix& a, const math::Matrix& b, float tolerance = kTolerance) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "row " << i << " column " << j;
}

// Points are row vectors, so row i of a rotation is where it sends axis i; the fourth column is
// dropped.
inline math::Float3 Row(const math::Matrix& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

}  // namespace math_test
