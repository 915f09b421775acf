/*
 * Builds and combines 4 x 4 transforms and applies them to vectors. The builders write their
 * matrices row by row through one helper, and results come back by value, so a result may be
 * assigned over an argument. Multiplication and vector transformation share the row-vector
 * convention, so transforming by a and then by b matches transforming by their product a x b, up
 * to rounding. Points and directions go through the same four-component transform and differ in
 * the w they feed it.
 */
#include "platform/math/matrix.h"

#include <cmath>

namespace math {
namespace {

Matrix Rows(Float4 r0, Float4 r1, Float4 r2, Float4 r3) {
  return {{{r0.x, r0.y, r0.z, r0.w}, {r1.x, r1.y, r1.z, r1.w}, {r2.x, r2.y, r2.z, r2.w}, {r3.x, r3.y, r3.z, r3.w}}};
}

}  // namespace

Matrix MatrixIdentity() { return Rows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}); }

Matrix MatrixMultiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

Matrix MatrixTranspose(const Matrix& m) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  return r;
}

// Divides the adjugate by the determinant, building both from the same twelve 2 x 2 minors so that
// no product is worked out twice. For a uniform scaling by 2, s0 is 4 and c5 is 2, so det is 8 and
// entry [0][0] becomes 2 * 2 / 8 = 0.5.
Matrix MatrixInverse(const Matrix& matrix, float* determinant) {
  const auto& m = matrix.m;
  // 2 x 2 minors of the upper two rows (s) and the lower two rows (c).
  float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Stored before the singular test, so a caller can tell the fallback identity from a real
  // inverse by the 0.
  if (determinant) *determinant = det;
  // Only an exact 0 counts as singular; a tiny determinant still gives an inverse, with very large
  // entries.
  if (det == 0.0f) return MatrixIdentity();
  float k = 1.0f / det;
  Matrix r;
  r.m[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * k;
  r.m[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * k;
  r.m[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * k;
  r.m[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * k;
  r.m[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * k;
  r.m[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * k;
  r.m[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * k;
  r.m[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * k;
  r.m[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * k;
  r.m[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * k;
  r.m[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * k;
  r.m[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * k;
  r.m[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * k;
  r.m[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * k;
  r.m[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * k;
  r.m[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * k;
  return r;
}

Matrix MatrixTranslation(float x, float y, float z) { return Rows({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}); }

Matrix MatrixScaling(float x, float y, float z) { return Rows({x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}); }

Matrix MatrixRotationX(float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  // Row 1 is where the y axis lands: at a quarter turn c is about 0 and s is 1, so y becomes z.
  return Rows({1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1});
}

Matrix MatrixRotationY(float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  // The minus sign sits in row 0 here, unlike the other two axes, because the positive turn runs
  // from z to x.
  return Rows({c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1});
}

Matrix MatrixRotationZ(float angle) {
  float s = std::sin(angle), c = std::cos(angle);
  return Rows({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
}

// Expects a unit quaternion; other lengths do not give a pure rotation. For a quarter turn about
// z, zz and wz are both 0.5, so row 0 is (0, 1, 0): x turns to y, as in MatrixRotationZ.
Matrix MatrixRotationQuaternion(const Quaternion& q) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return Rows({1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0},
              {2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0},
              {2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0},
              {0, 0, 0, 1});
}

Matrix MatrixLookToLH(const Float3& eye, const Float3& direction, const Float3& up) {
  Float3 z = Normalize(direction);
  // The direction must not be zero or parallel to up: the cross product would then be zero,
  // Normalize would keep it so, and the view would lose its x and y axes.
  Float3 x = Normalize(Cross(up, z));
  // Needs no normalising, as z and x are already perpendicular unit vectors.
  Float3 y = Cross(z, x);
  // The axes stand in the columns, which inverts the camera's rotation, and row 3 moves the eye to
  // the origin. With the eye at (0, 0, -5) looking along +z, row 3 holds z = 5, so the world
  // origin lies 5 in front.
  return Rows({x.x, y.x, z.x, 0}, {x.y, y.y, z.y, 0}, {x.z, y.z, z.z, 0}, {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1});
}

Matrix MatrixLookAtLH(const Float3& eye, const Float3& focus, const Float3& up) {
  return MatrixLookToLH(eye, focus - eye, up);
}

Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
  // The cotangent of half the angle: 1 for a 90 degree field of view, larger for a narrower one.
  float h = std::cos(0.5f * fovY) / std::sin(0.5f * fovY);
  float range = farZ / (farZ - nearZ);
  // The 1 in row 2 copies view depth into w for the later divide. With near 1 and far 5, range is
  // 1.25: z = 1 gives 0, and z = 5 gives (6.25 - 1.25) / 5 = 1. Near and far must differ.
  return Rows({h / aspect, 0, 0, 0}, {0, h, 0, 0}, {0, 0, range, 1}, {0, 0, -range * nearZ, 0});
}

Matrix MatrixOrthographicLH(float width, float height, float nearZ, float farZ) {
  float range = 1.0f / (farZ - nearZ);
  // Here w stays 1, so depth is linear: with near 1 and far 5, z = 3 gives 0.75 - 0.25 = 0.5. A
  // width of 800 takes x = 400 to 1.
  return Rows({2 / width, 0, 0, 0}, {0, 2 / height, 0, 0}, {0, 0, range, 0}, {0, 0, -range * nearZ, 1});
}

Float4 Vector4Transform(const Float4& v, const Matrix& matrix) {
  const auto& m = matrix.m;
  return {
      v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + v.w * m[3][0],
      v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + v.w * m[3][1],
      v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + v.w * m[3][2],
      v.x * m[0][3] + v.y * m[1][3] + v.z * m[2][3] + v.w * m[3][3],
  };
}

Float3 TransformCoord(const Float3& p, const Matrix& m) {
  Float4 r = Vector4Transform({p.x, p.y, p.z, 1.0f}, m);
  // The guard keeps a point with w = 0 finite instead of dividing by zero.
  float k = r.w == 0.0f ? 1.0f : 1.0f / r.w;
  return {r.x * k, r.y * k, r.z * k};
}

Float3 TransformNormal(const Float3& n, const Matrix& m) {
  // With w = 0, row 3 contributes nothing. The length is not restored, so a scaling matrix also
  // scales the result.
  Float4 r = Vector4Transform({n.x, n.y, n.z, 0.0f}, m);
  return {r.x, r.y, r.z};
}

}  // namespace math
