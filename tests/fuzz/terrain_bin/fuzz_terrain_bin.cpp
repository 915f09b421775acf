// Any bytes as a terrain file, loaded into a physics world: a file is kept
// whole or refused whole, a kept grid fits the physics world and has one
// sector per 128 cells with a body each, the queries stay inside the grid,
// a sector switched to detailed and back keeps its bodies, and leaving
// takes every body and the terrain object with it.
#include <btBulletDynamicsCommon.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/support/x_meshes.h"
#include "world/terrain.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void EnterScratchGame() {
  static bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "data\\terrain", "prefabs", "prefabs\\special"});
    fuzzing::WriteFile("prefabs\\special\\marker.x", testing_support::kTriangleX);
    Engine.Construct();
    MainGame.m_nFrame = 0;
    Physics.OnEnterWorld();
    if (!Physics.HasWorld()) std::abort();
    return true;
  }();
  (void)entered;
}

int Bodies() { return Physics.m_dynamicsWorld->getNumCollisionObjects(); }

// Points the queries are asked about: the origin, the grid's corners and
// one point taken from the input.
void Query(const uint8_t* data, size_t size) {
  float from[2] = {};
  if (size >= 8) std::memcpy(from, data + size - 8, sizeof from);
  const float w = static_cast<float>(Terrain.m_dwWidth), l = static_cast<float>(Terrain.m_dwLength);
  const math::Float3 points[] = {{0, 0, 0}, {-w, 5, -l}, {w, 5, l}, {from[0], 5, from[1]}, {0.3f, 2, -0.7f}};
  for (const math::Float3& p : points) {
    uint32_t column = 0xFFFFFFFF, row = 0xFFFFFFFF, index = 0xFFFFFFFF, sample = 0xFFFFFFFF;
    if (Terrain.GetCell(p, &column, &row)) Check(column + 1 < Terrain.m_dwWidth && row + 1 < Terrain.m_dwLength);
    float height = 0.0f;
    Terrain.GetHeight(&p, &height);
    bool onTerrain = false, inField = false, onObject = false;
    int32_t field = 0, layer = -1;
    float top = 0.0f;
    Terrain.GetSurfaceSoftness(p, &onTerrain, &inField, &field, &onObject, &layer, &top);
    Check(layer >= -1 && layer <= 6);
    Terrain.GetSector(&p, &column, &row, &index, &sample);
    if (index != 0xFFFFFFFF) {
      Check(column < Terrain.m_dwTerrainPhysicsW && row < Terrain.m_dwTerrainPhysicsL);
      Check(index < Terrain.m_dwTerrainPhysics);
    }
    if (sample != 0xFFFFFFFF) Check(sample < ETerrain::kDetailedSamples);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchGame();
  fuzzing::WriteFile("data\\terrain\\fuzz.bin", data, size);
  std::snprintf(Terrain.m_szName, sizeof Terrain.m_szName, "fuzz");
  const bool loaded = Terrain.LoadTerrainFile();

  Check(Terrain.m_dwWidth <= ETerrain::kLargestSide && Terrain.m_dwLength <= ETerrain::kLargestSide);
  if (!loaded) Check(!Terrain.m_dwWidth && !Terrain.m_vPos && !Terrain.m_pTerrainPhysics && Bodies() == 0);
  if (loaded && Terrain.m_vPos && Terrain.m_dwWidth && Terrain.m_dwLength) {
    Check(Terrain.m_dwTerrainPhysicsW == Terrain.m_dwWidth / 128 + 1);
    Check(Terrain.m_dwTerrainPhysicsL == Terrain.m_dwLength / 128 + 1);
    int bodies = 0;
    for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i) bodies += Terrain.m_pTerrainPhysics[i].pBody != nullptr;
    Check(bodies == Bodies());
  }
  Query(data, size);
  // Inputs of a size of 8n + 1 also switch the first sector to detailed and
  // back: a switch fills 513 x 513 samples whatever the file, several times
  // the cost of a load, so one input in eight spends it.
  if (Terrain.m_dwTerrainPhysics && size % 8 == 1) {
    const int bodies = Bodies();
    Terrain.SetSectorDetailed(0, true);
    Query(data, size);
    const TerrainSector& first = Terrain.m_pTerrainPhysics[0];
    if (first.bDetailed) {
      Terrain.m_pTerrainPhysics[0].pHeights[512] -= 0.25f;
      Terrain.SyncSectorEdges(0, 512);
      Terrain.SyncSectorEdges(0, 512 * 513 + 3);
    }
    Terrain.SetSectorDetailed(0, false);
    Check(!first.bDetailed && Bodies() == bodies);
  }
  Terrain.OnLeaveWorld();
  Check(Bodies() == 0 && !Terrain.m_hTerrainObject && Engine.m_TotalObjects == 0);
  Check(!Terrain.m_dwWidth && !Terrain.m_dwLength);
  return 0;
}
