// Field work by implements and harvesting, driven through the vehicle
// records: what the plough, cultivator and seeder queue, trampling, the
// combine's header walk and yield, the harvested-effect motions and the
// cutting of grass and plants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "tests/render/render_fixture.h"
#include "tests/support/x_meshes.h"
#include "tests/world/field_work_fixture.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"
#include "world/ground_fx.h"

namespace {

constexpr uint32_t kHarvestedSlots = 192;  // the harvested-plant effects

using field_testing::Arable;
using field_testing::FieldSpec;
using field_testing::Sown;

constexpr const char* kTractorMesh = "vehicles\\tractor.x";
constexpr const char* kImplementMesh = "vehicles\\implement.x";
constexpr const char* kCombineMesh = "vehicles\\combine.x";
constexpr const char* kHeaderMesh = "vehicles\\header.x";

// Plant index of the 0.5 m grid of a 20 m field at (x, z).
uint32_t PlantAt(float x, float z) { return static_cast<uint32_t>(2 * z) * 40 + static_cast<uint32_t>(2 * x); }

uint32_t UsedHarvestedFX() {
  return static_cast<uint32_t>(std::count_if(std::begin(FieldMgr.m_HarvestedFX), std::end(FieldMgr.m_HarvestedFX),
                                             [](const EFieldMgr::HarvestedFXSlot& s) { return s.bUsed != 0; }));
}

}  // namespace

class FieldWork : public field_testing::FieldWorkTest {
 protected:
  // A 20 x 20 m field at the origin, every plant with the flags.
  void EnterField(uint32_t flags, bool owned = true) {
    FieldSpec field = FieldSpec::Grid(0.0f, 0.0f, 20.0f, 20.0f, flags);
    field.owned = owned;
    Enter({field});
  }
  // The player's tractor at (10, 0, 6) facing +z, with an implement of the
  // definition coupled behind at (10, 0, 3); its sockets "s0" and "s1" lie
  // 1 m to either side.
  HOBJECT TractorWith(VehicleDsc** implementDsc) {
    VehicleDsc* tractorDsc = nullptr;
    HOBJECT tractor = AddVehicle(kTractorMesh, {10.0f, 0.0f, 6.0f}, &tractorDsc);
    tractorDsc->traktor = 1;
    HOBJECT implement = AddVehicle(kImplementMesh, {10.0f, 0.0f, 3.0f}, implementDsc);
    (*implementDsc)->zaczep3p = 1;
    Socket(kImplementMesh, "s0", {-1.0f, 0.0f, 0.0f});
    Socket(kImplementMesh, "s1", {1.0f, 0.0f, 0.0f});
    Couple(tractor, implement);
    Drive(tractor, 2.0f);
    return implement;
  }
  // The player's combine at (5, 0, 3) facing +z, its cut line across x
  // at z = 5 from `from` to `to`.
  HOBJECT Combine(float from, float to, VehicleDsc** dsc) {
    HOBJECT combine = AddVehicle(kCombineMesh, {5.0f, 0.0f, 3.0f}, dsc);
    (*dsc)->kombajn = 1;
    (*dsc)->grain_capacity = 100.0;
    HTRUCK& t = *combine->hTruck;
    t.bCmd3 = 1;
    t.vCutStart = {from, 0.0f, 5.0f};
    t.vCutEnd = {to, 0.0f, 5.0f};
    Drive(combine, 2.0f);
    return combine;
  }
};

// A cultivator works only the player's own field or one he may work; on
// another it queues nothing. The item runs from s0 - 0.1 R to s1 + 0.1 R,
// both 0.16 ahead and raised 0.06 to 0.11.
struct CultivatorCase {
  const char* name;
  bool owned, allowed, queues;
};

class CultivatorFields : public FieldWork, public testing::WithParamInterface<CultivatorCase> {};

TEST_P(CultivatorFields, ACultivatorQueuesWorkOnlyWhereThePlayerMayWork) {
  const CultivatorCase& c = GetParam();
  EnterField(Arable(), c.owned);
  FieldMgr.m_FieldInfo[0].bWorkAllowed = c.allowed;
  VehicleDsc* d = nullptr;
  TractorWith(&d);
  d->kultywator = 1;
  Frame();
  EXPECT_EQ(FieldMgr.m_iCurrentField, 0u);
  const std::vector<FieldWorkItem> items = WorkItems();
  if (!c.queues) {
    EXPECT_TRUE(items.empty());
    return;
  }
  ASSERT_EQ(items.size(), 1u);
  const FieldWorkItem& w = items[0];
  EXPECT_EQ(w.kind, FW_CULTIVATE);
  EXPECT_EQ(w.field, 0u);
  EXPECT_TRUE(w.byPlayer);
  EXPECT_NEAR(w.from.x, 8.9f, 1e-4f);
  EXPECT_NEAR(w.to.x, 11.1f, 1e-4f);
  EXPECT_NEAR(w.from.z, 3.16f, 1e-4f);
  for (float y : {w.from.y, w.to.y}) {
    EXPECT_GE(y, 0.06f);
    EXPECT_LT(y, 0.11f);
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, CultivatorFields,
                         testing::Values(CultivatorCase{"Owned", true, false, true},
                                         CultivatorCase{"Allowed", false, true, true},
                                         CultivatorCase{"Foreign", false, false, false}),
                         [](const testing::TestParamInfo<CultivatorCase>& c) { return c.param.name; });

// A reversible plough works on side +1 or -1 only; turning (side 0) or in
// reverse it neither cuts nor queues.
struct PloughCase {
  const char* name;
  int32_t side;
  bool reverse;
  uint32_t items;
};

class PloughSides : public FieldWork, public testing::WithParamInterface<PloughCase> {};

TEST_P(PloughSides, APloughQueuesItsFurrowOnlyOnAWorkingSide) {
  const PloughCase& c = GetParam();
  EnterField(Arable());
  VehicleDsc* d = nullptr;
  HOBJECT plough = TractorWith(&d);
  d->plug = 1;
  Socket(kImplementMesh, "plow0", {-1.0f, 0.0f, 0.0f});
  Socket(kImplementMesh, "plow1", {1.0f, 0.0f, 0.0f});
  plough->hTruck->iPloughState = c.side;
  Player.m_hObject->hTruck->bReverseGear = c.reverse;
  Frame();
  const std::vector<FieldWorkItem> items = WorkItems();
  ASSERT_EQ(items.size(), c.items);
  if (!c.items) return;
  EXPECT_EQ(items[0].kind, FW_PLOUGH);
  // Side +1 moves both ends 0.25 outward, side -1 inward; both 0.1
  // behind the sockets.
  EXPECT_NEAR(items[0].from.x, c.side == 1 ? 8.75f : 9.25f, 1e-4f);
  EXPECT_NEAR(items[0].to.x, c.side == 1 ? 11.25f : 10.75f, 1e-4f);
  EXPECT_NEAR(items[0].from.z, 2.9f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Sides, PloughSides,
                         testing::Values(PloughCase{"RightSide", 1, false, 1}, PloughCase{"LeftSide", -1, false, 1},
                                         PloughCase{"Turning", 0, false, 0}, PloughCase{"Reversing", 1, true, 0}),
                         [](const testing::TestParamInfo<PloughCase>& c) { return c.param.name; });

// Without seed a seeder sows nothing and shows warning 10, unless it also
// cultivates: then it sows crop kind 10 (kind 6 items).
TEST_F(FieldWork, ASeederWithoutSeedShowsWarningTenAndSowsNothing) {
  EnterField(Arable(PF_PLOUGHED | PF_CULTIVATED));
  VehicleDsc* d = nullptr;
  HOBJECT seeder = TractorWith(&d);
  d->siewnik = 1;
  seeder->hTruck->dFill = 0.0;
  Frame();
  EXPECT_TRUE(Warned(10));
  EXPECT_TRUE(WorkItems().empty());

  d->cultivate_as_well = 1;
  Frame();
  const std::vector<FieldWorkItem> items = WorkItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, FW_SOW | FW_CULTIVATE);
  EXPECT_EQ(items[0].crop, 10);
}

// A seeder with seed sows its cargo kind and, once an end has moved more
// than 1.6 m, spends |A - B| x 0.075 of it (x 4 for a planter).
TEST_F(FieldWork, ASeederSpendsSeedByItsWorkingWidthEveryMetreAndAHalf) {
  EnterField(Arable(PF_PLOUGHED | PF_CULTIVATED));
  VehicleDsc* d = nullptr;
  HOBJECT seeder = TractorWith(&d);
  d->siewnik = 1;
  d->grain_capacity = 10.0;
  HTRUCK& s = *seeder->hTruck;
  s.dCargo = 5.0;
  s.dFill = 0.5;
  s.dwCargoKind = 3;
  Frame();
  std::vector<FieldWorkItem> items = WorkItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].kind, FW_SOW);
  EXPECT_EQ(items[0].crop, 3);
  EXPECT_DOUBLE_EQ(s.dCargo, 5.0) << "the furrow only begins";
  // A = s0 + 0.14 R, B = s1 - 0.14 R: 1.72 apart.
  const double width = 2.0 - 2 * 0.14;
  Engine.SetObjectPosition(seeder, {10.0f, 0.0f, 4.0f}, false);
  Frame();
  EXPECT_DOUBLE_EQ(s.dCargo, 5.0) << "one metre on";
  Engine.SetObjectPosition(seeder, {10.0f, 0.0f, 5.0f}, false);
  Frame();
  EXPECT_NEAR(s.dCargo, 5.0 - width * 0.075, 1e-5);
  EXPECT_NEAR(s.dFill, s.dCargo / 10.0, 1e-9);
}

// Wheels trample young crops on cultivated ground: at stage 1 the crop is
// gone with no harvest item; from stage 2 it goes through the harvest
// queue with clear-crop. Perennials and tubers (codes 8..10) from stage 2,
// and crops not cultivated, stand.
struct TrampleCase {
  const char* name;
  uint32_t flags;
  bool cleared;
  bool harvestItem;
};

class Trampling : public FieldWork, public testing::WithParamInterface<TrampleCase> {};

TEST_P(Trampling, AWheelOverACropClearsItAsItsStageAndKindSay) {
  const TrampleCase& c = GetParam();
  EnterField(c.flags);
  const uint32_t plant = PlantAt(5.0f, 5.0f);
  FieldMgr.TramplePlants(0, {5.0f, 0.0f, 5.0f}, nullptr, 0.4f);
  const uint32_t after = Flags(0, plant);
  EXPECT_EQ(CropCode(after) == 0 && !(after & PF_SOWN), c.cleared);
  const std::vector<HarvestItem> harvest = HarvestItems();
  ASSERT_EQ(harvest.size(), c.harvestItem ? 1u : 0u);
  if (c.harvestItem) {
    EXPECT_EQ(harvest[0].plant, plant);
    EXPECT_TRUE(harvest[0].clearCrop);
  }
  EXPECT_EQ(Queued(0), c.cleared ? 1u : 0u) << "a terrain refresh over the trampled square";
  EXPECT_EQ(Flags(0, PlantAt(6.0f, 5.0f)), c.flags) << "the neighbour stands";
}

INSTANTIATE_TEST_SUITE_P(
    Crops, Trampling,
    testing::Values(TrampleCase{"StageOne", Sown(0, 0, 0, 1) | PF_CULTIVATED, true, false},
                    TrampleCase{"StageTwo", Sown(0, 0, 0, 2) | PF_CULTIVATED, true, true},
                    TrampleCase{"NewlySown", Sown(0, 0, 0, 0) | PF_CULTIVATED, false, false},
                    TrampleCase{"NotCultivated", Sown(0, 0, 0, 2), false, false},
                    TrampleCase{"PerennialStageTwo", Sown(7, 0, 0, 2) | PF_CULTIVATED, false, false},
                    TrampleCase{"PerennialStageOne", Sown(7, 0, 0, 1) | PF_CULTIVATED, true, false},
                    TrampleCase{"BeetsStageThree", Sown(9, 0, 0, 3) | PF_CULTIVATED, false, false}),
    [](const testing::TestParamInfo<TrampleCase>& c) { return c.param.name; });

// Trampling another man's crop costs a social point and shows warning 21.
TEST_F(FieldWork, TramplingAForeignFieldCostsASocialPoint) {
  EnterField(Sown(0, 0, 0, 1) | PF_CULTIVATED, false);
  g_PlayerData.socialPoints = 50;
  FieldMgr.TramplePlants(0, {5.0f, 0.0f, 5.0f}, nullptr, 0.4f);
  EXPECT_TRUE(Warned(21));
  EXPECT_EQ(g_PlayerData.socialPoints, 49);
}

// A corn header on wheat: warning 9, nothing in the tank, yet every plant
// the header passed is harvested (its crop lost). The same header on corn
// (crop code 2) fills the tank.
struct HeaderCase {
  const char* name;
  uint32_t cropKind;
  bool misfit;
};

class CornHeader : public FieldWork, public testing::WithParamInterface<HeaderCase> {};

TEST_P(CornHeader, ACornHeaderHarvestsOnlyCorn) {
  const HeaderCase& c = GetParam();
  EnterField(Sown(c.cropKind, 0, 0, 3) | PF_PLOUGHED | PF_CULTIVATED);
  VehicleDsc* d = nullptr;
  HOBJECT combine = Combine(2.0f, 8.0f, &d);
  VehicleDsc* h = nullptr;
  HOBJECT header = AddVehicle(kHeaderMesh, {5.0f, 0.0f, 5.0f}, &h);
  h->heder = h->corn = 1;
  h->heder_V3 = 1;
  combine->hTruck->hFrontPartner = header;
  Frame();
  EXPECT_EQ(Warned(9), c.misfit);
  if (c.misfit)
    EXPECT_EQ(combine->hTruck->dCargo, 0.0);
  else
    EXPECT_GT(combine->hTruck->dCargo, 0.0);
  // Samples every 0.25 from 2.25 to 7.25 find the plants at 2.5 .. 7.5.
  for (float x = 2.5f; x <= 7.5f; x += 0.5f)
    EXPECT_TRUE(Flags(0, PlantAt(x, 5.0f)) & PF_HARVESTED) << "x " << x;
  EXPECT_FALSE(Flags(0, PlantAt(8.0f, 5.0f)) & PF_HARVESTED);
  EXPECT_FALSE(Flags(0, PlantAt(5.0f, 5.5f)) & PF_HARVESTED);
}

INSTANTIATE_TEST_SUITE_P(Crops, CornHeader,
                         testing::Values(HeaderCase{"Wheat", 0, true}, HeaderCase{"Corn", 1, false}),
                         [](const testing::TestParamInfo<HeaderCase>& c) { return c.param.name; });

// One ripe wheat plant on ploughed, cultivated, spread ground in month 1,
// dry weather, no header: 0.025 x 12 (wheat's yield factor) x 1.2 (spread)
// x 1.2 (the first half of the year) = 0.432; a quarter of straw with it.
TEST_F(FieldWork, TheYieldOfOnePlantFollowsItsGroundAndTheSeason) {
  EnterField(Sown(0, 0, 0, 3) | PF_PLOUGHED | PF_CULTIVATED | PF_SPREAD);
  Env.m_dwMonth = 1;
  Env.m_fWeather = 0.2f;
  VehicleDsc* d = nullptr;
  // 0.9 long: one sample, at 0.25 from the start, on the plant at (5, 5).
  HOBJECT combine = Combine(4.75f, 5.65f, &d);
  Frame();
  HTRUCK& t = *combine->hTruck;
  EXPECT_NEAR(t.dCargo, 0.025 * 12 * 1.2 * 1.2, 1e-6);
  EXPECT_NEAR(t.dFill, t.dCargo / 100.0, 1e-9);
  EXPECT_EQ(t.dwCargoKind, 0);
  EXPECT_NEAR(t.dStraw, 0.25, 1e-9);
  EXPECT_TRUE(t.bOperated);
  const uint32_t flags = Flags(0, PlantAt(5.0f, 5.0f));
  EXPECT_TRUE(flags & PF_HARVESTED);
  EXPECT_FALSE(flags & (PF_PLOUGHED | PF_CULTIVATED | PF_SPREAD | PF_SOWN));
  EXPECT_EQ(Queued(FW_RESET), 1u);
  ASSERT_EQ(HarvestItems().size(), 1u);
}

// Wet weather, an unploughed field and a plain header each cut the yield.
TEST_F(FieldWork, RainAnUnploughedFieldAndAPlainHeaderCutTheYield) {
  EnterField(Sown(0, 0, 0, 3) | PF_CULTIVATED);
  Env.m_dwMonth = 4;
  Env.m_fWeather = 0.8f;
  VehicleDsc* d = nullptr;
  HOBJECT combine = Combine(4.75f, 5.65f, &d);
  VehicleDsc* h = nullptr;
  combine->hTruck->hFrontPartner = AddVehicle(kHeaderMesh, {5.0f, 0.0f, 5.0f}, &h);
  h->heder = 1;
  Frame();
  EXPECT_NEAR(combine->hTruck->dCargo, 0.025 * 12 * 0.5 * 0.6 * 0.9, 1e-6);
}

// Unripe grain: warning 6, nothing gained, the plants are harvested all the same.
TEST_F(FieldWork, ACombineInUnripeGrainGainsNothing) {
  EnterField(Sown(0, 0, 0, 2) | PF_PLOUGHED | PF_CULTIVATED);
  VehicleDsc* d = nullptr;
  HOBJECT combine = Combine(4.75f, 5.65f, &d);
  Frame();
  EXPECT_TRUE(Warned(6));
  EXPECT_EQ(combine->hTruck->dCargo, 0.0);
  EXPECT_TRUE(Flags(0, PlantAt(5.0f, 5.0f)) & PF_HARVESTED);
}

// A frame's harvest list holds 64 plants: a cut line over 77 finds lists
// 64 of them, harvests those and never writes past the list.
TEST_F(FieldWork, TheSixtyFifthPlantOfAFrameIsDropped) {
  EnterField(Sown(0, 0, 0, 3) | PF_PLOUGHED | PF_CULTIVATED);
  VehicleDsc* d = nullptr;
  Combine(0.0f, 19.9f, &d);
  Frame();
  const FieldRec& field = FieldMgr.m_Fields[0];
  EXPECT_EQ(field.dwHarvestList, 64u);
  // Each plant is found twice (0.25 steps on a 0.5 grid): the list holds
  // the plants at x 0.5 .. 16, the 65th find (x 16.5) is dropped.
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(field.aHarvestList[i], PlantAt(0.5f * ((i + 2) / 2), 5.0f)) << i;
  EXPECT_TRUE(Flags(0, PlantAt(16.0f, 5.0f)) & PF_HARVESTED);
  EXPECT_FALSE(Flags(0, PlantAt(16.5f, 5.0f)) & PF_HARVESTED);
  EXPECT_EQ(HarvestItems().size(), 64u);
}

// A thrown plant while the player reverses at 3 m/s: its speed is held to
// -2, so it moves back along the source's forward by 0.5 x t x 2, t rising
// by 2.6 x the frame time, and is gone once t passes 1.
TEST_F(FieldWork, AThrownPlantMovesBackWhileReversingAtMostTwoHalvesOfItsTime) {
  EnterField(Arable());
  VehicleDsc* d = nullptr;
  HOBJECT tractor = AddVehicle(kTractorMesh, {10.0f, 0.0f, 6.0f}, &d);
  Drive(tractor, -3.0f);
  FieldMgr.AddHarvestedFX(tractor, "prefabs\\special\\marker.x", {5.0f, 0.0f, 5.0f}, Orientation(), true, false);
  ASSERT_EQ(UsedHarvestedFX(), 1u);
  const EFieldMgr::HarvestedFXSlot& slot = FieldMgr.m_HarvestedFX[0];
  HOBJECT object = slot.hObject;
  EXPECT_TRUE(object->bTree) << "thrown plants count as trees";
  FieldMgr.m_fFrameTime = 0.05f;
  int frames = 0;
  for (; frames < 20 && slot.bUsed; ++frames) {
    const float t = slot.t;
    FieldMgr.UpdateAllHarvestedFX();
    if (!slot.bUsed) break;
    EXPECT_NEAR(object->position.z, 5.0f - 0.5f * t * 2.0f, 1e-4f) << "frame " << frames;
    EXPECT_NEAR(object->position.x, 5.0f, 1e-5f);
    EXPECT_NEAR(slot.t, t + 2.6f * 0.05f, 1e-5f);
  }
  EXPECT_EQ(frames, 7) << "t = 8 x 0.13 passes 1 in the eighth update";
  EXPECT_EQ(UsedHarvestedFX(), 0u);
  EXPECT_FALSE(object->bUsed) << "its object is deleted";
}

// Cutting grass: an instance of the grass grid within 2 m of the point,
// once in 10 days; its effect object uses only the world's own prefabs;
// a point on the grid's far edge cuts nothing.
class GrassCutting : public FieldWork {
 protected:
  void SetUp() override {
    FieldWork::SetUp();
    density = g_Settings.grass_density;
    g_Settings.grass_density = 1.0f;
    EPGrsMgr& g = PGrsMgr;
    g.m_Header = PgrHeader{};
    g.m_Header.fMaxX = g.m_Header.fMaxZ = 4.0f;
    g.m_Header.dwColumns = g.m_Header.dwRows = 4;
    g.m_Header.dwRecords = 16;
    g.m_pRecords.reset(new PgrRecord[16]);
    for (uint32_t i = 0; i < 16; ++i) g.m_pRecords[i].kind = 1;
    g.m_pCutDays.reset(new std::atomic<uint8_t>[16]);
    for (uint32_t i = 0; i < 16; ++i) g.m_pCutDays[i] = 0;
    g.m_dwCutDays = 16;
    VehicleDsc* d = nullptr;
    blade = AddVehicle("grass\\blade.x", {0.0f, -50.0f, 0.0f}, &d);
    g.m_Prefabs[0] = GrassPrefab{};
    g.m_Prefabs[0].dwSlot = 0;
    g.m_hPrefabObjects[0] = blade;
    g.m_dwPrefabs = 1;
    HOBJECT player = AddVehicle(kTractorMesh, {10.0f, 0.0f, 30.0f}, &d);
    Drive(player, 1.0f);
    FieldMgr.m_iCurrentField = EFieldMgr::kNoField;
    Env.m_dwDayOfYear = 20;
  }
  void TearDown() override {
    EPGrsMgr& g = PGrsMgr;
    g.m_pRecords.reset();
    g.m_pCutDays.reset();
    g.m_dwCutDays = 0;
    g.m_dwPrefabs = 0;
    g.m_hPrefabObjects[0] = nullptr;
    g.m_Header = PgrHeader{};
    FieldMgr.DeleteAllHarvestedFX();
    g_Settings.grass_density = density;
    FieldWork::TearDown();
  }
  static PgrRecord& Record(uint32_t column, uint32_t row) { return PGrsMgr.m_pRecords[row * 4 + column]; }
  static uint8_t CutDay(uint32_t column, uint32_t row) { return PGrsMgr.m_pCutDays[row * 4 + column]; }

  HOBJECT blade = nullptr;
  float density = 0.0f;
};

TEST_F(GrassCutting, GrassIsCutOnceInTenDaysIntoAFallingBlade) {
  ASSERT_TRUE(FieldMgr.CutPlantAt({1.5f, 0.0f, 1.5f}));
  EXPECT_EQ(CutDay(1, 1), 21) << "tomorrow";
  ASSERT_EQ(UsedHarvestedFX(), 1u);
  EXPECT_TRUE(FieldMgr.m_HarvestedFX[0].bFall);
  EXPECT_STREQ(FieldMgr.m_HarvestedFX[0].hObject->szFileName, blade->szFileName);
  EXPECT_FALSE(FieldMgr.CutPlantAt({1.5f, 0.0f, 1.5f})) << "cut today";
  Env.m_dwDayOfYear = 30;
  EXPECT_FALSE(FieldMgr.CutPlantAt({1.5f, 0.0f, 1.5f})) << "ten days on";
  EXPECT_EQ(UsedHarvestedFX(), 1u);
  EXPECT_FALSE(FieldMgr.CutPlantAt({1.5f, 3.0f, 1.5f})) << "more than 2 m above the grass";
}

struct GrassMendCase {
  const char* name;
  uint8_t kind;
  uint8_t cutDay;  // 0: never cut
};

class GrassPrefabs : public GrassCutting, public testing::WithParamInterface<GrassMendCase> {};

// A kind past the world's prefab list, or regrowth (prefab 31) in a world
// of fewer than 32 prefabs, is cut without an effect object.
TEST_P(GrassPrefabs, GrassOutsideTheWorldsPrefabsIsCutWithoutAnEffect) {
  const GrassMendCase& c = GetParam();
  Record(2, 1).kind = c.kind;
  PGrsMgr.m_pCutDays[1 * 4 + 2] = c.cutDay;
  EXPECT_TRUE(FieldMgr.CutPlantAt({2.5f, 0.0f, 1.5f}));
  EXPECT_EQ(UsedHarvestedFX(), 0u);
  EXPECT_EQ(CutDay(2, 1), 21);
}

INSTANTIATE_TEST_SUITE_P(Mends, GrassPrefabs,
                         testing::Values(GrassMendCase{"KindPastTheList", 5, 0},
                                         GrassMendCase{"RegrowthWithoutPrefab31", 1, 5}),
                         [](const testing::TestParamInfo<GrassMendCase>& c) { return c.param.name; });

// The grid's far edge gives the cell count as its column: that is no cell,
// and the first cell of the next row stays as it is.
TEST_F(GrassCutting, APointOnTheGridsFarEdgeCutsNothing) {
  EXPECT_FALSE(FieldMgr.CutPlantAt({4.0f, 0.0f, 1.5f}));
  EXPECT_FALSE(FieldMgr.CutPlantAt({7.0f, 0.0f, 1.5f}));
  EXPECT_EQ(CutDay(0, 2), 0);
  EXPECT_EQ(Record(0, 2).kind, 1);
  EXPECT_EQ(UsedHarvestedFX(), 0u);
}

// Without grass the current field's plant is cut: its crop is gone; on a
// foreign field that costs 5 money and 10 social points with warning 22.
TEST_F(FieldWork, CuttingAForeignPlantCostsMoneyAndSocialPoints) {
  EnterField(Sown(0, 0, 0, 2), false);
  VehicleDsc* d = nullptr;
  Drive(AddVehicle(kTractorMesh, {10.0f, 0.0f, 6.0f}, &d), 1.0f);
  FieldMgr.FindCurrentField();
  ASSERT_EQ(FieldMgr.m_iCurrentField, 0u);
  g_PlayerData.money = 3.0f;
  g_PlayerData.socialPoints = 20;
  EXPECT_TRUE(FieldMgr.CutPlantAt({5.0f, 0.0f, 5.0f}));
  EXPECT_EQ(CropCode(Flags(0, PlantAt(5.0f, 5.0f))), 0u);
  EXPECT_TRUE(Warned(22));
  EXPECT_EQ(g_PlayerData.money, 0.0f);
  EXPECT_EQ(g_PlayerData.socialPoints, 10);
  EXPECT_FALSE(FieldMgr.CutPlantAt({5.0f, 0.0f, 5.0f})) << "nothing left to cut";
}

// Falling (cut grass) sinks by 0.75 x t x its height and fades as
// (1 - t)^3.2, t rising by 0.92 x the frame time; flying (a combine's cut)
// moves along the source's forward by 0.35 x t x the speed held to -4..6,
// sinks by 0.25 t and narrows to 1 - 0.65 t, t rising by the frame time.
struct MotionCase {
  const char* name;
  bool fall;
  float speed, rate;
};

class HarvestedMotions : public FieldWork, public testing::WithParamInterface<MotionCase> {};

TEST_P(HarvestedMotions, ACutPlantMovesAsItsModeSays) {
  const MotionCase& c = GetParam();
  EnterField(Arable());
  VehicleDsc* d = nullptr;
  HOBJECT source = AddVehicle(kTractorMesh, {10.0f, 0.0f, 6.0f}, &d);
  Drive(source, c.speed);
  FieldMgr.AddHarvestedFX(source, "prefabs\\special\\marker.x", {5.0f, 0.0f, 5.0f}, Orientation(), false, c.fall);
  const EFieldMgr::HarvestedFXSlot& slot = FieldMgr.m_HarvestedFX[0];
  ASSERT_TRUE(slot.bUsed);
  HOBJECT object = slot.hObject;
  EXPECT_EQ(object->bTree, !c.fall) << "only falling grass is no tree";
  const float height = object->localMax.y - object->localMin.y;
  FieldMgr.m_fFrameTime = 0.1f;
  for (int frame = 0; frame < 5; ++frame) {
    const float t = slot.t;
    FieldMgr.UpdateAllHarvestedFX();
    ASSERT_TRUE(slot.bUsed);
    EXPECT_NEAR(slot.t, t + c.rate * 0.1f, 1e-5f);
    if (c.fall) {
      EXPECT_NEAR(object->position.y, -0.75f * t * height, 1e-4f);
      EXPECT_NEAR(object->position.z, 5.0f, 1e-5f);
      EXPECT_TRUE(object->bSinking);
      EXPECT_NEAR(object->fFade, std::pow(1.0f - t, 3.2f), 1e-4f);
    } else {
      EXPECT_NEAR(object->position.z, 5.0f + 0.35f * t * std::clamp(c.speed, -4.0f, 6.0f), 1e-4f);
      EXPECT_NEAR(object->position.y, -0.25f * t, 1e-4f);
      EXPECT_NEAR(object->scale.x, 1.0f - 0.65f * t, 1e-5f);
      EXPECT_NEAR(object->scale.y, 1.1f, 1e-5f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, HarvestedMotions,
                         testing::Values(MotionCase{"Falling", true, 3.0f, 0.92f},
                                         MotionCase{"FlyingFast", false, 10.0f, 1.0f},
                                         MotionCase{"FlyingBack", false, -5.0f, 1.0f}),
                         [](const testing::TestParamInfo<MotionCase>& c) { return c.param.name; });

// A full table of 192 effects takes no more.
TEST_F(FieldWork, AFullTableOfHarvestedEffectsTakesNoMore) {
  EnterField(Arable());
  VehicleDsc* d = nullptr;
  HOBJECT source = AddVehicle(kTractorMesh, {10.0f, 0.0f, 6.0f}, &d);
  for (int i = 0; i < 200; ++i)
    FieldMgr.AddHarvestedFX(source, "prefabs\\special\\marker.x", {5.0f, 0.0f, 5.0f}, Orientation(), true, false);
  EXPECT_EQ(UsedHarvestedFX(), kHarvestedSlots);
  FieldMgr.AddHarvestedFX(source, "prefabs\\special\\missing.x", {5.0f, 0.0f, 5.0f}, Orientation(), true, false);
  FieldMgr.DeleteHarvestedFX(3);
  FieldMgr.AddHarvestedFX(source, "prefabs\\special\\missing.x", {5.0f, 0.0f, 5.0f}, Orientation(), true, false);
  EXPECT_EQ(UsedHarvestedFX(), kHarvestedSlots - 1) << "a mesh that cannot be had takes no slot";
  EXPECT_EQ(CountLogged("FAILED to add FXHarvested prefabs\\special\\missing.x"), 1);
}

// Entering a world again frees every slot of the table to its last, its
// object forgotten, the time back at 0.
TEST_F(FieldWork, EnteringAWorldFreesEveryHarvestedEffectSlot) {
  EnterField(Arable());
  VehicleDsc* d = nullptr;
  HOBJECT source = AddVehicle(kTractorMesh, {10.0f, 0.0f, 6.0f}, &d);
  for (uint32_t i = 0; i < kHarvestedSlots; ++i)
    FieldMgr.AddHarvestedFX(source, "prefabs\\special\\marker.x", {5.0f, 0.0f, 5.0f}, Orientation(), true, true);
  ASSERT_EQ(UsedHarvestedFX(), kHarvestedSlots);
  FieldMgr.m_HarvestedFX[kHarvestedSlots - 1].t = 0.5f;
  FieldMgr.OnEnterWorld();
  for (const EFieldMgr::HarvestedFXSlot& slot : FieldMgr.m_HarvestedFX) {
    EXPECT_FALSE(slot.bUsed || slot.hObject || slot.bThrow || slot.bFall);
    EXPECT_EQ(slot.t, 0.0f);
  }
}

// Straw waits until a whole portion has gathered and a 4 s pause has run
// out, then falls every 0.4 s in portions of 0.5 until it is used up.
TEST_F(FieldWork, StrawFallsInHalvesEveryFourTenthsAfterAFourSecondPause) {
  EnterField(Arable());
  VehicleDsc* d = nullptr;
  HOBJECT combine = Combine(4.0f, 6.0f, &d);
  Socket(kCombineMesh, "wysyp", {0.0f, 0.0f, -3.0f});
  HTRUCK& t = *combine->hTruck;
  FieldMgr.m_fFrameTime = 0.05f;
  auto step = [&] {
    t.bStrawThisFrame = 0;
    FieldMgr.DropCombineStraw(0, combine);
  };
  step();
  EXPECT_FLOAT_EQ(t.fStrawPause, 4.0f) << "nothing to drop";
  t.dStraw = 0.75;
  for (int i = 0; i < 20; ++i) step();
  EXPECT_EQ(t.dStraw, 0.75) << "less than a whole portion waits";
  EXPECT_FLOAT_EQ(t.fStrawPause, 4.0f);
  t.dStraw = 1.0;
  int frames = 0;
  while (t.dStraw == 1.0 && frames < 200) {
    step();
    ++frames;
  }
  EXPECT_NEAR(frames * 0.05f, 4.0f, 0.051f) << "the pause";
  EXPECT_EQ(t.dStraw, 0.5);
  frames = 0;
  while (t.dStraw == 0.5 && frames < 200) {
    step();
    ++frames;
  }
  EXPECT_NEAR(frames * 0.05f, 0.4f, 0.051f);
  EXPECT_EQ(t.dStraw, 0.0);
  step();
  EXPECT_FLOAT_EQ(t.fStrawPause, 4.0f) << "used up";
}

// A rear mower cuts the plants within 1.3 of its socket, without clearing
// their crop; over anything but grass it shows warning 19 even with no
// plant in reach.
TEST_F(FieldWork, ARearMowerCutsWithinReachOfItsSocket) {
  EnterField(Sown(7, 0, 0, 4));
  VehicleDsc* d = nullptr;
  HOBJECT mower = TractorWith(&d);
  d->dwWorkingFx = 1;
  std::strcpy(d->szWorkingFxSocket[0], "s0");
  mower->hTruck->bCmd3 = 1;
  FieldMgr.FindCurrentField();
  FieldMgr.m_fFrameTime = 0.05f;
  FieldMgr.MowWithRearMower();
  EXPECT_FALSE(Warned(19));
  const math::Float3 socket{9.0f, 0.0f, 3.0f};
  const std::vector<HarvestItem> items = HarvestItems();
  uint32_t cut = 0;
  for (uint32_t p = 0; p < 1600; ++p) {
    const math::Float3 at{0.5f * (p % 40), 0.0f, 0.5f * (p / 40)};
    const bool inReach = std::hypot(at.x - socket.x, at.z - socket.z) < 1.3f;
    EXPECT_EQ((Flags(0, p) & PF_HARVESTED) != 0, inReach) << at.x << " " << at.z;
    cut += inReach;
  }
  ASSERT_EQ(items.size(), cut);
  for (const HarvestItem& item : items) EXPECT_FALSE(item.clearCrop);
}

TEST_F(FieldWork, ARearMowerOverWheatWarnsEvenOutOfReach) {
  EnterField(Sown(0, 0, 0, 3));
  VehicleDsc* d = nullptr;
  HOBJECT mower = TractorWith(&d);
  mower->hTruck->bCmd3 = 1;
  Engine.SetObjectPosition(mower, {10.0f, 0.0f, -30.0f}, false);
  FieldMgr.FindCurrentField();
  ASSERT_EQ(FieldMgr.m_iCurrentField, 0u);
  FieldMgr.m_fFrameTime = 0.05f;
  FieldMgr.MowWithRearMower();
  EXPECT_TRUE(Warned(19));
  EXPECT_TRUE(HarvestItems().empty());
}

// A baler behind the player's tractor takes up the straw lying along its
// pick-up: within 2 m of the pick-up's middle or 1 m of either end of the
// bar (the middle ± its radius along the baler's right), each straw item
// adds "mnoznik_napelniania" x 0.034 of a bale and is gone. The straw lies
// in the ground effects' own arrays, set up on a device as a world entry
// sets them up.
struct StrawCase {
  const char* name;
  math::Float3 at;
  bool taken;
};

class Baler : public FieldWork {
 protected:
  void SetUp() override {
    FieldWork::SetUp();
    ASSERT_EQ(render_testing::StartTestDevice(64, 64), S_OK);
    PGroundMgr.Init();
    PGroundMgr.OnEnterWorld();
    EnterField(Arable());
    baler = TractorWith(&dsc);
    dsc->prasa = 1;
    dsc->mnoznik_napelniania = 1.5f;
    // The turning pick-up 1 m ahead of the baler's middle (10, 0, 3), its
    // bar 2.5 to either side.
    game.Write("vehicles/pickup.x", std::string(testing_support::kTriangleX));
    const math::Float3 at{10.0f, 0.0f, 4.0f};
    HOBJECT pickup = Engine.CreateObject(OBJ_MESH, "vehicles\\pickup.x", 13, 0, &at, nullptr, nullptr);
    ASSERT_TRUE(pickup);
    pickup->fRadius = 2.5f;
    HTRUCK& b = *baler->hTruck;
    b.hAttachments[0] = pickup;
    b.fCmd0Angle[0] = 1.0f;
    b.dwAttachments = 1;
    b.bCmd0 = 1;
    b.bBaleReset = 1;
  }
  void TearDown() override {
    PGroundMgr.OnLeaveWorld();
    FieldWork::TearDown();
    // The meshes hold their buffers on the device.
    MeshMgr.DeleteAllMeshes();
    g_D3DMain.ReleaseDevice();
  }
  // A straw item lying exactly at the point.
  static void StrawAt(const math::Float3& at) {
    const math::Float3 up{0.0f, 1.0f, 0.0f};
    PGroundMgr.AddEffect(0, &at, nullptr, &up);
    GroundEffectType& straw = PGroundMgr.m_Types[0];
    ASSERT_GT(straw.count, 0u);
    straw.items[straw.count - 1].position = at;
  }

  VehicleDsc* dsc = nullptr;
  HOBJECT baler = nullptr;
};

class BalerPickUp : public Baler, public testing::WithParamInterface<StrawCase> {};

TEST_P(BalerPickUp, ABalerTakesTheStrawAlongItsPickUp) {
  const StrawCase& c = GetParam();
  StrawAt(c.at);
  Frame();
  const HTRUCK& b = *baler->hTruck;
  EXPECT_EQ(PGroundMgr.m_Types[0].items[0].deleted, c.taken ? 1 : 0);
  EXPECT_NEAR(b.dBalerFill, c.taken ? 1.5 * 0.034 : 0.0, 1e-7);
  EXPECT_FLOAT_EQ(b.fBaleGrowth, c.taken ? 0.55f : 0.0f);
  EXPECT_EQ(b.bBaleReset, c.taken ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Straw, BalerPickUp,
                         testing::Values(StrawCase{"InTheMiddle", {10.0f, 0.0f, 4.0f}, true},
                                         StrawCase{"JustWithinTwoOfTheMiddle", {10.0f, 0.0f, 5.9f}, true},
                                         StrawCase{"JustBeyondTwoOfTheMiddle", {10.0f, 0.0f, 6.2f}, false},
                                         StrawCase{"BesideTheRightEnd", {13.2f, 0.0f, 4.3f}, true},
                                         StrawCase{"BesideTheLeftEnd", {6.8f, 0.0f, 4.0f}, true},
                                         StrawCase{"PastTheRightEnd", {14.0f, 0.0f, 4.0f}, false}),
                         [](const testing::TestParamInfo<StrawCase>& c) { return c.param.name; });

// The pick-up works only while command 0 runs it, the bale is not yet full
// and the baler is not one that gathers by itself; between takes it waits
// 0.05 to 0.1 s.
TEST_F(Baler, ABalerTakesNothingWhenOffOrFullAndWaitsBetweenTakes) {
  HTRUCK& b = *baler->hTruck;
  StrawAt({10.0f, 0.0f, 4.0f});
  b.bCmd0 = 0;
  Frame();
  EXPECT_EQ(b.dBalerFill, 0.0) << "command 0 off";
  b.bCmd0 = 1;
  b.dBalerFill = 1.0;
  Frame();
  EXPECT_EQ(b.dBalerFill, 1.0) << "a whole bale";
  b.dBalerFill = 0.0;
  dsc->samozbierajaca = 1;
  Frame();
  EXPECT_EQ(b.dBalerFill, 0.0) << "it gathers by itself";
  dsc->samozbierajaca = 0;
  Frame(0.01f);
  ASSERT_EQ(PGroundMgr.m_Types[0].items[0].deleted, 1);
  const double one = b.dBalerFill;
  StrawAt({10.5f, 0.0f, 4.0f});
  Frame(0.01f);
  Frame(0.01f);
  EXPECT_EQ(b.dBalerFill, one) << "0.02 s after a take";
  for (int i = 0; i < 10; ++i) Frame(0.01f);
  EXPECT_NEAR(b.dBalerFill, 2 * one, 1e-9) << "0.1 s after it";
}
