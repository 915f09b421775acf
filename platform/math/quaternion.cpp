/*
 * Composes, interpolates and converts rotation quaternions. Most of it rests on the dot product,
 * which supplies lengths, the inverse and the angle between two rotations. Composition takes the
 * rotation applied first as its first argument, the same order as matrix multiplication, and the
 * axis, Euler and matrix conversions follow the turning directions of the matrix builders. Slerp
 * and the matrix conversion assume unit input and do not check it.
 */
#include "platform/math/quaternion.h"

#include <algorithm>
#include <cmath>

#include "platform/math/matrix.h"

namespace math {
namespace {

Quaternion Scaled(const Quaternion& q, float s) { return {q.x * s, q.y * s, q.z * s, q.w * s}; }

Quaternion Sum(const Quaternion& a, const Quaternion& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }

}  // namespace

Quaternion QuaternionMultiply(const Quaternion& q1, const Quaternion& q2) {
  const Quaternion& a = q2;  // the Hamilton product a b with a = q2, b = q1
  const Quaternion& b = q1;
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
  };
}

Quaternion QuaternionConjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

Quaternion QuaternionInverse(const Quaternion& q) {
  float lengthSquared = QuaternionDot(q, q);
  if (lengthSquared == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  // For a unit quaternion the divisor is 1 and the inverse equals the conjugate.
  return Scaled(QuaternionConjugate(q), 1.0f / lengthSquared);
}

float QuaternionDot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float QuaternionLength(const Quaternion& q) { return std::sqrt(QuaternionDot(q, q)); }

Quaternion QuaternionNormalize(const Quaternion& q) {
  float length = QuaternionLength(q);
  return Scaled(q, 1.0f / (length == 0.0f ? 1.0f : length));
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t) {
  float cosOmega = QuaternionDot(a, b);
  Quaternion target = b;
  // q and -q are the same rotation, so a negative dot product means the negated b is nearer;
  // without the flip the blend would take the long way round.
  if (cosOmega < 0.0f) {
    cosOmega = -cosOmega;
    target = Scaled(b, -1.0f);
  }
  float wa = 1.0f - t, wb = t;
  // Close to 1 the sine nears 0 and the division would blow up, and rounding can push the dot
  // product above 1, where acos has no result. The linear weights set above then stay in use.
  if (cosOmega < 1.0f - 1e-6f) {
    float omega = std::acos(cosOmega);
    float sinOmega = std::sin(omega);
    // The weights need not add up to 1: with omega at 90 degrees and t = 0.5, both are about
    // 0.707, which keeps the result at unit length.
    wa = std::sin(wa * omega) / sinOmega;
    wb = std::sin(wb * omega) / sinOmega;
  }
  return Sum(Scaled(a, wa), Scaled(target, wb));
}

Quaternion QuaternionRotationAxis(const Float3& axis, float angle) {
  // The half angle is used because a rotation applies the quaternion twice: a quarter turn about z
  // gives about (0, 0, 0.707, 0.707). A zero axis stays zero and leaves just the cosine in w.
  Float3 n = Normalize(axis) * std::sin(0.5f * angle);
  return {n.x, n.y, n.z, std::cos(0.5f * angle)};
}

Quaternion QuaternionRotationRollPitchYaw(float pitch, float yaw, float roll) {
  Quaternion r = QuaternionRotationAxis({0.0f, 0.0f, 1.0f}, roll);
  Quaternion p = QuaternionRotationAxis({1.0f, 0.0f, 0.0f}, pitch);
  Quaternion y = QuaternionRotationAxis({0.0f, 1.0f, 0.0f}, yaw);
  return QuaternionMultiply(QuaternionMultiply(r, p), y);
}

Quaternion QuaternionRotationMatrix(const Matrix& matrix) {
  const auto& m = matrix.m;
  float trace = m[0][0] + m[1][1] + m[2][2];
  // Take the square root of the largest of w, x, y, z for accuracy; the
  // others follow from sums and differences of the off-diagonal entries.
  if (trace > 0.0f) {
    // For a rotation the trace is 4ww - 1, so s is 4w, and an off-diagonal difference such as 4wx
    // divided by s gives x. The identity has trace 3, so s = 4 and w = 1.
    float s = 2.0f * std::sqrt(trace + 1.0f);
    return {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
  }
  int largest = (m[0][0] > m[1][1] && m[0][0] > m[2][2]) ? 0 : (m[1][1] > m[2][2] ? 1 : 2);
  // Here s is four times the chosen component. A half turn about x has diagonal 1, -1, -1 and
  // trace -1, so s = 2 * sqrt(4) = 4 and x = 1. With a not-a-number trace, std::max yields its
  // first argument, 0, and the identity is returned below.
  float s = 2.0f * std::sqrt(std::max(0.0f, 1.0f + 2.0f * m[largest][largest] - trace));
  if (s == 0.0f) return QuaternionIdentity();  // not a rotation
  switch (largest) {
    case 0:
      return {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s};
    case 1:
      return {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    default:
      return {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
  }
}

}  // namespace math
