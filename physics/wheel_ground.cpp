/*
 * Forwards the wheels' questions and presses to the global Terrain, through one replaceable
 * pointer. A press takes two calls: FindPressable turns a point into direct pointers to one
 * sample's height, base height and touch byte, and Press writes through them and then reports the
 * sector as touched. SyncSectorEdges takes the same sector and sample numbers.
 */
#include "physics/wheel_ground.h"

#include "render/d3dmain.h"
#include "world/terrain.h"

namespace {

WheelGround g_TerrainGround;
WheelGround* g_pGround = &g_TerrainGround;

constexpr uint32_t kNoSector = 0xFFFFFFFF;

}  // namespace

WheelGroundSample WheelGround::Sample(const math::Float3& point) const {
  WheelGroundSample s;
  s.fSoftness = Terrain.GetSurfaceSoftness(point, &s.bOnTerrain, &s.bInField, &s.dwFieldIndex, &s.bOverWater,
                                           &s.dwLayer, &s.fWaterTop);
  return s;
}

bool WheelGround::CanPress() const {
  return Terrain.m_pTerrainPhysics && Terrain.m_dwTerrainPhysics > 0 && g_D3DMain.m_VideoSettings.TerrainDetail >= 0;
}

bool WheelGround::FindPressable(const math::Float3& point, PressableSample* sample) {
  uint32_t column = 0, row = 0, index = kNoSector, at = kNoSector;
  Terrain.GetSector(&point, &column, &row, &index, &at);
  // kNoSector is the largest uint32_t, so an index GetSector left unset is refused here, before
  // the sector array is read.
  if (index >= Terrain.m_dwTerrainPhysics || !Terrain.m_pTerrainPhysics) return false;
  TerrainSector& sector = Terrain.m_pTerrainPhysics[index];
  if (!sector.bDetailed || !sector.pHeights || !sector.pBase || !sector.pTouch || at >= sector.dwSamples)
    return false;
  *sample = {index, at, &sector.pHeights[at], &sector.pBase[at], &sector.pTouch[at]};
  return true;
}

bool WheelGround::Press(const PressableSample& s, float height) {
  // The sample's own arrays, found by FindPressable: index 0 of them is the sample.
  if (!ETerrain::PressSample(s.pHeight, s.pBase, s.pTouch, 0, height)) return false;
  Terrain.NoteTouched(s.dwSector);
  return true;
}

void WheelGround::SyncSectorEdges(uint32_t sector, uint32_t sample) { Terrain.SyncSectorEdges(sector, sample); }

void WheelGround::AddCoverageStamp(float value, int32_t kind, const math::Float3& position,
                                   const math::Float3& direction) {
  Terrain.AddCoverageStamp(value, kind, position, direction);
}

WheelGround& GetWheelGround() { return *g_pGround; }
// Stores the bare pointer and takes no ownership: a ground put here must stay alive until another,
// or null, replaces it.
void SetWheelGround(WheelGround* ground) { g_pGround = ground ? ground : &g_TerrainGround; }
