/*
 * Builds 6DOF joints and adjusts their limits: AddPointJoint sets the first limits through
 * SetJointLimits before the world sees the joint, and both setters can be used on it afterwards.
 */
#include "physics/hitch_joints.h"

#include "physics/physics.h"

btGeneric6DofConstraint* AddPointJoint(btRigidBody* a, const btVector3& atA, btRigidBody* b, const btVector3& atB,
                                       const JointLimits& limits, int iterations) {
  if (!Physics.m_dynamicsWorld || !a || !b) return nullptr;
  const btTransform frameA(btQuaternion::getIdentity(), atA);
  const btTransform frameB(btQuaternion::getIdentity(), atB);
  auto* joint = new btGeneric6DofConstraint(*a, *b, frameA, frameB, true);
  SetJointLimits(joint, limits);
  if (iterations > 0) joint->setOverrideNumSolverIterations(iterations);
  Physics.m_dynamicsWorld->addConstraint(joint, true);
  return joint;
}

void SetJointLimits(btTypedConstraint* joint, const JointLimits& limits) {
  // The type must be checked before the static_cast, which checks nothing itself; a header's
  // hinge, for one, is turned away here.
  if (!joint || joint->getConstraintType() != D6_CONSTRAINT_TYPE) return;
  auto* d6 = static_cast<btGeneric6DofConstraint*>(joint);
  // Equal lower and upper values lock an axis, so a default JointLimits holds the two bodies
  // rigidly together.
  d6->setLinearLowerLimit(limits.linearLower);
  d6->setLinearUpperLimit(limits.linearUpper);
  d6->setAngularLowerLimit(limits.angularLower);
  d6->setAngularUpperLimit(limits.angularUpper);
}

void SetAngularLimits(btTypedConstraint* joint, const btVector3& lower, const btVector3& upper) {
  if (!joint || joint->getConstraintType() != D6_CONSTRAINT_TYPE) return;
  auto* d6 = static_cast<btGeneric6DofConstraint*>(joint);
  d6->setAngularLowerLimit(lower);
  d6->setAngularUpperLimit(upper);
}
