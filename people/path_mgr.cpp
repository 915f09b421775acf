/*
 * Holds the walk grid in memory and turns requests for a route into polylines. Entering a world
 * fills the grid from disk; after that Update hands over the player's position and the nearby
 * object boxes each frame, while ProcessPathRequests, run by the worker, answers pending requests
 * and periodically stamps those boxes into the cell flags. A request snaps both ends to free
 * cells, runs a greedy search that leaves cell indices in m_PathStack, cuts loops out of them and
 * then builds smoothed points. The visited marks, the stack and the node scratch exist once, so
 * only one search can run at a time.
 */
#include "people/path_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "platform/gpu/device.h"
#include "platform/os/files.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/line_drawer.h"

CPathMgr PathMgr;

namespace {

constexpr int32_t kLast = kPathGridSide - 1;  // the last column and row
constexpr size_t kCellBytes = 20;  // a cell in the file
// 2,560,000 cells of 20 bytes make 51,200,000. The 64-bit type matches a comparison with a file
// size.
constexpr uint64_t kPathFileBytes = uint64_t{kPathCells} * kCellBytes;
// One bit per cell: 2,560,000 / 64 is exactly 40,000 words, with no remainder to round up.
constexpr int32_t kVisitedWords = kPathCells / 64;
constexpr float kEndCellRadius = 8.0f;
constexpr float kFarthest = 99999.0f;
constexpr float kVillagerAround = 2.0f;
constexpr float kObstaclesWithin = 500.0f;
// 250 cells of 2 m are 500 m, the same reach as kObstaclesWithin, so the stamped square and the
// collected objects fit together.
constexpr int32_t kStampAround = 250;  // cells each way from the player's
constexpr float kBoxMargin = 1.0f;
constexpr float kStampInterval = 5.0f;  // engine seconds
constexpr uint32_t kObstaclesFromFrame = 44;
constexpr uint32_t kRequestsFromFrame = 60;
constexpr uint32_t kObstacleFlag2 = 0x800;
constexpr int kFreePointTries = 10;
constexpr float kFreePointRadius = 8.0f;

// Debug lines: the cells within 100 of the camera's, drawn within 80 m.
constexpr int32_t kDebugCellsAround = 100;
constexpr float kDebugDistance = 80.0f;
constexpr uint32_t kDebugLineRoom = 161'000;
// Four lines below the room in the buffer; the limit is tested before each line is written.
constexpr uint32_t kDebugLineLimit = 160'996;
constexpr float kDebugRaise = 0.1f;
constexpr uint32_t kFreeLineColour = 0xFF80FF80;     // (128, 255, 128)
constexpr uint32_t kBlockedLineColour = 0xFF2020FF;  // (32, 32, 255)

// The eight directions of the links: the index step and whether the cell
// (its index and column) may step that way. From column 1 no step leads
// into column 0, and from index 1600 none into row 0.
struct Direction {
  int32_t offset;
  bool (*allowed)(int32_t index, int32_t column);
};
// The position in this table is the bit number in PathCell::links, starting at the row above and
// going round by way of the next column. RenderDebugPaths works out its first four directions by
// hand, so a change of order has to be made there too.
const Direction kDirections[8] = {
    {-kPathGridSide, [](int32_t i, int32_t) { return i > kPathGridSide; }},
    {-kPathGridSide + 1, [](int32_t i, int32_t c) { return i > kPathGridSide && c < kLast; }},
    {1, [](int32_t, int32_t c) { return c < kLast; }},
    {kPathGridSide + 1, [](int32_t i, int32_t c) { return c < kLast && i < kPathCells - kPathGridSide; }},
    {kPathGridSide, [](int32_t i, int32_t) { return i < kPathCells - kPathGridSide; }},
    {kPathGridSide - 1, [](int32_t i, int32_t c) { return i < kPathCells - kPathGridSide && c > 1; }},
    {-1, [](int32_t, int32_t c) { return c > 1; }},
    {-kPathGridSide - 1, [](int32_t i, int32_t c) { return c > 1 && i > kPathGridSide; }},
};

// The integer part, plus one from a fraction of 0.5 up.
int32_t RoundHalfUp(float v) {
  // The cast cuts towards zero, so this rounds properly only from zero up; GetCell clamps before
  // it calls. 802.5 gives 803 and 802.4 gives 802.
  const int32_t whole = static_cast<int32_t>(v);
  return v - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
}

// Both bits must be set, hence the comparison with the whole mask: a plain non-zero test would
// pass walkable ground that an obstacle covers.
bool IsFree(const PathCell& cell) { return (cell.flags & PATH_FREE) == PATH_FREE; }

float HorizontalDistance(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

bool InsideGrown(const math::Float3& p, const math::Float3& lo, const math::Float3& hi) {
  // Height counts as well: a box whose underside is more than 1 above the cell's ground does not
  // block it, so walkers can pass below.
  return p.x >= lo.x - kBoxMargin && p.x <= hi.x + kBoxMargin && p.y >= lo.y - kBoxMargin &&
         p.y <= hi.y + kBoxMargin && p.z >= lo.z - kBoxMargin && p.z <= hi.z + kBoxMargin;
}

// One cell decoded from the file's little-endian bytes.
void ReadCell(const unsigned char* bytes, PathCell* cell) {
  float xyz[3];
  std::memcpy(xyz, bytes, sizeof xyz);  // the host is little-endian, as the file
  cell->position = {xyz[0], xyz[1], xyz[2]};
  cell->links = bytes[12];
  cell->flags = bytes[13];
  // 12 bytes of position, one of links, one of flags and these 6 make up the 20 of a cell.
  std::memcpy(cell->reserved, bytes + 14, sizeof cell->reserved);
}

}  // namespace

// Written by hand because a std::atomic member rules out the implicit copy. All 3075 points are
// copied, whatever nPoints says.
PathRequest& PathRequest::operator=(const PathRequest& other) {
  bInUse = other.bInUse;
  bSuspended = other.bSuspended;
  PathRequestState.store(other.State(), std::memory_order_release);
  position = other.position;
  destination = other.destination;
  std::copy(other.points, other.points + kMaxWalkPoints, points);
  nPoints = other.nPoints;
  nCurrentPoint = other.nCurrentPoint;
  return *this;
}

void PathRequest::Request(const math::Float3& from, const math::Float3& to) {
  position = from;
  destination = to;
  // Stored last with release: a worker that reads the pending state with acquire is then sure to
  // see both positions written above.
  PathRequestState.store(PATH_PENDING, std::memory_order_release);
}

// --- the grid ---

std::string CPathMgr::GetPathFileName() { return std::string(Engine.m_szCurrentWorld) + ".pth"; }

// The three arrays are made together, so a non-null m_pGrid means the search marks and the node
// scratch exist too. FillPathTo relies on this and tests only the grid.
PathCell* CPathMgr::MakeGrid() {
  if (!m_pGrid) {
    m_pGrid = std::make_unique<PathCell[]>(kPathCells);
    m_pVisited = std::make_unique<uint64_t[]>(kVisitedWords);
    // Room for the start point, up to 1024 cells and one repeat of the last node, which is how
    // CreatePathPoints fills it.
    m_pNodes = std::make_unique<math::Float3[]>(kMaxPathNodes + 2);
  }
  return m_pGrid.get();
}

void CPathMgr::OnEnterWorld() { ReadAllPaths(); }

// The size is checked before the grid is touched, then the file is decoded in chunks. A missing
// file, a wrong size and a short read all end in the same wipe below, whereas a call with no world
// loaded leaves the grid as it was.
void CPathMgr::ReadAllPaths() {
  if (!Engine.m_bWorldLoaded) return;
  Console.Print("*** ReadAllPaths()");
  const std::string name = GetPathFileName();
  std::FILE* f = os::OpenFile(name, "rb");
  os::StreamStatus status;
  const bool whole = f && os::GetStreamStatus(f, status) && status.size == kPathFileBytes;
  if (f && !whole) Console.PrintStr3("ReadAllPaths: ", name.c_str(), " is not a walk grid of 51200000 bytes, refused");
  bool read = whole;
  if (whole) {
    PathCell* grid = MakeGrid();
    // 65,536 cells are about 1.3 MB at a time instead of a second copy of the whole file. The grid
    // takes 40 chunks, the last holding only 4,096 cells.
    constexpr int32_t kChunkCells = 65536;
    std::vector<unsigned char> chunk(size_t{kChunkCells} * kCellBytes);
    for (int32_t first = 0; first < kPathCells && read; first += kChunkCells) {
      const int32_t cells = std::min(kChunkCells, kPathCells - first);
      // fread counts whole cells here, so a file that ends in the middle of one also counts as a
      // failed read.
      read = std::fread(chunk.data(), kCellBytes, cells, f) == static_cast<size_t>(cells);
      for (int32_t i = 0; i < cells && read; ++i) ReadCell(&chunk[kCellBytes * i], &grid[first + i]);
    }
    if (!read) Console.PrintStr3("ReadAllPaths: ", name.c_str(), " could not be read");
  }
  if (f) std::fclose(f);
  // This also covers a read that broke off halfway, so no half-loaded grid remains.
  if (!read) {
    // Without it the last world's grid would stay walkable under this one.
    if (m_pGrid) std::fill_n(m_pGrid.get(), kPathCells, PathCell{});
    return;
  }
  // Until the first stamping every cell counts as unobstructed; whether it is free then depends on
  // the walkable bit from the file alone.
  for (int32_t i = 0; i < kPathCells; ++i) m_pGrid[i].flags = m_pGrid[i].flags | PATH_NO_OBSTACLE;
  Console.AddLoadingProgress(10);
}

void CPathMgr::OnLeaveWorld() {
  SafeRelease(&m_pBezierCurve_VertexBuffer);
}

// Half a cell per metre, with the world's origin at cell 800 both ways; rows grow as z falls. For
// x = 3 and z = -5 the values are 801.5 and 802.5, giving column 802 and row 803. A point outside
// the world lands on a border cell, so the result is a valid index for any finite point.
void CPathMgr::GetCell(const math::Float3& point, int32_t* column, int32_t* row) {
  const float c = std::clamp(point.x * 0.5f + 800.0f, 0.0f, static_cast<float>(kLast));
  const float r = std::clamp(-point.z * 0.5f + 800.0f, 0.0f, static_cast<float>(kLast));
  if (column) *column = RoundHalfUp(c);
  if (row) *row = RoundHalfUp(r);
}

bool CPathMgr::Acceptable(const PathCell& cell, const void* self) const {
  // The flag test comes first because it is cheap and spares the villager lookup for blocked
  // cells. The worker's searches pass no self and so skip that lookup altogether.
  if (!IsFree(cell)) return false;
  if (!self) return true;
  const Postac* near = PMgr.FindNPCNear(cell.position, kVillagerAround);
  return !near || near == self;
}

// The result is the first acceptable cell in scan order, not strictly the nearest: each ring is
// walked by its lower column, upper column, lower row and upper row, and the first hit returns.
const PathCell* CPathMgr::FindNearestFreeCell(const math::Float3& point, float radius, const void* self,
                                              int32_t* column, int32_t* row, int32_t* index) const {
  if (!m_pGrid) return nullptr;
  int32_t u = 0, v = 0;
  GetCell(point, &u, &v);
  auto found = [&](int32_t c, int32_t r) -> const PathCell* {
    const PathCell& cell = m_pGrid[r * kPathGridSide + c];
    if (!Acceptable(cell, self)) return nullptr;
    if (column) *column = c;
    if (row) *row = r;
    // Column 802 in row 803 gives 803 * 1600 + 802 = 1,285,602.
    if (index) *index = r * kPathGridSide + c;
    return &cell;
  };
  if (const PathCell* own = found(u, v)) return own;
  const float half = radius * 0.5f;
  const int32_t rings = static_cast<int32_t>(half);
  // A radius of 8 gives 4, so rings 1 to 3 are scanned, at most 6 m away along an axis. A radius
  // below 4 tries only the point's own cell.
  if (half <= 0.99f || rings <= 1) return nullptr;
  for (int32_t i = 1; i < rings; ++i) {
    const int32_t rowFrom = v > i ? v - i : 0, rowTo = std::min(v + i, kLast);
    const int32_t columnFrom = u > i ? u - i : 0, columnTo = std::min(u + i, kLast);
    if (u > i)
      for (int32_t r = rowFrom; r < rowTo; ++r)
        if (const PathCell* cell = found(u - i, r)) return cell;
    if (u + i < kLast)
      for (int32_t r = rowFrom; r < rowTo; ++r)
        if (const PathCell* cell = found(u + i, r)) return cell;
    if (v > i)
      for (int32_t c = columnFrom; c < columnTo; ++c)
        if (const PathCell* cell = found(c, v - i)) return cell;
    if (v + i < kLast)
      for (int32_t c = columnFrom; c < columnTo; ++c)
        if (const PathCell* cell = found(c, v + i)) return cell;
  }
  return nullptr;
}

bool CPathMgr::FindFreePointInObject(HOBJECT object, math::Float3* point) const {
  if (!object || !point) return false;
  const float dx = std::fabs(object->localMax.x - object->localMin.x);
  const float dz = std::fabs(object->localMax.z - object->localMin.z);
  for (int attempt = 0; attempt < kFreePointTries; ++attempt) {
    // Measured from the object's local origin. With a draw between 0 and its argument, a side of
    // 10 gives offsets from -4 to 4, which keeps the spot off the edges.
    const math::Float3 local{RandomFloat(0.8f * dx) - 0.4f * dx, 0.0f, RandomFloat(0.8f * dz) - 0.4f * dz};
    math::Float3 world = local;
    Engine.LocalToWorld(object, local, &world);
    // The cell may lie up to three cells from the random spot, so the returned point can fall
    // outside the object's footprint.
    if (const PathCell* cell = FindNearestFreeCell(world, kFreePointRadius, object, nullptr, nullptr, nullptr)) {
      *point = cell->position;
      return true;
    }
  }
  return false;
}

// --- the search (the worker's) ---

bool CPathMgr::FillPathTo(WildAnimal* animal) {
  return animal && FillPathTo(animal->path.position, animal->path.destination, &animal->path);
}

bool CPathMgr::FillPathTo(const math::Float3& from, const math::Float3& to, PathRequest* request) {
  if (Logs()) Console.Print("CPathMgr::FillPathTo");
  // Cleared before anything can fail, so a refused request does not leave the length of an earlier
  // path behind.
  m_nPathNodes = 0;
  int32_t start = 0, end = 0;
  // With no grid this finds nothing and returns, which is what protects the use of m_pVisited
  // further down.
  if (!request || !FindNearestFreeCell(from, kEndCellRadius, nullptr, nullptr, nullptr, &start)) return false;
  const PathCell* endCell = FindNearestFreeCell(to, kEndCellRadius, nullptr, nullptr, nullptr, &end);
  if (!endCell) return false;
  std::fill_n(m_pVisited.get(), kVisitedWords, 0);
  // -1 marks unused entries; CreatePathPoints stops at the first one.
  std::fill(std::begin(m_PathStack), std::end(m_PathStack), -1);
  // Reset before the search, so a search that fails leaves the request with no points.
  request->nPoints = 0;
  if (!SearchPath(start, end)) return false;
  if (Logs()) {
    Console.PrintVec3("Wezel najblizszy celowi ma wspolrzedne ", endCell->position);
    Console.PrintStrFloat("Odleglosc wezla docelowego od postaci: ", math::Length(request->position - endCell->position));
    Console.PrintStrFloat("Odleglosc wezla docelowego od mesha: ", math::Length(to - endCell->position));
    Console.PrintStrUint("Wygenerowano wezlow ", m_nPathNodes);
  }
  CutLoops();
  // The points start at the caller's exact position rather than at the centre of the start cell,
  // which avoids a jump when walking begins.
  CreatePathPoints(request->points, from, to, &request->nPoints, &request->nCurrentPoint);
  return true;
}

int32_t CPathMgr::Neighbour(int32_t cell, int32_t d) const {
  // The link bit alone is not enough: one step right from index 3199, the last column of row 1,
  // would give 3200, the first column of row 2. The direction's own test stops such wraps and
  // steps off the grid.
  if (!(m_pGrid[cell].links & (1u << d)) || !kDirections[d].allowed(cell, cell % kPathGridSide)) return -1;
  return cell + kDirections[d].offset;
}

int32_t CPathMgr::NearestNeighbour(int32_t cell, const math::Float3& goal) const {
  int32_t best = -1;
  float bestDistance = kFarthest;
  for (int32_t d = 0; d < 8; ++d) {
    const int32_t next = Neighbour(cell, d);
    // Neighbour checks only links and borders, so walkability, obstacles and earlier visits are
    // ruled out here. When nothing is left, -1 tells SearchPath it is at a dead end.
    if (next < 0 || !IsFree(m_pGrid[next]) || Visited(next)) continue;
    const float distance = math::Length(m_pGrid[next].position - goal);
    if (distance < bestDistance) {  // the lower direction keeps a tie
      bestDistance = distance;
      best = next;
    }
  }
  return best;
}

// A greedy depth-first walk towards the end cell, on an explicit stack (the
// path stack itself): each step takes the unvisited neighbour nearest the
// end; a dead end goes back one cell and tries the next nearest. Every cell
// is expanded at most once per request; a cell reached at depth 1024 counts
// as a dead end.
bool CPathMgr::SearchPath(int32_t start, int32_t end) {
  const math::Float3 goal = m_pGrid[end].position;
  Visit(start);
  m_PathStack[0] = start;
  int32_t depth = 0;
  // Needs its own case: the start is already marked as visited, so the loop could never step onto
  // it as the end.
  if (start == end) {
    m_nPathNodes = 1;
    return true;
  }
  while (depth >= 0) {
    const int32_t next = NearestNeighbour(m_PathStack[depth], goal);
    if (next < 0) {
      // The abandoned cell keeps its visited mark, so the cell below picks another neighbour next
      // time. Dropping the start itself makes depth -1 and ends the loop without a path.
      m_PathStack[depth--] = -1;
      continue;
    }
    Visit(next);
    // The stack is full at index 1023. The cell was marked just above, so the next round chooses a
    // different neighbour instead of repeating this one for ever.
    if (depth + 1 >= kMaxPathNodes) continue;
    m_PathStack[++depth] = next;
    if (next == end) {
      m_nPathNodes = depth + 1;
      return true;
    }
  }
  return false;
}

// The greedy walk can curl back beside itself. For each cell, the first later cell directly next
// to it in its row or column becomes its successor and those between are dropped: 5000, 5001,
// 6601, 6600 becomes 5000, 6600, because 6600 - 5000 is one row. The first and last cells stay.
void CPathMgr::CutLoops() {
  int32_t count = static_cast<int32_t>(m_nPathNodes);
  for (int32_t i = 0; i < count - 1; ++i) {
    const int32_t at = m_PathStack[i];
    for (int32_t j = i + 2; j < count; ++j) {
      const int32_t d = m_PathStack[j] - at;
      if (d != -1 && d != 1 && d != -kPathGridSide && d != kPathGridSide) continue;
      std::copy(m_PathStack + j, m_PathStack + count, m_PathStack + i + 1);
      // Refills the freed tail with -1 so the end marker stays right after the shortened path.
      std::fill(m_PathStack + count - (j - i - 1), m_PathStack + count, -1);
      count -= j - i - 1;
      break;
    }
  }
  m_nPathNodes = static_cast<uint32_t>(count);
}

// Makes three points per node, at the node and at about one and two thirds of the way to the next,
// then rounds the corners, adds the destination and drops sharp kinks. The output must have room
// for kMaxWalkPoints.
void CPathMgr::CreatePathPoints(math::Float3* out, const math::Float3& start, const math::Float3& destination,
                                int32_t* count, int32_t* current) {
  math::Float3* P = m_pNodes.get();
  int32_t n = 0;
  P[0] = start;
  for (uint32_t k = 0; k < m_nPathNodes && m_PathStack[k] != -1; ++k) P[++n] = m_pGrid[m_PathStack[k]].position;
  // Repeating the last node gives the final round of the loop a zero step instead of reading past
  // the nodes. With 1024 cells that round writes up to index 3074, the last of the 3075 points.
  P[n + 1] = P[n];
  for (int32_t k = 0; k <= n; ++k) {
    const math::Float3 step = P[k + 1] - P[k];
    out[3 * k] = P[k];
    out[3 * k + 1] = P[k] + step * 0.33f;
    out[3 * k + 2] = P[k] + step * 0.67f;
  }
  // The two extra points written after the last node coincide with it and are left out of the
  // count.
  int32_t points = 3 * n + 1;
  for (int32_t k = 1; k < n; ++k) {
    // Points from the node to the midpoint of its two neighbours. For (0,0), (2,0), (2,2) it is
    // (-1,1), and half of it moves the corner to (1.5,0.5). It is worked out from the unchanged
    // nodes in P, so a shifted corner does not affect the next one.
    const math::Float3 v = (P[k - 1] + P[k + 1]) * 0.5f - P[k];
    out[3 * k] = out[3 * k] + v * 0.5f;
    // The points around the corner follow it by less the farther they are, 0.28 and then 0.11,
    // which spreads the bend. Points between two inner nodes receive a share from both.
    out[3 * k - 1] = out[3 * k - 1] + v * 0.28f;
    out[3 * k + 1] = out[3 * k + 1] + v * 0.28f;
    out[3 * k - 2] = out[3 * k - 2] + v * 0.11f;
    out[3 * k + 2] = out[3 * k + 2] + v * 0.11f;
  }
  // A destination within 0.1 of the world's origin is treated as not given; the path then ends at
  // the end cell.
  if (math::Length(destination) > 0.1f) out[points++] = destination;
  if (Logs()) Console.PrintStrInt("CreatePathPoints stworzylo punktow ", points);
  if (points > 3)
    for (int32_t k = 1; k <= points - 2; ++k) {
      const math::Float3 a = out[k] - out[k - 1], b = out[k + 1] - out[k];
      const float la = math::Length(a), lb = math::Length(b);
      // A point stays when the direction changes by less than about 84 degrees (cosine above 0.1)
      // and goes when the path turns sharper or doubles back. The length tests come first so that
      // no segment close to zero is divided by its length.
      if (la < 0.04f || lb < 0.04f || math::Dot(a * (1.0f / la), b * (1.0f / lb)) > 0.1f) continue;
      std::copy(out + k + 1, out + points, out + k);
      --points;
    }
  if (Logs()) Console.PrintStrInt("CreatePathPoints - po wygladzeniu zostalo punktow ", points);
  *count = points;
  *current = 0;
}

// --- obstacles ---

void CPathMgr::CollectObstacles() {
  int32_t idle = 0;
  // Never waits: if the worker is copying the list, this frame is skipped and the previous list
  // stays in force.
  if (!ObstacleBusy.compare_exchange_strong(idle, 1, std::memory_order_acquire)) return;
  uint32_t count = 0;
  for (StrObject& o : Engine.UsedObjects(0, FIRST_SKINNED_SLOT)) {
    if (!o.bUsed || o.bInstance || o.bMarkedForDeletion || o.fPlayerDistance > kObstaclesWithin ||
        !(o.flags & FLAG_VISIBLE) || !(o.pActionParams || (o.flags2 & kObstacleFlag2)))
      continue;
    // Stops at 1023 entries. They are taken in slot order, so with too many objects the ones left
    // out are not necessarily the farthest.
    if (count == kMaxPathObstacles - 1) {
      Console.Print("m_dwObiektyDoSprawdzenia EXCEEDED!");
      break;
    }
    // The box is taken here, on the main thread that moves the objects: the
    // worker reading it from the object would race with every move.
    m_pObstacles[count] = &o;
    m_vCollectedMin[count] = o.worldMin;
    m_vCollectedMax[count] = o.worldMax;
    ++count;
  }
  m_dwObiektyDoSprawdzenia = count;
  ObstacleBusy.store(0, std::memory_order_release);
}

void CPathMgr::MarkObstacles() {
  int32_t idle = 0;
  // The grid is tested first so that ObstacleBusy is not taken without being given back. If the
  // main thread is listing, this stamping is dropped until the next interval.
  if (!m_pGrid || !ObstacleBusy.compare_exchange_strong(idle, -1, std::memory_order_acquire)) return;
  // The boxes are copied so the flag is held only briefly; the long pass over the grid then runs
  // without making the main thread skip frames.
  m_nBoxes = m_dwObiektyDoSprawdzenia;
  std::copy_n(m_vCollectedMin, m_nBoxes, m_vBoxMin);
  std::copy_n(m_vCollectedMax, m_nBoxes, m_vBoxMax);
  ObstacleBusy.store(0, std::memory_order_release);

  // The whole grid is reset, not just the square below, because the player may have moved away
  // from cells stamped last time.
  for (int32_t i = 0; i < kPathCells; ++i) m_pGrid[i].flags = m_pGrid[i].flags | PATH_NO_OBSTACLE;
  int32_t u = 0, v = 0;
  GetCell({m_vPlayer[0], m_vPlayer[1], m_vPlayer[2]}, &u, &v);
  // The upper bounds are exclusive: for column 802 the pass covers columns 552 to 1051.
  const int32_t rowTo = std::min(v + kStampAround, kLast), columnTo = std::min(u + kStampAround, kLast);
  for (int32_t r = std::max(v - kStampAround, 0); r < rowTo; ++r)
    for (int32_t c = std::max(u - kStampAround, 0); c < columnTo; ++c) {
      PathCell& cell = m_pGrid[r * kPathGridSide + c];
      for (uint32_t b = 0; b < m_nBoxes; ++b)
        if (InsideGrown(cell.position, m_vBoxMin[b], m_vBoxMax[b])) {
          // Only the obstacle bit is cleared; the walkable bit from the file survives, so the next
          // reset can free the cell again.
          cell.flags = cell.flags & ~PATH_NO_OBSTACLE;
          break;
        }
    }
}

// --- the frame and the worker ---

void CPathMgr::Update() {
  const math::Float3& player = Player.m_vPosition;
  m_vPlayer[0] = player.x;
  m_vPlayer[1] = player.y;
  m_vPlayer[2] = player.z;
  // The worker's log test uses this copy instead of reading the settings from another thread.
  m_nDebug = g_Settings.Debug;
  if (MainGame.m_nFrame >= kObstaclesFromFrame) CollectObstacles();
}

void CPathMgr::ProcessPathRequests() {
  ++m_nThreadTicks;
  if (MainGame.m_nFrame < kRequestsFromFrame) return;
  auto serve = [](PathRequest& r, auto&& fill) {
    // The acquire load pairs with the release in Request, so position and destination are complete
    // once the pending state is seen.
    if (!r.bInUse || r.PathRequestState.load(std::memory_order_acquire) != PATH_PENDING) return;
    const bool found = fill();
    // Stored after the points are written, so a requester that sees the result can read them.
    // Leaving the pending state also means each request is served once.
    r.PathRequestState.store(found ? PATH_FOUND : PATH_NONE, std::memory_order_release);
  };
  if (Postac* npcs = PMgr.NPCs())
    for (int32_t i = 0; i < kMaxNPCs; ++i) {
      PathRequest& r = npcs[i].path;
      // A suspended villager's request stays pending and is served on a later tick once the
      // suspension ends.
      if (!r.bSuspended) serve(r, [&] { return FillPathTo(r.position, r.destination, &r); });
    }
  if (WildAnimal* animals = WildAnimals.Animals())
    for (int32_t i = 0; i < kMaxWildAnimals; ++i) serve(animals[i].path, [&] { return FillPathTo(&animals[i]); });
  const float now = Engine.m_fEngineTime;
  // The absolute difference also triggers when engine time jumps back: with a last stamp at 300
  // and a clock now at 2, stamping goes on at once instead of waiting for 300 to pass.
  if (std::fabs(now - m_fLastStampTime) > kStampInterval) {
    m_fLastStampTime = now;
    MarkObstacles();
  }
}

// --- debug drawing ---

gpu::Buffer* CPathMgr::DebugLineBuffer() {
  // After a failure the pointer is null again, so each later call retries the creation.
  if (!m_pBezierCurve_VertexBuffer &&
      FAILED(g_D3DMain.CreateVertexBuffer(kDebugLineRoom * 2 * sizeof(LineVertex), &m_pBezierCurve_VertexBuffer,
                                          gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE))) {
    m_pBezierCurve_VertexBuffer = nullptr;
    Console.Print("FAILED to create m_pBezierCurve_VertexBuffer");
  }
  return m_pBezierCurve_VertexBuffer;
}

void CPathMgr::RenderDebugPaths(gpu::DeviceContext* context) {
  // The buffer is asked for last, so nothing is allocated while path drawing is switched off.
  if (!g_Settings.DrawPaths || !context || !m_pGrid || !DebugLineBuffer()) return;
  void* mapped = nullptr;
  if (g_D3DMain.MapDiscard(context, m_pBezierCurve_VertexBuffer, &mapped) < 0 || !mapped) return;
  LineVertex* out = static_cast<LineVertex*>(mapped);
  const math::Float3 camera = Camera.m_vPosition;
  int32_t u = 0, v = 0;
  GetCell(camera, &u, &v);
  auto until = [](int32_t at) { return at >= kLast - kDebugCellsAround ? kLast : at + kDebugCellsAround; };
  const math::Float3 raise{0.0f, kDebugRaise, 0.0f};
  uint32_t lines = 0;
  // The loops end through this flag rather than a return, because the mapped buffer must still be
  // unmapped below.
  bool full = false;
  for (int32_t r = std::max(v - kDebugCellsAround, 0); r < until(v) && !full; ++r)
    for (int32_t c = std::max(u - kDebugCellsAround, 0); c < until(u) && !full; ++c) {
      const int32_t index = r * kPathGridSide + c;
      const PathCell& cell = m_pGrid[index];
      // 80 m is 40 cells, well inside the 100-cell square, so the distance decides what is drawn,
      // except where the grid ends.
      if (!(cell.flags & PATH_WALKABLE) || HorizontalDistance(cell.position, camera) > kDebugDistance) continue;
      const uint32_t colour = (cell.flags & PATH_NO_OBSTACLE) ? kFreeLineColour : kBlockedLineColour;
      // Four directions are enough to draw a two-way link once, since the other four are the same
      // steps seen from the neighbouring cell.
      for (int32_t d = 0; d < 4 && !full; ++d) {
        // Up, up and right, right, down and right: within the grid's rows and columns.
        const int32_t nextRow = r + (d == 0 || d == 1 ? -1 : d == 3 ? 1 : 0), nextColumn = c + (d == 0 ? 0 : 1);
        if (!(cell.links & (1u << d)) || nextRow < 0 || nextRow > kLast || nextColumn > kLast) continue;
        const int32_t next = nextRow * kPathGridSide + nextColumn;
        if (!(m_pGrid[next].flags & PATH_WALKABLE)) continue;
        if (lines >= kDebugLineLimit) {
          Console.Print("Przekroczono MAX_PATH_LINES-4");
          full = true;
          break;
        }
        // Two vertices per line, so line number n starts at vertex 2n.
        FillLineVertices(cell.position + raise, m_pGrid[next].position + raise, out + 2 * lines, colour);
        ++lines;
      }
    }
  g_D3DMain.Unmap(context, m_pBezierCurve_VertexBuffer);
  DrawLineList(m_pBezierCurve_VertexBuffer, lines);
}
