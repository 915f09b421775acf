#pragma once
// Between the engine's placement (position and `Orientation`) and the
// physics library's transforms, for the physics layer's own files.
#include <btBulletDynamicsCommon.h>

#include "engine/core/orientation.h"
#include "platform/math/vector.h"

inline btVector3 ToBt(const math::Float3& v) { return {v.x, v.y, v.z}; }
inline math::Float3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

void OrientationToQuaternion(const Orientation& orientation, btQuaternion* quaternion);
// The rotation of the orientation's quaternion at the position.
void MakeBodyTransform(btTransform* transform, const math::Float3& position, const Orientation& orientation);
// Where the body stands now (its world transform, not its motion state's).
void GetBodyTransform(const btRigidBody* body, math::Float3* position, Orientation* orientation);
// The origin as the position, the orientation rebuilt from the quaternion of
// the rotation part.
void MatrixToPosOrientation(const btTransform& transform, math::Float3* position, Orientation* orientation);
