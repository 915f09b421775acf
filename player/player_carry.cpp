// Carrying things, the building store's slots and the crane hook.
#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/player.h"

void CPlayer::UpdateStorageSlots() {}
void CPlayer::UpdatePickTarget() {}
void CPlayer::UpdateMaterialTarget() {}
void CPlayer::DropCarriedObject() {}
void CPlayer::ThrowHaybox() {}

bool CPlayer::GetCraneHookState(HOBJECT* hook, Orientation* orientation, math::Float3* position) const {
  // On false the three outputs are left as they were, so a caller must test the result before
  // using them.
  if (!m_hCraneHook) return false;
  *hook = m_hCraneHook;
  *orientation = m_CraneHookOrientation;
  *position = m_vCraneHookPosition;
  return true;
}

void CPlayer::DeleteMaterialsFrom() {
  HOBJECT source = m_hMaterialsFrom;
  if (!source || !source->bUsed || source->bMaterialKeep) return;
  Console.PrintStr2("Deleting materials from ", source->szFileName);
  // Each vehicle with the HDS flag lets go of the object before it is deleted, or its hook and
  // slots would keep a handle to something gone. The search goes on after a match, since a hook
  // and several slots may name the same object.
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    HTRUCK* truck = o.type == OBJ_MESH ? o.hTruck : nullptr;
    if (!truck || !truck->pDsc || !truck->pDsc->HDS) continue;
    if (truck->hCraneHook == source) {
      Console.Print("Detaching hMaterialsFrom from HDS crane");
      truck->hCraneHook = nullptr;
    }
    for (HOBJECT& slot : truck->hCraneSlotObjects)
      if (slot == source) {
        Console.Print("Detaching hMaterialsFrom from HDS");
        slot = nullptr;
      }
  }
  Engine.DeleteObject(source);
  // Makes a second call return at once.
  m_hMaterialsFrom = nullptr;
}
