// A path request over a patch of the walk grid whose cells (links, flags
// and heights) and whose two ends the input writes, the rest of the grid
// not walkable: the search uses no cell off the grid or off the patch, its
// path holds at most 1024 cells, each next to the one before, and the walk
// points are at most 3075.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "people/path_mgr.h"
#include "tests/fuzz/untraced.h"
#include "tests/support/walk_grid.h"

namespace {

// The patch: 45 x 45 cells around the grid's middle, two bytes a cell
// (links, then flags in the low bits and the height in the high ones), so
// that an input of libFuzzer's usual 4,096 bytes writes all of it and a
// path can still reach the search's depth of 1,024.
constexpr int32_t kSide = 45;
constexpr int32_t kFirst = 800 - kSide / 2;
constexpr size_t kEnds = 4;  // the ends' columns and rows within the patch

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED bool OnPatch(int32_t cell) {
  const int32_t column = cell % kPathGridSide, row = cell / kPathGridSide;
  return cell >= 0 && cell < kPathCells && column >= kFirst && column < kFirst + kSide && row >= kFirst &&
         row < kFirst + kSide;
}

FUZZ_UNTRACED void CheckPath(const PathRequest& request) {
  Check(PathMgr.m_nPathNodes >= 1 && PathMgr.m_nPathNodes <= kMaxPathNodes);
  for (uint32_t i = 0; i < PathMgr.m_nPathNodes; ++i) {
    const int32_t cell = PathMgr.m_PathStack[i];
    Check(OnPatch(cell));
    if (i == 0) continue;
    const int32_t before = PathMgr.m_PathStack[i - 1];
    const int32_t dc = cell % kPathGridSide - before % kPathGridSide;
    const int32_t dr = cell / kPathGridSide - before / kPathGridSide;
    Check(dc >= -1 && dc <= 1 && dr >= -1 && dr <= 1 && (dc || dr));
  }
  Check(request.nPoints >= 1 && request.nPoints <= kMaxWalkPoints);
  Check(request.nCurrentPoint == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = [] {
    testing_support::FillWalkGrid(PathMgr, 0, 0);
    return true;
  }();
  (void)made;
  if (size < kEnds) return 0;
  for (int32_t row = 0; row < kSide; ++row)
    for (int32_t column = 0; column < kSide; ++column) {
      const size_t at = kEnds + 2 * static_cast<size_t>(row * kSide + column);
      const uint8_t links = at < size ? data[at] : 0;
      const uint8_t bits = at + 1 < size ? data[at + 1] : 0;
      PathCell& cell = PathMgr.Grid()[(kFirst + row) * kPathGridSide + kFirst + column];
      cell.position = testing_support::CellPlace(kFirst + column, kFirst + row);
      cell.position.y = static_cast<float>(bits >> 3) * 0.25f;
      cell.links = links;
      cell.flags = bits & 7;
    }
  auto end = [&](size_t i) {
    return testing_support::CellPlace(kFirst + data[i] % kSide, kFirst + data[i + 1] % kSide) +
           math::Float3{0.3f, 0.0f, -0.7f};
  };
  static PathRequest request;
  request.position = end(0);
  if (PathMgr.FillPathTo(request.position, end(2), &request)) CheckPath(request);
  return 0;
}
