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
  const uint32_t width = m_dwWidth;
  math::Float3 lo{10000.0f, 10000.0f, 10000.0f}, hi{-10000.0f, -10000.0f, -10000.0f};
  for (uint32_t k = 0; k < kCoarseSide; ++k) {
    const uint32_t z = std::min(kSectorCells * row + 2 * k, m_dwLength - 1);
    for (uint32_t m = 0; m < kCoarseSide; ++m) {
      const uint32_t x = std::min(kSectorCells * column + 2 * m, width - 1);
      const math::Float3& v = vertices[z * width + x];
      heights[kCoarseSide * k + m] = v.y;
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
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
  const math::Float3 centre = sector.vMin + (sector.vMax - sector.vMin) * 0.5f;
  btTransform transform;
  transform.setIdentity();
  transform.setOrigin(btVector3(centre.x, centre.y, centre.z));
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
    for (uint32_t k = 0, n = sector.dwSamples; k < n; ++k) deformation[k] = DepressionByte(heights[k] - base[k]);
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
  if (!sector.pDeformation) sector.pDeformation = AllocateZeroed<int8_t>(kDetailedSamples);
  if (!heights || !base || !touch || !sector.pDeformation) return;

  const uint32_t column = index % m_dwTerrainPhysicsW, row = index / m_dwTerrainPhysicsW;
  // Each cell's 4 x 4 samples from its corner, the last cells' also their
  // far line: a sample line two cells share is the second one's first. The
  // base is lowered, and the heights take the depressions, in the same pass.
  // Through locals, which no store in the loop can alias.
  const math::Float3* vertices = m_vPos.get();
  const uint32_t width = m_dwWidth;
  const float lowered = (sector.vMax.y - sector.vMin.y) * 0.5f + kDetailedBelow;
  const int8_t* deformation = sector.pDeformation.get();
  float* baseOut = base.get();
  float* heightsOut = heights.get();
  for (uint32_t cz = 0; cz < kSectorCells; ++cz) {
    const uint32_t z = std::min(kSectorCells * row + cz, m_dwLength - 2);
    const uint32_t lines = cz + 1 < kSectorCells ? 4 : 5;
    for (uint32_t cx = 0; cx < kSectorCells; ++cx) {
      const uint32_t x = std::min(kSectorCells * column + cx, width - 2);
      const uint32_t samples = cx + 1 < kSectorCells ? 4 : 5;
      const float y00 = vertices[z * width + x].y, y10 = vertices[z * width + x + 1].y;
      const float y01 = vertices[(z + 1) * width + x].y, y11 = vertices[(z + 1) * width + x + 1].y;
      for (uint32_t j = 0; j < lines; ++j) {
        const float t = static_cast<float>(j) * 0.25f;
        const float a = y00 + (y01 - y00) * t, b = y10 + (y11 - y10) * t;
        for (uint32_t i = 0; i < samples; ++i) {
          const uint32_t k = (4 * cz + j) * kDetailedSide + 4 * cx + i;
          baseOut[k] = a + (b - a) * (static_cast<float>(i) * 0.25f) - lowered;
          heightsOut[k] = baseOut[k] + static_cast<float>(deformation[k]) * kDepressionUnit;
        }
      }
    }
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
  if (MainGame.m_nFrame != kSettledWorldFrame && column == m_dwCurrentSectorX && row == m_dwCurrentSectorZ) return;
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
    }
  }
  m_pTerrainPhysics.reset();  // and with it the heights, bases, touch maps and deformation bytes
  m_dwTerrainPhysics = m_dwTerrainPhysicsW = m_dwTerrainPhysicsL = 0;
}
