// The terrain's render meshes, built on the terrain worker into the fixed
// CPU arrays: the far rings around the camera, the environment rings, and
// the inner, detail and Z meshes of the 385 x 385 window around the player.
// Every vertex carries the state of the field plant under it.
#include <algorithm>
#include <cmath>

#include "engine/core/color.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

// Fills the vertex and index arrays of five terrain meshes. BuildFarMesh and BuildEnvMesh find the
// camera's grid line with FarCameraCell, lay rings around it and emit larger quads further out,
// while BuildNearMeshes walks a window placed by the current sector in passes of different cell
// sizes. Corner vertices come from GridVertex, which has ComputeFieldWeights set the field weights
// and darken the colours. A builder resets the Build counters of its meshes before appending to
// them. dwElements counts triangles in the far and environment meshes but indices in the other
// three, so capacity tests and index offsets differ.
constexpr uint32_t kWindowSide = 385;  // vertices of the window along each axis
constexpr float kWindowSideF = 385.0f;
constexpr float kUnderlayOffset = -1.8f;

// The field-state slots of the field weights.
constexpr int kPloughedSlot = 1, kCultivatedSlot = 2, kSownSlot = 3;

// The edge of a field, two plants inside it, and deeper.
constexpr float kEdgeWeight = 0.021f, kNearWeight = 0.075f, kDeepWeight = 0.12f;
constexpr float kDamping = 6.0f;
// Lies between zero and the smallest negated weight, -0.021, so a plant that is spread but not
// sprayed stays distinct from one that is both.
constexpr float kSpreadOnlyMark = -0.01f;

// Texture coordinates of a quad's corners Q1..Q4.
struct QuadTex {
  float uv[8];
};
// The pairs follow the corner order of AppendQuad: (x1, z1), (x2, z1), (x1, z2), (x2, z2). V is
// flipped, so a growing row gives a falling V.
QuadTex CellTex(float ua, float ub, float va, float vb) {
  return {{ua, 1.0f - va, ub, 1.0f - va, ua, 1.0f - vb, ub, 1.0f - vb}};
}

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

math::Float4 Damped(const math::Float4& c, float l) {
  const float d = kDamping * l;
  return {Clamp01(c.x - d), Clamp01(c.y - d), Clamp01(c.z - d), Clamp01(c.w - d)};
}

math::Float3 Half(const math::Float3& a, const math::Float3& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}
math::Float4 Half(const math::Float4& a, const math::Float4& b) {
  return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, (a.w + b.w) * 0.5f};
}

float Distance(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A ring's bound: the camera line plus or minus the radius in lines, kept
// to [m, side - m - 1] (a bound below m becomes m).
int32_t RingBound(int32_t camera, float radius, float spacing, int32_t sign, int32_t m, uint32_t side) {
  // Far more lines than any grid holds would not fit the integer.
  const float lines = std::min(std::trunc(radius / spacing), 100000.0f);
  const int32_t bound = camera + sign * static_cast<int32_t>(std::max(lines, 0.0f));
  // The lower limit is applied last and wins on a small grid: with side 10 and m 7 the upper limit
  // is 2, yet both bounds become 7 and the ring is empty.
  return std::max(std::min(bound, static_cast<int32_t>(side) - m - 1), m);
}

// Vertex lines, not world units: columns ca to cb and rows ra to rb.
struct Ring {
  int32_t ca, cb, ra, rb;
  // Both ends of [a, a + step] lie strictly inside the ring shrunk by the margin.
  bool Covers(int32_t x, int32_t z, int32_t step, int32_t margin) const {
    auto inside = [](int32_t v, int32_t lo, int32_t hi) { return v > lo && v < hi; };
    return inside(x, ca + margin, cb - margin) && inside(x + step, ca + margin, cb - margin) &&
           inside(z, ra + margin, rb - margin) && inside(z + step, ra + margin, rb - margin);
  }
};

Ring MakeRing(int32_t cc, int32_t cr, float radius, float sx, float sz, int32_t m, uint32_t w, uint32_t l) {
  return {RingBound(cc, radius, sx, -1, m, w), RingBound(cc, radius, sx, 1, m, w), RingBound(cr, radius, sz, -1, m, l),
          RingBound(cr, radius, sz, 1, m, l)};
}

// The quality slider's low range shortens the rings.
bool LowQuality(float slider) { return slider >= 0.0f && slider <= 0.33f; }

}  // namespace

// Replaces the vertex's field weights, damps its colours when a field plant lies under it, and
// returns the spray and spread mark. The colours are changed in place, so a second call on the
// same vertex would darken it again.
float ETerrain::ComputeFieldWeights(TerrainVertex& vertex) {
  vertex.vFieldWeights = {};
  uint32_t field = 0, idx = 0, col = 0, row = 0;
  const PlantRec* plant = FieldMgr.FindPlantAt(vertex.vPos, &field, &idx, &col, &row);
  if (!plant || field >= FieldMgr.m_dwFields) return 0.0f;
  const FieldRec& f = FieldMgr.m_Fields[field];
  if (!f.pPlants || !f.dwPlants) return 0.0f;
  const uint32_t nc = f.dwColumns, nr = f.dwRows;
  // A field may hold fewer plants than its grid has cells; those cells are out.
  auto out = [&f](uint32_t k) { return k >= f.dwPlants || !(PlantFlags(f.pPlants[k]) & PF_IN_FIELD); };

  // The row and column tests come before each neighbour's index, so idx - 1 or idx - nc cannot
  // wrap below zero or reach into the adjoining row.
  bool border = row == 0 || col == 0 || col == nc - 1 || row == nr - 1 || (col > 0 && out(idx - 1)) ||
                (col < nc - 1 && out(idx + 1)) || (row > 0 && out(idx - nc)) || (row < nr - 1 && out(idx + nc));
  // Diagonal cells two rows away, taken on the left where two columns exist there and otherwise on
  // the right. With 10 columns, row 4 and column 5 give idx 45, which probes 23 (row 2, column 3)
  // and 63 (row 6, column 3).
  if (col > 1)
    border = border || (row > 1 && out(idx - 2 * nc - 2)) || (row + 2 < nr && out(idx + 2 * nc - 2));
  else if (col + 2 < nc)
    border = border || (row > 1 && out(idx - 2 * nc + 2)) || (row + 2 < nr && out(idx + 2 * nc + 2));
  const bool near = row == 1 || col == 1 || col + 2 == nc || row + 2 == nr || (col > 1 && out(idx - 2)) ||
                    (col + 2 < nc && out(idx + 2)) || (row > 1 && out(idx - 2 * nc)) ||
                    (row + 2 < nr && out(idx + 2 * nc));
  const float l = border ? kEdgeWeight : near ? kNearWeight : kDeepWeight;

  const uint32_t flags = PlantFlags(*plant);
  // The slots index the floats from x onward, so the members of Float4 must stay contiguous with x
  // first. At most one slot is set: sown outranks cultivated, which outranks ploughed.
  float* weights = &vertex.vFieldWeights.x;
  if (flags & PF_SOWN)
    weights[kSownSlot] = l;
  else if (flags & PF_CULTIVATED)
    weights[kCultivatedSlot] = l;
  else if (flags & PF_PLOUGHED)
    weights[kPloughedSlot] = l;
  // Damping applies to any plant found, even one with none of the three soil flags.
  vertex.vColour = Damped(vertex.vColour, l);
  vertex.vColour2 = Damped(vertex.vColour2, l);

  // The sign carries the spreading and the size the spraying: for a deep plant, sprayed gives
  // 0.12, sprayed and spread -0.12, spread alone -0.01, neither 0.
  const bool sprayed = (flags & PF_SPRAYED) != 0;
  if (flags & PF_SPREAD) return sprayed ? -l : kSpreadOnlyMark;
  return sprayed ? l : 0.0f;
}

// Does no bounds check, so x and z must already lie inside the grid. The offset is added before
// the plant lookup, which therefore sees the shifted height. Absent normals become straight up and
// absent colours become the conversion of 0.
TerrainVertex ETerrain::GridVertex(uint32_t x, uint32_t z, float offset, float* mark) const {
  const uint32_t k = z * m_dwWidth + x;
  TerrainVertex v;
  v.vPos = m_vPos[k];
  v.vPos.y += offset;
  v.vNormal = m_vNormal ? m_vNormal[k] : math::Float3{0.0f, 1.0f, 0.0f};
  v.vColour = ColorToFloat4(m_dwColour ? m_dwColour[k] : 0u);
  v.vColour2 = ColorToFloat4(m_dwColour2 ? m_dwColour2[k] : 0u);
  *mark = ComputeFieldWeights(v);
  return v;
}

// Writes four vertices and two triangles that share the (x1, z1) to (x2, z2) diagonal. Capacity
// must be checked by the caller, who also advances dwElements, because its unit depends on the
// mesh; only dwVertices is advanced here.
void ETerrain::AppendQuad(TerrainMesh& mesh, uint32_t firstIndex, uint32_t x1, uint32_t z1, uint32_t x2,
                          uint32_t z2, float offset, const float* texcoords, bool keepMark) {
  const uint32_t base = mesh.Build.dwVertices;
  const uint32_t xs[4] = {x1, x2, x1, x2}, zs[4] = {z1, z1, z2, z2};
  for (int q = 0; q < 4; ++q) {
    float mark = 0.0f;
    TerrainVertex v = GridVertex(xs[q], zs[q], offset, &mark);
    v.vTex = {texcoords ? texcoords[2 * q] : 0.0f, texcoords ? texcoords[2 * q + 1] : 0.0f, keepMark ? mark : 0.0f};
    mesh.pVertices[base + q] = v;
  }
  uint32_t* index = &mesh.pIndices[firstIndex];
  const uint32_t order[6] = {0, 2, 3, 3, 1, 0};
  for (int i = 0; i < 6; ++i) index[i] = base + order[i];
  mesh.Build.dwVertices += 4;
}

// A sector outside the physics grid or past its array counts as not detailed, so AddFarQuad keeps
// the quad there.
bool ETerrain::IsDetailedVertex(uint32_t x, uint32_t z) const {
  const uint32_t c = x / kSectorCells, r = z / kSectorCells;
  if (c >= m_dwTerrainPhysicsW || r >= m_dwTerrainPhysicsL) return false;
  const uint32_t index = r * m_dwTerrainPhysicsW + c;
  return index < m_dwTerrainPhysics && m_pTerrainPhysics[index].bDetailed;
}

void ETerrain::AddFarQuad(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, float offset) {
  TerrainMesh& mesh = m_FarMesh;
  // dwElements holds triangles here, hence the factor 3. The last quad accepted starts at vertex
  // 179992 and index 359988; any later one is dropped silently.
  if (mesh.Build.dwVertices >= 179996 || 3 * mesh.Build.dwElements >= 359994) return;
  // The quad is left out only when all four corners fall in detailed sectors; one corner outside
  // is enough to keep it.
  if (m_pTerrainPhysics && IsDetailedVertex(x1, z1) && IsDetailedVertex(x2, z1) && IsDetailedVertex(x1, z2) &&
      IsDetailedVertex(x2, z2))
    return;
  AppendQuad(mesh, 3 * mesh.Build.dwElements, x1, z1, x2, z2, offset, nullptr, true);
  mesh.Build.dwElements += 2;
}

void ETerrain::AddEnvQuad(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2) {
  TerrainMesh& mesh = m_EnvMesh;
  if (mesh.Build.dwVertices >= 179996 || 3 * mesh.Build.dwElements >= 359994) return;
  // The mark is dropped, so the third texture coordinate is 0, but the field weights and damped
  // colours still apply.
  AppendQuad(mesh, 3 * mesh.Build.dwElements, x1, z1, x2, z2, 0.0f, nullptr, false);
  mesh.Build.dwElements += 2;
}

void ETerrain::AddDetailCell(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, float ua, float ub, float va,
                             float vb) {
  TerrainMesh& mesh = m_DetailMesh;
  if (mesh.Build.dwVertices >= 79996) {
    Console.Print("PHYS_TERRAIN_DETAILED_VERTICES exceeded!");
    return;
  }
  // dwElements holds indices here. At 4 vertices and 6 indices a cell, both limits are reached
  // after the same 19999 cells.
  if (mesh.Build.dwElements >= 119994) {
    Console.Print("PHYS_TERRAIN_DETAILED_INDICES exceeded!");
    return;
  }
  if (x2 >= m_dwWidth || z2 >= m_dwLength) return;
  const QuadTex tex = CellTex(ua, ub, va, vb);
  AppendQuad(mesh, mesh.Build.dwElements, x1, z1, x2, z2, 0.0f, tex.uv, true);
  mesh.Build.dwElements += 6;
}

void ETerrain::AddZCell(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, float offset, float ua, float ub,
                        float va, float vb) {
  TerrainMesh& mesh = m_ZMesh;
  if (mesh.Build.dwVertices >= 79994 || mesh.Build.dwElements >= 119992) return;
  if (x1 >= m_dwWidth || x2 >= m_dwWidth || z1 >= m_dwLength || z2 >= m_dwLength) return;
  const uint32_t base = mesh.Build.dwVertices;
  const QuadTex tex = CellTex(ua, ub, va, vb);
  // Appended with no offset so that the plant lookup and the distance below use the true ground
  // height; the dip is added afterwards.
  AppendQuad(mesh, mesh.Build.dwElements, x1, z1, x2, z2, 0.0f, tex.uv, true);
  // The dip: the full offset at the camera, less of it further out on
  // ground that faces up.
  for (uint32_t q = 0; q < 4; ++q) {
    TerrainVertex& v = mesh.pVertices[base + q];
    const float d = Clamp01(Distance(m_BuildView.vCamera, v.vPos) * 0.01f);
    // With offset -1.8 and a normal pointing straight up, the dip is 1.8 at the camera, about 1.46
    // at 50 units and 0.45 from 100 units on. A zero offset leaves the height alone.
    v.vPos.y += offset - d * d * v.vNormal.y * 0.75f * offset;
  }
  mesh.Build.dwElements += 6;
}

// Splits one grid cell into 3 x 3 vertices and eight triangles. Slots run row by row: the grid
// corners take 0, 2, 6 and 8, and the rest are interpolated.
void ETerrain::AddInnerCell(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, float ua, float ub, float va,
                            float vb) {
  TerrainMesh& mesh = m_InnerMesh;
  if (mesh.Build.dwVertices >= 119990) {
    Console.Print("PHYS_TERRAIN_DETAILED_VERTICES_IN exceeded!");
    return;
  }
  if (mesh.Build.dwElements >= 279976) {
    Console.Print("PHYS_TERRAIN_DETAILED_INDICES_IN exceeded!");
    return;
  }
  if (x2 >= m_dwWidth || z2 >= m_dwLength) return;
  TerrainVertex* v = &mesh.pVertices[mesh.Build.dwVertices];
  const uint32_t corners[4][2] = {{x1, z1}, {x2, z1}, {x1, z2}, {x2, z2}};
  const int cornerSlots[4] = {0, 2, 6, 8};
  const QuadTex tex = CellTex(ua, ub, va, vb);
  for (int q = 0; q < 4; ++q) {
    float mark = 0.0f;
    v[cornerSlots[q]] = GridVertex(corners[q][0], corners[q][1], 0.0f, &mark);
    v[cornerSlots[q]].vTex = {tex.uv[2 * q], tex.uv[2 * q + 1], mark};
  }
  // Each midpoint from the two vertices it halves, as already damped.
  const int halves[5][3] = {{1, 0, 2}, {7, 6, 8}, {3, 0, 6}, {5, 2, 8}, {4, 0, 8}};
  for (const auto& h : halves) {
    const TerrainVertex &a = v[h[1]], &b = v[h[2]];
    TerrainVertex& m = v[h[0]];
    m.vPos = Half(a.vPos, b.vPos);
    m.vNormal = Half(a.vNormal, b.vNormal);
    m.vColour = Half(a.vColour, b.vColour);
    m.vColour2 = Half(a.vColour2, b.vColour2);
    const float u = LerpClamped(a.vTex.x, b.vTex.x, 0.5f), w = LerpClamped(a.vTex.y, b.vTex.y, 0.5f);
    // Runs after the colours are averaged, so a midpoint over a plant is damped once more on top
    // of its corners' damping. Its weights come from the plant under the midpoint itself, not from
    // the corners.
    m.vTex = {u, w, ComputeFieldWeights(m)};
  }
  constexpr uint32_t kOrder[24] = {0, 3, 4, 4, 1, 0, 1, 4, 5, 5, 2, 1, 3, 6, 7, 7, 4, 3, 4, 7, 8, 8, 5, 4};
  uint32_t* index = &mesh.pIndices[mesh.Build.dwElements];
  for (int i = 0; i < 24; ++i) index[i] = mesh.Build.dwVertices + kOrder[i];
  mesh.Build.dwVertices += 9;
  mesh.Build.dwElements += 24;
}

// Needs positions and non-zero sides, which both callers check first. The 64-bit product keeps the
// last index from wrapping.
bool ETerrain::FarCameraCell(int32_t* column, int32_t* row, float* sx, float* sz) const {
  const math::Float3 &first = m_vPos[0], &last = m_vPos[uint64_t{m_dwWidth} * m_dwLength - 1];
  *sx = (last.x - first.x) / static_cast<float>(m_dwWidth);
  *sz = (last.z - first.z) / static_cast<float>(m_dwLength);
  // Positions that do not increase would divide by zero or run the rings backwards.
  if (!(*sx > 0.0f) || !(*sz > 0.0f)) return false;
  const float x = std::clamp(m_BuildView.vCamera.x, first.x, last.x);
  const float z = std::clamp(m_BuildView.vCamera.z, first.z, last.z);
  const auto line = [](float offset, float spacing, uint32_t side) {
    const int32_t v = static_cast<int32_t>(std::min(std::trunc(offset / spacing), static_cast<float>(side)));
    // Keeps the camera off the outermost lines: a camera at or before the first line gets 1, one
    // at the far end gets side - 2.
    return v == 0 ? 1 : std::min(v, static_cast<int32_t>(side) - 2);
  };
  *column = line(x - first.x, *sx, m_dwWidth);
  *row = line(z - first.z, *sz, m_dwLength);
  return true;
}

void ETerrain::BuildFarMesh() {
  if (!m_pVertexBuffer || !m_pIndexBuffer || !m_vPos || !m_dwWidth || !m_dwLength || !m_FarMesh.pVertices) return;
  m_iRebuildResult = 0;
  int32_t cc = 0, cr = 0;
  float sx = 0.0f, sz = 0.0f;
  // Cleared before the camera cell is sought, so a failure there leaves an empty mesh, whereas the
  // guard above leaves the previous one in place.
  m_FarMesh.Build = {};
  if (!FarCameraCell(&cc, &cr, &sx, &sz)) return;
  float r1 = 100.0f, r2 = 200.0f, r3 = 420.0f;
  if (LowQuality(m_BuildView.fQualitySlider)) r1 = 80.0f, r2 = 180.0f, r3 = 240.0f;
  // Keeps the second ring at least eight column spacings wider than the first. At spacing 20, 200
  // - 160 is below 100, so r2 becomes 260.
  if (r1 > r2 - 8.0f * sx) r2 = r1 + 8.0f * sx;
  const float r4 = m_BuildView.fFar;
  const Ring ring1 = MakeRing(cc, cr, r1, sx, sz, 1, m_dwWidth, m_dwLength);
  const Ring ring2 = MakeRing(cc, cr, r2, sx, sz, 3, m_dwWidth, m_dwLength);
  const Ring ring3 = MakeRing(cc, cr, r3, sx, sz, 7, m_dwWidth, m_dwLength);
  const Ring ring4 = MakeRing(cc, cr, r4, sx, sz, 15, m_dwWidth, m_dwLength);

  // A bound is at most side - 2 and x stays below it, so x + 2 reaches at most the grid's last
  // line.
  for (int32_t z = ring1.ra; z < ring1.rb; z += 2)
    for (int32_t x = ring1.ca; x < ring1.cb; x += 2) AddFarQuad(x, z, x + 2, z + 2, 0.0f);
  // Each coarser ring leaves out what the finer one inside it covers, all
  // but a margin of overlap, and lies a little lower so no seam opens.
  struct Pass {
    const Ring& ring;
    const Ring& inner;
    int32_t step, margin;
    float offset;
  };
  // With ring1 spanning columns 400 to 600, step 8 and margin 4, a quad is skipped only if x is
  // above 404 and x + 8 below 596, and its rows pass likewise.
  const Pass passes[] = {{ring2, ring1, 8, 4, -0.2f}, {ring3, ring2, 16, 16, -0.4f}, {ring4, ring3, 32, 24, -0.4f}};
  for (const Pass& p : passes)
    for (int32_t z = p.ring.ra; z < p.ring.rb - p.step; z += p.step)
      for (int32_t x = p.ring.ca; x < p.ring.cb - p.step; x += p.step)
        if (!p.inner.Covers(x, z, p.step, p.margin)) AddFarQuad(x, z, x + p.step, z + p.step, p.offset);
}

void ETerrain::BuildEnvMesh() {
  if (!m_pVertexBufferE || !m_pIndexBufferE || m_BuildView.bFastRender || !m_vPos || !m_dwWidth || !m_dwLength ||
      !m_EnvMesh.pVertices)
    return;
  m_iRebuildResult = 0;
  int32_t cc = 0, cr = 0;
  float sx = 0.0f, sz = 0.0f;
  m_EnvMesh.Build = {};
  if (!FarCameraCell(&cc, &cr, &sx, &sz)) return;
  const float w = LowQuality(m_BuildView.fQualitySlider) ? 120.0f : 320.0f;
  const Ring a = MakeRing(cc, cr, w, sx, sz, 7, m_dwWidth, m_dwLength);
  const Ring b = MakeRing(cc, cr, m_BuildView.fFar, sx, sz, 15, m_dwWidth, m_dwLength);
  // Unlike the far mesh, no height offset separates the two rings; they overlap by the margin of
  // 12 lines given to Covers.
  for (int32_t z = a.ra; z < a.rb - 16; z += 16)
    for (int32_t x = a.ca; x < a.cb - 16; x += 16) AddEnvQuad(x, z, x + 16, z + 16);
  for (int32_t z = b.ra; z < b.rb - 32; z += 32)
    for (int32_t x = b.ca; x < b.cb - 32; x += 32)
      if (!a.Covers(x, z, 32, 12)) AddEnvQuad(x, z, x + 32, z + 32);
}

void ETerrain::BuildNearMeshes() {
  if (!m_InnerMesh.pVertices || !m_dwTerrainPhysicsW || !m_dwTerrainPhysicsL) return;
  uint32_t cameraColumn = 0, cameraRow = 0;
  if (!GetCell(m_BuildView.vCamera, &cameraColumn, &cameraRow)) return;
  const uint32_t sc = m_dwCurrentSectorX, sr = m_dwCurrentSectorZ;
  // Sector 0 is refused because the window starts one sector before the current one, and the
  // unsigned sc - 1 would wrap. The counters are reset only after this, so a refused build keeps
  // the earlier meshes.
  if (sc < 1 || sc > m_dwTerrainPhysicsW - 1 || sr < 1 || sr > m_dwTerrainPhysicsL - 1) return;
  m_InnerMesh.Build = m_DetailMesh.Build = m_ZMesh.Build = {};
  const uint32_t x0 = kSectorCells * (sc - 1), z0 = kSectorCells * (sr - 1);
  // Signed 64-bit, so that subtracting a cell beyond the camera goes negative instead of wrapping.
  const int64_t cc = cameraColumn, cr = cameraRow;
  // Calls the pass for every window cell (i, j) on the step's lines, with
  // its distances in cells from the camera's cell; a row ends early once
  // the mesh is nearly full.
  auto forCells = [&](uint32_t step, const TerrainMesh* limited, auto&& pass) {
    for (uint32_t j = 0; j < kWindowSide; j += step)
      for (uint32_t i = 0; i < kWindowSide; i += step) {
        if (limited && limited->Build.dwVertices >= 79999) break;
        pass(i, j, std::llabs(cc - (x0 + i)), std::llabs(cr - (z0 + j)));
      }
  };
  auto line = [](uint32_t n) { return static_cast<float>(n) / kWindowSideF; };
  // A coarse cell on the window's last line spans one vertex, not the step.
  auto span = [](uint32_t n, uint32_t step) { return n == kWindowSide - 1 ? 1u : step; };

  // Covers at most 103 x 103 cells, which is 95481 vertices and 254616 indices, below both limits
  // of AddInnerCell.
  forCells(1, nullptr, [&](uint32_t i, uint32_t j, int64_t dx, int64_t dz) {
    if (dx <= 51 && dz <= 51)
      AddInnerCell(x0 + i, z0 + j, x0 + i + 1, z0 + j + 1, line(i), line(i + 1), line(j), line(j + 1));
  });
  // Starts at distance 50 while the inner mesh runs to 51, so the two overlap by two cells.
  forCells(1, &m_DetailMesh, [&](uint32_t i, uint32_t j, int64_t dx, int64_t dz) {
    if (!(dx < 50 && dz < 50) && dx < 70 && dz < 70)
      AddDetailCell(x0 + i, z0 + j, x0 + i + 1, z0 + j + 1, line(i), line(i + 1), line(j), line(j + 1));
  });
  forCells(2, &m_ZMesh, [&](uint32_t i, uint32_t j, int64_t dx, int64_t dz) {
    if (!(dx < 67 && dz < 67) && dx < 130 && dz < 130)
      AddZCell(x0 + i, z0 + j, x0 + i + span(i, 2), z0 + j + span(j, 2), 0.0f, line(i), line(i) + line(2), line(j),
               line(j) + line(2));
  });
  forCells(4, &m_ZMesh, [&](uint32_t i, uint32_t j, int64_t dx, int64_t dz) {
    if (!(dx < 125 && dz < 125))
      AddZCell(x0 + i, z0 + j, x0 + i + span(i, 4), z0 + j + span(j, 4), 0.0f, line(i), line(i) + line(4), line(j),
               line(j) + line(5));
  });
  // A coarse sheet dipped under the nearer ground, reaching 96 cells from the camera beneath the
  // finer passes.
  forCells(8, &m_ZMesh, [&](uint32_t i, uint32_t j, int64_t dx, int64_t dz) {
    if (dx <= 96 && dz <= 96)
      AddZCell(x0 + i, z0 + j, x0 + i + span(i, 8), z0 + j + span(j, 8), kUnderlayOffset, line(i),
               line(i) + line(8), line(j), line(j) + line(9));
  });

  // The window may run past the grid. The cell functions refuse such cells, but these direct reads
  // must be clamped to the last line.
  const auto corner = [this](uint32_t x, uint32_t z) {
    return m_vPos[std::min(z, m_dwLength - 1) * m_dwWidth + std::min(x, m_dwWidth - 1)];
  };
  m_vWindowMin = corner(x0, z0);
  m_vWindowMax = corner(x0 + kWindowSide - 1, z0 + kWindowSide - 1);
  m_vWindowCentre = m_vWindowMin + (m_vWindowMax - m_vWindowMin) * 0.5f;
  m_fWindowWidth = m_fWindowLength = kWindowSideF;
}
