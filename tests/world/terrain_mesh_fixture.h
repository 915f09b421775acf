#pragma once
// A loaded terrain with its mesh buffers on a record-only device, and a
// field laid over it in memory, for the mesh builders, the worker and the
// render step's take-over.
#include <cstdint>

#include "tests/world/terrain_fixture.h"
#include "world/terrain.h"

namespace terrain_testing {

class TerrainMeshTest : public TerrainTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the grid and makes the buffers as entering the world does.
  void Enter(const TerrainGrid& grid);
  // A flat grid of the given side entered with the player and the camera at
  // the point, seeing 600 units far.
  void EnterFlatAt(const math::Float3& point, uint32_t side);
  // A flat W x L grid, 1.0 apart, centred on the origin.
  static TerrainGrid Flat(uint32_t side);
  // Field 0: columns x rows plants 0.5 apart from (x, z), every flag word
  // `flags`; `plants` may hold fewer than the grid's cells.
  static void LayField(float x, float z, uint32_t columns, uint32_t rows, uint32_t flags, uint32_t plants = 0);
  // The frame's update at the world frame, then one worker tick.
  static void Frame(uint32_t worldFrame);
  // UpdateSubresource calls the device recorded so far in this frame.
  static uint32_t Uploads();
};

}  // namespace terrain_testing
