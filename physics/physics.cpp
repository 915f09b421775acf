#include "physics/physics.h"

#include "engine/engine.h"
#include "physics/cargo.h"
#include "physics/loader_grab.h"
#include "platform/math/matrix.h"
#include "render/d3dmain.h"


void OnObjectDeletedPhysics(HOBJECT object) {
  if (!object) return;
  // A held bale's joints would outlive its body.
  ReleaseGrabOf(object);
  ForgetTruckCargo(object);
  // Also without a body: an attachment keeps its shape and motion state
  // while its body is its vehicle's.
  Physics.RemoveObjectBody(object);
  SafeRelease(&object->pCBRash);
  RemoveTruck(object);
}

void MakeTruckForObject(HOBJECT object) {
  if (!object || object->type != OBJ_MESH || object->hTruck || Physics.m_dwVehicleDscs == 0) return;
  if (VehicleDsc* dsc = GetVehicleDscByName(object->szFileName)) AddTruck(dsc, object);
}

void ReleasePhysicsCompanion(PhysicsCompanion*) {}
void FreePhysicsAttachment(PhysicsAttachment*) {}

