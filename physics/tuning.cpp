/*
 * Reads and changes the chassis box values in a vehicle's definition and rebuilds the Bullet
 * shapes made from them. Setting a box writes the shared definition first, then rebuilds each mesh
 * truck with the same file name, so vehicles of one kind stay alike. A rebuild turns the
 * definition's factors and the object's mesh bounds into half extents and an offset, hands the new
 * shapes to the truck and its body, and only then frees the old ones. Getting a box reads the same
 * six fields back.
 */
#include "physics/tuning.h"

#include <btBulletDynamicsCommon.h>

#include "engine/core/strings.h"
#include "engine/engine.h"
#include "physics/body_transform.h"

namespace {

// Unused objects count as having no truck, so leftovers in a freed object slot are not followed.
HTRUCK* TruckOf(HOBJECT vehicle) { return vehicle && vehicle->bUsed && vehicle->hTruck ? vehicle->hTruck : nullptr; }

void WriteBox(VehicleDsc& d, const VehicleBoxTuning& box) {
  d.mnoznik_fizyki_x = box.scale.x;
  d.mnoznik_fizyki_y = box.scale.y;
  d.mnoznik_fizyki_z = box.scale.z;
  d.przesuniecie_fizyki_prawo = box.right;
  d.przesuniecie_fizyki_gora = box.up;
  d.przesuniecie_fizyki_przod = box.forward;
}

}  // namespace

void ChassisBoxOf(const VehicleDsc& d, HOBJECT object, math::Float3* halfExtents, math::Float3* offset) {
  // With all factors 1, a mesh 2.4 wide and 5 long gives half extents of 1.3, 1 and 2.5: the width
  // gains 0.1 on each side, and the mesh's height plays no part.
  const math::Float3 size = object->localMax - object->localMin;
  *halfExtents = {(size.x * 0.5f + 0.1f) * d.mnoznik_fizyki_x, d.mnoznik_fizyki_y, size.z * d.mnoznik_fizyki_z * 0.5f};
  *offset = {d.przesuniecie_fizyki_prawo, d.przesuniecie_fizyki_gora, d.przesuniecie_fizyki_przod};
}

bool GetVehicleDscPhysicsBox(HOBJECT vehicle, VehicleBoxTuning* box) {
  if (!box) return false;
  const HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc) {
    *box = VehicleBoxTuning{};
    // The caller's box holds default values by now, not whatever it held before.
    return false;
  }
  const VehicleDsc& d = *truck->pDsc;
  box->scale = {d.mnoznik_fizyki_x, d.mnoznik_fizyki_y, d.mnoznik_fizyki_z};
  box->right = d.przesuniecie_fizyki_prawo;
  box->up = d.przesuniecie_fizyki_gora;
  box->forward = d.przesuniecie_fizyki_przod;
  return true;
}

void SetVehicleDscPhysicsBox(const VehicleBoxTuning& box, HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc) return;
  WriteBox(*truck->pDsc, box);
  // The given vehicle is normally among the matches, so it is rebuilt here too and needs no call
  // of its own.
  for (StrObject& o : Engine.m_Objects)
    if (o.bUsed && o.type == OBJ_MESH && o.hTruck && CompareNoCase(o.szFileName, vehicle->szFileName) == 0)
      RebuildChassisShape(box, &o);
}

void RebuildChassisShape(const VehicleBoxTuning& box, HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc) return;
  WriteBox(*truck->pDsc, box);
  ChassisBoxOf(*truck->pDsc, vehicle, &truck->vBoxHalf, &truck->vBoxOffset);
  btBoxShape* oldBox = truck->pChassisBox;
  btCompoundShape* oldCompound = truck->pChassisShape;
  auto* newBox = new btBoxShape(ToBt(truck->vBoxHalf));
  // A new shape starts with Bullet's default margin; copying the old one keeps contacts behaving
  // as before.
  if (oldBox) newBox->setMargin(oldBox->getMargin());
  auto* compound = new btCompoundShape(true, 0);
  compound->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(truck->vBoxOffset)), newBox);
  if (oldCompound) compound->setMargin(oldCompound->getMargin());
  truck->pChassisBox = newBox;
  truck->pChassisShape = compound;
  if (btRigidBody* chassis = truck->m_carChassis) {
    // The body must point at the new compound before the old one is deleted below.
    chassis->setCollisionShape(compound);
    if (btDiscreteDynamicsWorld* world = Physics.m_dynamicsWorld; world && chassis->getBroadphaseHandle()) {
      // The pair cache's compound algorithms hold the old children; left
      // there they would read the freed shapes on the next step.
      world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(chassis->getBroadphaseHandle(),
                                                                             world->getDispatcher());
      // Gives the broadphase the bounds of the new box at once.
      world->updateSingleAabb(chassis);
    }
  }
  // A Bullet compound does not own its children, so the box is detached first and both are deleted
  // separately.
  if (oldCompound && oldBox) oldCompound->removeChildShape(oldBox);
  delete oldCompound;
  delete oldBox;
}
