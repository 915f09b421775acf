// Wheel marks: quads of tyre marks on roads and ground objects, wide for
// tractors and narrow for other vehicles, none on the terrain or in a
// field, where the wheels trample the crop instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/fx.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/truck_driver.h"
#include "world/field_mgr.h"
#include "world/tires.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::vector<const TrackSegment*> Marks() {
  std::vector<const TrackSegment*> marks;
  for (const TrackSegment& s : Tires.Segments())
    if (s.active) marks.push_back(&s);
  return marks;
}

struct GroundCase {
  const char* name;
  bool onTerrain, inField, tractor;
};

}  // namespace

class WheelMarks : public physics_testing::VehicleTest, public testing::WithParamInterface<GroundCase> {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    Tires.Clear();
    Ground();
    FieldMgr.m_dwWorkQueue = 0;
  }
  void TearDown() override {
    driver.Exit();
    FieldRec& field = FieldMgr.m_Fields[kField];
    field.pPlants.reset();
    field.dwPlants = 0;
    FieldMgr.m_dwFields = 0;
    FieldMgr.m_dwWorkQueue = 0;
    VehicleTest::TearDown();
  }
  // Field 3 under the whole drive, each plant a young crop (stage 1) on
  // cultivated ground, which wheels trample.
  static void SowField() {
    FieldRec& field = FieldMgr.m_Fields[kField];
    field = FieldRec{};
    field.vMin = {-10.0f, 0.0f, -10.0f};
    field.vMax = {10.0f, 0.0f, 30.0f};
    field.vCentre = (field.vMin + field.vMax) * 0.5f;
    field.dwColumns = 41;
    field.dwRows = 81;
    field.dwPlants = field.dwColumns * field.dwRows;
    field.pPlants.reset(new PlantRec[field.dwPlants]);
    const uint32_t young = WithStage(WithCropCode(PF_IN_FIELD | PF_ARABLE | PF_SOWN | PF_CULTIVATED, 1), 1);
    for (uint32_t i = 0; i < field.dwPlants; ++i) field.pPlants[i].dwFlags = young;
    FieldMgr.m_dwFields = kField + 1;
  }
  static uint32_t TrampledPlants() {
    const FieldRec& field = FieldMgr.m_Fields[kField];
    uint32_t n = 0;
    for (uint32_t i = 0; i < field.dwPlants; ++i) n += CropCode(PlantFlags(field.pPlants[i])) == 0;
    return n;
  }
  static constexpr uint32_t kField = 3;
  // Drives straight ahead over the test ground of the case for ten metres
  // or so; returns the distance.
  float DriveOver(const GroundCase& c) {
    VehicleDsc& d = DefineTractor();
    d.traktor = c.tractor;
    HOBJECT t = AddTractor({0.0f, 1.7f, 0.0f});
    EXPECT_TRUE(t && Build(t));
    Frames(120);
    ground.surface.bOnTerrain = c.onTerrain;
    ground.surface.bInField = c.inField;
    ground.surface.dwFieldIndex = kField;
    SowField();
    driver.Enter(t);
    const math::Float3 start = t->position;
    driver.SetThrottle(0.6f);
    for (int i = 0; i < 600 && math::Length(t->position - start) < 10.0f; ++i) driver.Frame(kFrame);
    return math::Length(t->position - start);
  }

  testing_support::TruckDriver driver;
};

// On a ground object every wheel lays a strip: one quad per more than 0.8
// of travel, 0.45 across (0.45 x the wheel's 0.5 each way), wide marks for a
// tractor and narrow ones for the others.
TEST_P(WheelMarks, AWheelMarksRoadsButNotTheTerrainOrAField) {
  const GroundCase& c = GetParam();
  const float driven = DriveOver(c);
  ASSERT_GT(driven, 9.0f);
  const auto marks = Marks();
  if (c.onTerrain || c.inField) {
    EXPECT_TRUE(marks.empty()) << "the terrain takes its own ruts";
  } else {
    // Per wheel a quad after 0.8 at the least; the probes run every 0.1 to
    // 0.2 s, so at this speed after 2 m at the most.
    EXPECT_GE(marks.size(), static_cast<size_t>(4 * std::floor(driven / 2.0f)));
    EXPECT_LE(marks.size(), static_cast<size_t>(4 * std::ceil(driven / 0.8f)));
    for (const TrackSegment* m : marks) {
      EXPECT_EQ(m->narrow, !c.tractor);
      const math::Float3 start = (m->corners[2] + m->corners[3]) * 0.5f, end = (m->corners[0] + m->corners[1]) * 0.5f;
      EXPECT_GT(math::Length(end - start), 0.8f);
      EXPECT_NEAR(math::Length(m->corners[1] - m->corners[0]), 0.45f, 1e-3f);
      EXPECT_NEAR(m->vStart, m->vEnd + math::Length(end - start) * 0.16f / 0.225f, 1e-3f) << "its texture runs on";
    }
  }
  if (c.inField) {
    // Each step of a wheel tramples a square 0.4 wide (0.8 x the wheel's
    // 0.5) at five points across it, and asks the terrain for a refresh.
    ASSERT_GT(FieldMgr.m_dwWorkQueue, 0u);
    EXPECT_GT(TrampledPlants(), 0u);
    for (uint32_t i = 0; i < FieldMgr.m_dwWorkQueue; ++i) {
      const FieldWorkItem& item = FieldMgr.m_WorkQueue[i];
      EXPECT_EQ(item.kind, 0);
      EXPECT_EQ(item.field, kField);
      EXPECT_NEAR(item.to.x - item.from.x, 0.5f * 0.8f, 1e-4f);
    }
  } else {
    EXPECT_EQ(TrampledPlants(), 0u);
    EXPECT_EQ(FieldMgr.m_dwWorkQueue, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Grounds, WheelMarks,
                         testing::Values(GroundCase{"ATractorOnARoad", false, false, true},
                                         GroundCase{"ACarOnARoad", false, false, false},
                                         GroundCase{"ATractorOnTheTerrain", true, false, true},
                                         GroundCase{"ATractorInAField", false, true, true}),
                         [](const testing::TestParamInfo<GroundCase>& c) { return c.param.name; });

class WheelSplashes : public physics_testing::VehicleTest {
 protected:
  void TearDown() override {
    driver.Exit();
    VehicleTest::TearDown();
  }
  testing_support::TruckDriver driver;
};

// Driving through water, the wheels ripple it: "afx_water_ripple" at the
// water's top beside the wheels; no tyre marks there.
TEST_F(WheelSplashes, WheelsDrivingThroughWaterRippleItAtItsTop) {
  FX.DeleteAllInstances();
  strFXDef& ripple = FX.m_FXCache[0];
  ripple.Clear();
  std::strcpy(ripple.szName, "afx_water_ripple");
  ripple.Life_Time = 10.0f;
  Tires.Clear();
  Ground();
  DefineTractor();
  HOBJECT t = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(t && Build(t));
  Frames(120);
  ground.surface.bOverWater = true;
  ground.surface.fWaterTop = 0.3f;
  driver.Enter(t);
  driver.SetThrottle(0.6f);
  const math::Float3 start = t->position;
  for (int i = 0; i < 240; ++i) driver.Frame(kFrame);
  ASSERT_GT(math::Length(t->position - start), 3.0f);
  int ripples = 0;
  for (const strFXInstance& fx : FX.m_Instances) {
    if (!fx.m_bUsed || std::strcmp(fx.szName, "afx_water_ripple") != 0) continue;
    ++ripples;
    EXPECT_NEAR(fx.m_vPos.y, 0.3f, 0.05f) << "on the water";
    EXPECT_LT(std::fabs(fx.m_vPos.x - start.x), 1.6f) << "beside a wheel of the straight track";
  }
  EXPECT_GE(ripples, 4) << "every wheel ripples";
  EXPECT_TRUE(Marks().empty()) << "water takes no marks";
  ripple.Clear();
  ripple.szName[0] = 0;
}
