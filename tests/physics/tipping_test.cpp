// Tipping trailers: the trolley's hook, gate and tilt times up and down,
// the classic and carrier trolleys, lowering when uncoupled, the body's
// tilt axis, pouring at 500 per second into a storage or for money at a
// sale site with their refusals; and the fold state that waits for the
// slowest folding slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "people/quests.h"
#include "tests/support/quest_probe.h"
#include "physics/attachment_placement.h"
#include "physics/truck_features.h"
#include "player/action.h"
#include "player/player_data.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/hud_messages.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

namespace {

using physics_testing::BoxMeshX;

constexpr const char* kTipperMesh = "vehicles\\tipper.x";
constexpr const char* kBodyMesh = "vehicles\\tipper_body.x";
constexpr float kDt = 0.01f;

enum class Trolley { Plain, Classic, Carrier };

}  // namespace

class Tipping : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    game.Write("vehicles/tipper_body.x", BoxMeshX({-1.0f, 0.0f, -2.0f}, {1.0f, 0.6f, 2.0f}));
    Physics.m_fPhysicsFrameTime = kDt;
    Physics.m_fSpillTimer = 0.0f;
    for (HomeStorage& s : Action.m_HomeStorage) s = HomeStorage{.position = {1000.0f, 0.0f, 1000.0f}};
    g_PlayerData.money = 0.0f;
  }
  void TearDown() override {
    for (HomeStorage& s : Action.m_HomeStorage) s = HomeStorage{};
    VehicleTest::TearDown();
  }
  // A trailer at x = 10 whose body (attachment 0) tips at its "body" socket,
  // with a "trailer" socket 2 behind; coupled behind a tower unless told.
  HOBJECT Tipper(Trolley kind = Trolley::Plain, bool coupled = true) {
    VehicleDsc& d = Define(kTipperMesh);
    d.przyczepa = 1;
    d.grain_capacity = 10000.0;
    d.trolley_classic = kind == Trolley::Classic;
    d.dromader = kind == Trolley::Carrier;
    AttachmentSlot body = d.Attachment(d.dwAttachments++);
    std::strcpy(body.szMesh, kBodyMesh);
    std::strcpy(body.szSocket, "body");
    d.iTrolleyAttachment = 0;
    Socket(kTipperMesh, "body", {0.0f, 0.5f, 0.0f});
    Socket(kTipperMesh, "trailer", {0.0f, 0.0f, -2.0f});
    HOBJECT o = AddVehicle(kTipperMesh, {10.0f, 1.0f, 0.0f}, {-1.0f, -0.5f, -2.0f}, {1.0f, 0.5f, 2.0f});
    EXPECT_TRUE(o && o->hTruck && o->hTruck->hTrolleyAtt);
    if (coupled) o->hTruck->hRearPartner = Mesh("vehicles\\tower.x", {10.0f, 1.0f, 6.0f});
    return o;
  }
  // Updates until the state is reached (or 60 s); the time it took.
  static float Until(HOBJECT trailer, int32_t state) {
    float time = 0.0f;
    while (trailer->hTruck->iTrolleyState != state && time < 60.0f) {
      UpdateTippingTrailer(trailer);
      time += kDt;
    }
    return time;
  }
  // A full, tipped trailer pouring its cargo kind at the spill point
  // (10, 2, -2): the "trailer" socket raised by 1.
  HOBJECT Pouring(int32_t kind) {
    HOBJECT o = Tipper();
    HTRUCK& t = *o->hTruck;
    t.iTrolleyState = 5;
    t.fTrolleyTilt = 1.0f;
    t.bTippingAllowed = 1;
    t.dCargo = 10000.0;
    t.dFill = 1.0;
    t.dwCargoKind = kind;
    return o;
  }
  static void StorageAtSpill(int i, bool used, int32_t kind, float amount, float capacity) {
    Action.m_HomeStorage[i] = HomeStorage{.bUsed = used, .fAmount = amount, .fCapacity = capacity, .nKind = kind, .position = {12.0f, 0.0f, 2.0f}};
  }
};

struct TipTimes {
  const char* name;
  Trolley kind;
  float hook, gate, tilt;  // seconds of each step up
};

class TippingTimes : public Tipping, public testing::WithParamInterface<TipTimes> {};

// Hook at 2 per second to 1, gate at 0.2 to 0.15, tilt at 0.08 to 1.0
// (1.56 for a carrier); the classic trolley and the carrier skip the hook
// and gate on the way up.
TEST_P(TippingTimes, TheTipCommandOpensTheHookAndGateThenTiltsTheBodyToItsLimit) {
  const TipTimes& c = GetParam();
  HOBJECT o = Tipper(c.kind);
  HTRUCK& t = *o->hTruck;
  EXPECT_EQ(t.iTrolleyState, 1);
  t.iTrolleyState = 2;
  EXPECT_NEAR(Until(o, 3), c.hook, 0.015f) << "opening the hook";
  EXPECT_NEAR(Until(o, 4), c.gate, 0.015f) << "opening the gate";
  EXPECT_NEAR(Until(o, 5), c.tilt, 0.015f) << "tilting up";
  EXPECT_FLOAT_EQ(t.fTrolleyTilt, c.kind == Trolley::Carrier ? 1.56f : 1.0f);
  EXPECT_FLOAT_EQ(t.fTrolleyHook, c.kind == Trolley::Plain ? 1.0f : 0.0f);
  EXPECT_FLOAT_EQ(t.fTrolleyGate, c.kind == Trolley::Plain ? 0.15f : 0.0f);
  UpdateTippingTrailer(o);
  EXPECT_EQ(t.iTrolleyState, 5) << "tipped stays tipped";
}

INSTANTIATE_TEST_SUITE_P(Trolleys, TippingTimes,
                         testing::Values(TipTimes{"Plain", Trolley::Plain, 0.5f, 0.75f, 12.5f},
                                         TipTimes{"Classic", Trolley::Classic, 0.0f, 0.0f, 12.5f},
                                         TipTimes{"Carrier", Trolley::Carrier, 0.0f, 0.0f, 19.5f}),
                         [](const auto& c) { return testing_support::CaseName(c.param.name); });

// Down: tilt at 0.12 per second, gate at 0.3, hook at 2; the classic
// trolley skips the gate and hook again.
TEST_F(Tipping, TheLowerCommandBringsTheBodyDownThenClosesTheGateAndHook) {
  for (Trolley kind : {Trolley::Plain, Trolley::Classic}) {
    HOBJECT o = Tipper(kind);
    HTRUCK& t = *o->hTruck;
    t.iTrolleyState = 6;
    t.fTrolleyTilt = 1.0f;
    const bool plain = kind == Trolley::Plain;
    if (plain) {
      t.fTrolleyGate = 0.15f;
      t.fTrolleyHook = 1.0f;
    }
    EXPECT_NEAR(Until(o, 7), 1.0f / 0.12f, 0.015f);
    EXPECT_NEAR(Until(o, 8), plain ? 0.5f : 0.0f, 0.015f);
    EXPECT_NEAR(Until(o, 1), plain ? 0.5f : 0.0f, 0.015f);
    EXPECT_EQ(t.fTrolleyTilt + t.fTrolleyGate + t.fTrolleyHook, 0.0f);
  }
}

// Without a towing vehicle a rising trolley turns back and lowers to rest.
TEST_F(Tipping, AnUncoupledTrailerTiltingUpLowersBackToRestByItself) {
  HOBJECT o = Tipper(Trolley::Plain, false);
  HTRUCK& t = *o->hTruck;
  t.iTrolleyState = 4;
  t.fTrolleyTilt = 0.6f;
  t.fTrolleyGate = 0.15f;
  t.fTrolleyHook = 1.0f;
  UpdateTippingTrailer(o);
  EXPECT_EQ(t.iTrolleyState, 6);
  EXPECT_LT(t.fTrolleyTilt, 0.6f);
  EXPECT_NEAR(Until(o, 1), 0.6f / 0.12f + 1.0f, 0.03f);
  EXPECT_EQ(t.fTrolleyTilt + t.fTrolleyGate + t.fTrolleyHook, 0.0f);
}

// The body turns by -tilt about its socket's right axis, so its front
// rises; a side tipper about the forward axis (its right side goes down),
// the other-side tipper the other way.
TEST_F(Tipping, TheBodyTiltsAboutTheAxisOfItsKind) {
  struct Case {
    bool side, otherSide;
    math::Float3 Orientation::*axis;
    float rise;  // the axis's height per sine of the tilt
  };
  for (const Case& c : {Case{false, false, &Orientation::forward, 1.0f}, Case{true, false, &Orientation::right, -1.0f},
                        Case{false, true, &Orientation::right, 1.0f}}) {
    HOBJECT o = Tipper();
    o->hTruck->pDsc->trolley_side = c.side;
    o->hTruck->pDsc->trolley_other_side = c.otherSide;
    o->hTruck->iTrolleyState = 5;
    o->hTruck->fTrolleyTilt = 0.5f;
    UpdateTippingTrailer(o);
    const Orientation& body = o->hTruck->hTrolleyAtt->orientation;
    EXPECT_NEAR((body.*c.axis).y, c.rise * std::sin(0.5f), 1e-4f) << c.side << c.otherSide;
    physics_testing::ExpectNear(o->hTruck->hTrolleyAtt->position, {10.0f, 1.5f, 0.0f}, 1e-4f, "at its socket");
  }
}

// 500 per second leave the trailer and reach the storage at the spill
// point, with an effect and a spill report each time the 0.05 s timer runs out.
TEST_F(Tipping, ATippedTrailerPoursFiveHundredPerSecondIntoTheStorageBesideIt) {
  HOBJECT o = Pouring(3);
  StorageAtSpill(0, true, 0, 0.0f, 100000.0f);
  testing_support::LoadSampleTexts();
  Physics.m_fPhysicsFrameTime = 0.02f;
  // Spill reports reach the quests: one waiting on spills at a missing
  // object takes every report, two at objects 9.9 m and 10.1 m along z from
  // the trailer socket tell where they were poured.
  for (const auto& [name, z] : {std::pair{"near", 7.9f}, std::pair{"far", -12.1f}}) {
    HOBJECT marker = Mesh("meshes\\marker.x", {10.0f, 2.0f, z});
    ASSERT_NE(marker, nullptr);
    Engine.SetObjectName(marker, name);
  }
  testing_support::QuestProbe every(QC_spill, "nowhere", 20), nearer(QC_spill, "near", 20),
      farther(QC_spill, "far", 20);
  for (int i = 0; i < 50; ++i) UpdateTippingTrailer(o);
  const HTRUCK& t = *o->hTruck;
  EXPECT_NEAR(t.dCargo, 10000.0 - 500.0, 1e-2);
  EXPECT_NEAR(t.dFill, 0.95, 1e-6);
  EXPECT_NEAR(Action.m_HomeStorage[0].fAmount, 500.0f, 1e-2f);
  EXPECT_EQ(Action.m_HomeStorage[0].nKind, 3);
  // The timer starts again at 0.05 when it runs below 0: every third update.
  EXPECT_EQ(every.Count(), 17);
  EXPECT_EQ(nearer.Count(), 17) << "poured within 10 m of the object 9.9 m from the trailer socket";
  EXPECT_EQ(farther.Count(), 0) << "and farther than 10 m from the one 10.1 m from it";
  EXPECT_TRUE(testing_support::QueuedMessages().empty());
}

// Nothing pours while the tipping is not allowed, the trolley is only
// opening its hook, or the trailer is empty.
TEST_F(Tipping, NothingPoursBeforeTheGateOpensOrWhileTippingIsNotAllowed) {
  HOBJECT o = Pouring(0);
  HTRUCK& t = *o->hTruck;
  t.bTippingAllowed = 0;
  UpdateTippingTrailer(o);
  EXPECT_EQ(t.dCargo, 10000.0);
  t.bTippingAllowed = 1;
  t.iTrolleyState = 2;
  t.fTrolleyHook = 0.0f;
  UpdateTippingTrailer(o);
  EXPECT_EQ(t.dCargo, 10000.0);
  testing_support::QuestProbe spills(QC_spill, "nowhere", 1);
  UpdateTippingTrailer(o);
  EXPECT_EQ(spills.Count(), 0);
}

struct PourCase {
  const char* name;
  int32_t cargoKind;
  int storage;  // placed at the spill point, or -1 for a sale site
  bool used;
  int32_t storedKind;
  float stored, capacity;
  int32_t warning;  // shown on every update, 0 none
  float storedAfter;
  float moneyAfter;  // after 0.1 s
};

class TippingPours : public Tipping, public testing::WithParamInterface<PourCase> {};

// The trailer keeps pouring and losing its load whatever the storage or
// sale site does with it.
TEST_P(TippingPours, TheStorageOrSaleSiteAtTheSpillPointTakesOrRefusesTheGrain) {
  const PourCase& c = GetParam();
  FieldMgr.CropSalePrice[0] = 100.0f;
  FieldMgr.YearPriceFactor[0] = 1.2f;
  FieldMgr.CropSalePrice[2] = 50.0f;
  FieldMgr.YearPriceFactor[2] = 1.0f;
  FieldMgr.CropSalePrice[8] = 70.0f;
  FieldMgr.YearPriceFactor[8] = 1.0f;
  HOBJECT o = Pouring(c.cargoKind);
  if (c.storage >= 0) StorageAtSpill(c.storage, c.used, c.storedKind, c.stored, c.capacity);
  testing_support::LoadSampleTexts();
  for (int i = 0; i < 10; ++i) {
    UpdateTippingTrailer(o);
    if (c.warning) {
      EXPECT_EQ(Panel.m_nLastWarning, c.warning) << "asked for on update " << i;
    }
  }
  EXPECT_NEAR(o->hTruck->dCargo, 10000.0 - 50.0, 1e-2) << "the load is lost all the same";
  if (c.storage >= 0 && c.storage < 2) {
    EXPECT_NEAR(Action.m_HomeStorage[c.storage].fAmount, c.storedAfter, 1e-2f);
  }
  EXPECT_NEAR(g_PlayerData.money, c.moneyAfter, 1e-3f);
  // Asked for on every update, the warning is shown once in 30 s.
  const std::vector<int32_t> shown = c.warning ? std::vector<int32_t>{c.warning} : std::vector<int32_t>{};
  EXPECT_EQ(testing_support::QueuedWarnings(), shown);
}

// Money: price x time x year factor x site factor x 0.5, over 0.1 s.
INSTANTIATE_TEST_SUITE_P(
    Sites, TippingPours,
    testing::Values(PourCase{"StorageNotInUse", 0, 1, false, 0, 0.0f, 1000.0f, 29, 0.0f, 0.0f},
                    PourCase{"OtherKindAboveAHundred", 0, 0, true, 2, 101.0f, 1000.0f, 28, 101.0f, 0.0f},
                    PourCase{"OtherKindUpToAHundredIsReplaced", 0, 0, true, 2, 100.0f, 1000.0f, 0, 150.0f, 0.0f},
                    PourCase{"FullStorageIsClamped", 0, 0, true, 0, 998.0f, 1000.0f, 17, 1000.0f, 0.0f},
                    PourCase{"NoSiteNear", 0, -1, true, 0, 0.0f, 0.0f, 15, 0.0f, 0.0f},
                    PourCase{"SaleSiteBuysAtTheBasePrice", 0, 2, true, 0, 0.0f, 0.0f, 0, 0.0f, 100 * 0.1f * 1.2f * 0.5f},
                    PourCase{"MarketPaysOneAndAHalfForKind0", 0, 3, true, 0, 0.0f, 0.0f, 0, 0.0f,
                             100 * 0.1f * 1.2f * 1.5f * 0.5f},
                    PourCase{"MarketPaysOnePointSixForKind2", 2, 3, true, 0, 0.0f, 0.0f, 0, 0.0f,
                             50 * 0.1f * 1.6f * 0.5f},
                    PourCase{"MarketRefusesKind1", 1, 3, true, 0, 0.0f, 0.0f, 30, 0.0f, 0.0f},
                    PourCase{"KindAboveSevenEarnsNothing", 8, 2, true, 0, 0.0f, 0.0f, 0, 0.0f, 0.0f},
                    PourCase{"KindTenGoesToNoStorage", 10, 0, true, 0, 0.0f, 1000.0f, 15, 0.0f, 0.0f}),
    [](const auto& c) { return testing_support::CaseName(c.param.name); });

// A fold state moves on only once every folding slot has reached its end:
// slots at 2 and 1 per second unfold in 0.5 s and 1 s.
TEST_F(Tipping, AFoldStateStaysMovingUntilTheSlowestFoldingSlotHasArrived) {
  game.Write("vehicles/part.x", BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
  VehicleDsc& d = Define("vehicles\\folder.x");
  d.przyczepa = 1;
  d.bRotateCmd4Given = 1;
  for (float rate : {2.0f, 1.0f, 0.0f}) {
    AttachmentSlot slot = d.Attachment(d.dwAttachments++);
    std::strcpy(slot.szMesh, "vehicles\\part.x");
    std::strcpy(slot.szSocket, "arm");
    slot.rotate_cmd4_first = rate == 0.0f ? 0.0f : 1.5f;  // the last slot does not fold
    slot.rotate_cmd4_second = rate;
  }
  Socket("vehicles\\folder.x", "arm", {0.0f, 0.0f, 1.0f});
  HOBJECT o = AddVehicle("vehicles\\folder.x", {0, 10, 0}, {-1, -0.5f, -1}, {1, 0.5f, 1});
  ASSERT_TRUE(o && o->hTruck);
  HTRUCK& t = *o->hTruck;
  ASSERT_EQ(t.iFoldTarget, 2);
  t.iFoldState = 1;
  Physics.m_fPhysicsFrameTime = 0.1f;
  for (int i = 0; i < 6; ++i) UpdateTruckAttachments(o);
  EXPECT_FLOAT_EQ(t.fCmd4Value[0], 1.0f);
  EXPECT_EQ(t.iFoldState, 1) << "the slower slot is still on its way";
  for (int i = 0; i < 5; ++i) UpdateTruckAttachments(o);
  EXPECT_EQ(t.iFoldState, 2);
  t.iFoldState = 3;
  for (int i = 0; i < 9; ++i) UpdateTruckAttachments(o);
  EXPECT_EQ(t.iFoldState, 3);
  for (int i = 0; i < 3; ++i) UpdateTruckAttachments(o);
  EXPECT_EQ(t.iFoldState, 0);
}
