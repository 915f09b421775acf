#pragma once
// Small math shared by every subsystem: points through matrices, looking
// towards things, screen projection, interpolation, rounding and the
// repeatable noise of positions.
#include <cstdint>

#include "engine/core/orientation.h"
#include "platform/math/matrix.h"

// The matrix arithmetic is the math layer's own.
using math::MatrixIdentity;
using math::MatrixInverse;
using math::MatrixMultiply;
using math::MatrixTranspose;

// x * row0 + y * row1 + z * row2 + row3 (no division by w).
math::Float3 TransformPoint(const math::Float3& point, const Matrix4x4& m);
// x * row0 + y * row1 + z * row2 + w * row3.
math::Float4 Vec4Transform(const math::Float4& v, const Matrix4x4& m);
// Row by row.
Matrix4x4 MakeMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                     float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33);
// True when any element differs from the reference by more than 0.001.
bool MatrixDiffers(const Matrix4x4& m, const Matrix4x4& reference);

// Turns the orientation to look from `from` to `to` with the given up
// (world up when null); nothing when the points are closer than 0.0001.
void OrientTowards(const math::Float3* from, const math::Float3* to, Orientation* orientation,
                   const math::Float3* up = nullptr);
// The unit vector from one point to the other; `out` untouched when they are
// closer than 0.0001 or an argument is null.
void DirectionTo(const math::Float3* from, const math::Float3* to, math::Float3* out);
// True when the target lies, seen from above, within 0.5 rad of the
// direction and in front of it.
bool IsInViewCone(const math::Float3* position, const math::Float3* direction, const math::Float3* target);

// The camera and screen that ProjectToScreen maps through: the current
// camera's view and projection, and the 2D scale of the 1024 x 768 virtual
// screen (1.25 until the device sets the real one).
struct ScreenProjection {
  Matrix4x4 view = MatrixIdentity();
  Matrix4x4 projection = MatrixIdentity();
  float scaleX = 1.25f;
  float scaleY = 1.25f;
};
// Screen coordinates of a world point; nothing when an output is null.
void ProjectToScreen(const math::Float3& point, const ScreenProjection& screen, float* x, float* y);
// (int)x << 16 | (int)y << 8 | (int)z, without masking.
int32_t PointKey(const math::Float3& point);

float Lerp(float a, float b, float t);
float LerpClamped(float a, float b, float t);  // t clamped to 0..1
// Moves the value by `step` towards the target without passing it.
void ApproachValue(float* value, float target, float step);
float Frac(float x);  // x minus x truncated toward zero
bool NearlyEqual(float a, float b, float epsilon);
// 0 for x <= 0; else x rounded half up.
uint32_t RoundToUInt(float x);

// A value in [0, x) from the program's generator; 0 for x = 0.
float RandomFloat(float x);
// The same point always gives the same value, 32767 and up; 0 for null.
int32_t PointNoise(const math::Float3* point);
// (PointNoise & 0x7fff) / 32768 * scale; 0 for a scale of 0.
float PointRandom(const math::Float3* point, float scale);
