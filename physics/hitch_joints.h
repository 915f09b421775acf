#pragma once
// The joints of couplings and attachment bodies, for the physics layer's
// own files: a 6DOF joint between two bodies at points of their own spaces
// (identity rotations), and the limits the updates move each frame.
#include <btBulletDynamicsCommon.h>

#include "platform/math/vector.h"

struct JointLimits {
  btVector3 linearLower{0, 0, 0}, linearUpper{0, 0, 0};
  btVector3 angularLower{0, 0, 0}, angularUpper{0, 0, 0};
};

// A new joint with the limits, added to the world with collisions between
// its two bodies off; iterations 0 keeps the library's default. Null
// without a world or a body.
btGeneric6DofConstraint* AddPointJoint(btRigidBody* a, const btVector3& atA, btRigidBody* b, const btVector3& atB,
                                       const JointLimits& limits, int iterations);
// Nothing for a null joint or one that is no 6DOF joint.
void SetJointLimits(btTypedConstraint* joint, const JointLimits& limits);
void SetAngularLimits(btTypedConstraint* joint, const btVector3& lower, const btVector3& upper);
inline btVector3 PointOf(const math::Float4& p) { return {p.x, p.y, p.z}; }
