#pragma once
// Walk grids for the path tests and benchmarks: every cell where its row
// and column put it, at height 0, with the given links and flags (an open
// grid: all links, walkable and free), or made not walkable.
#include <cstdint>

#include "people/path_mgr.h"

namespace testing_support {

inline math::Float3 CellPlace(int32_t column, int32_t row) {
  return {static_cast<float>(column - 800) * 2.0f, 0.0f, static_cast<float>(800 - row) * 2.0f};
}

inline void FillWalkGrid(CPathMgr& paths, uint8_t links = 0xFF, uint8_t flags = PATH_FREE) {
  PathCell* grid = paths.MakeGrid();
  for (int32_t row = 0; row < kPathGridSide; ++row)
    for (int32_t column = 0; column < kPathGridSide; ++column) {
      PathCell& cell = grid[row * kPathGridSide + column];
      cell.position = CellPlace(column, row);
      cell.links = links;
      cell.flags = flags;
    }
}

// One cell's links and flags.
inline void SetCell(CPathMgr& paths, int32_t column, int32_t row, uint8_t links, uint8_t flags) {
  PathCell& cell = paths.Grid()[row * kPathGridSide + column];
  cell.links = links;
  cell.flags = flags;
}

}  // namespace testing_support
