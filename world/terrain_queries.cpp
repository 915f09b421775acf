// What the game asks of the ground: the cell and height of a point, the
// softness of the surface under a wheel, and the sector and sample of a
// point for the deformation.
#include <algorithm>
#include <cmath>

#include "engine/object_filters.h"
#include "physics/physics.h"
#include "render/renderer.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

constexpr float kFieldSoftness = 0.95f;   // fields, water and objects
constexpr float kProbeDepth = 10.0f;      // the segments run this far down
constexpr float kWaterTopAbove = 1.0f;    // the water's top over its surface hit
constexpr float kWaterMargin = 0.08f;     // ground this close under the top counts as water
constexpr uint32_t kLayerThreshold = 38;  // a layer weighs at least this to count

// The truncation toward zero of a non-negative cell coordinate, accepted
// only below the limit; values the conversion cannot hold fail with it.
bool CellIndex(float value, uint32_t limit, uint32_t* index) {
  if (!(value > -1.0f && value < static_cast<float>(limit))) return false;  // NaN fails too
  *index = static_cast<uint32_t>(value);
  return *index < limit;
}

// The vertex line of a coordinate: floor(side/2) plus its truncation toward
// zero, clamped to the grid's first and last line.
uint32_t GridLine(uint32_t side, float coordinate) {
  const float half = static_cast<float>(side / 2);
  float t = std::trunc(coordinate);
  if (!(t >= -half)) t = -half;  // NaN too
  t = std::min(t, static_cast<float>(side - 1) - half);
  return static_cast<uint32_t>(half + t);
}

// The grid coordinate of a point, floor(side/2) plus it, clamped to the grid.
float GridCoordinate(uint32_t side, float coordinate) {
  const float f = static_cast<float>(side / 2) + coordinate;
  if (!(f >= 0.0f)) return 0.0f;
  return std::min(f, static_cast<float>(side - 1));
}

// The detailed sample line of a grid coordinate inside the sector that
// starts at `first`, kept within the sector: for points just below zero
// the truncated sector lies one vertex past them.
uint32_t SampleLine(float grid, uint32_t first) {
  const float s = std::trunc((grid - static_cast<float>(first)) * 4.0f);
  return static_cast<uint32_t>(std::clamp(s, 0.0f, static_cast<float>(ETerrain::kDetailedSide - 1)));
}

// The texture layer with the most weight among the six of a vertex, ties
// to the later one; the base layer 0 when none reaches the threshold.
int32_t DominantLayer(uint32_t colour, uint32_t colour2) {
  const uint32_t w[7] = {0,
                         (colour >> 16) & 0xFF,
                         (colour >> 8) & 0xFF,
                         colour & 0xFF,
                         (colour2 >> 16) & 0xFF,
                         (colour2 >> 8) & 0xFF,
                         colour2 & 0xFF};
  int32_t layer = w[1] >= kLayerThreshold ? 1 : 0;
  uint32_t most = std::max(w[1], kLayerThreshold);
  for (int32_t k = 2; k <= 6; ++k) {
    if (w[k] >= most) layer = k;
    most = std::max(most, w[k]);
  }
  return layer;
}

bool DownSegment(const math::Float3& from, ObjectFilterFn filter, SegmentHit* hit) {
  const math::Float3 to{from.x, from.y - kProbeDepth, from.z};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = filter;
  return IntersectSegment(&query, hit);
}

}  // namespace

bool ETerrain::GetCell(const math::Float3& point, uint32_t* column, uint32_t* row) const {
  if (!m_vPos || !m_vNormal || !m_dwWidth || !m_dwLength) return false;
  const math::Float3& origin = m_vPos[0];
  if (origin.x > point.x || origin.z > point.z) return false;
  const float inverse = 1.0f / m_Settings.fSpacing;
  uint32_t c = 0, r = 0;
  if (!CellIndex((point.x - origin.x) * inverse, m_dwWidth - 1, &c) ||
      !CellIndex((point.z - origin.z) * inverse, m_dwLength - 1, &r))
    return false;
  if (column) *column = c;
  if (row) *row = r;
  return true;
}

bool ETerrain::GetHeight(const math::Float3* point, float* height) const {
  uint32_t column = 0, row = 0;
  if (!point || !height || !GetCell(*point, &column, &row) || !m_vPos) return false;
  *height = m_vPos[row * m_dwWidth + column].y;
  return true;
}

float ETerrain::GetSurfaceSoftness(const math::Float3& point, bool* onTerrain, bool* inField, int32_t* fieldIndex,
                                   bool* onObject, int32_t* layer, float* objectTop) const {
  if (!onTerrain) return 0.0f;
  auto report = [&](bool terrain, bool field, bool object) {
    *onTerrain = terrain;
    if (inField) *inField = field;
    if (onObject) *onObject = object;
  };
  uint32_t field = 0;
  if (fieldIndex) *fieldIndex = 0;
  if (!m_dwColour || !m_dwColour2) {
    report(false, false, false);
    return 0.0f;
  }
  if (FieldMgr.FindFieldAt(point, &field)) {
    if (fieldIndex) *fieldIndex = static_cast<int32_t>(field);
    report(false, true, false);
    return kFieldSoftness;
  }
  uint32_t column = 0, row = 0;
  if (!GetCell(point, &column, &row)) {
    report(false, false, false);
    return 0.0f;
  }
  SegmentHit water, ground;
  const bool overWater = DownSegment(point, FilterFlaggedObject, &water);
  const float top = water.point.y + kWaterTopAbove;
  if (overWater && objectTop) *objectTop = top;
  if (!DownSegment(point, FilterNotKind800Or2000, &ground) || !ground.object) {
    report(false, false, false);
    return 0.0f;
  }
  if ((overWater && top + kWaterMargin > ground.point.y) || ground.object->bSurface) {
    report(false, false, true);
    return kFieldSoftness;
  }
  if (!ground.object->bTerrainMesh) {
    report(false, false, false);
    return 0.0f;
  }
  report(true, false, false);
  const uint32_t vertex = row * m_dwWidth + column;
  const int32_t dominant = DominantLayer(m_dwColour[vertex], m_dwColour2[vertex]);
  if (layer) *layer = dominant;
  return Renderer.m_TerrainTextures.rows[dominant].base2 * 0.01f;
}

void ETerrain::GetSector(const math::Float3* point, uint32_t* column, uint32_t* row, uint32_t* index,
                         uint32_t* sample) const {
  if (!point || !column || !row || !m_dwLength || !m_dwWidth || !m_pTerrainPhysics || !m_dwTerrainPhysics) return;
  const uint32_t c = GridLine(m_dwWidth, point->x) / kSectorCells;
  const uint32_t r = GridLine(m_dwLength, point->z) / kSectorCells;
  *column = c;
  *row = r;
  const uint32_t i = r * m_dwTerrainPhysicsW + c;
  if (index) *index = i;
  if (!sample || i >= m_dwTerrainPhysics || !m_pTerrainPhysics[i].bDetailed) return;
  const uint32_t sx = SampleLine(GridCoordinate(m_dwWidth, point->x), kSectorCells * c);
  const uint32_t sz = SampleLine(GridCoordinate(m_dwLength, point->z), kSectorCells * r);
  *sample = sz * kDetailedSide + sx;
}
