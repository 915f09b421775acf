// The grid lookups: the cell of a point with its halves rounded up and the
// far edges outside, cells that are not part of the field, overlapping
// fields, and the positions of plants.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "tests/world/field_fixture.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

using field_testing::Arable;
using field_testing::FieldSpec;

// The 10 x 10 m field from the origin with 20 x 20 plants.
class FieldLookup : public field_testing::FieldTest {
 protected:
  // Each of the 400 cells is in the field and arable, so a test that needs a hole in the field has
  // to change a plant's flags itself.
  void SetUp() override {
    FieldTest::SetUp();
    Enter({FieldSpec::Grid(0, 0, 10, 10, Arable())});
  }
};

// The column and row count only where found is true; the cases outside the field leave them at 0.
struct CellCase {
  const char* name;
  float x, z;
  bool found;
  uint32_t column, row;
};
// gtest finds this by the type's namespace and prints the case's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

// Plants stand 0.5 apart, so 0.24 / 0.5 = 0.48 gives column 0 and 0.25 / 0.5 = 0.5 gives column 1.
// At the far edge 9.75 / 0.5 = 19.5 rounds to 20, one past the last row 19. Without a check on the
// column, x 10 in row 6 would give 6 * 20 + 20 = 140, the first plant of row 7.
const CellCase kCells[] = {
    {"ALineItself", 0.0f, 0.0f, true, 0, 0},           {"JustShortOfHalfway", 0.24f, 0.0f, true, 0, 0},
    {"HalfwayRoundsUp", 0.25f, 0.0f, true, 1, 0},      {"HalfwayAlongZ", 3.0f, 0.25f, true, 6, 1},
    {"TheLastColumn", 9.74f, 9.74f, true, 19, 19},     {"TheFarXEdgeDoesNotWrap", 10.0f, 3.0f, false, 0, 0},
    {"TheFarZEdge", 3.0f, 9.75f, false, 0, 0},         {"BeforeTheRectangle", -0.01f, 3.0f, false, 0, 0},
    {"BeyondTheRectangle", 3.0f, 10.01f, false, 0, 0},
    {"NotANumberAlongX", std::numeric_limits<float>::quiet_NaN(), 3.0f, false, 0, 0},
    {"NotANumberAlongZ", 3.0f, std::numeric_limits<float>::quiet_NaN(), false, 0, 0},
};

class FieldCells : public FieldLookup, public testing::WithParamInterface<CellCase> {};

}  // namespace

TEST_P(FieldCells, AreFoundWithHalvesRoundedUp) {
  const CellCase& c = GetParam();
  // 9999 lies beyond the 400 plants, so an output that was not written can be told from a real
  // cell.
  uint32_t index = 9999, column = 9999, row = 9999;
  EXPECT_EQ(FieldMgr.GetPlantIndex({c.x, 55.0f, c.z}, 0, &index, &column, &row), c.found);
  if (!c.found) {
    EXPECT_EQ(index, 9999u) << "nothing written";
    return;
  }
  EXPECT_EQ(column, c.column);
  EXPECT_EQ(row, c.row);
  // Plants are stored row by row: the point (3, 0.25) is column 6 of row 1, so index 26.
  EXPECT_EQ(index, c.row * 20 + c.column);
}

INSTANTIATE_TEST_SUITE_P(Fields, FieldCells, testing::ValuesIn(kCells),
                         [](const testing::TestParamInfo<CellCase>& p) { return std::string(p.param.name); });

TEST_F(FieldLookup, ACellOutsideTheFieldHoldsNoPlant) {
  // Plant 21 is column 1 of row 1, at (0.5, 0.5): inside the rectangle, yet without PF_IN_FIELD it
  // belongs to no field.
  Plant(0, 21).dwFlags = PF_ARABLE;
  EXPECT_EQ(FieldMgr.GetPlantAt({0.5f, 0, 0.5f}, 0), nullptr);
  EXPECT_FALSE(FieldMgr.IsPointInField(0, {0.5f, 0, 0.5f}));
  uint32_t index = 0;
  EXPECT_EQ(FieldMgr.GetPlantAt({1.0f, 0, 0.5f}, 0, &index), &Plant(0, 22));
  EXPECT_EQ(index, 22u);
  EXPECT_EQ(FieldMgr.GetPlantAt({1.0f, 0, 0.5f}, 1), nullptr) << "no second field";
}

TEST_F(FieldLookup, OverlappingFieldsAnswerWithTheLowerIndexThatHoldsThePoint) {
  // SetUp has already entered a world with one field; it is left before the three new ones load.
  FieldMgr.OnLeaveWorld();
  FieldSpec first = FieldSpec::Grid(0, 0, 10, 10, Arable());
  first.flags[0] = PF_ARABLE;  // the corner cell is not the first field's
  Enter({first, FieldSpec::Grid(0, 0, 4, 4, Arable()), FieldSpec::Grid(0, 0, 4, 4, Arable())});
  uint32_t field = 99, index = 99;
  EXPECT_TRUE(FieldMgr.FindFieldAt({2, 0, 2}, &field));
  EXPECT_EQ(field, 0u);
  // At the origin fields 1 and 2 both hold the point, so the answer 1 also shows that the lower
  // index wins.
  EXPECT_EQ(FieldMgr.FindPlantAt({0, 0, 0}, &field, &index), &Plant(1, 0));
  EXPECT_EQ(field, 1u) << "the search goes on to the next field";
  EXPECT_FALSE(FieldMgr.FindFieldAt({20, 0, 2}, &field));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(FieldMgr.FindFieldAt({nan, 0, nan}, &field)) << "a point that is no number lies in no field";
}

TEST_F(FieldLookup, APlantLiesHalfAMetrePerColumnAndRowFromTheRectanglesCorner) {
  // Index 21 splits into row 21 / 20 = 1 and column 21 % 20 = 1, half a metre each way; the height
  // comes from the plant itself.
  Plant(0, 21).fHeight = 1.5f;
  math::Float3 p{-1, -1, -1};
  // The pointer returned is the field's first plant, whichever index was asked for.
  EXPECT_EQ(FieldMgr.GetPlantPosition(0, 21, &p), &Plant(0, 0));
  EXPECT_EQ(p.x, 0.5f);
  EXPECT_EQ(p.y, 1.5f);
  EXPECT_EQ(p.z, 0.5f);
  EXPECT_EQ(FieldMgr.GetPlantPosition(0, 399, &p), &Plant(0, 0));
  EXPECT_EQ(p.x, 9.5f);
  p = {-1, -1, -1};
  EXPECT_EQ(FieldMgr.GetPlantPosition(0, 400, &p), nullptr);
  EXPECT_EQ(FieldMgr.GetPlantPosition(1, 0, &p), nullptr);
  EXPECT_EQ(p.x, -1.0f) << "nothing written";
}

TEST_F(FieldLookup, TheTerrainReportsTheFieldUnderAWheel) {
  Terrain.m_dwColour = std::make_unique<uint32_t[]>(1);
  Terrain.m_dwColour2 = std::make_unique<uint32_t[]>(1);
  // The outputs start at the opposite of what is expected, so each check below proves a write.
  bool onTerrain = true, inField = false;
  int32_t field = -1;
  EXPECT_FLOAT_EQ(Terrain.GetSurfaceSoftness({3, 0, 3}, &onTerrain, &inField, &field, nullptr, nullptr, nullptr),
                  0.95f);
  EXPECT_TRUE(inField);
  EXPECT_FALSE(onTerrain);
  EXPECT_EQ(field, 0);
}
