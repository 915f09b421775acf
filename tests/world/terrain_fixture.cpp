/*
 * Builds terrain files in memory and loads them through the engine's global objects inside a
 * temporary game folder. A grid becomes a byte string in Bytes, which LoadBytes writes to disk
 * before asking the terrain to load it under the same name. SetUp has to run first, because it
 * starts the engine and the physics world and resets terrain state that outlives a single test.
 * Bodies and DetailedSectors then read the outcome back from those globals.
 */
#include "tests/world/terrain_fixture.h"

#include <btBulletDynamicsCommon.h>

#include <cstring>

#include "engine/engine.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "platform/os/clock.h"
#include "platform/os/env.h"
#include "tests/support/x_meshes.h"
#include "world/terrain.h"

namespace terrain_testing {

void Append(std::string& out, uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
  out.append(bytes, 4);
}

void Append(std::string& out, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Append(out, bits);
}

std::string LittleEndian(uint32_t value) {
  std::string bytes;
  Append(bytes, value);
  return bytes;
}

TerrainGrid TerrainGrid::Centred(uint32_t width, uint32_t length,
                                 const std::function<float(uint32_t, uint32_t)>& height) {
  TerrainGrid grid;
  grid.width = width;
  grid.length = length;
  // Rows are the outer loop, matching Vertex(). Halves round down, so 385 columns run from -192 to
  // 192 and 4 would run from -2 to 1. The casts to signed come before the subtraction, which would
  // otherwise wrap for the first half.
  for (uint32_t j = 0; j < length; ++j)
    for (uint32_t i = 0; i < width; ++i)
      grid.positions.push_back({static_cast<float>(static_cast<int32_t>(i) - static_cast<int32_t>(width / 2)),
                                height(i, j),
                                static_cast<float>(static_cast<int32_t>(j) - static_cast<int32_t>(length / 2))});
  grid.colours.assign(grid.positions.size(), 0xFF000000);
  grid.colours2.assign(grid.positions.size(), 0xFF000000);
  grid.normals.assign(grid.positions.size(), {0.0f, 1.0f, 0.0f});
  return grid;
}

std::string TerrainGrid::Bytes() const {
  std::string out(1100, '\0');
  // A vertex takes 36 bytes: 12 position, 4 + 4 colours, 4 spikes and 12 normal. A flagged sector
  // takes its 4-byte flag and 163508 bytes of filler.
  out.reserve(1100 + 64 + positions.size() * 36 + sectorFlags.size() * 163512);
  std::string spacingBytes;
  Append(spacingBytes, spacing);
  out.replace(16, 4, spacingBytes);
  Append(out, width);
  auto vectors = [&out](const std::vector<math::Float3>& values) {
    for (const math::Float3& v : values) {
      Append(out, v.x);
      Append(out, v.y);
      Append(out, v.z);
    }
  };
  auto words = [&out](const std::vector<uint32_t>& values) {
    for (uint32_t v : values) Append(out, v);
  };
  // A width of zero ends the grid there: no length and no vertex data follow, only the sector
  // block.
  if (width) {
    Append(out, length);
    vectors(positions);
    words(colours);
    out.append(positions.size() * 4, '\x7f');  // spikes, dropped
  }
  Append(out, static_cast<uint32_t>(sectorFlags.size()));
  for (uint32_t flag : sectorFlags) {
    Append(out, flag);
    if (flag) out.append(163508, '\x55');
  }
  if (width) {
    words(colours2);
    Append(out, 0xDEADBEEFu);
    vectors(normals);
  }
  return out;
}

void TerrainTest::SetUp() {
  os::UseVirtualClock(true);
  os::SetProgramFolder(game.path());
  game.Write("prefabs/special/marker.x", testing_support::kTriangleX);
  Engine.Construct();
  MainGame.m_nFrame = 0;
  // What an earlier test in the same process may have left.
  Terrain.m_Faults = TerrainFaults{};
  Terrain.m_dwCurrentSectorX = Terrain.m_dwCurrentSectorZ = 19999;
  Terrain.m_iRebuildRequest = 0;
  Terrain.m_iRebuildResult = 0;
  Physics.OnEnterWorld();
  ASSERT_TRUE(Physics.HasWorld());
}

// The physics world goes last, so it still exists while the terrain and the engine's objects are
// taken down.
void TerrainTest::TearDown() {
  Terrain.OnLeaveWorld();
  Engine.DeleteAllObjects();
  Physics.OnLeaveWorld();
}

bool TerrainTest::Load(const TerrainGrid& grid, const char* name) { return LoadBytes(grid.Bytes(), name); }

bool TerrainTest::LoadBytes(const std::string& bytes, const char* name) {
  game.Write(std::string("data/terrain/") + name + ".bin", bytes);
  std::snprintf(Terrain.m_szName, sizeof Terrain.m_szName, "%s", name);
  return Terrain.LoadTerrainFile();
}

std::string TerrainTest::Log() const { return game.Read("!ConsoleLog.txt"); }

int TerrainTest::Bodies() { return Physics.m_dynamicsWorld->getNumCollisionObjects(); }

std::vector<uint32_t> TerrainTest::DetailedSectors() {
  std::vector<uint32_t> detailed;
  for (uint32_t i = 0; i < Terrain.m_dwTerrainPhysics; ++i)
    if (Terrain.m_pTerrainPhysics[i].bDetailed) detailed.push_back(i);
  return detailed;
}

}  // namespace terrain_testing
