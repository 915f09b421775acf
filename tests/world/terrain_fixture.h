#pragma once
// Terrain files written byte by byte as the format lays them out (apart
// from the reader), and a game folder with a physics world to load them in.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "tests/support/temp_dir.h"

namespace terrain_testing {

// A grid as a terrain file holds it.
struct TerrainGrid {
  uint32_t width = 0, length = 0;
  float spacing = 1.0f;
  std::vector<math::Float3> positions;
  std::vector<uint32_t> colours, colours2;
  std::vector<math::Float3> normals;
  std::vector<uint32_t> sectorFlags;  // one per record of the sector block

  // W x L vertices centred on the origin, 1.0 apart, of the given heights;
  // no layer weights and normals straight up.
  static TerrainGrid Centred(uint32_t width, uint32_t length, const std::function<float(uint32_t, uint32_t)>& height);
  uint32_t Vertex(uint32_t column, uint32_t row) const { return row * width + column; }
  // The file: settings (the spacing at offset 16), W, L, positions, the
  // first colours, the spikes, the sector block, the second colours, one
  // word and the normals.
  std::string Bytes() const;
};

// Little-endian words as the file holds them.
void Append(std::string& out, uint32_t value);
void Append(std::string& out, float value);
std::string LittleEndian(uint32_t value);

// Names a parameterised case after its `name`.
struct CaseName {
  template <typename T>
  std::string operator()(const testing::TestParamInfo<T>& p) const {
    return p.param.name;
  }
};

class TerrainTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the grid as "data\terrain\<name>.bin" and loads it.
  bool Load(const TerrainGrid& grid, const char* name = "test");
  bool LoadBytes(const std::string& bytes, const char* name = "test");
  std::string Log() const;
  // The bodies in the physics world.
  static int Bodies();
  // The detailed sectors' indices, in order.
  static std::vector<uint32_t> DetailedSectors();

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

}  // namespace terrain_testing
