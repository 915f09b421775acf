#pragma once
// Filters of segment and ray queries: each decides, object by object,
// whether a hit on the candidate counts. `self` is the object the query
// runs for (may be null); a null candidate never counts.
#include "engine/object.h"

using ObjectFilterFn = bool (*)(HOBJECT candidate, HOBJECT self);

bool FilterNever(HOBJECT candidate, HOBJECT self);
bool FilterNotPlayer(HOBJECT candidate, HOBJECT self);
bool FilterGroundSurface(HOBJECT candidate, HOBJECT self);
bool FilterFlaggedObject(HOBJECT candidate, HOBJECT self);
bool FilterTerrainMesh(HOBJECT candidate, HOBJECT self);
bool FilterNotKind800Or2000(HOBJECT candidate, HOBJECT self);
bool FilterNonTreeNotPlayer(HOBJECT candidate, HOBJECT self);
bool FilterKind800(HOBJECT candidate, HOBJECT self);
bool FilterNotPlayerNotSkinned(HOBJECT candidate, HOBJECT self);
bool FilterBuildingPartMesh(HOBJECT candidate, HOBJECT self);
bool FilterMeshNoProp(HOBJECT candidate, HOBJECT self);
bool FilterNotExcluded(HOBJECT candidate, HOBJECT self);
bool FilterNotSelf(HOBJECT candidate, HOBJECT self);
bool FilterMeshNotPlayer(HOBJECT candidate, HOBJECT self);
bool FilterMeshNotTerrain(HOBJECT candidate, HOBJECT self);
bool FilterStaticMeshNotPlayer(HOBJECT candidate, HOBJECT self);
bool FilterVehicleOrMarked(HOBJECT candidate, HOBJECT self);
bool FilterRayTest(HOBJECT candidate, HOBJECT self);

// What the filtered ray test leaves out: two objects, and with each switch
// on the objects of kind word 4, 2 and 16.
struct RayTestExclusions {
  HOBJECT hIgnore[2] = {};
  bool bSkipKind4 = false;
  bool bSkipKind2 = false;
  bool bSkipKind16 = false;
};
extern RayTestExclusions g_RayTestExclusions;
