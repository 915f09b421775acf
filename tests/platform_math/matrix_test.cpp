/*
 * Checks the matrix functions against hand-worked values and against each other. Points are row
 * vectors on the left of the matrix, so the left factor of a product acts first and a translation
 * sits in row 3. Views and projections are left-handed: the view looks along +z, and projected
 * depth runs from 0 at the near plane to 1 at the far plane.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/math/matrix.h"
#include "tests/platform_math/math_test_util.h"

using math::Float3;
using math::Matrix;
using math_test::ExpectNear;

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Not symmetric, so mixing up rows and columns shows. The last column is 0, 0, 0, 1 and the
// determinant is 12.3125, so an inverse exists.
Matrix Sample() {
  return {{{2, 0.5f, -1, 0}, {0.25f, 3, 0, 0}, {1, -2, 1.5f, 0}, {4, 5, -6, 1}}};
}
}  // namespace

TEST(Matrix, MultiplyComposesRowVectorTransforms) {
  // Scale, then move: the point is scaled first.
  Matrix m = math::MatrixMultiply(math::MatrixScaling(2, 3, 4), math::MatrixTranslation(10, 20, 30));
  ExpectNear(math::TransformCoord({1, 1, 1}, m), {12, 23, 34});
  ExpectNear(math::MatrixMultiply(Sample(), math::MatrixIdentity()), Sample());
  Matrix product = math::MatrixMultiply(Sample(), math::MatrixTranspose(Sample()));
  // Entry (i, j) of a matrix times its own transpose is row i dot row j. For (3, 1) that is 4 *
  // 0.25 + 5 * 3 - 6 * 0 + 1 * 0 = 16.
  EXPECT_FLOAT_EQ(product.m[0][0], 4 + 0.25f + 1);
  EXPECT_FLOAT_EQ(product.m[3][1], 4 * 0.25f + 5 * 3);
}

TEST(Matrix, TransposeSwapsRowsAndColumns) {
  Matrix t = math::MatrixTranspose(Sample());
  EXPECT_EQ(t.m[0][3], 4.0f);
  EXPECT_EQ(t.m[1][0], 0.5f);
  EXPECT_EQ(t.m[2][3], -6.0f);
  ExpectNear(math::MatrixTranspose(t), Sample());
}

TEST(Matrix, InverseUndoesTheTransform) {
  float determinant = 0;
  Matrix inverse = math::MatrixInverse(math::MatrixScaling(2, 3, 4), &determinant);
  EXPECT_FLOAT_EQ(determinant, 24.0f);
  ExpectNear(inverse, math::MatrixScaling(0.5f, 1.0f / 3, 0.25f));
  ExpectNear(math::MatrixInverse(math::MatrixTranslation(1, -2, 3)), math::MatrixTranslation(-1, 2, -3));

  // The last column is not 0, 0, 0, 1, so an inverse that handles only affine matrices would fail
  // here.
  Matrix general{{{2, 1, 0, 3}, {-1, 4, 2, 0}, {0.5f, 0, 3, 1}, {1, 2, -1, 5}}};
  ExpectNear(math::MatrixMultiply(general, math::MatrixInverse(general)), math::MatrixIdentity());
  ExpectNear(math::MatrixMultiply(math::MatrixInverse(Sample()), Sample()), math::MatrixIdentity());
}

TEST(Matrix, SingularMatrixHasDeterminantZeroAndGivesIdentity) {
  // Starts at 1 so that the 0 checked below must have been written by the call.
  float determinant = 1;
  Matrix flat = math::MatrixScaling(1, 0, 1);
  ExpectNear(math::MatrixInverse(flat, &determinant), math::MatrixIdentity());
  EXPECT_EQ(determinant, 0.0f);
}

TEST(Matrix, RotationsAboutTheAxes) {
  // A positive quarter turn moves the axes in a cycle: about y, z goes to x; about x, y goes to z;
  // about z, x goes to y.
  ExpectNear(math::TransformNormal({0, 0, 1}, math::MatrixRotationY(kPi / 2)), {1, 0, 0});
  ExpectNear(math::TransformNormal({0, 1, 0}, math::MatrixRotationX(kPi / 2)), {0, 0, 1});
  ExpectNear(math::TransformNormal({1, 0, 0}, math::MatrixRotationZ(kPi / 2)), {0, 1, 0});
  ExpectNear(math::MatrixRotationQuaternion(math::QuaternionIdentity()), math::MatrixIdentity());
}

TEST(Matrix, TransformCoordDividesByWAndNormalsIgnoreTranslation) {
  Matrix m = math::MatrixTranslation(5, 6, 7);
  ExpectNear(math::TransformNormal({1, 2, 3}, m), {1, 2, 3});
  ExpectNear(math::TransformCoord({1, 2, 3}, m), {6, 8, 10});
  Matrix halve = math::MatrixIdentity();
  // This makes w come out as 2, so (2, 4, 6) is divided down to (1, 2, 3).
  halve.m[3][3] = 2;
  ExpectNear(math::TransformCoord({2, 4, 6}, halve), {1, 2, 3});
  // With w = 0 the translation row is multiplied by 0, so x stays 1 instead of becoming 6.
  math::Float4 v = math::Vector4Transform({1, 2, 3, 0}, m);
  EXPECT_EQ(v.w, 0.0f);
  EXPECT_EQ(v.x, 1.0f);
}

TEST(Matrix, LookToPutsTheDirectionOnViewZ) {
  Float3 eye{1, 2, 3};
  // The direction has length 4, yet the view is a pure translation, so the direction is normalized
  // first.
  ExpectNear(math::MatrixLookToLH(eye, {0, 0, 4}, {0, 1, 0}), math::MatrixTranslation(-1, -2, -3));
  // Looking along +x in a left-handed system, the right hand points to -z.
  Matrix view = math::MatrixLookToLH(eye, {1, 0, 0}, {0, 1, 0});
  // The eye is at x = 1, so a point at x = 6 lies 5 units straight ahead.
  ExpectNear(math::TransformCoord({6, 2, 3}, view), {0, 0, 5});
  ExpectNear(math::TransformCoord({1, 2, 1}, view), {2, 0, 0});
  ExpectNear(math::TransformCoord({1, 5, 3}, view), {0, 3, 0});
  ExpectNear(math::MatrixLookAtLH(eye, {11, 2, 3}, {0, 1, 0}), view);
}

TEST(Matrix, PerspectiveFieldOfView) {
  // A quarter-pi vertical field of view on a 1280 x 720 back buffer.
  Matrix p = math::MatrixPerspectiveFovLH(kPi / 4, 1280.0f / 720.0f, 1.0f, 101.0f);
  // The y scale is 1 / tan(pi / 8) = 2.41421; the x scale is that divided by the aspect ratio 16 /
  // 9.
  EXPECT_NEAR(p.m[1][1], 2.4142136f, 1e-5f);
  EXPECT_NEAR(p.m[0][0], 1.3579951f, 1e-5f);
  // Depth scale is far / (far - near) = 101 / 100, and the offset is -near times that. At z = 101
  // this gives (102.01 - 1.01) / 101 = 1.
  EXPECT_FLOAT_EQ(p.m[2][2], 1.01f);
  EXPECT_FLOAT_EQ(p.m[3][2], -1.01f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  EXPECT_EQ(p.m[3][3], 0.0f);
  EXPECT_NEAR(math::TransformCoord({0, 0, 1}, p).z, 0.0f, 1e-6f);
  EXPECT_NEAR(math::TransformCoord({0, 0, 101}, p).z, 1.0f, 1e-6f);
}

TEST(Matrix, OrthographicMapsTheBoxToClipSpace) {
  Matrix o = math::MatrixOrthographicLH(10, 20, 1, 11);
  // The box is centered on the view axis, so width 10 and height 20 reach 5 and 10 to each side.
  ExpectNear(math::TransformCoord({5, 10, 11}, o), {1, 1, 1});
  ExpectNear(math::TransformCoord({-5, -10, 1}, o), {-1, -1, 0});
}
