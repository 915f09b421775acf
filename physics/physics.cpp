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
  // Kept, the wrapper or carrier would go on with whatever object takes the
  // freed slot, wrap it and give it a bale's body.
  if (Physics.m_hHeldBale == object) Physics.m_hHeldBale = nullptr;
  if (Physics.m_hBaleCandidate == object) Physics.m_hBaleCandidate = nullptr;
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

