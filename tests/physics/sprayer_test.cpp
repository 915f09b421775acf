// Field sprayers: the spray ticks every 0.05 s with their strip of field
// work and their liquid, the empty sprayer's warning, the half-width strip
// of a sprayer without nozzles, and a trailed sprayer without its tower.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/physics/vehicle_fixture.h"
#include "physics/truck_features.h"
#include "render/fx.h"
#include "tests/support/hud_messages.h"
#include "world/field_mgr.h"

namespace {

using physics_testing::ExpectNear;

constexpr const char* kSprayerMesh = "vehicles\\sprayer.x";

}  // namespace

class Sprayer : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    FieldMgr.m_dwWorkQueue = 0;
    FieldMgr.m_iCurrentField = 4;
    Physics.m_fPhysicsFrameTime = 0.05f;
  }
  void TearDown() override {
    FieldMgr.m_iCurrentField = EFieldMgr::kNoField;
    VehicleTest::TearDown();
  }
  // A trailed sprayer of 9 m each way, turned a quarter (its right is -z),
  // behind a tower, spraying, with the supply given.
  HOBJECT TrailedSprayer(double supply, bool nozzles = true) {
    VehicleDsc& d = Define(kSprayerMesh);
    d.sprayer = 1;
    d.bez_spryskiwaczy = !nozzles;
    d.przyczepa = 1;
    d.width = 9.0f;
    d.grain_capacity = 100.0;
    d.dwWorkingFx = 2;
    HOBJECT s = AddVehicle(kSprayerMesh, {5.0f, 1.0f, 2.0f}, {-1, -0.5f, -1}, {1, 0.5f, 1});
    EXPECT_TRUE(s && s->hTruck);
    Engine.SetObjectOrientation(s, Orientation::FromAngles(1.5707963f, 0.0f, 0.0f));
    HTRUCK& t = *s->hTruck;
    t.hRearPartner = Mesh("vehicles\\tower.x", {5.0f, 1.0f, 8.0f});
    t.bCmd3 = 1;
    t.dSupply = supply;
    t.dwCargoKind = 3;
    return s;
  }
};

// One kind-0x20 item per tick from +right x width to -right x width, 0.1
// behind; the supply falls by 0.4 a tick; at 0 warning 10 and no more work.
TEST_F(Sprayer, ASprayingSprayerQueuesItsStripAndSpendsFourTenthsEveryTwentiethOfASecond) {
  HOBJECT s = TrailedSprayer(1.0);
  HTRUCK& t = *s->hTruck;
  UpdateSprayer(s);
  ASSERT_EQ(FieldMgr.m_dwWorkQueue, 1u);
  const FieldWorkItem& w = FieldMgr.m_WorkQueue[0];
  EXPECT_EQ(w.kind, 0x20);
  EXPECT_EQ(w.field, 4u);
  EXPECT_EQ(w.crop, 3);
  EXPECT_TRUE(w.byPlayer);
  const Orientation& o = s->orientation;
  ExpectNear(w.from, s->position + o.right * 9.0f - o.forward * 0.1f, 1e-4f, "from the right end");
  ExpectNear(w.to, s->position - o.right * 9.0f - o.forward * 0.1f, 1e-4f, "to the left end");
  ExpectNear(w.direction, o.forward, 1e-5f, "along the sprayer");
  EXPECT_NEAR(t.dSupply, 0.6, 1e-9);
  EXPECT_NEAR(t.dSupplyRatio, 0.006, 1e-9);

  Physics.m_fPhysicsFrameTime = 0.03f;
  UpdateSprayer(s);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 1u) << "0.02 s of the tick left";
  UpdateSprayer(s);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 2u);
  EXPECT_NEAR(t.dSupply, 0.2, 1e-9);

  testing_support::LoadSampleTexts();
  testing_support::ClearHudMessages();
  Physics.m_fPhysicsFrameTime = 0.05f;
  UpdateSprayer(s);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 3u) << "the last of the liquid is sprayed";
  EXPECT_EQ(t.dSupply, 0.0);
  EXPECT_EQ(testing_support::QueuedWarnings(), std::vector<int32_t>{10});
  testing_support::ClearHudMessages();
  UpdateSprayer(s);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 3u) << "an empty sprayer sprays nothing";
  EXPECT_EQ(testing_support::QueuedWarnings(), std::vector<int32_t>{10}) << "warned again";
}

// An empty sprayer switches its own command off.
TEST_F(Sprayer, AnEmptySprayerSwitchesItsCommandOff) {
  HOBJECT s = TrailedSprayer(0.0);
  s->hTruck->bCmd3 = 1;
  UpdateSprayer(s);
  EXPECT_EQ(s->hTruck->bCmd3, 0);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 0u);
}

// Without nozzles the strip is half as wide and 0.14 behind, and each
// working effect of the definition is run.
TEST_F(Sprayer, ASprayerWithoutNozzlesCoversHalfTheWidthAndRunsItsWorkingEffects) {
  FX.DeleteAllInstances();
  const char* names[2] = {"afx_mist_left", "afx_mist_right"};
  const math::Float3 sockets[2] = {{-0.5f, 0.0f, -0.8f}, {0.5f, 0.0f, -0.8f}};
  for (int i = 0; i < 2; ++i) {
    FX.m_FXCache[i].Clear();
    std::strcpy(FX.m_FXCache[i].szName, names[i]);
    Socket(kSprayerMesh, i ? "mist1" : "mist0", sockets[i]);
  }
  HOBJECT s = TrailedSprayer(1.0, false);
  VehicleDsc& d = *s->hTruck->pDsc;
  for (int i = 0; i < 2; ++i) {
    std::strcpy(d.szWorkingFxName[i], names[i]);
    std::strcpy(d.szWorkingFxSocket[i], i ? "mist1" : "mist0");
  }
  UpdateSprayerNoNozzles(s);
  ASSERT_EQ(FieldMgr.m_dwWorkQueue, 1u);
  const FieldWorkItem& w = FieldMgr.m_WorkQueue[0];
  const Orientation& o = s->orientation;
  ExpectNear(w.from, s->position + o.right * 4.5f - o.forward * 0.14f, 1e-4f, "from the right end");
  ExpectNear(w.to, s->position - o.right * 4.5f - o.forward * 0.14f, 1e-4f, "to the left end");
  EXPECT_NEAR(s->hTruck->dSupply, 0.6, 1e-9);
  for (int i = 0; i < 2; ++i) {
    math::Float3 at;
    ASSERT_TRUE(Engine.GetObjectSocket(s, i ? "mist1" : "mist0", &at, nullptr));
    int shown = 0;
    for (const strFXInstance& fx : FX.m_Instances)
      if (fx.m_bUsed && std::strcmp(fx.szName, names[i]) == 0) {
        ++shown;
        ExpectNear(fx.m_vPos, at, 1e-4f, names[i]);
      }
    EXPECT_EQ(shown, 1) << names[i] << " once, at its socket";
  }
}

// A trailed sprayer that lost its tower switches off; one switched off
// does nothing.
TEST_F(Sprayer, ATrailedSprayerWithoutItsTowerSwitchesOff) {
  HOBJECT s = TrailedSprayer(1.0);
  s->hTruck->hRearPartner = nullptr;
  UpdateSprayer(s);
  EXPECT_EQ(s->hTruck->bCmd3, 0);
  UpdateSprayer(s);
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 0u);
  EXPECT_EQ(s->hTruck->dSupply, 1.0);
}

// Each unfolded boom (command-4 angle not 0) sprays: four nozzles along a
// "spryskiwacz" socket's right axis, else one at each "sl%i", "sr%i" and
// "s%i" socket it has; a folded boom shows nothing, yet the field is sprayed.
TEST_F(Sprayer, TheUnfoldedBoomsSprayAtTheirNozzlesAndTheFoldedOnesShowNothing) {
  FX.DeleteAllInstances();
  strFXDef& spray = FX.m_FXCache[0];
  spray.Clear();
  std::strcpy(spray.szName, "afx_spray");
  HOBJECT s = TrailedSprayer(1.0);
  HTRUCK& t = *s->hTruck;
  Socket("vehicles\\boom.x", "spryskiwacz", {0.0f, 0.0f, 0.0f});
  Socket("vehicles\\nozzles.x", "sl0", {-1.0f, 0.0f, 0.0f});
  Socket("vehicles\\nozzles.x", "sr7", {1.0f, 0.0f, 0.0f});
  Socket("vehicles\\nozzles.x", "s19", {0.0f, 0.0f, 0.5f});
  Socket("vehicles\\nozzles.x", "s20", {0.0f, 0.0f, 1.0f});  // past the last nozzle number
  HOBJECT boom = Mesh("vehicles\\boom.x", {0.0f, 2.0f, 0.0f});
  HOBJECT nozzles = Mesh("vehicles\\nozzles.x", {10.0f, 2.0f, 0.0f});
  HOBJECT folded = Mesh("vehicles\\boom.x", {20.0f, 2.0f, 0.0f});
  t.hAttachments[0] = boom;
  t.hAttachments[1] = nozzles;
  t.hAttachments[2] = folded;
  t.fCmd4Angle[0] = 1.2f;
  t.fCmd4Angle[1] = -0.5f;
  t.dwAttachments = 3;
  UpdateSprayer(s);
  std::vector<math::Float3> sprayed;
  for (const strFXInstance& fx : FX.m_Instances)
    if (fx.m_bUsed && std::strcmp(fx.szName, "afx_spray") == 0) sprayed.push_back(fx.m_vPos);
  ASSERT_EQ(sprayed.size(), 7u);
  const float along[4] = {-2.0f, -0.75f, 0.75f, 2.0f};
  for (int i = 0; i < 4; ++i) ExpectNear(sprayed[i], {along[i], 2.0f, 0.0f}, 1e-4f, "along the boom");
  ExpectNear(sprayed[4], {9.0f, 2.0f, 0.0f}, 1e-4f, "sl0");
  ExpectNear(sprayed[5], {11.0f, 2.0f, 0.0f}, 1e-4f, "sr7");
  ExpectNear(sprayed[6], {10.0f, 2.0f, 0.5f}, 1e-4f, "s19");
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 1u);

  FX.DeleteAllInstances();
  t.fCmd4Angle[0] = t.fCmd4Angle[1] = 0.0f;
  Physics.m_fPhysicsFrameTime = 0.05f;
  UpdateSprayer(s);
  for (const strFXInstance& fx : FX.m_Instances) EXPECT_FALSE(fx.m_bUsed) << "every boom folded";
  EXPECT_EQ(FieldMgr.m_dwWorkQueue, 2u) << "the field is sprayed all the same";
  spray.Clear();
  spray.szName[0] = 0;
}
