#pragma once
// The rotation of every placed thing: a quaternion that is the single source
// of truth, plus the rotation matrix and the three unit axes derived from it
// after every change, so callers read the axes without recomputing them.
// Saves write the record as its 116 bytes, field by field (save_stream.h).
#include <type_traits>

#include "platform/math/matrix.h"

// Sixteen floats, row-major; a point is a row vector times the matrix.
using Matrix4x4 = math::Matrix;

struct Orientation {
  math::Quaternion quaternion;  // x, y, z, w
  Matrix4x4 matrix;             // rows right, up, forward, (0, 0, 0, 1)
  math::Float3 forward;         // normalised row 2
  math::Float3 right;           // normalised row 0
  math::Float3 up;              // normalised row 1

  Orientation() { SetIdentity(); }
  explicit Orientation(const math::Quaternion& q);
  static Orientation FromAngles(float yaw, float pitch, float roll);
  static Orientation LookAlong(const math::Float3& direction);

  void SetIdentity();
  // Yaw about y, pitch about x, roll about z: the roll is applied first,
  // then the pitch, then the yaw.
  void SetAngles(float yaw, float pitch, float roll);
  // Forward along the direction, up as near the world up as it can be. A
  // direction along the world up takes the horizontal axis it tilts towards
  // as its up instead. A null or zero direction changes nothing.
  void SetForward(const math::Float3* direction);
  // As SetForward with an up of the caller's; nothing when either is null.
  void SetForwardUp(const math::Float3* forward, const math::Float3* up);
  // Normalises the quaternion (a zero one becomes the identity) and derives
  // the matrix and the axes from it.
  void Rebuild();

  void GetQuaternion(math::Quaternion* destination) const;
  void SetQuaternion(const math::Quaternion* q);
  // The current rotation followed by q.
  void Multiply(const math::Quaternion* q);
  // The current rotation followed by `angle` radians about the axis (normalised
  // here); nothing for a null or zero axis.
  void RotateAboutAxis(float angle, const math::Float3* axis);
  void RotateAboutUp(float angle);  // about the record's own up axis
  // Turns the fraction t of the way to the target along the shorter arc.
  void Slerp(float t, const math::Quaternion* target);
  // The angles of the matrix, each in [0, 2 pi): pitch about x, heading
  // about y, roll about z. Nothing when any output is null.
  void ExtractAngles(float* pitch, float* yaw, float* roll) const;
};

static_assert(sizeof(Orientation) == 116);
static_assert(std::is_standard_layout_v<Orientation> && std::is_trivially_copyable_v<Orientation>);
