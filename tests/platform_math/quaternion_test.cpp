/*
 * Checks the quaternion functions, largely by turning results into matrices and comparing them
 * with the matrix functions. QuaternionMultiply(a, b) turns by a first and then by b, the same
 * order as MatrixMultiply. Since q and -q are one rotation, the round trip through a matrix is
 * compared by ExpectSameRotation; the other quaternion checks compare components directly and so
 * fix the sign as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "tests/platform_math/math_test_util.h"

using math::Float3;
using math::Quaternion;
using math_test::ExpectNear;
using math_test::Row;

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
const float kRootHalf = std::sqrt(0.5f);

Quaternion AboutY(float angle) { return math::QuaternionRotationAxis({0, 1, 0}, angle); }
Quaternion AboutX(float angle) { return math::QuaternionRotationAxis({1, 0, 0}, angle); }

// q and -q are the same rotation.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b) {
  // A negative dot product means b is nearer to -a, so b is negated before comparing. For a = (0,
  // 0, 0, 1) and b = (0, 0, 0, -1) the dot is -1 and the two then match.
  float sign = math::QuaternionDot(a, b) < 0 ? -1.0f : 1.0f;
  ExpectNear(a, {b.x * sign, b.y * sign, b.z * sign, b.w * sign});
}

}  // namespace

TEST(Quaternion, AxisRotationTurnsLikeTheMatrixRotations) {
  // A quaternion holds half the angle: a quarter turn gives y = sin(45 degrees) and w = cos(45
  // degrees), both about 0.7071.
  ExpectNear(AboutY(kHalfPi), {0, kRootHalf, 0, kRootHalf});
  math_test::ExpectNear(math::MatrixRotationQuaternion(AboutY(0.7f)), math::MatrixRotationY(0.7f));
  math_test::ExpectNear(math::MatrixRotationQuaternion(AboutX(-1.2f)), math::MatrixRotationX(-1.2f));
  // The axis has length 5 but the result is a plain rotation about z, so the axis need not be a
  // unit vector.
  math_test::ExpectNear(math::MatrixRotationQuaternion(math::QuaternionRotationAxis({0, 0, 5}, 2.0f)),
                        math::MatrixRotationZ(2.0f));
}

TEST(Quaternion, MultiplyRotatesByTheFirstThenTheSecond) {
  // A quarter turn about y takes forward (0, 0, 1) to x; the quarter turn
  // about x that follows leaves x alone. The other order ends at -y.
  Quaternion yThenX = math::QuaternionMultiply(AboutY(kHalfPi), AboutX(kHalfPi));
  ExpectNear(Row(math::MatrixRotationQuaternion(yThenX), 2), {1, 0, 0});
  Quaternion xThenY = math::QuaternionMultiply(AboutX(kHalfPi), AboutY(kHalfPi));
  ExpectNear(Row(math::MatrixRotationQuaternion(xThenY), 2), {0, -1, 0});

  // Skew axes and unequal angles fill all the components, so a wrong sign in any product term
  // shows.
  Quaternion a = math::QuaternionRotationAxis({1, 2, 3}, 0.8f), b = math::QuaternionRotationAxis({-2, 1, 0.5f}, 2.1f);
  math_test::ExpectNear(math::MatrixRotationQuaternion(math::QuaternionMultiply(a, b)),
                        math::MatrixMultiply(math::MatrixRotationQuaternion(a), math::MatrixRotationQuaternion(b)));
}

TEST(Quaternion, RollPitchYawRollsThenPitchesThenYaws) {
  // Pitch a quarter turn (forward to -y), then yaw a quarter turn: the
  // right axis ends at -z.
  Quaternion q = math::QuaternionRotationRollPitchYaw(kHalfPi, kHalfPi, 0);
  // With no roll this is the turn about x followed by the turn about y. Each component is 0.7071 *
  // 0.7071 = 0.5 in size.
  ExpectNear(q, {0.5f, 0.5f, -0.5f, 0.5f});
  math::Matrix m = math::MatrixRotationQuaternion(q);
  ExpectNear(Row(m, 0), {0, 0, -1});
  ExpectNear(Row(m, 2), {0, -1, 0});

  // The arguments come as pitch, yaw, roll, but the turns are applied as roll, pitch, yaw. Three
  // different angles make a mixed-up order visible.
  float pitch = 0.3f, yaw = 1.1f, roll = -0.4f;
  math::Matrix expected = math::MatrixMultiply(
      math::MatrixMultiply(math::MatrixRotationZ(roll), math::MatrixRotationX(pitch)), math::MatrixRotationY(yaw));
  math_test::ExpectNear(math::MatrixRotationQuaternion(math::QuaternionRotationRollPitchYaw(pitch, yaw, roll)),
                        expected);
}

TEST(Quaternion, InverseAndConjugateUndoTheRotation) {
  Quaternion q = math::QuaternionRotationAxis({1, -1, 2}, 1.3f);
  ExpectNear(math::QuaternionMultiply(q, math::QuaternionConjugate(q)), math::QuaternionIdentity());
  // At length 2 the conjugate alone no longer undoes q: the product would have w = 4. The inverse
  // must also divide by the squared length.
  Quaternion scaled{q.x * 2, q.y * 2, q.z * 2, q.w * 2};
  ExpectNear(math::QuaternionMultiply(scaled, math::QuaternionInverse(scaled)), math::QuaternionIdentity());
  // Zero has no inverse; it comes back as zero rather than as the result of a division by 0.
  ExpectNear(math::QuaternionInverse({0, 0, 0, 0}), {0, 0, 0, 0});
}

TEST(Quaternion, NormalizeAndLength) {
  // The root of 1 + 4 + 4 + 16 = 25 is 5, and the normalized components below are each divided by
  // it.
  EXPECT_FLOAT_EQ(math::QuaternionLength({1, 2, 2, 4}), 5.0f);
  ExpectNear(math::QuaternionNormalize({1, 2, 2, 4}), {0.2f, 0.4f, 0.4f, 0.8f});
  ExpectNear(math::QuaternionNormalize({0, 0, 0, 0}), {0, 0, 0, 0});
}

TEST(Quaternion, SlerpFollowsTheShorterArc) {
  Quaternion start = math::QuaternionIdentity(), end = AboutY(kHalfPi);
  ExpectNear(math::QuaternionSlerp(start, end, 0.0f), start);
  ExpectNear(math::QuaternionSlerp(start, end, 1.0f), end);
  ExpectNear(math::QuaternionSlerp(start, end, 0.5f), AboutY(kHalfPi / 2));
  // A quarter of the way must be a quarter of the angle, 22.5 degrees. A normalized linear blend
  // would match at 0.5 but not here.
  ExpectNear(math::QuaternionSlerp(start, end, 0.25f), AboutY(kHalfPi / 4));
  // -end is the same rotation; the blend still turns the short way.
  ExpectNear(math::QuaternionSlerp(start, {-end.x, -end.y, -end.z, -end.w}, 0.5f), AboutY(kHalfPi / 2));
  // Equal ends have no angle between them, where the usual weights divided by its sine would be 0
  // / 0.
  ExpectNear(math::QuaternionSlerp(end, end, 0.3f), end);
}

TEST(Quaternion, FromMatrixRecoversTheRotation) {
  // One case for each component that can be the largest.
  const Quaternion cases[] = {
      math::QuaternionRotationAxis({0.3f, 1, -0.2f}, 0.5f),  // w
      AboutX(3.0f),                                         // x
      AboutY(-3.0f),                                        // y
      math::QuaternionRotationAxis({0.1f, 0.2f, 1}, 3.1f),  // z
      math::QuaternionRotationRollPitchYaw(2.0f, -2.5f, 1.0f),
  };
  // The matrix does not keep the sign of q, so either sign is accepted. Where x, y or z is
  // largest, w can be near 0 (cos(1.5) = 0.07 for the turn about x), which makes dividing by w
  // imprecise.
  for (const Quaternion& q : cases) ExpectSameRotation(math::QuaternionRotationMatrix(math::MatrixRotationQuaternion(q)), q);
}

TEST(Quaternion, FromMatrixNeverGivesNotANumber) {
  // An all-zero matrix is not a rotation, so no particular result is expected, only that no
  // component is NaN.
  Quaternion q = math::QuaternionRotationMatrix(math::Matrix{});
  EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w));
}
