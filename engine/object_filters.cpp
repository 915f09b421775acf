/*
 * Decides for one candidate object at a time whether a search or a ray may count it. The filters
 * share one signature, candidate first and the asking object second, and return false for a null
 * candidate. The helpers read the candidate without a test, so a filter must check for null before
 * calling them. FilterRayTest also depends on the shared exclusions, which have to be set before
 * the test runs.
 */
#include "engine/object_filters.h"

#include "physics/physics.h"
#include "player/player.h"

RayTestExclusions g_RayTestExclusions;

namespace {

// FilterGroundSurface tests these as bits, while the other filters compare the whole value, so
// 0x2800 is refused as ground but differs from both kinds elsewhere.
constexpr uint32_t kKindVehicleBody = 0x800;
constexpr uint32_t kKindVehiclePart = 0x2000;

// The engine object of the player's vehicle.
bool IsPlayer(HOBJECT o) { return o == Player.DrivenVehicle(); }

// False when no truck is driven.
bool IsPlayersFirstImplement(HOBJECT o) { return Player.DrivenTruck() && o == Player.DrivenTruck()->hRearPartner; }

bool IsMeshOrSkinned(HOBJECT o) { return o->type == OBJ_MESH || o->type == OBJ_SKINNED; }

// The test most filters share: a mesh or skinned mesh other than self and
// the player's, and no ladder.
bool IsOtherMesh(HOBJECT o, HOBJECT self) { return IsMeshOrSkinned(o) && o != self && !IsPlayer(o) && !o->bLadder; }

}  // namespace

bool FilterNever(HOBJECT, HOBJECT) { return false; }

bool FilterNotPlayer(HOBJECT o, HOBJECT) { return o && !IsPlayer(o) && o->flags3 != 128 && !o->bLadder; }

bool FilterGroundSurface(HOBJECT o, HOBJECT self) {
  if (!o || o == self || o->hTruck || (o->flags3 & (kKindVehicleBody | kKindVehiclePart))) return false;
  return o->bTerrainMesh || o->bRoadMesh || o->bSurface || (o->flags & FLAG_MATRICES);
}

bool FilterFlaggedObject(HOBJECT o, HOBJECT self) { return o && o != self && o->bSurface; }

bool FilterTerrainMesh(HOBJECT o, HOBJECT self) { return o && o != self && o->bTerrainMesh; }

bool FilterNotKind800Or2000(HOBJECT o, HOBJECT self) {
  return o && o != self && !o->bVehicle && o->flags3 != kKindVehicleBody && o->flags3 != kKindVehiclePart;
}

bool FilterNonTreeNotPlayer(HOBJECT o, HOBJECT self) {
  return o && o != self && !IsPlayer(o) && !IsPlayersFirstImplement(o) && !o->bTree;
}

bool FilterKind800(HOBJECT o, HOBJECT self) { return o && o != self && o->bVehicle && o->flags3 == kKindVehicleBody; }

// Parts of a truck pass too, unless that truck lets probes through.
bool FilterNotPlayerNotSkinned(HOBJECT o, HOBJECT self) {
  return o && o != self && !IsPlayer(o) && o->type != OBJ_SKINNED && o->flags3 != 8 && !o->bLadder &&
         (!o->hTruck || !o->hTruck->bProbesPass);
}

bool FilterBuildingPartMesh(HOBJECT o, HOBJECT self) {
  return o && IsOtherMesh(o, self) && o->hBuildingMarker && o->pBuilding;
}

bool FilterMeshNoProp(HOBJECT o, HOBJECT self) { return o && IsOtherMesh(o, self) && !o->bProp; }

// Only the asking object and ladders are refused; the player's vehicle passes.
bool FilterNotExcluded(HOBJECT o, HOBJECT self) { return o && o != self && !o->bLadder; }

bool FilterNotSelf(HOBJECT o, HOBJECT self) { return o && o != self; }

bool FilterMeshNotPlayer(HOBJECT o, HOBJECT self) { return o && IsOtherMesh(o, self); }

bool FilterMeshNotTerrain(HOBJECT o, HOBJECT self) { return o && IsMeshOrSkinned(o) && o != self && !o->bTerrainMesh; }

bool FilterStaticMeshNotPlayer(HOBJECT o, HOBJECT self) {
  // 2 and 16 must match exactly, but 0x100 counts as a bit: 0x102 is refused, 3 is not.
  return o && o->type == OBJ_MESH && IsOtherMesh(o, self) && o->flags3 != 2 && o->flags3 != 16 && !(o->flags3 & 0x100);
}

bool FilterVehicleOrMarked(HOBJECT o, HOBJECT) {
  // The asking object isn't compared, so it can match itself.
  return o && (o->hTruck || o->bLooseObject || o->bPalletBox || o->bAnimal);
}

bool FilterRayTest(HOBJECT o, HOBJECT) {
  const RayTestExclusions& x = g_RayTestExclusions;
  // Empty ignore slots exclude nothing, because a null candidate has already been refused.
  if (!o || o == x.hIgnore[0] || o == x.hIgnore[1] || o->bLadder) return false;
  return !(x.bSkipKind4 && o->flags3 == 4) && !(x.bSkipKind2 && o->flags3 == 2) && !(x.bSkipKind16 && o->flags3 == 16);
}
