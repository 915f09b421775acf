#pragma once
// The walk grid that covers the world, 1600 x 1600 cells of 2 m read from
// the world's ".pth" file, and the path finding on it for villagers and wild
// animals. The main thread asks for free cells and collects the obstacles;
// the path worker serves the path requests and stamps the obstacles into
// the grid. Requests are handed over through each requester's state word
// (see PathRequest).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/relaxed_atomic.h"
#include "engine/object.h"
#include "platform/math/vector.h"

namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu
struct Postac;
struct WildAnimal;

constexpr int32_t kPathGridSide = 1600;
constexpr int32_t kPathCells = kPathGridSide * kPathGridSide;
constexpr int32_t kMaxPathNodes = 1024;                    // the deepest search
constexpr int32_t kMaxWalkPoints = (kMaxPathNodes + 1) * 3;  // 3075
constexpr int32_t kMaxPathObstacles = 1024;

// Cell flags: walkable ground (from the file), free of dynamic obstacles
// (stamped by the worker). A cell is free when both are set.
constexpr uint8_t PATH_WALKABLE = 1;
constexpr uint8_t PATH_NO_OBSTACLE = 4;
constexpr uint8_t PATH_FREE = PATH_WALKABLE | PATH_NO_OBSTACLE;

// One cell of the grid, as the .pth file holds it (20 bytes, little-endian).
// The flags are read by the main thread while the worker stamps them.
struct PathCell {
  math::Float3 position;  // y is the ground height walkers use
  uint8_t links = 0;      // bit d: the neighbour in direction d may be entered
  RelaxedAtomic<uint8_t> flags;
  uint8_t reserved[6] = {};  // never read
};
static_assert(sizeof(PathCell) == 20);

// The request states.
constexpr int32_t PATH_IDLE = 0;
constexpr int32_t PATH_PENDING = -1;
constexpr int32_t PATH_FOUND = 1;
constexpr int32_t PATH_NONE = -2;

// What a requester (a villager, a wild animal) holds for its paths. The
// requester writes position and destination, then Request() publishes the
// state -1; it leaves the record alone until it sees 1 or -2. The worker
// writes the points, their count and index before it stores the state.
struct PathRequest {
  PathRequest() = default;
  // A copy (a record cleared from a blank one) stores the state atomically.
  PathRequest(const PathRequest& other) { *this = other; }
  PathRequest& operator=(const PathRequest& other);

  RelaxedAtomic<uint8_t> bInUse;
  RelaxedAtomic<uint8_t> bSuspended;  // villagers: a suspended one is not served
  std::atomic<int32_t> PathRequestState{PATH_IDLE};
  math::Float3 position;
  math::Float3 destination;
  math::Float3 points[kMaxWalkPoints];  // a polyline, walked in order
  int32_t nPoints = 0;
  int32_t nCurrentPoint = 0;

  // Sets position and destination and then the pending state (release).
  void Request(const math::Float3& from, const math::Float3& to);
  // The state as the requester reads it (acquire).
  int32_t State() const { return PathRequestState.load(std::memory_order_acquire); }
};

class CPathMgr {
 public:
  void OnEnterWorld();
  // Frees the debug buffer; the grid stays as it is.
  void OnLeaveWorld();
  // Per game frame: hands the player's position and the log level to the
  // worker and, from the 44th game frame, collects the obstacles.
  void Update();
  // One tick of the path worker, under its mutex: nothing before the 60th
  // game frame; the pending requests of the villagers, then of the wild
  // animals; every 5 s of engine time the obstacles are stamped.
  void ProcessPathRequests();
  // The grid's links around the camera when "DrawPaths" is set, in the
  // effects pass.
  void RenderDebugPaths(gpu::DeviceContext* context);

  // Reads the grid of the current world (only while a world is loaded):
  // "%s.pth" of the world file, exactly 51,200,000 bytes. A missing file or
  // one of another size leaves no cell walkable.
  void ReadAllPaths();
  // The companion file of the current world, "<world file>.pth".
  static std::string GetPathFileName();

  // The cell of a point: column from x, row from -z, each clamped to the
  // grid and rounded half up. No test of the cell.
  static void GetCell(const math::Float3& point, int32_t* column, int32_t* row);
  // The first free cell near the point: its own cell, then rings 1 .. r/2-1
  // around it (r the radius in metres). With a self, a cell within 2 m of a
  // villager counts only when the first such villager is the self. Null
  // when none; the outputs are written only for a found cell.
  const PathCell* FindNearestFreeCell(const math::Float3& point, float radius, const void* self, int32_t* column,
                                      int32_t* row, int32_t* index) const;
  // A free cell near a random spot of the object's footprint (ten tries);
  // false when there is none, or no object or output.
  bool FindFreePointInObject(HOBJECT object, math::Float3* point) const;
  // A path for the villager's request from one point to another, or for the
  // animal's from its position to its destination, written into the
  // request; false (no path) when either end has no free cell within 8 m or
  // the search fails. The worker's only.
  bool FillPathTo(const math::Float3& from, const math::Float3& to, PathRequest* request);
  bool FillPathTo(WildAnimal* animal);

  // The worker's half: copies the collected boxes and stamps them into the
  // grid around the player.
  void MarkObstacles();
  // The main thread's half: the obstacle objects within 500 of the player.
  void CollectObstacles();

  const PathCell* Cell(int32_t index) const { return m_pGrid ? &m_pGrid[index] : nullptr; }
  // The cell a step in direction d (0..7) leads to from the cell when its
  // link bit d is set and the step stays on the grid; -1 otherwise. Needs
  // the grid.
  int32_t Neighbour(int32_t cell, int32_t d) const;
  PathCell* Grid() { return m_pGrid.get(); }
  // The grid, made (all zero) when there is none yet.
  PathCell* MakeGrid();

  // The last path found: cell indices from the start, and their count.
  int32_t m_PathStack[kMaxPathNodes + 1] = {};
  uint32_t m_nPathNodes = 0;
  // The obstacles listed by the main thread, with their boxes at listing.
  HOBJECT m_pObstacles[kMaxPathObstacles] = {};
  uint32_t m_dwObiektyDoSprawdzenia = 0;
  // The boxes the worker stamps, copied from the list.
  math::Float3 m_vBoxMin[kMaxPathObstacles], m_vBoxMax[kMaxPathObstacles];
  uint32_t m_nBoxes = 0;
  // 0 idle, 1 while the main thread lists, -1 while the worker copies.
  std::atomic<int32_t> ObstacleBusy{0};
  float m_fLastStampTime = 0.0f;  // engine seconds of the last stamping
  // The debug lines' buffer of the walk grid and the villagers' paths:
  // room for 161,000 lines, made at its first use (null, logged, when it
  // cannot be made) and freed when the world is left.
  gpu::Buffer* DebugLineBuffer();
  gpu::Buffer* m_pBezierCurve_VertexBuffer = nullptr;
  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex

 private:
  bool SearchPath(int32_t start, int32_t end);
  int32_t NearestNeighbour(int32_t cell, const math::Float3& goal) const;
  void CutLoops();
  void CreatePathPoints(math::Float3* out, const math::Float3& start, const math::Float3& destination,
                        int32_t* count, int32_t* current);
  bool Visited(int32_t cell) const { return (m_pVisited[cell >> 6] >> (cell & 63)) & 1; }
  void Visit(int32_t cell) { m_pVisited[cell >> 6] |= uint64_t{1} << (cell & 63); }
  bool Acceptable(const PathCell& cell, const void* self) const;
  bool Logs() const { return m_nDebug > 2; }

  std::unique_ptr<PathCell[]> m_pGrid;        // null until the first world
  std::unique_ptr<uint64_t[]> m_pVisited;     // the search's marks, the worker's only
  std::unique_ptr<math::Float3[]> m_pNodes;   // scratch of CreatePathPoints
  math::Float3 m_vCollectedMin[kMaxPathObstacles], m_vCollectedMax[kMaxPathObstacles];
  // What the worker reads of the main thread's state.
  RelaxedAtomic<float> m_vPlayer[3];
  RelaxedAtomic<int32_t> m_nDebug;
};

extern CPathMgr PathMgr;
