#pragma once
// 4 x 4 matrices, row-major, for row vectors: a point p is transformed as
// p * M, so translation lies in row 3 and row 0 of a rotation is the rotated
// x axis. Projections and views are left-handed, as Direct3D uses them.
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

namespace math {

struct Matrix {
  float m[4][4] = {};
};

Matrix MatrixIdentity();
// a x b: the transform of a followed by that of b.
Matrix MatrixMultiply(const Matrix& a, const Matrix& b);
Matrix MatrixTranspose(const Matrix& m);
// The inverse, and the determinant when asked for. A singular matrix
// (determinant 0) has no inverse: the result is the identity.
Matrix MatrixInverse(const Matrix& m, float* determinant = nullptr);

Matrix MatrixTranslation(float x, float y, float z);
Matrix MatrixScaling(float x, float y, float z);
// Rotations about the axes: a positive angle turns y towards z (about x),
// z towards x (about y) and x towards y (about z).
Matrix MatrixRotationX(float angle);
Matrix MatrixRotationY(float angle);
Matrix MatrixRotationZ(float angle);
// Rows right, up, forward of the rotation q, row 3 (0, 0, 0, 1).
Matrix MatrixRotationQuaternion(const Quaternion& q);

// Views: the camera at `eye` looking along `direction` (or at `focus`).
Matrix MatrixLookToLH(const Float3& eye, const Float3& direction, const Float3& up);
Matrix MatrixLookAtLH(const Float3& eye, const Float3& focus, const Float3& up);
// Projections to depth 0 (near) .. 1 (far); fovY is the vertical field of
// view in radians, aspect the width over the height.
Matrix MatrixPerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);
Matrix MatrixOrthographicLH(float width, float height, float nearZ, float farZ);

// v * M.
Float4 Vector4Transform(const Float4& v, const Matrix& m);
// (p, 1) * M divided by its w (unchanged when w is 0).
Float3 TransformCoord(const Float3& p, const Matrix& m);
// (n, 0) * M: directions, without the translation.
Float3 TransformNormal(const Float3& n, const Matrix& m);

}  // namespace math
