// The terrain file: the grid as read, the height and cell queries on it, a
// file without a grid, arrays that cannot be allocated, and the files that
// are refused whole.
#include <cmath>
#include <ostream>
#include <limits>

#include "engine/engine.h"
#include "tests/world/terrain_fixture.h"
#include "world/terrain.h"

namespace {

using terrain_testing::LittleEndian;
using terrain_testing::TerrainGrid;
using terrain_testing::TerrainTest;

// y = i + 10 j over 9 x 9 vertices, vertex 0 at (-4, y, -4).
TerrainGrid Grid9() {
  // The units digit of a height is its column and the tens digit its row, so a height names the
  // vertex it came from: 56 is column 6, row 5. Vertices are stored row by row, which puts (i, j)
  // at index i + 9 j.
  return TerrainGrid::Centred(9, 9, [](uint32_t i, uint32_t j) { return static_cast<float>(i + 10 * j); });
}

// `height` counts when `found` is true; for a miss the test compares with its own marker value
// instead, so the 0 in those rows is a filler.
struct HeightCase {
  const char* name;
  math::Float3 point;
  bool found;
  float height;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. It makes a failure show the case's name instead of the raw bytes of the struct.
void PrintTo(const HeightCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class TerrainHeights : public TerrainTest, public testing::WithParamInterface<HeightCase> {};

TEST_P(TerrainHeights, AreThoseOfTheCellsFirstCorner) {
  ASSERT_TRUE(Load(Grid9()));
  const HeightCase& c = GetParam();
  // The heights of this grid run from 0 to 88, so -123 cannot come from a vertex and its survival
  // proves that a miss wrote nothing.
  float height = -123.0f;
  EXPECT_EQ(Terrain.GetHeight(&c.point, &height), c.found);
  EXPECT_EQ(height, c.found ? c.height : -123.0f) << "a miss leaves the height untouched";
}

INSTANTIATE_TEST_SUITE_P(
    Grid9, TerrainHeights,
    testing::Values(HeightCase{"InsideACell", {-3.5f, 0.0f, -2.2f}, true, 10.0f},
                    HeightCase{"OnTheFirstVertex", {-4.0f, 0.0f, -4.0f}, true, 0.0f},
                    HeightCase{"NearTheFarCornerOfACell", {2.99f, 0.0f, 1.99f}, true, 6.0f + 50.0f},
                    HeightCase{"OnTheLastColumn", {4.0f, 0.0f, 0.0f}, false, 0.0f},
                    HeightCase{"OnTheLastRow", {0.0f, 0.0f, 4.0f}, false, 0.0f},
                    HeightCase{"JustInsideTheLastCell", {3.99f, 0.0f, 3.99f}, true, 7.0f + 70.0f},
                    HeightCase{"LeftOfTheFirstColumn", {-4.01f, 0.0f, 0.0f}, false, 0.0f},
                    HeightCase{"BeforeTheFirstRow", {0.0f, 0.0f, -4.5f}, false, 0.0f},
                    HeightCase{"FarOut", {1.0e30f, 0.0f, 0.0f}, false, 0.0f},
                    HeightCase{"NotANumber", {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, false, 0.0f}),
    terrain_testing::CaseName());

TEST_F(TerrainTest, TheGridIsReadBlockByBlock) {
  TerrainGrid grid = Grid9();
  grid.colours[grid.Vertex(2, 3)] = 0xFF112233;
  // The second colours follow the sector records in the file, so this value arrives intact when
  // the three records before it are passed over by their exact size.
  grid.colours2[grid.Vertex(8, 8)] = 0x80445566;
  grid.normals[grid.Vertex(1, 0)] = {0.6f, 0.8f, 0.0f};
  grid.sectorFlags = {0, 1, 0};  // one record to read past
  ASSERT_TRUE(Load(grid));
  EXPECT_EQ(Terrain.m_dwWidth, 9u);
  EXPECT_EQ(Terrain.m_dwLength, 9u);
  EXPECT_EQ(Terrain.m_dwFileSectors, 3u);
  // Vertex (2, 3) is index 3 * 9 + 2 = 29 with height 2 + 30 = 32. Index 80 below is the last
  // vertex, (8, 8), at x = -4 + 8 = 4.
  EXPECT_EQ(Terrain.m_vPos[Terrain.m_dwWidth * 3 + 2].y, 32.0f);
  EXPECT_EQ(Terrain.m_vPos[80].x, 4.0f);
  EXPECT_EQ(Terrain.m_dwColour[3 * 9 + 2], 0xFF112233u);
  EXPECT_EQ(Terrain.m_dwColour2[80], 0x80445566u);
  EXPECT_EQ(Terrain.m_vNormal[1].x, 0.6f);
  EXPECT_EQ(Terrain.m_iRebuildResult, 1) << "a load keeps the worker idle until frame 44";
}

TEST_F(TerrainTest, TheSpacingAtOffset16SizesTheCells) {
  TerrainGrid grid = Grid9();
  grid.spacing = 2.0f;
  ASSERT_TRUE(Load(grid));
  // 99 is no column or row of this grid, so the values checked below must have been written by the
  // query.
  uint32_t column = 99, row = 99;
  // Offsets of 3.9 and 6.1 over a spacing of 2 are 1.95 and 3.05, hence cell (1, 3); a spacing of
  // 1 would give (3, 6). An offset of 16 is column 8, one past the last cell.
  ASSERT_TRUE(Terrain.GetCell({-4.0f + 3.9f, 0.0f, -4.0f + 6.1f}, &column, &row));
  EXPECT_EQ(column, 1u);
  EXPECT_EQ(row, 3u);
  EXPECT_FALSE(Terrain.GetCell({-4.0f + 16.0f, 0.0f, -4.0f}, &column, &row)) << "8 cells of 2 reach x = 12";
}

// A grid of no width is not a refused file: the load succeeds and the sector records are counted,
// but no arrays, physics sectors or bodies are made, and the queries must cope with the null
// arrays.
TEST_F(TerrainTest, AFileWithoutWidthLogsAndEveryQueryFails) {
  TerrainGrid grid;
  grid.sectorFlags = {1, 0};
  ASSERT_TRUE(Load(grid)) << "the settings and the sector block are read";
  EXPECT_NE(Log().find("!m_dwWidth"), std::string::npos);
  EXPECT_NE(Log().find("Terrain data missing!"), std::string::npos);
  EXPECT_EQ(Terrain.m_vPos, nullptr);
  EXPECT_EQ(Terrain.m_vNormal, nullptr);
  EXPECT_EQ(Terrain.m_dwColour, nullptr);
  EXPECT_EQ(Terrain.m_dwFileSectors, 2u);
  const math::Float3 point{0.0f, 0.0f, 0.0f};
  float height = 0.0f;
  // The outputs start at values a failed query would not produce: 77 must survive GetSector, while
  // onTerrain starts true so that the false below shows it was written.
  uint32_t column = 77, row = 77;
  bool onTerrain = true;
  EXPECT_FALSE(Terrain.GetCell(point, &column, &row));
  EXPECT_FALSE(Terrain.GetHeight(&point, &height));
  EXPECT_EQ(Terrain.GetSurfaceSoftness(point, &onTerrain, nullptr, nullptr, nullptr, nullptr, nullptr), 0.0f);
  EXPECT_FALSE(onTerrain);
  Terrain.GetSector(&point, &column, &row);
  EXPECT_EQ(column, 77u);
  EXPECT_EQ(Terrain.m_dwTerrainPhysics, 0u);
  EXPECT_EQ(Bodies(), 0);
}

// Null arguments are tested on a loaded grid with a point inside it, so the missing pointer is
// what makes GetHeight fail, not a missing terrain. GetSurfaceSoftness has to accept null for all
// its outputs.
TEST_F(TerrainTest, AQueryWithoutItsPointersFails) {
  ASSERT_TRUE(Load(Grid9()));
  const math::Float3 point{0.0f, 0.0f, 0.0f};
  float height = 0.0f;
  EXPECT_FALSE(Terrain.GetHeight(nullptr, &height));
  EXPECT_FALSE(Terrain.GetHeight(&point, nullptr));
  EXPECT_EQ(Terrain.GetSurfaceSoftness(point, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0.0f);
}

namespace {

// `line` is the array name expected at the end of the allocation message in the log.
struct ArrayCase {
  const char* name;
  TerrainFaults::Array array;
  const char* line;
};
void PrintTo(const ArrayCase& c, std::ostream* out) { *out << c.name; }

}  // namespace

class TerrainArrays : public TerrainTest, public testing::WithParamInterface<ArrayCase> {};

// The bytes of the missing array are read past, so every later block is
// still read in step.
TEST_P(TerrainArrays, ThatCannotBeAllocatedAreSkippedAndLogged) {
  const ArrayCase& c = GetParam();
  TerrainGrid grid = Grid9();
  // Vertex 40 is the centre, (4, 4). Each block gets its own recognisable value there, so a block
  // read from a wrong offset shows up below.
  grid.colours[40] = 0xFF0000FF;
  grid.colours2[40] = 0xFF00FF00;
  grid.normals[40] = {0.0f, 0.0f, 1.0f};
  // The fault has to be set before the load, because the arrays are allocated while the file is
  // read.
  Terrain.m_Faults.failingArray = c.array;
  ASSERT_TRUE(Load(grid));
  EXPECT_NE(Log().find(std::string("FAILED to allocate ETerrain ") + c.line), std::string::npos);
  using A = TerrainFaults::Array;
  // Each line compares two conditions, so it fails both when the chosen array exists and when one
  // of the others is missing.
  EXPECT_EQ(Terrain.m_vPos == nullptr, c.array == A::Positions);
  EXPECT_EQ(Terrain.m_dwColour == nullptr, c.array == A::Colours);
  EXPECT_EQ(Terrain.m_dwColour2 == nullptr, c.array == A::Colours2);
  EXPECT_EQ(Terrain.m_vNormal == nullptr, c.array == A::Normals);
  if (Terrain.m_vPos) {
    EXPECT_EQ(Terrain.m_vPos[40].y, 4.0f + 40.0f);
  }
  if (Terrain.m_dwColour) {
    EXPECT_EQ(Terrain.m_dwColour[40], 0xFF0000FFu);
  }
  if (Terrain.m_dwColour2) {
    EXPECT_EQ(Terrain.m_dwColour2[40], 0xFF00FF00u);
  }
  // The normals come after the other three arrays in the file, so this value also depends on the
  // bytes of a missing earlier array having been consumed in full.
  if (Terrain.m_vNormal) {
    EXPECT_EQ(Terrain.m_vNormal[40].z, 1.0f);
  }
  const math::Float3 point{0.5f, 0.0f, 0.5f};
  float height = 0.0f;
  // Colours play no part in finding a cell, so losing either colour array leaves GetHeight
  // working. Losing the normals stops it too, yet the "Terrain data missing!" line is tied to the
  // positions alone.
  const bool cellsKnown = c.array != A::Positions && c.array != A::Normals;
  EXPECT_EQ(Terrain.GetHeight(&point, &height), cellsKnown) << "cells need the positions and the normals";
  EXPECT_EQ(Log().find("Terrain data missing!") != std::string::npos, c.array == A::Positions);
}

INSTANTIATE_TEST_SUITE_P(Load, TerrainArrays,
                         testing::Values(ArrayCase{"Positions", TerrainFaults::Array::Positions, "m_vPos"},
                                         ArrayCase{"Colours", TerrainFaults::Array::Colours, "m_dwColour"},
                                         ArrayCase{"Colours2", TerrainFaults::Array::Colours2, "m_dwColour2"},
                                         ArrayCase{"Normals", TerrainFaults::Array::Normals, "m_vNormal"}),
                         terrain_testing::CaseName());

namespace {

// `bytes` is a function, so a file is built when its test runs and not when the cases are
// registered.
struct RefusedCase {
  const char* name;
  std::function<std::string()> bytes;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// A valid 9 x 9 file with one sector record, cut to `size` bytes.
std::string Cut(size_t size) {
  // substr clamps the length, so a `size` beyond the end would return the whole valid file and the
  // case would no longer test a cut.
  TerrainGrid grid = Grid9();
  grid.sectorFlags = {1};
  return grid.Bytes().substr(0, size);
}

// A file whose header claims W x L and which holds `extra` bytes more.
std::string Claiming(uint32_t width, uint32_t length, size_t extra) {
  // The width stands at offset 1100, behind the settings, and the length at 1104; all else is
  // zero.
  return std::string(1100, '\0') + LittleEndian(width) + LittleEndian(length) + std::string(extra, '\0');
}

// 20 bytes a vertex, of which the position takes 12: 1108 + 1620 = 2728, the offset of the sector
// count.
constexpr size_t kGrid9 = 1100 + 4 + 4 + 81 * 20;  // through the spikes
// The 4-byte count and one record of 163512 bytes, ending at 166244; it matches the single flag
// that Cut sets.
constexpr size_t kGrid9Sectors = kGrid9 + 4 + 4 + 163508;

}  // namespace

class RefusedTerrainFiles : public TerrainTest, public testing::WithParamInterface<RefusedCase> {};

// A load is all or nothing. Several cases fail after whole blocks were read, and those arrays must
// be gone too. The rebuild result stays 0, where a successful load sets it to 1.
TEST_P(RefusedTerrainFiles, LeaveNoTerrainNoSectorsAndNoBodies) {
  EXPECT_FALSE(LoadBytes(GetParam().bytes(), "broken"));
  EXPECT_NE(Log().find("Failed to load terrain broken"), std::string::npos);
  EXPECT_EQ(Terrain.m_dwWidth, 0u);
  EXPECT_EQ(Terrain.m_dwLength, 0u);
  EXPECT_EQ(Terrain.m_vPos, nullptr);
  EXPECT_EQ(Terrain.m_dwColour2, nullptr);
  EXPECT_EQ(Terrain.m_pTerrainPhysics, nullptr);
  EXPECT_EQ(Terrain.m_hTerrainObject, nullptr);
  EXPECT_EQ(Engine.FindObject("terrain physics"), nullptr);
  EXPECT_EQ(Bodies(), 0);
  EXPECT_EQ(Terrain.m_iRebuildResult, 0);
}

// The cuts fall inside a block or exactly between two fields: 1099 is one byte short of the
// settings, and 1104 ends right after the width.
INSTANTIATE_TEST_SUITE_P(
    Load, RefusedTerrainFiles,
    testing::Values(RefusedCase{"Empty", [] { return std::string(); }},
                    RefusedCase{"InTheSettings", [] { return Cut(1099); }},
                    RefusedCase{"BeforeTheLength", [] { return Cut(1104); }},
                    RefusedCase{"InThePositions", [] { return Cut(1108 + 81 * 12 - 1); }},
                    RefusedCase{"InTheSpikes", [] { return Cut(kGrid9 - 1); }},
                    RefusedCase{"BeforeTheSectorCount", [] { return Cut(kGrid9); }},
                    RefusedCase{"InASectorRecord", [] { return Cut(kGrid9Sectors - 1); }},
                    RefusedCase{"InTheSecondColours", [] { return Cut(kGrid9Sectors + 81 * 4 - 1); }},
                    RefusedCase{"InTheNormals", [] { return Cut(kGrid9Sectors + 81 * 16 + 4 - 1); }},
                    RefusedCase{"WiderThanThePhysicsWorld", [] { return Claiming(8802, 1, 8802 * 36 + 4); }},
                    RefusedCase{"LongerThanThePhysicsWorld", [] { return Claiming(1, 8802, 8802 * 36 + 4); }},
                    // 65536 x 65536 is 0 in 32 bits: a reader multiplying there
                    // would find an empty grid that fits.
                    RefusedCase{"WhoseVertexCountOverflows", [] { return Claiming(65536, 65536, 8); }},
                    RefusedCase{"WithMoreSectorRecordsThanBytes",
                                [] {
                                  TerrainGrid grid = Grid9();
                                  std::string bytes = grid.Bytes();
                                  // Four bytes replace four, so later offsets hold. 0x40000000
                                  // records of 163512 bytes come to a multiple of 2^32, so a size
                                  // computed in 32 bits would be 0 and seem to fit.
                                  bytes.replace(kGrid9, 4, LittleEndian(0x40000000u));
                                  return bytes;
                                }},
                    RefusedCase{"WithAHeightThatIsNotANumber",
                                [] {
                                  TerrainGrid grid = Grid9();
                                  // Every ordered comparison with NaN is false, so a test of the
                                  // form "y > limit" lets it through.
                                  grid.positions[5].y = std::numeric_limits<float>::quiet_NaN();
                                  return grid.Bytes();
                                }},
                    RefusedCase{"WithAVertexBeyondAnyWorld",
                                [] {
                                  TerrainGrid grid = Grid9();
                                  // This is a finite float, below the maximum of about 3.4e38 in
                                  // size, so a check for infinity or NaN does not catch it; a
                                  // range check must.
                                  grid.positions[7].y = -3.0e38f;
                                  return grid.Bytes();
                                }}),
    terrain_testing::CaseName());

TEST_F(TerrainTest, AFileThatCannotBeOpenedIsLoggedAndLoadsNothing) {
  std::snprintf(Terrain.m_szName, sizeof Terrain.m_szName, "%s", "nowhere");
  EXPECT_FALSE(Terrain.LoadTerrainFile());
  EXPECT_NE(Log().find("Failed to load terrain nowhere"), std::string::npos);
  EXPECT_EQ(Terrain.m_hTerrainObject, nullptr);
  EXPECT_EQ(Bodies(), 0);
}

// An empty name means a world without terrain, not an error, so unlike a file that cannot be
// opened it must leave no failure line in the log.
TEST_F(TerrainTest, AWorldWithoutATerrainNameLoadsNoFile) {
  Terrain.ClearName();
  Terrain.OnEnterWorld();
  EXPECT_EQ(Terrain.m_dwWidth, 0u);
  EXPECT_EQ(Log().find("Failed to load terrain"), std::string::npos);
  EXPECT_EQ(Terrain.m_dwCurrentSectorX, 9999u) << "the selection starts afresh";
}

TEST_F(TerrainTest, LeavingFreesTheGridAndTheSectors) {
  ASSERT_TRUE(Load(Grid9()));
  // The body has to exist first, or the zero after leaving would prove nothing.
  EXPECT_EQ(Bodies(), 1);
  Terrain.OnLeaveWorld();
  EXPECT_EQ(Terrain.m_dwWidth, 0u);
  EXPECT_EQ(Terrain.m_dwLength, 0u);
  EXPECT_EQ(Terrain.m_vPos, nullptr);
  EXPECT_EQ(Terrain.m_vNormal, nullptr);
  EXPECT_EQ(Terrain.m_dwColour, nullptr);
  EXPECT_EQ(Terrain.m_dwColour2, nullptr);
  EXPECT_EQ(Terrain.m_pTerrainPhysics, nullptr);
  EXPECT_EQ(Bodies(), 0);
  EXPECT_EQ(Engine.FindObject("terrain physics"), nullptr);
}
