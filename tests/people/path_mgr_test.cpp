// The walk grid and the path worker's requests: the .pth file and its size,
// the cell of a point, the nearest free cell and its rings, villagers near a
// cell, requests on an open grid (the frame they wait for, the points of a
// path, the destination at the origin, suspended villagers, no grid), the
// grid's edge, and the obstacles collected and stamped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/main_game.h"
#include "people/animals.h"
#include "people/path_mgr.h"
#include "people/pmgr.h"
#include "player/player.h"
#include "tests/people/people_fixture.h"
#include "tests/support/walk_grid.h"

namespace {

using people_testing::Near;
using testing_support::CellPlace;
using testing_support::FillWalkGrid;
using testing_support::SetCell;

// Tests set the game frame and the engine time by hand and run the worker's pass themselves, so
// nothing depends on timing or on a second thread.
class WalkGrid : public people_testing::PeopleTest {
 protected:
  void SetUp() override {
    PeopleTest::SetUp();
    PMgr.OnEnterWorld();
    WildAnimals.OnEnterWorld();
    Engine.m_bWorldLoaded = true;
    std::strcpy(Engine.m_szCurrentWorld, "maps\\test.map");
  }
  void TearDown() override {
    Engine.m_bWorldLoaded = false;
    MainGame.m_nFrame = 0;
    PeopleTest::TearDown();
  }
  // Only slots in use are meant to take part, so the slot is marked before a test fills in its
  // request. The reference leads to the villager's real record, and results are read from it after
  // a Tick.
  static PathRequest& Villager(int slot) {
    PathRequest& r = PMgr.NPCs()[slot].path;
    r.bInUse = 1;
    return r;
  }
  // One worker tick at a game frame.
  static void Tick(uint32_t frame) {
    MainGame.m_nFrame = frame;
    PathMgr.ProcessPathRequests();
  }
  // The cell found near the point, as (column, row), or (-1, -1).
  static std::pair<int32_t, int32_t> Found(const math::Float3& point, float radius, const void* self = nullptr) {
    int32_t column = -1, row = -1, index = -1;
    if (!PathMgr.FindNearestFreeCell(point, radius, self, &column, &row, &index)) return {-1, -1};
    // Cells are stored row by row, so the index must agree with the column and row returned:
    // column 801 in row 800 is 800 * 1600 + 801 = 1280801.
    EXPECT_EQ(index, row * kPathGridSide + column);
    return {column, row};
  }
  void WriteGridFile(const std::string& bytes) { game.Write("maps/test.map.pth", bytes); }
};

// --- the file ---

TEST_F(WalkGrid, TheFileIsReadCellByCellAndItsCellsAreFreeOfObstacles) {
  // The file's record is 20 bytes: the position in 0 to 11, the links at 12 and the flags at 13. A
  // grid of 1600 by 1600 cells gives the 51200000 bytes that the size check names.
  ASSERT_EQ(sizeof(PathCell), 20u);
  std::string bytes(size_t{kPathCells} * 20, '\0');
  // Row 3, column 5 is cell 4805, which starts at byte 96100. Unequal row and column numbers would
  // expose a swap of the two.
  const size_t at = (size_t{3} * kPathGridSide + 5) * 20;
  const float place[3] = {1.5f, 2.5f, -3.5f};
  std::memcpy(&bytes[at], place, sizeof place);  // little-endian, as this machine
  bytes[at + 12] = '\x81';
  bytes[at + 13] = '\x01';
  // The remaining six bytes get a striking value, so a read at a wrong offset would not pass as
  // zero.
  std::memset(&bytes[at + 14], 0xEE, 6);
  WriteGridFile(bytes);
  PathMgr.ReadAllPaths();
  EXPECT_TRUE(Logged("*** ReadAllPaths()"));
  const PathCell* cell = PathMgr.Cell(3 * kPathGridSide + 5);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(Near(cell->position, {1.5f, 2.5f, -3.5f}, 0.0f));
  EXPECT_EQ(cell->links, 0x81);
  // The file supplied only the walkable bit. The no-obstacle bit is added on reading, and even
  // cell 0, which is all zero in the file, has it.
  EXPECT_EQ(cell->flags, PATH_WALKABLE | PATH_NO_OBSTACLE);
  EXPECT_EQ(PathMgr.Cell(0)->flags, PATH_NO_OBSTACLE);
}

TEST_F(WalkGrid, AFileOfAnotherSizeIsRefusedByNameAndLeavesNoCellWalkable) {
  FillWalkGrid(PathMgr);  // the last world's
  // One byte short, and filled with 1 so that the cells would be walkable if the file were
  // accepted. The grid filled before must be gone as well, not kept from the last world.
  WriteGridFile(std::string(size_t{kPathCells} * 20 - 1, '\x01'));
  PathMgr.ReadAllPaths();
  EXPECT_TRUE(Logged("ReadAllPaths: maps\\test.map.pth is not a walk grid of 51200000 bytes, refused"));
  EXPECT_EQ(Found({0, 0, 0}, 8.0f), std::make_pair(-1, -1));
}

TEST_F(WalkGrid, WithoutAFileEveryRequestEndsWithoutAPath) {
  FillWalkGrid(PathMgr);
  PathMgr.ReadAllPaths();  // no maps\test.map.pth
  PathRequest& r = Villager(0);
  r.Request({0, 0, 0}, {20, 0, 0});
  // Frame 60 is the first at which requests are handled, so PATH_NONE here is an answer and not a
  // request still waiting.
  Tick(60);
  EXPECT_EQ(r.State(), PATH_NONE);
}

TEST_F(WalkGrid, BeforeAnyWorldThereIsNoGridAndNoPath) {
  PathRequest& r = Villager(3);
  r.Request({0, 0, 0}, {20, 0, 0});
  Tick(60);
  EXPECT_EQ(r.State(), PATH_NONE);
  EXPECT_EQ(Found({0, 0, 0}, 8.0f), std::make_pair(-1, -1));
}

// --- cells ---

TEST_F(WalkGrid, APointsCellIsRoundedHalfUpAndClampedToTheGrid) {
  struct Case {
    float x, z;
    int32_t column, row;
  };
  // Cells are 2 apart, with the origin in cell (800, 800) and rows growing towards negative z. So
  // x = 1 gives 800.5 and rounds up to 801, z = 1 gives 799.5 and rounds up to 800, and z = 5000
  // gives -1700, clamped to 0.
  const Case cases[] = {{1.0f, 0.0f, 801, 800},   {0.98f, 0.0f, 800, 800}, {1597.0f, 0.0f, 1599, 800},
                        {-1601.0f, 0.0f, 0, 800}, {0.0f, 1.0f, 800, 800},  {0.0f, -1.0f, 800, 801},
                        {0.0f, 5000.0f, 800, 0},  {0.0f, -1597.0f, 800, 1599}};
  for (const Case& c : cases) {
    int32_t column = -1, row = -1;
    CPathMgr::GetCell({c.x, 7.0f, c.z}, &column, &row);
    EXPECT_EQ(column, c.column) << c.x << ", " << c.z;
    EXPECT_EQ(row, c.row) << c.x << ", " << c.z;
  }
}

TEST_F(WalkGrid, RadiusTwoTestsOnlyThePointsOwnCell) {
  FillWalkGrid(PathMgr, 0xFF, 0);
  SetCell(PathMgr, 801, 800, 0xFF, PATH_FREE);
  // The radius sets the number of rings searched around the point's cell: 2 gives none, 4 gives
  // one, 6 two and 8 three.
  EXPECT_EQ(Found({0, 0, 0}, 2.0f), std::make_pair(-1, -1));
  EXPECT_EQ(Found({0, 0, 0}, 4.0f), std::make_pair(801, 800)) << "ring 1";
  EXPECT_EQ(Found({2, 0, 0}, 2.0f), std::make_pair(801, 800));
}

TEST_F(WalkGrid, ACellNeedsBothWalkableAndNoObstacle) {
  FillWalkGrid(PathMgr, 0xFF, PATH_WALKABLE);
  // The filled cells are walkable but not free of obstacles, and this one is the opposite. Neither
  // kind may be returned, since PATH_FREE needs both bits.
  SetCell(PathMgr, 799, 800, 0xFF, PATH_NO_OBSTACLE);
  EXPECT_EQ(Found({0, 0, 0}, 8.0f), std::make_pair(-1, -1));
}

TEST_F(WalkGrid, ARingsLastCornerIsNeverTestedAndItsFirstIsTestedFirst) {
  FillWalkGrid(PathMgr, 0xFF, 0);
  SetCell(PathMgr, 801, 801, 0xFF, PATH_FREE);  // column u + 1, row v + 1
  EXPECT_EQ(Found({0, 0, 0}, 4.0f), std::make_pair(-1, -1));
  EXPECT_EQ(Found({0, 0, 0}, 6.0f), std::make_pair(-1, -1)) << "ring 2 does not reach it either";
  EXPECT_EQ(Found({0, 0, 0}, 8.0f), std::make_pair(-1, -1)) << "nor ring 3: no ring ever tests it";
  // Three more cells of ring 1 become free. The answer is (799, 799), the corner where the ring
  // begins, although (801, 800) and (800, 799) are closer to the point.
  for (auto [column, row] : {std::pair{801, 800}, {800, 799}, {799, 799}}) SetCell(PathMgr, column, row, 0xFF, PATH_FREE);
  EXPECT_EQ(Found({0, 0, 0}, 4.0f), std::make_pair(799, 799));
}

TEST_F(WalkGrid, AVillagerBesideACellLetsOnlyItselfTakeIt) {
  FillWalkGrid(PathMgr, 0xFF, 0);
  SetCell(PathMgr, 805, 800, 0xFF, PATH_FREE);
  PathRequest& standing = Villager(4);
  // The height of 9 must not matter: the distance is measured on the ground. At 1.5 the villager
  // keeps others off the cell.
  standing.position = CellPlace(805, 800) + math::Float3{1.5f, 9.0f, 0.0f};  // 1.5 m away, above it
  // The search recognises the asker by the address of its record, so this must point at the same
  // slot that is standing there.
  const Postac* self = &PMgr.NPCs()[4];
  const Postac* other = &PMgr.NPCs()[9];
  EXPECT_EQ(Found(CellPlace(805, 800), 2.0f, other), std::make_pair(-1, -1));
  EXPECT_EQ(Found(CellPlace(805, 800), 2.0f, self), std::make_pair(805, 800));
  EXPECT_EQ(Found(CellPlace(805, 800), 2.0f), std::make_pair(805, 800)) << "without a self no one counts";
  standing.position = CellPlace(805, 800) + math::Float3{2.0f, 0.0f, 0.0f};
  EXPECT_EQ(Found(CellPlace(805, 800), 2.0f, other), std::make_pair(805, 800)) << "2 m is not closer than 2 m";
}

// --- requests ---

TEST_F(WalkGrid, ARequestWaitsForFrame60AndGetsASmoothedPathToItsDestination) {
  FillWalkGrid(PathMgr);
  PathRequest& r = Villager(0);
  r.Request({0, 0, 0}, {20, 0, 0});
  // At frame 59 the request is left untouched and stays pending, so it is served by the next pass
  // without being made again.
  Tick(59);
  EXPECT_EQ(r.State(), PATH_PENDING);
  Tick(60);
  ASSERT_EQ(r.State(), PATH_FOUND);
  // Eleven cells from x = 0 to 20: three points for the start and each
  // cell, less the last cell's two, then the destination.
  EXPECT_EQ(r.nPoints, 3 * 11 + 1 + 1);
  EXPECT_EQ(r.nCurrentPoint, 0);
  EXPECT_TRUE(Near(r.points[r.nPoints - 1], {20, 0, 0}, 0.0f));
  EXPECT_TRUE(Near(r.points[0], {0, 0, 0}, 0.0f));
  // The smoothed points may not step backwards along a straight way east.
  for (int32_t i = 1; i < r.nPoints; ++i) EXPECT_GE(r.points[i].x, r.points[i - 1].x) << i;
  EXPECT_EQ(PathMgr.m_nPathNodes, 11u);
}

TEST_F(WalkGrid, ADestinationAtTheOriginIsNotAddedAsALastPoint) {
  FillWalkGrid(PathMgr);
  PathRequest& r = Villager(0);
  r.Request({20, 0, 0}, {0, 0, 0});
  Tick(60);
  ASSERT_EQ(r.State(), PATH_FOUND);
  // A destination of (0, 0, 0) is treated as none given, so there are 34 points here and not 35.
  // The path still ends at the origin, because the last cell lies exactly there.
  EXPECT_EQ(r.nPoints, 3 * 11 + 1);
  EXPECT_TRUE(Near(r.points[r.nPoints - 1], {0, 0, 0}, 0.0f)) << "the last cell's own place";
}

TEST_F(WalkGrid, StartAndDestinationInOneCellGiveAPathOfOneNode) {
  FillWalkGrid(PathMgr);
  PathRequest& r = Villager(0);
  // Both points round to cell (800, 800): x 0.4 and 0.6 give 800.2 and 800.3, z 0.4 and -0.2 give
  // 799.8 and 800.1. The path still begins and ends at the exact points asked for.
  r.Request({0.4f, 0, 0.4f}, {0.6f, 0, -0.2f});
  Tick(60);
  ASSERT_EQ(r.State(), PATH_FOUND);
  EXPECT_EQ(PathMgr.m_nPathNodes, 1u);
  EXPECT_TRUE(Near(r.points[0], {0.4f, 0, 0.4f}));
  EXPECT_TRUE(Near(r.points[r.nPoints - 1], {0.6f, 0, -0.2f}));
}

TEST_F(WalkGrid, SuspendedVillagersAndAnimalsWait) {
  FillWalkGrid(PathMgr);
  PathRequest& suspended = Villager(2);
  suspended.bSuspended = 1;
  suspended.Request({0, 0, 0}, {20, 0, 0});
  // The animals' requests are served in the same pass as the villagers'. The suspended villager
  // comes first in neither case: it is passed over without losing its request, and is served at
  // frame 61 once the flag is cleared.
  PathRequest& deer = WildAnimals.Animals()[5].path;
  deer.bInUse = 1;
  deer.Request({0, 0, 0}, {0, 0, 30});
  Tick(60);
  EXPECT_EQ(suspended.State(), PATH_PENDING);
  ASSERT_EQ(deer.State(), PATH_FOUND);
  EXPECT_TRUE(Near(deer.points[deer.nPoints - 1], {0, 0, 30}));
  suspended.bSuspended = 0;
  Tick(61);
  EXPECT_EQ(suspended.State(), PATH_FOUND);
}

TEST_F(WalkGrid, NoStepLeadsIntoColumnZeroButColumn1599CanBeEntered) {
  FillWalkGrid(PathMgr, 0xFF, 0);
  // Only these four cells of the grid are free, so each pair is joined by a single step. Column 0
  // is itself free, which shows that the search refuses the step and not the cell.
  for (int32_t column : {0, 1, 1598, 1599}) SetCell(PathMgr, column, 800, 0xFF, PATH_FREE);
  PathRequest& r = Villager(0);
  r.Request(CellPlace(1, 800), CellPlace(0, 800));
  Tick(60);
  EXPECT_EQ(r.State(), PATH_NONE);
  r.Request(CellPlace(1598, 800), CellPlace(1599, 800));
  Tick(60);
  EXPECT_EQ(r.State(), PATH_FOUND);
}

TEST_F(WalkGrid, AWallAcrossTheWayIsWalkedAround) {
  // A wall at x = 10 from z = -6 to 6, open above and below it.
  FillWalkGrid(PathMgr);
  // Column 805 lies at x = 10, and rows 797 to 803 at z = 6 down to -6. The cells lose their
  // walkable bit but keep the other one.
  for (int32_t row = 797; row <= 803; ++row) SetCell(PathMgr, 805, row, 0xFF, PATH_NO_OBSTACLE);
  PathRequest& r = Villager(0);
  r.Request({0, 0, 0}, {20, 0, 0});
  Tick(60);
  ASSERT_EQ(r.State(), PATH_FOUND);
  for (uint32_t i = 0; i < PathMgr.m_nPathNodes; ++i) {
    // The stack holds cell indices, so the remainder gives the column and the quotient the row.
    const int32_t cell = PathMgr.m_PathStack[i];
    EXPECT_TRUE(cell % kPathGridSide != 805 || cell / kPathGridSide < 797 || cell / kPathGridSide > 803) << i;
  }
  EXPECT_TRUE(Near(r.points[r.nPoints - 1], {20, 0, 0}));
}

// --- obstacles ---

TEST_F(WalkGrid, ObstaclesAreCollectedFromFrame44AndStampedEveryFiveSeconds) {
  FillWalkGrid(PathMgr);
  HOBJECT post = Mesh("post", {10, 0, 10});  // centred: x 9.5..10.5, y -0.5..0.5, z 10
  // The 0x800 flag makes a mesh without an action count as an obstacle; the plain one below lacks
  // it and is not collected. The post at (10, 10) lies in column 805, row 795.
  Engine.SetObjectFlags2(post, 0x800, 0x800);
  HOBJECT hidden = Mesh("hidden", {-10, 0, -10});
  Engine.SetObjectFlags2(hidden, 0x800, 0x800);
  // The hidden object carries the same flag, so being invisible is its one reason for being left
  // out. It would have blocked column 795, row 805.
  Engine.SetObjectFlags(hidden, 0, FLAG_VISIBLE);
  Mesh("plain", {-20, 0, 10});  // neither an action nor the flag

  MainGame.m_nFrame = 43;
  PathMgr.Update();
  EXPECT_EQ(PathMgr.m_dwObiektyDoSprawdzenia, 0u);
  MainGame.m_nFrame = 44;
  PathMgr.Update();
  ASSERT_EQ(PathMgr.m_dwObiektyDoSprawdzenia, 1u);
  EXPECT_EQ(PathMgr.m_pObstacles[0], post);

  // Stamping waits until more than 5 s have passed, so exactly 5.0 does nothing and 5.5 does.
  Engine.m_fEngineTime = 5.0f;
  Tick(60);
  EXPECT_EQ(PathMgr.Cell(795 * kPathGridSide + 805)->flags, PATH_FREE) << "not more than 5 s yet";
  Engine.m_fEngineTime = 5.5f;
  Tick(61);
  // The box grown by 1: x 8.5..11.5, z 9..11.
  EXPECT_EQ(PathMgr.Cell(795 * kPathGridSide + 805)->flags, PATH_WALKABLE);
  // The neighbouring columns lie at x = 8 and 12, just outside 8.5 to 11.5, and row 794 lies at z
  // = 12, outside 9 to 11. So the post blocks one cell.
  for (int32_t column : {804, 806}) EXPECT_EQ(PathMgr.Cell(795 * kPathGridSide + column)->flags, PATH_FREE);
  EXPECT_EQ(PathMgr.Cell(794 * kPathGridSide + 805)->flags, PATH_FREE);
  EXPECT_EQ(PathMgr.Cell(805 * kPathGridSide + 795)->flags, PATH_FREE) << "the hidden object";
  EXPECT_NE(Found({10, 0, 10}, 8.0f), std::make_pair(805, 795));

  Engine.DeleteObject(post);
  // The list has to be collected again after the deletion, before the next stamp. That stamp comes
  // at 11.0, which is 5.5 s after the last, and it gives the cell its free bit back.
  PathMgr.Update();
  Engine.m_fEngineTime = 11.0f;
  Tick(62);
  EXPECT_EQ(PathMgr.Cell(795 * kPathGridSide + 805)->flags, PATH_FREE) << "free again";
}

TEST_F(WalkGrid, TheObstacleListKeepsTheFirst1023) {
  // One object more than the list holds. The last one must be dropped with a log line instead of
  // being written past the end, and frame 50 is late enough for collecting.
  for (int i = 0; i < 1024; ++i) {
    HOBJECT o = Mesh(("post" + std::to_string(i)).c_str(), {static_cast<float>(i % 40), 0, static_cast<float>(i / 40)});
    ASSERT_NE(o, nullptr);
    Engine.SetObjectFlags2(o, 0x800, 0x800);
  }
  MainGame.m_nFrame = 50;
  PathMgr.Update();
  EXPECT_EQ(PathMgr.m_dwObiektyDoSprawdzenia, 1023u);
  EXPECT_TRUE(Logged("m_dwObiektyDoSprawdzenia EXCEEDED!"));
}

}  // namespace
