#pragma once
// Rotation quaternions x, y, z, w (w last; identity 0, 0, 0, 1).
#include "platform/math/vector.h"

namespace math {

struct Matrix;

struct Quaternion {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

constexpr Quaternion QuaternionIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

// The rotation by q1 followed by the rotation by q2 (the Hamilton product q2 q1).
Quaternion QuaternionMultiply(const Quaternion& q1, const Quaternion& q2);
Quaternion QuaternionConjugate(const Quaternion& q);
// Conjugate over squared length; the zero quaternion stays zero.
Quaternion QuaternionInverse(const Quaternion& q);
float QuaternionDot(const Quaternion& a, const Quaternion& b);
float QuaternionLength(const Quaternion& q);
// Length 0 divides by 1, as for vectors.
Quaternion QuaternionNormalize(const Quaternion& q);
// Spherical interpolation along the shorter arc; t = 0 gives a, t = 1 gives b
// (or -b when that is nearer to a). Nearly equal inputs blend linearly.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);

// Rotation by `angle` radians about `axis` (normalised here), turning the
// same way as the matrix rotations about the axes.
Quaternion QuaternionRotationAxis(const Float3& axis, float angle);
// Roll about z first, then pitch about x, then yaw about y.
Quaternion QuaternionRotationRollPitchYaw(float pitch, float yaw, float roll);
// The rotation of the upper 3 x 3 part of a rotation matrix (row vectors).
Quaternion QuaternionRotationMatrix(const Matrix& m);

}  // namespace math
