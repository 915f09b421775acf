/*
 * Stateless vector, matrix and scalar helpers, with the pointer-taking ones guarding against null
 * before they read or write. Points go through 4x4 matrices with w set to 1, so translation
 * applies. The scalar half clamps, steps and rounds values. Randomness comes in two kinds:
 * RandomFloat draws from the shared generator, while PointRandom hashes a position through
 * PointNoise and so repeats for the same point.
 */
#include "engine/core/math_helpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/os/random.h"

math::Float3 TransformPoint(const math::Float3& point, const Matrix4x4& m) {
  math::Float4 r = math::Vector4Transform({point.x, point.y, point.z, 1.0f}, m);
  return {r.x, r.y, r.z};
}

math::Float4 Vec4Transform(const math::Float4& v, const Matrix4x4& m) { return math::Vector4Transform(v, m); }

Matrix4x4 MakeMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                     float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33) {
  return {{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}};
}

bool MatrixDiffers(const Matrix4x4& m, const Matrix4x4& reference) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(m.m[i][j] - reference.m[i][j]) > 0.001f) return true;
  return false;
}

void OrientTowards(const math::Float3* from, const math::Float3* to, Orientation* orientation,
                   const math::Float3* up) {
  if (!from || !to || !orientation) return;
  math::Float3 direction = *to - *from;
  // Points this close give no usable direction, so the orientation keeps its old value.
  if (math::Length(direction) < 0.0001f) return;
  direction = math::Normalize(direction);
  const math::Float3 worldUp{0.0f, 1.0f, 0.0f};
  orientation->SetForwardUp(&direction, up ? up : &worldUp);
}

void DirectionTo(const math::Float3* from, const math::Float3* to, math::Float3* out) {
  if (!from || !to || !out) return;
  math::Float3 d = *to - *from;
  if (math::Length(d) < 0.0001f) return;
  *out = math::Normalize(d);
}

// Height of the target is ignored: only its x and z offset is compared, against a half angle of
// 0.5 radians, about 28.6 degrees.
bool IsInViewCone(const math::Float3* position, const math::Float3* direction, const math::Float3* target) {
  if (!position || !direction || !target) return false;
  math::Float3 look = math::Normalize(*direction);
  math::Float3 to = math::Normalize(math::Float3{target->x - position->x, 0.0f, target->z - position->z});
  if (to.x * look.x + to.z * look.z < 0.0f) return false;
  Orientation view = Orientation::LookAlong(look);
  // Rounding can push the cosine just past 1, where acos yields NaN.
  float cosine = std::clamp(to.z * view.forward.z + to.x * view.forward.x, -1.0f, 1.0f);
  return std::acos(cosine) <= 0.5f;
}

// Maps onto a 1024 by 768 base with y flipped: at scale 1, ratios of 0.5 land at x 768, y 192.
void ProjectToScreen(const math::Float3& point, const ScreenProjection& screen, float* x, float* y) {
  if (!x || !y) return;
  math::Float4 p = math::Vector4Transform({point.x, point.y, point.z, 1.0f}, screen.view);
  p = math::Vector4Transform(p, screen.projection);
  float depth = p.z == 0.0f ? 1.0f : p.z;
  *x = 512.0f * screen.scaleX * (1.0f + p.x / depth);
  *y = 384.0f * screen.scaleY * (1.0f - p.y / depth);
}

// Fractions are truncated; (1, 2, 3) gives 0x010203. A y or z outside 0..255 spills into its
// neighbour's bits, so keys are not unique.
int32_t PointKey(const math::Float3& point) {
  return static_cast<int32_t>(point.x) << 16 | static_cast<int32_t>(point.y) << 8 | static_cast<int32_t>(point.z);
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

float LerpClamped(float a, float b, float t) { return Lerp(a, b, std::clamp(t, 0.0f, 1.0f)); }

void ApproachValue(float* value, float target, float step) {
  if (!value) return;
  if (*value < target)
    *value = std::min(*value + step, target);
  else if (*value > target)
    *value = std::max(*value - step, target);
}

// Keeps the sign: -1.25 gives -0.25.
float Frac(float x) { return x - std::trunc(x); }

bool NearlyEqual(float a, float b, float epsilon) { return std::fabs(a - b) <= epsilon; }

uint32_t RoundToUInt(float x) {
  // Written negated so that NaN also returns 0.
  if (!(x > 0.0f)) return 0;
  if (x >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  auto whole = static_cast<uint32_t>(x);
  return x - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
}

float RandomFloat(float x) {
  // Returns without a draw, so the generator's sequence does not advance.
  if (x == 0.0f) return 0.0f;
  return static_cast<float>(os::rand() & 0x7fff) / 32768.0f * x;
}

int32_t PointNoise(const math::Float3* point) {
  if (!point) return 0;
  float n = Frac(point->y * 1.7729857f) * 5000.0f +
            (Frac(point->z * 2.3598514f) + Frac(point->x * 3.3759274f)) * 15000.0f;
  // A point off the finite range (a damaged file's height) would make the
  // conversion undefined; its noise is that of the origin.
  if (!std::isfinite(n)) return 32767;
  return static_cast<int32_t>(std::fabs(n)) + 32767;
}

float PointRandom(const math::Float3* point, float scale) {
  if (scale == 0.0f) return 0.0f;
  // The low 15 bits wrap: noise 32767 gives nearly the full scale, 32768 gives 0.
  return static_cast<float>(PointNoise(point) & 0x7fff) / 32768.0f * scale;
}
