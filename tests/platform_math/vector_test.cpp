/*
 * Checks the vector helpers against results worked out by hand, through exact, float-tolerant or
 * per-component comparisons.
 */
#include <gtest/gtest.h>

#include "platform/math/vector.h"
#include "tests/platform_math/math_test_util.h"

using math::Float2;
using math::Float3;
using math::Float4;
using math_test::ExpectNear;

TEST(Vector, CrossFollowsTheAxesOrder) {
  ExpectNear(math::Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
  ExpectNear(math::Cross({0, 1, 0}, {0, 0, 1}), {1, 0, 0});
  ExpectNear(math::Cross({0, 0, 1}, {1, 0, 0}), {0, 1, 0});
  // Non-unit input catches a swapped term: 3*7 - 4*6 = -3, 4*5 - 2*7 = 6, 2*6 - 3*5 = -3.
  ExpectNear(math::Cross({2, 3, 4}, {5, 6, 7}), {-3, 6, -3});
}

TEST(Vector, LengthDotAndLerp) {
  EXPECT_FLOAT_EQ(math::Length(Float3{2, 3, 6}), 7.0f);
  EXPECT_FLOAT_EQ(math::Length(Float2{3, 4}), 5.0f);
  EXPECT_FLOAT_EQ(math::Dot(Float4{1, 2, 3, 4}, Float4{5, 6, 7, 8}), 70.0f);
  ExpectNear(math::Lerp(Float3{0, 10, -2}, Float3{4, 20, 2}, 0.25f), {1, 12.5f, -1});
}

TEST(Vector, NormalizeKeepsTheZeroVectorZero) {
  ExpectNear(math::Normalize(Float3{0, 3, 4}), {0, 0.6f, 0.8f});
  // Dividing by a zero length would give NaN, which fails these exact comparisons.
  Float3 zero = math::Normalize(Float3{});
  EXPECT_EQ(zero.x, 0.0f);
  EXPECT_EQ(zero.y, 0.0f);
  EXPECT_EQ(zero.z, 0.0f);
  Float4 zero4 = math::Normalize(Float4{});
  EXPECT_EQ(zero4.w, 0.0f);
}
