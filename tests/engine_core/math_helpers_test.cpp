/*
 * Checks the math helpers against values worked out by hand, from matrix transforms and viewing to
 * interpolation, random numbers and point noise. Several helpers are also given null pointers,
 * points too close together or values out of range, where they must leave the output alone or give
 * a fixed answer. Random draws depend on the seed set through os::srand, while point noise depends
 * on the point alone.
 */
#include "engine/core/math_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/os/random.h"
#include "tests/engine_core/near.h"

using core_test::ExpectNear;
using math::Float3;

TEST(MathHelpers, TransformPointAddsRowThreeWithoutDividing) {
  // The point is a row vector, so the last four numbers are the translation row: x = 1*2 + 10 =
  // 12. w comes out as 2, and dividing by it would give 6.
  Matrix4x4 m = MakeMatrix(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 2);
  EXPECT_EQ(m.m[3][0], 10.0f);
  EXPECT_EQ(m.m[0][0], 2.0f);
  ExpectNear(TransformPoint({1, 1, 1}, m), {12, 23, 34});
  math::Float4 v = Vec4Transform({1, 1, 1, 0}, m);
  EXPECT_EQ(v.x, 2.0f);
  EXPECT_EQ(v.w, 0.0f);
}

TEST(MathHelpers, MatrixDiffersAboveOneThousandth) {
  Matrix4x4 reference = MatrixIdentity();
  Matrix4x4 m = reference;
  m.m[3][2] += 0.0009f;
  EXPECT_FALSE(MatrixDiffers(m, reference));
  m.m[3][2] += 0.0002f;
  EXPECT_TRUE(MatrixDiffers(m, reference));
}

TEST(MathHelpers, OrientTowardsAndDirectionTo) {
  // `near` is only 0.00005 away, too little to give a direction: the orientation and `out` must
  // keep what they held before the call.
  Float3 from{1, 1, 1}, to{1, 1, 5}, near{1, 1, 1.00005f};
  Orientation o = Orientation::FromAngles(2, 0, 0);
  OrientTowards(&from, &to, &o);
  ExpectNear(o.forward, {0, 0, 1});
  Float3 side{5, 1, 1};
  OrientTowards(&from, &side, &o);
  ExpectNear(o.forward, {1, 0, 0});
  OrientTowards(&from, &near, &o);
  ExpectNear(o.forward, {1, 0, 0});

  Float3 out{9, 9, 9};
  DirectionTo(&from, &near, &out);
  ExpectNear(out, {9, 9, 9});
  DirectionTo(&from, &to, nullptr);
  DirectionTo(&from, &side, &out);
  ExpectNear(out, {1, 0, 0});
}

TEST(MathHelpers, ViewConeIsHalfARadianSeenFromAbove) {
  Float3 position{0, 0, 0}, ahead{0, 0, 1};
  // The angle is measured from +z, the way ahead. At height 50 over a distance of 10 the points
  // would lie far outside the cone if height counted.
  auto at = [](float angle) { return Float3{std::sin(angle) * 10, 50, std::cos(angle) * 10}; };
  Float3 inside = at(0.45f), outside = at(0.55f), behind{0, 0, -3};
  EXPECT_TRUE(IsInViewCone(&position, &ahead, &inside));
  EXPECT_FALSE(IsInViewCone(&position, &ahead, &outside));
  EXPECT_FALSE(IsInViewCone(&position, &ahead, &behind));
  EXPECT_TRUE(IsInViewCone(&position, &ahead, &ahead));
  EXPECT_FALSE(IsInViewCone(nullptr, &ahead, &inside));
}

TEST(MathHelpers, ProjectToScreenDividesByDepth) {
  ScreenProjection screen;  // identity camera, scale 1.25
  float x = 0, y = 0;
  ProjectToScreen({1, 1, 2}, screen, &x, &y);
  // x / z = 0.5 is added to 1 and y / z is taken from 1, as screen y grows downwards: 960 and 240.
  EXPECT_FLOAT_EQ(x, 512 * 1.25f * 1.5f);
  EXPECT_FLOAT_EQ(y, 384 * 1.25f * 0.5f);

  screen.view = math::MatrixLookToLH({0, 2, 0}, {1, 0, 0}, {0, 1, 0});
  screen.projection = math::MatrixPerspectiveFovLH(std::numbers::pi_v<float> / 4, 4.0f / 3.0f, 0.17f, 1024.0f);
  screen.scaleX = screen.scaleY = 1.0f;
  ProjectToScreen({10, 2, 0}, screen, &x, &y);
  EXPECT_NEAR(x, 512.0f, 1e-3f);
  EXPECT_NEAR(y, 384.0f, 1e-3f);
  // In a left-handed view, up crossed with forward gives right, here -z.
  ProjectToScreen({10, 2, -1}, screen, &x, &y);  // to the right of the view
  EXPECT_GT(x, 512.0f);
}

TEST(MathHelpers, PointKeyPacksTheIntegerParts) {
  // 1, 2 and 3 take a byte each from the top down. A negative part is not masked to its byte, so
  // -1 fills the whole key.
  EXPECT_EQ(PointKey({1.9f, 2.5f, 3.1f}), 0x10203);
  EXPECT_EQ(PointKey({0, 0, -1}), -1);
}

TEST(MathHelpers, Interpolation) {
  EXPECT_FLOAT_EQ(Lerp(2, 4, 1.5f), 5.0f);
  EXPECT_FLOAT_EQ(LerpClamped(2, 4, 1.5f), 4.0f);
  EXPECT_FLOAT_EQ(LerpClamped(2, 4, -1.0f), 2.0f);
  EXPECT_FLOAT_EQ(Frac(2.75f), 0.75f);
  // The sign stays with the fraction; rounding down first would give 0.75.
  EXPECT_FLOAT_EQ(Frac(-1.25f), -0.25f);
  EXPECT_TRUE(NearlyEqual(1.0f, 1.5f, 0.5f));
  EXPECT_FALSE(NearlyEqual(1.0f, 1.51f, 0.5f));
}

TEST(MathHelpers, ApproachValueNeverOvershoots) {
  struct Case {
    float value, target, step, expected;
  };
  for (const Case& c : {Case{0.9f, 1, 0.5f, 1}, Case{0, 1, 0.25f, 0.25f}, Case{1.2f, 1, 0.5f, 1},
                        Case{3, 1, 0.5f, 2.5f}, Case{1, 1, 0.5f, 1}}) {
    float v = c.value;
    ApproachValue(&v, c.target, c.step);
    EXPECT_FLOAT_EQ(v, c.expected) << c.value << " towards " << c.target;
  }
  ApproachValue(nullptr, 1, 1);
}

TEST(MathHelpers, RoundToUIntRoundsHalfUp) {
  EXPECT_EQ(RoundToUInt(2.5f), 3u);
  EXPECT_EQ(RoundToUInt(2.49f), 2u);
  EXPECT_EQ(RoundToUInt(-1.0f), 0u);
  EXPECT_EQ(RoundToUInt(0.0f), 0u);
  EXPECT_EQ(RoundToUInt(7.0f), 7u);
  // Converting a float beyond the range to unsigned is undefined in C++, so the result must stop
  // at the largest value.
  EXPECT_EQ(RoundToUInt(1e20f), 4294967295u);
}

TEST(MathHelpers, RandomFloatDrawsFromTheProgramGenerator) {
  os::srand(1);
  EXPECT_FLOAT_EQ(RandomFloat(1.0f), 41.0f / 32768.0f);  // the generator's first draw is 41
  os::srand(1);
  EXPECT_EQ(RandomFloat(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(RandomFloat(2.0f), 82.0f / 32768.0f);  // x = 0 drew nothing
  for (int i = 0; i < 1000; ++i) {
    float r = RandomFloat(3.0f);
    EXPECT_GE(r, 0.0f);
    EXPECT_LT(r, 3.0f);
  }
}

TEST(MathHelpers, PointNoiseIsRepeatable) {
  Float3 origin{0, 0, 0}, x{1, 0, 0}, minusX{-1, 0, 0}, ones{1, 1, 1};
  EXPECT_EQ(PointNoise(&origin), 32767);
  EXPECT_EQ(PointNoise(&x), 32767 + 5638);        // 0.3759274 * 15000
  EXPECT_EQ(PointNoise(&minusX), PointNoise(&x));  // the magnitude counts
  EXPECT_EQ(PointNoise(&ones), 32767 + 14901);
  EXPECT_EQ(PointNoise(nullptr), 0);
  // 32767 + 5638 = 38405 wraps at 32768 to 5637 before scaling.
  EXPECT_FLOAT_EQ(PointRandom(&x, 2.0f), 5637.0f / 32768.0f * 2.0f);
  EXPECT_EQ(PointRandom(&x, 0.0f), 0.0f);
}

TEST(MathHelpers, APointOffTheFiniteRangeHasTheOriginsNoise) {
  const float nan = std::nanf(""), inf = INFINITY;
  for (const Float3& p : {Float3{nan, 0, 0}, Float3{0, inf, 0}, Float3{0, 0, -inf}}) {
    EXPECT_EQ(PointNoise(&p), 32767);
    // The origin's 32767 scales to 32767/32768, just under the limit.
    EXPECT_LT(PointRandom(&p, 1.0f), 1.0f);
  }
}
