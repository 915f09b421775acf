#include "engine/core/orientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
const math::Float3 kWorldUp{0.0f, 1.0f, 0.0f};

math::Float3 Row(const Matrix4x4& m, int i) { return {m.m[i][0], m.m[i][1], m.m[i][2]}; }

void SetRow(Matrix4x4& m, int i, const math::Float3& v) {
  m.m[i][0] = v.x;
  m.m[i][1] = v.y;
  m.m[i][2] = v.z;
  m.m[i][3] = 0.0f;
}

// An up to build the basis with: the one asked for, unless it is parallel to
// the forward axis; then the world up, or for a forward along the world up
// the horizontal axis the view tilts towards (looking up, the top of the
// view faces -z; looking down, +z).
math::Float3 ReferenceUp(const math::Float3& forward, const math::Float3& up) {
  math::Float3 f = math::Normalize(forward);
  if (math::LengthSquared(math::Cross(math::Normalize(up), f)) > 1e-12f) return up;
  if (std::fabs(f.y) < 0.9f) return kWorldUp;
  return {0.0f, 0.0f, f.y > 0.0f ? -1.0f : 1.0f};
}

// The angle with sine `sn` and cosine `cs`, in [0, 2 pi); false when both
// are too small to tell a direction.
bool AngleOf(float sn, float cs, float& angle) {
  sn = std::clamp(sn, -1.0f, 1.0f);
  cs = std::clamp(cs, -1.0f, 1.0f);
  if (std::fabs(sn) + std::fabs(cs) <= 0.01f) return false;
  if (sn >= 0.0f)
    angle = cs >= 0.0f ? std::asin(sn) : kPi - std::asin(sn);
  else
    angle = cs < 0.0f ? std::asin(-sn) + kPi : kTwoPi - std::asin(-sn);
  if (angle >= kTwoPi) angle = 0.0f;
  return true;
}

float PlaneLength(float a, float b) {
  float length = std::sqrt(a * a + b * b);
  return length == 0.0f ? 1.0f : length;
}

}  // namespace

Orientation::Orientation(const math::Quaternion& q) : quaternion(q) { Rebuild(); }

Orientation Orientation::FromAngles(float yaw, float pitch, float roll) {
  Orientation o;
  o.SetAngles(yaw, pitch, roll);
  return o;
}

Orientation Orientation::LookAlong(const math::Float3& direction) {
  Orientation o;
  o.SetForward(&direction);
  return o;
}

// What Rebuild derives from the identity quaternion, set without deriving
// it: every default-constructed record starts here.
void Orientation::SetIdentity() {
  quaternion = math::QuaternionIdentity();
  matrix = math::MatrixIdentity();
  forward = {0.0f, 0.0f, 1.0f};
  right = {1.0f, 0.0f, 0.0f};
  up = {0.0f, 1.0f, 0.0f};
}

void Orientation::SetAngles(float yaw, float pitch, float roll) {
  quaternion = math::QuaternionRotationRollPitchYaw(pitch, yaw, roll);
  Rebuild();
}

void Orientation::SetForward(const math::Float3* direction) { SetForwardUp(direction, &kWorldUp); }

// A zero direction, or one along the up it is built with, would leave zero
// axes: a world matrix that collapses the object and has no inverse.
void Orientation::SetForwardUp(const math::Float3* forwardAxis, const math::Float3* upAxis) {
  if (!forwardAxis || !upAxis || math::LengthSquared(*forwardAxis) == 0.0f) return;
  math::Float3 f = *forwardAxis;
  math::Float3 r = math::Cross(ReferenceUp(f, *upAxis), f);
  math::Float3 u = math::Cross(f, r);
  Matrix4x4 basis;
  SetRow(basis, 0, math::Normalize(r));
  SetRow(basis, 1, math::Normalize(u));
  SetRow(basis, 2, math::Normalize(f));
  quaternion = math::QuaternionRotationMatrix(basis);
  Rebuild();
}

void Orientation::Rebuild() {
  // QuaternionNormalize by hand, so that the length is taken once.
  const float length = math::QuaternionLength(quaternion);
  if (length == 0.0f) {
    quaternion = math::QuaternionIdentity();
  } else {
    const float k = 1.0f / length;
    quaternion = {quaternion.x * k, quaternion.y * k, quaternion.z * k, quaternion.w * k};
  }
  matrix = math::MatrixRotationQuaternion(quaternion);
  forward = math::Normalize(Row(matrix, 2));
  right = math::Normalize(Row(matrix, 0));
  up = math::Normalize(Row(matrix, 1));
}

void Orientation::GetQuaternion(math::Quaternion* destination) const {
  if (destination) *destination = quaternion;
}

void Orientation::SetQuaternion(const math::Quaternion* q) {
  if (!q) return;
  quaternion = *q;
  Rebuild();
}

void Orientation::Multiply(const math::Quaternion* q) {
  if (!q) return;
  quaternion = math::QuaternionMultiply(quaternion, *q);
  Rebuild();
}

void Orientation::RotateAboutAxis(float angle, const math::Float3* axis) {
  if (!axis || math::LengthSquared(*axis) == 0.0f) return;
  math::Quaternion r = math::QuaternionRotationAxis(*axis, angle);
  Multiply(&r);
}

void Orientation::RotateAboutUp(float angle) { RotateAboutAxis(angle, &up); }

void Orientation::Slerp(float t, const math::Quaternion* target) {
  if (!target) return;
  quaternion = math::QuaternionSlerp(quaternion, *target, t);
  Rebuild();
}

void Orientation::ExtractAngles(float* pitch, float* yaw, float* roll) const {
  if (!pitch || !yaw || !roll) return;
  math::Float3 f = Row(matrix, 2), u = Row(matrix, 1);

  float heading = 0.0f;
  float length = PlaneLength(f.x, f.z);
  if (AngleOf(f.x / length, f.z / length, heading)) {
    math::Matrix back = math::MatrixRotationY(-heading);
    f = math::TransformNormal(f, back);
    u = math::TransformNormal(u, back);
  }

  float tilt = 0.0f;
  length = PlaneLength(f.y, f.z);
  if (AngleOf(-f.y / length, f.z / length, tilt)) u = math::TransformNormal(u, math::MatrixRotationX(-tilt));

  float bank = 0.0f;
  length = PlaneLength(u.x, u.y);
  AngleOf(-u.x / length, u.y / length, bank);

  *pitch = tilt;
  *yaw = heading;
  *roll = bank;
}
