// The path search (CPathMgr::FillPathTo: the nearest free cells of both
// ends, the visited marks cleared, the greedy depth-first walk, shortcuts
// and walk points) against a plain breadth-first search of the same cells
// (the same links, steps and free flags; its own marks cleared and the path
// taken back from the parents) in the same run: 100 m across the sample
// map's grid, and 1 km across an open grid. The ratios are the search's
// time over the breadth-first one's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "people/path_mgr.h"
#include "tests/support/walk_grid.h"

namespace {

struct Trip {
  math::Float3 from, to;
};
// Across the fields north of the farm yard, and along the open grid.
constexpr Trip kSampleTrip{{-50, 0, 50}, {50, 0, 50}};
constexpr Trip kOpenTrip{{-500, 0, 0}, {500, 0, 0}};

// The grid in the path manager: the sample game's, read as the world entry
// reads it, or an open one.
enum class Grid { None, Sample, Open };
Grid g_Grid = Grid::None;

bool SampleGrid(const bench::ScratchFolder& folder) {
  if (g_Grid == Grid::Sample) return true;
  g_Grid = Grid::None;
  if (!folder.CopySampleFile("maps/map1.map.pth")) return false;
  Engine.m_bWorldLoaded = true;
  std::strcpy(Engine.m_szCurrentWorld, "maps\\map1.map");
  PathMgr.ReadAllPaths();
  if (PathMgr.Grid() && (PathMgr.Grid()[800 * kPathGridSide + 800].flags & PATH_WALKABLE)) g_Grid = Grid::Sample;
  return g_Grid == Grid::Sample;
}
void OpenGrid() {
  if (g_Grid != Grid::Open) testing_support::FillWalkGrid(PathMgr);
  g_Grid = Grid::Open;
}

// The cells of a breadth-first search from one cell to another over the
// path manager's grid; 0 when there is no way.
class BreadthFirst {
 public:
  BreadthFirst() : m_Seen(kPathCells), m_Parent(kPathCells) { m_Queue.reserve(kPathCells); }
  uint32_t Cells(int32_t start, int32_t end) {
    std::fill(m_Seen.begin(), m_Seen.end(), 0);
    m_Queue.clear();
    m_Queue.push_back(start);
    m_Seen[start] = 1;
    for (size_t head = 0; head < m_Queue.size(); ++head) {
      const int32_t cell = m_Queue[head];
      if (cell == end) {
        uint32_t cells = 1;
        for (int32_t at = end; at != start; at = m_Parent[at]) ++cells;
        return cells;
      }
      for (int32_t d = 0; d < 8; ++d) {
        const int32_t next = PathMgr.Neighbour(cell, d);
        if (next < 0 || m_Seen[next] || (PathMgr.Cell(next)->flags & PATH_FREE) != PATH_FREE) continue;
        m_Seen[next] = 1;
        m_Parent[next] = cell;
        m_Queue.push_back(next);
      }
    }
    return 0;
  }

 private:
  std::vector<uint8_t> m_Seen;
  std::vector<int32_t> m_Parent;
  std::vector<int32_t> m_Queue;
};

int32_t CellOf(const math::Float3& point) {
  int32_t column = 0, row = 0;
  CPathMgr::GetCell(point, &column, &row);
  return row * kPathGridSide + column;
}

void Search(benchmark::State& state, const Trip& trip) {
  static PathRequest request;
  for (auto _ : state) {
    const bool found = PathMgr.FillPathTo(trip.from, trip.to, &request);
    if (!bench::Premise(state, found, "the search finds a path")) return;
    benchmark::DoNotOptimize(request.nPoints);
  }
  state.counters["cells"] = PathMgr.m_nPathNodes;
}

void Breadth(benchmark::State& state, const Trip& trip) {
  static BreadthFirst search;
  for (auto _ : state) {
    const uint32_t cells = search.Cells(CellOf(trip.from), CellOf(trip.to));
    if (!bench::Premise(state, cells > 0, "the breadth-first search finds a path")) return;
    benchmark::DoNotOptimize(cells);
    state.counters["cells"] = cells;
  }
}

bench::ScratchFolder& Folder() {
  static bench::ScratchFolder folder("people");
  return folder;
}

// Both sides walk the same grid between the same two cells: the path
// manager's search, and the plain breadth-first search of the same links.
void BM_FillPathTo_Sample100m(benchmark::State& state) {
  if (!bench::Premise(state, SampleGrid(Folder()), "the sample grid is read")) return;
  Search(state, kSampleTrip);
}
void BM_BreadthFirst_Sample100m(benchmark::State& state) {
  if (!bench::Premise(state, SampleGrid(Folder()), "the sample grid is read")) return;
  Breadth(state, kSampleTrip);
}
void BM_FillPathTo_Open1km(benchmark::State& state) {
  OpenGrid();
  Search(state, kOpenTrip);
}
void BM_BreadthFirst_Open1km(benchmark::State& state) {
  OpenGrid();
  Breadth(state, kOpenTrip);
}
BENCHMARK(BM_FillPathTo_Sample100m)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BreadthFirst_Sample100m)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillPathTo_Open1km)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BreadthFirst_Open1km)->Unit(benchmark::kMicrosecond);

}  // namespace
