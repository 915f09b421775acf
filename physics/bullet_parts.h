#pragma once
// Freeing the library's joints and bodies, for the physics layer's own
// files: each is taken out of the world when there is one (a world already
// left has let go of them), deleted and its pointer cleared.
#include <btBulletDynamicsCommon.h>

#include "physics/physics.h"

template <typename Joint>
void RemoveJoint(Joint*& joint) {
  if (!joint) return;
  if (Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->removeConstraint(joint);
  delete joint;
  joint = nullptr;
}

inline void RemoveBody(btRigidBody*& body) {
  if (!body) return;
  if (Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->removeRigidBody(body);
  delete body;
  body = nullptr;
}

// A body that owns its motion state and its shape (and a compound's children).
inline void RemoveOwningBody(btRigidBody*& body) {
  if (!body) return;
  btMotionState* state = body->getMotionState();
  btCollisionShape* shape = body->getCollisionShape();
  RemoveBody(body);
  delete state;
  if (auto* compound = dynamic_cast<btCompoundShape*>(shape)) {
    for (int i = compound->getNumChildShapes() - 1; i >= 0; --i) delete compound->getChildShape(i);
  }
  delete shape;
}
