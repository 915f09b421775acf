// Attachment bodies and joints: the rigid bodies a vehicle owns besides its
// chassis (physical attachments, a trailer's drawbar, a plough's front body,
// a bale trailer's load limiters) and their removal.
#include "engine/engine.h"
#include "physics/bullet_parts.h"
#include "physics/physics.h"

// Built with the attachment bodies and joints.
void AddAttachmentPhysics(HTRUCK*, VehicleDsc*, int32_t) {}
void EPhysics::CreateTruckDrawbar(VehicleDsc*, HOBJECT) {}
void EPhysics::AddFrontPistonBody(HOBJECT) {}
void DetachLinkedTool(HOBJECT) {}

void EPhysics::RemoveTruckDrawbar(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t) return;
  Engine.DeleteObject(t->hThillMesh);
  t->hThillMesh = nullptr;
  RemoveJoint(t->pDrawbarHinge);
  RemoveOwningBody(t->btDrawbar);
  Engine.DeleteObject(t->hDrawbar);
  t->hDrawbar = nullptr;
}

void EPhysics::RemoveFrontPistonBody(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t) return;
  RemoveJoint(t->pFPJoint);
  RemoveOwningBody(t->btFP);
}

void EPhysics::RemoveTruckVerticalLimits(HOBJECT vehicle) {
  HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t) return;
  for (btGeneric6DofConstraint*& joint : t->pVerticalLimiterJoints) RemoveJoint(joint);
  RemoveBody(t->PhysLimitVertical0);
  RemoveBody(t->PhysLimitVertical1);
  for (int i = 0; i < 2; ++i) {
    delete t->pVerticalLimiterShapes[i];
    t->pVerticalLimiterShapes[i] = nullptr;
    delete t->pVerticalLimiterStates[i];
    t->pVerticalLimiterStates[i] = nullptr;
  }
}
