// The terrain's collision sectors: one static heightfield body per 128 x 128
// vertex cells in the physics world, coarse everywhere and detailed in the
// 3 x 3 sectors around the player, where the ground can be pressed down.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "player/player.h"
#include "world/terrain.h"

namespace {

constexpr const char* kObjectName = "terrain physics";
constexpr const char* kMarkerMesh = "prefabs\\special\\marker.x";
constexpr float kFriction = 1.3f;
constexpr float kCoarseScale = 2.0f;    // two vertex spacings between coarse samples
constexpr float kDetailedScale = 0.25f;  // four detailed samples per vertex spacing
constexpr float kHeightMargin = 1.0f;    // the shape's height range reaches this beyond the bounds
constexpr float kDetailedBelow = 0.02f;  // the detailed surface lies this far under the coarse one
constexpr float kDepressionUnit = 1.0f / 255.0f;
constexpr int kUpAxisY = 1;

float* AllocateHeights(uint32_t count) {
  return static_cast<float*>(btAlignedAlloc(static_cast<size_t>(count) * sizeof(float), 16));
}

template <typename T>
std::unique_ptr<T[]> AllocateZeroed(uint32_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// The low byte of the truncated depression in 1/255 units; one beyond any
// integer is no depression the bytes could have given.
int8_t DepressionByte(float difference) {
  const float units = difference * 255.0f;
  if (!(std::fabs(units) < 2147483648.0f)) return 0;
  return static_cast<int8_t>(static_cast<uint8_t>(static_cast<int32_t>(units) & 0xFF));
}

// The heightfield over the sector's heights: its range is that of the coarse
// bounds, shifted as the heights are, with a margin.
btHeightfieldTerrainShape* MakeShape(const TerrainSector& sector, uint32_t side, float scale) {
  const float half = (sector.vMax.y - sector.vMin.y) * 0.5f;
  auto* shape = new btHeightfieldTerrainShape(static_cast<int>(side), static_cast<int>(side), sector.pHeights.get(),
                                              1.0f, sector.vMin.y - half - kHeightMargin,
                                              sector.vMax.y - half + kHeightMargin, kUpAxisY, PHY_FLOAT, false);
  shape->setLocalScaling(btVector3(scale, 1.0f, scale));
  return shape;
}

// The body takes the new shape; the old one goes, and with it what the
// world had cached of it. The caller frees the old heights afterwards.
void ReplaceShape(TerrainSector& sector, btHeightfieldTerrainShape* shape) {
  btRigidBody* body = sector.pBody;
  body->setCollisionShape(shape);
  if (btDiscreteDynamicsWorld* world = Physics.m_dynamicsWorld; world && body->isInWorld()) {
    world->updateSingleAabb(body);
    world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(body->getBroadphaseHandle(),
                                                                           world->getDispatcher());
  }
  delete sector.pShape;
  sector.pShape = shape;
}

// True when all n (> 0) bytes are zero: the first is, and each equals the next.
bool AllZero(const int8_t* bytes, size_t n) { return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, n - 1) == 0; }

// One line of a detailed sector's base: sample (4 cx + i) of cell cx lies
// i/4 of the way along the cell, at fraction t between the vertex rows
// `rowZ` and `rowZ1`, lowered. Cells past the grid's last column are its
// last cell again, so their samples repeat with a period of four and are
// copied, doubling, rather than computed.
void FillDetailedLine(float* line, const math::Float3* rowZ, const math::Float3* rowZ1, uint32_t width,
                      uint32_t firstColumn, float t, float lowered) {
  constexpr uint32_t kCells = ETerrain::kSectorCells;
  auto sample = [&](uint32_t x, uint32_t i) {
    const float a = rowZ[x].y + (rowZ1[x].y - rowZ[x].y) * t, b = rowZ[x + 1].y + (rowZ1[x + 1].y - rowZ[x + 1].y) * t;
    return a + (b - a) * (static_cast<float>(i) * 0.25f) - lowered;
  };
  uint32_t cx = 0;
  for (; cx < kCells && (cx == 0 || firstColumn + cx <= width - 2); ++cx) {
    const uint32_t x = std::min(firstColumn + cx, width - 2);
    for (uint32_t i = 0; i < 4; ++i) line[4 * cx + i] = sample(x, i);
  }
  if (cx < kCells) {
    float* period = line + 4 * (cx - 1);
    const size_t total = 4 * size_t{kCells - cx + 1};
    for (size_t done = 4; done < total;) {
      const size_t n = std::min(done, total - done);
      std::memcpy(period + done, period, n * sizeof(float));
      done += n;
    }
  }
  line[4 * kCells] = sample(std::min(firstColumn + kCells - 1, width - 2), 4);
}

}  // namespace

void AlignedHeightsFree::operator()(float* heights) const { btAlignedFree(heights); }

TerrainSector* ETerrain::Sector(uint32_t index) const {
  if (!m_pTerrainPhysics || index >= m_dwTerrainPhysics) return nullptr;
  return &m_pTerrainPhysics[index];
}

void ETerrain::CreateSectors() {
  if (m_pTerrainPhysics || m_hTerrainObject) FreeSectors();
  m_hTerrainObject = Engine.CreateObject(OBJ_MESH, kMarkerMesh, 0, 0, nullptr, nullptr, nullptr);
  if (HOBJECT o = m_hTerrainObject) {
    Engine.SetObjectName(o, kObjectName);
    Engine.SetObjectFlags(o, FLAG_NO_BODY, FLAG_NO_BODY);
    o->bTerrainMesh = true;
    o->bFromWorldFile = true;  // part of the world as loaded
  }
  if (!m_vPos || !m_dwWidth || !m_dwLength) {
    Console.Print("Terrain data missing!");
    return;
  }
  m_dwTerrainPhysicsL = m_dwLength / kSectorCells + 1;
  m_dwTerrainPhysicsW = m_dwWidth / kSectorCells + 1;
  m_dwTerrainPhysics = m_dwTerrainPhysicsL * m_dwTerrainPhysicsW;
  m_pTerrainPhysics = std::make_unique<TerrainSector[]>(m_dwTerrainPhysics);
  for (uint32_t row = 0; row < m_dwTerrainPhysicsL; ++row)
    for (uint32_t column = 0; column < m_dwTerrainPhysicsW; ++column) FillTerrainPhysics(column, row);
}

void ETerrain::FillCoarseHeights(TerrainSector& sector, uint32_t column, uint32_t row) const {
  sector.pHeights.reset(AllocateHeights(kCoarseSide * kCoarseSide));
  if (!sector.pHeights) return;
  // Through locals, which no store in the loops can alias.
  float* heights = sector.pHeights.get();
  const math::Float3* vertices = m_vPos.get();
  const uint32_t width = m_dwWidth, length = m_dwLength;
  math::Float3 lo{10000.0f, 10000.0f, 10000.0f}, hi{-10000.0f, -10000.0f, -10000.0f};
  auto extend = [&lo, &hi](const math::Float3& v) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  };
  // Samples past the grid's last column all take its last vertex, and lines
  // past its last row repeat the line before; a vertex met again changes no
  // bound, so each is read once.
  const uint32_t firstX = kSectorCells * column, lastX = width - 1;
  const uint32_t open = firstX > lastX ? 0 : std::min(kCoarseSide, (lastX - firstX) / 2 + 1);
  for (uint32_t k = 0; k < kCoarseSide; ++k) {
    float* line = heights + kCoarseSide * k;
    const uint32_t z = kSectorCells * row + 2 * k;
    if (k > 0 && z >= length + 1) {
      std::memcpy(line, line - kCoarseSide, kCoarseSide * sizeof(float));
      continue;
    }
    const math::Float3* vertexRow = vertices + size_t{std::min(z, length - 1)} * width;
    for (uint32_t m = 0; m < open; ++m) {
      const math::Float3& v = vertexRow[firstX + 2 * m];
      line[m] = v.y;
      extend(v);
    }
    if (open == kCoarseSide) continue;
    const math::Float3& last = vertexRow[lastX];
    extend(last);
    for (uint32_t m = open; m < kCoarseSide; ++m) line[m] = last.y;
  }
  sector.vMin = lo;
  sector.vMax = hi;
  const float half = (hi.y - lo.y) * 0.5f;
  for (uint32_t i = 0; i < kCoarseSide * kCoarseSide; ++i) heights[i] -= half;
}

void ETerrain::FillTerrainPhysics(uint32_t column, uint32_t row) {
  if (!m_pTerrainPhysics || !m_dwTerrainPhysics) return;
  if (column >= m_dwTerrainPhysicsW) {
    Console.Print("FillTerrainPhysics: dwX>=m_dwTerrainPhysicsW");
    return;
  }
  if (row >= m_dwTerrainPhysicsL) {
    Console.Print("FillTerrainPhysics: dwZ>=m_dwTerrainPhysicsL");
    return;
  }
  const uint32_t index = row * m_dwTerrainPhysicsW + column;
  TerrainSector& sector = m_pTerrainPhysics[index];
  FillCoarseHeights(sector, column, row);
  if (!sector.pHeights) return;
  sector.pShape = index == m_Faults.dwShapeOfSector ? nullptr : MakeShape(sector, kCoarseSide, kCoarseScale);
  if (!sector.pShape) {
    Console.Print("FATAL: NIE stworzono btHeightfieldTerrainShape");
    return;
  }
  // The sector's own window, not its bounds: the last column and row hold
  // only the border vertices or a partial strip, and a body centred on those
  // would lay its clamped samples back over the grid as phantom ground.
  const math::Float3& first = m_vPos[0];
  const float half = 0.5f * static_cast<float>(kSectorCells);
  btTransform transform;
  transform.setIdentity();
  transform.setOrigin(btVector3(first.x + static_cast<float>(kSectorCells * column) + half,
                                (sector.vMin.y + sector.vMax.y) * 0.5f,
                                first.z + static_cast<float>(kSectorCells * row) + half));
  sector.pMotionState = index == m_Faults.dwMotionStateOfSector ? nullptr : new btDefaultMotionState(transform);
  if (!sector.pMotionState) Console.Print("FATAL: !p->lMotionState");
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, sector.pMotionState, sector.pShape, btVector3(0, 0, 0));
  // Without a motion state the body would stand at the origin.
  info.m_startWorldTransform = transform;
  sector.pBody = new btRigidBody(info);
  sector.pBody->setCollisionFlags(sector.pBody->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
  sector.pBody->setUserPointer(m_hTerrainObject);
  if (Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->addRigidBody(sector.pBody);
  sector.pBody->setFriction(kFriction);
  sector.bDetailed = sector.bWanted = false;
}

void ETerrain::SetSectorDetailed(uint32_t index, bool wanted) {
  TerrainSector* sector = Sector(index);
  // A sector whose first shape failed has no body to take another.
  if (!sector || !sector->pBody) return;
  if (wanted)
    CreateAndFillTerrainPhysicsDetailed(index);
  else
    CreateAndFillTerrainPhysicsCoarse(index);
}

void ETerrain::CreateAndFillTerrainPhysicsCoarse(uint32_t index) {
  TerrainSector& sector = m_pTerrainPhysics[index];
  if (sector.bDetailed && sector.pDeformation && sector.pHeights && sector.pBase) {
    // Through locals: each byte stored could alias the sector's pointers,
    // which would be loaded again for every sample.
    const float* heights = sector.pHeights.get();
    const float* base = sector.pBase.get();
    int8_t* deformation = sector.pDeformation.get();
    // Line by line: a line whose heights are its base bit for bit has no
    // depression, which saves the per-sample work on unpressed ground.
    for (size_t from = 0, n = sector.dwSamples; from < n; from += kDetailedSide) {
      const size_t end = std::min(from + kDetailedSide, n);
      if (std::memcmp(heights + from, base + from, (end - from) * sizeof(float)) == 0) {
        std::memset(deformation + from, 0, end - from);
        continue;
      }
      for (size_t k = from; k < end; ++k) deformation[k] = DepressionByte(heights[k] - base[k]);
    }
  }
  const bool wasDetailed = sector.bDetailed;
  AlignedHeights detailed = std::move(sector.pHeights);  // read by the shape until it goes
  FillCoarseHeights(sector, index % m_dwTerrainPhysicsW, index / m_dwTerrainPhysicsW);
  if (!sector.pHeights) {
    sector.pHeights = std::move(detailed);
    return;
  }
  ReplaceShape(sector, MakeShape(sector, kCoarseSide, kCoarseScale));
  if (wasDetailed && detailed && sector.pBase && sector.pTouch && m_SpareDetailed.size() < kSpareDetailedBuffers)
    m_SpareDetailed.push_back({std::move(detailed), std::move(sector.pBase), std::move(sector.pTouch)});
  detailed.reset();
  sector.pBase.reset();
  sector.pTouch.reset();
  sector.bDetailed = sector.bWanted = false;
}

void ETerrain::CreateAndFillTerrainPhysicsDetailed(uint32_t index) {
  if (!m_dwTerrainPhysicsW) return;
  // A grid without a cell has nothing to interpolate.
  if (m_dwWidth < 2 || m_dwLength < 2) return;
  TerrainSector& sector = m_pTerrainPhysics[index];
  AlignedHeights heights;
  std::unique_ptr<float[]> base;
  std::unique_ptr<uint8_t[]> touch;
  if (!m_SpareDetailed.empty()) {
    // The heights and the base are written whole below; only the touch map is cleared.
    DetailedBuffers& spare = m_SpareDetailed.back();
    heights = std::move(spare.heights);
    base = std::move(spare.base);
    touch = std::move(spare.touch);
    m_SpareDetailed.pop_back();
    std::memset(touch.get(), 0, kDetailedSamples);
  } else {
    heights.reset(AllocateHeights(kDetailedSamples));
    base = AllocateZeroed<float>(kDetailedSamples);
    touch = AllocateZeroed<uint8_t>(kDetailedSamples);
  }
  if (!sector.pDeformation) sector.pDeformation = TakeDeformationBytes(true);
  if (!heights || !base || !touch || !sector.pDeformation) return;

  const uint32_t column = index % m_dwTerrainPhysicsW, row = index / m_dwTerrainPhysicsW;
  const float lowered = (sector.vMax.y - sector.vMin.y) * 0.5f + kDetailedBelow;
  // Through locals, which no store in the loops can alias.
  const math::Float3* vertices = m_vPos.get();
  const uint32_t width = m_dwWidth;
  float* baseOut = base.get();
  for (uint32_t sz = 0; sz < kDetailedSide; ++sz) {
    const uint32_t cz = std::min(sz / 4, kSectorCells - 1), j = sz - 4 * cz;
    float* line = baseOut + size_t{sz} * kDetailedSide;
    // Cells past the grid's last row are its last cell again: the line four
    // above has the same row and fraction.
    if (cz > 0 && j < 4 && kSectorCells * row + cz > m_dwLength - 2) {
      std::memcpy(line, line - 4 * kDetailedSide, kDetailedSide * sizeof(float));
      continue;
    }
    const uint32_t z = std::min(kSectorCells * row + cz, m_dwLength - 2);
    FillDetailedLine(line, vertices + size_t{z} * width, vertices + size_t{z + 1} * width, width,
                     kSectorCells * column, static_cast<float>(j) * 0.25f, lowered);
  }
  // The heights take the depressions line by line. An unpressed line's
  // heights are its base: adding zero changes no base, which is finite and
  // never a negative zero (it is lowered by a positive amount).
  const int8_t* deformation = sector.pDeformation.get();
  float* heightsOut = heights.get();
  for (size_t from = 0; from < kDetailedSamples; from += kDetailedSide) {
    if (AllZero(deformation + from, kDetailedSide)) {
      std::memcpy(heightsOut + from, baseOut + from, kDetailedSide * sizeof(float));
      continue;
    }
    for (size_t k = from; k < from + kDetailedSide; ++k)
      heightsOut[k] = baseOut[k] + static_cast<float>(deformation[k]) * kDepressionUnit;
  }

  AlignedHeights previous = std::move(sector.pHeights);  // read by the shape until it goes
  sector.pHeights = std::move(heights);
  ReplaceShape(sector, MakeShape(sector, kDetailedSide, kDetailedScale));
  previous.reset();
  sector.pBase = std::move(base);
  sector.pTouch = std::move(touch);
  sector.dwSamples = kDetailedSamples;
  sector.bDetailed = sector.bWanted = true;
}

void ETerrain::UpdateDetailedSectors() {
  if (!m_pTerrainPhysics || !m_dwTerrainPhysics || !m_dwTerrainPhysicsW || !m_dwTerrainPhysicsL) return;
  uint32_t column = m_dwCurrentSectorX, row = m_dwCurrentSectorZ;
  GetSector(&Player.m_vPosition, &column, &row);
  if (!Settling() && column == m_dwCurrentSectorX && row == m_dwCurrentSectorZ) return;
  m_dwCurrentSectorX = column;
  m_dwCurrentSectorZ = row;
  for (uint32_t i = 0; i < m_dwTerrainPhysics; ++i) m_pTerrainPhysics[i].bWanted = false;
  // The 3 x 3 block around the player, clipped to the grid.
  for (uint32_t r = row ? row - 1 : 0; r <= row + 1 && r < m_dwTerrainPhysicsL; ++r)
    for (uint32_t c = column ? column - 1 : 0; c <= column + 1 && c < m_dwTerrainPhysicsW; ++c)
      m_pTerrainPhysics[r * m_dwTerrainPhysicsW + c].bWanted = true;
  for (uint32_t i = 0; i < m_dwTerrainPhysics; ++i) {
    const TerrainSector& sector = m_pTerrainPhysics[i];
    if (sector.bWanted != sector.bDetailed) SetSectorDetailed(i, sector.bWanted);
  }
  m_iRebuildRequest = kNewSector;
}

TerrainSector* ETerrain::DetailedSector(uint32_t index) const {
  TerrainSector* sector = Sector(index);
  return sector && sector->bDetailed && sector->pHeights && sector->pBase ? sector : nullptr;
}

void ETerrain::SyncSectorEdges(uint32_t index, uint32_t sample) {
  if (!m_dwTerrainPhysicsW || !m_dwTerrainPhysicsL || sample >= kDetailedSamples) return;
  TerrainSector* sector = DetailedSector(index);
  if (!sector) return;
  constexpr uint32_t kLast = kDetailedSide - 1;
  const uint32_t column = index % m_dwTerrainPhysicsW, row = index / m_dwTerrainPhysicsW;
  const uint32_t sx = sample % kDetailedSide, sz = sample / kDetailedSide;
  float* heights = sector->pHeights.get();
  const float d = heights[sample] - sector->pBase[sample];
  auto at = [](uint32_t x, uint32_t z) { return z * kDetailedSide + x; };
  // The terrain worker reads detailed heights while they are pressed.
  auto store = [](float* to, uint32_t k, float value) {
    std::atomic_ref<float>(to[k]).store(value, std::memory_order_relaxed);
  };
  // Two samples of a neighbour take the same depression from their base.
  auto follow = [d, store](TerrainSector* neighbour, uint32_t a, uint32_t b) {
    store(neighbour->pHeights.get(), a, neighbour->pBase[a] + d);
    store(neighbour->pHeights.get(), b, neighbour->pBase[b] + d);
  };

  if (sx == 0 && column > 0)
    if (TerrainSector* left = DetailedSector(index - 1)) follow(left, at(kLast, sz), at(kLast - 1, sz));
  if ((sx == kLast || sx == kLast - 1) && column + 1 < m_dwTerrainPhysicsW)
    if (TerrainSector* right = DetailedSector(index + 1)) {
      if (sx == kLast - 1) store(heights, at(kLast, sz), heights[sample]);
      follow(right, at(0, sz), at(1, sz));
    }
  if (sz == 0 && row > 0)
    if (TerrainSector* above = DetailedSector(index - m_dwTerrainPhysicsW))
      follow(above, at(sx, kLast), at(sx, kLast - 1));
  if ((sz == kLast || sz == kLast - 1) && row + 1 < m_dwTerrainPhysicsL)
    if (TerrainSector* below = DetailedSector(index + m_dwTerrainPhysicsW)) {
      if (sz == kLast - 1) store(heights, at(sx, kLast), heights[sample]);
      follow(below, at(sx, 0), at(sx, 1));
    }
}

std::unique_ptr<int8_t[]> ETerrain::TakeDeformationBytes(bool zeroed) {
  if (m_SpareDeformation.empty())
    return zeroed ? AllocateZeroed<int8_t>(kDetailedSamples)
                  : std::unique_ptr<int8_t[]>(new (std::nothrow) int8_t[kDetailedSamples]);
  std::unique_ptr<int8_t[]> bytes = std::move(m_SpareDeformation.back());
  m_SpareDeformation.pop_back();
  if (zeroed) std::memset(bytes.get(), 0, kDetailedSamples);
  return bytes;
}

void ETerrain::FreeSectors() {
  // The engine may have deleted every object before the terrain leaves;
  // the handle then names a free slot or another object.
  if (m_hTerrainObject && m_hTerrainObject->bUsed && CompareNoCase(m_hTerrainObject->szName, kObjectName) == 0)
    Engine.DeleteObject(m_hTerrainObject);
  m_hTerrainObject = nullptr;
  if (m_pTerrainPhysics) {
    for (uint32_t i = 0; i < m_dwTerrainPhysics; ++i) {
      TerrainSector& sector = m_pTerrainPhysics[i];
      if (sector.pBody) {
        if (Physics.m_dynamicsWorld && sector.pBody->isInWorld()) Physics.m_dynamicsWorld->removeRigidBody(sector.pBody);
        delete sector.pBody;
      }
      delete sector.pShape;
      delete sector.pMotionState;
      if (sector.pDeformation && m_SpareDeformation.size() < kSpareDeformationBuffers)
        m_SpareDeformation.push_back(std::move(sector.pDeformation));
    }
  }
  m_pTerrainPhysics.reset();  // and with it the heights, bases, touch maps and deformation bytes
  m_dwTerrainPhysics = m_dwTerrainPhysicsW = m_dwTerrainPhysicsL = 0;
}
