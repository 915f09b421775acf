// Vehicle lamps: the light switch's stages on a tractor and a trailer, the
// sprites made at the lamp sockets and deleted again, the work lights
// behind a tractor with their projectors, and the projectors following
// their sockets while the tractor drives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/vehicle_lamps.h"
#include "render/fx.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/truck_driver.h"

namespace {

using physics_testing::ExpectNear;

constexpr const char* kTractorMesh = "vehicles\\tractor.x";
constexpr float kFrame = 1.0f / 60.0f;

int SpritesOn(HOBJECT object) {
  int n = 0;
  for (const strFXInstance& fx : FX.m_Instances)
    if (fx.m_bUsed && fx.m_hAttached == object) ++n;
  return n;
}

}  // namespace

class VehicleLamps : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    Ground();
  }
  void TearDown() override {
    driver.Exit();
    VehicleTest::TearDown();
  }
  // Two headlights ahead (the left one with a projector), a work light
  // behind with a projector, two rear lights and a reversing light.
  VehicleDsc& LitTractor() {
    VehicleDsc& d = DefineTractor();
    const struct {
      const char* socket;
      math::Float3 at;
      bool projector;
    } heads[] = {{"lamp_fl", {-0.5f, 0.5f, 1.8f}, true},
                 {"lamp_fr", {0.5f, 0.5f, 1.8f}, false},
                 {"work_rear", {0.0f, 1.2f, -1.9f}, true}};
    for (uint32_t i = 0; i < 3; ++i) {
      std::strcpy(d.szFrontLightSocket[i], heads[i].socket);
      d.bFrontLightFlag[i] = heads[i].projector;
      Socket(kTractorMesh, heads[i].socket, heads[i].at);
    }
    d.dwFrontLights = 3;
    std::strcpy(d.szRearLightSocket[0], "rear_l");
    std::strcpy(d.szRearLightSocket[1], "rear_r");
    d.dwRearLights = 2;
    std::strcpy(d.szReversingLightSocket[0], "reversing");
    d.dwReversingLights = 1;
    for (const char* s : {"rear_l", "rear_r", "reversing"}) Socket(kTractorMesh, s, {0.0f, 0.0f, -2.0f});
    return d;
  }
  VehicleDsc& LitTrailer() {
    VehicleDsc& d = DefineTrailer();
    std::strcpy(d.szFrontLightSocket[0], "marker");
    d.dwFrontLights = 1;
    std::strcpy(d.szRearLightSocket[0], "tail");
    d.dwRearLights = 1;
    Socket("vehicles\\trailer.x", "marker", {0.0f, 0.5f, 2.0f});
    Socket("vehicles\\trailer.x", "tail", {0.0f, 0.5f, -2.0f});
    return d;
  }

  testing_support::TruckDriver driver;
};

// Off, headlights and rear lights, the work light too, off: three presses.
TEST_F(VehicleLamps, ATractorNeedsThreePressesToGoDarkAgain) {
  LitTractor();
  HOBJECT t = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(t && t->hTruck);
  HTRUCK& r = *t->hTruck;
  ToggleTruckLights(t);
  EXPECT_EQ(r.dwForwardLightStage, 1u);
  EXPECT_TRUE(r.hForwardLightFx[0] && r.hForwardLightFx[1]);
  EXPECT_FALSE(r.hForwardLightFx[2]) << "the work light waits for the second press";
  EXPECT_FALSE(r.bLightFacesBack[0]);
  EXPECT_EQ(r.bRearLightsOn, 1);
  EXPECT_EQ(SpritesOn(t), 4) << "two headlights and two rear lights";
  EXPECT_TRUE(r.hLightProjectors[0]);
  EXPECT_FALSE(r.hLightProjectors[1]) << "no projector byte";
  HOBJECT front = r.hLightProjectors[0];
  EXPECT_EQ(front->type, OBJ_PROJECTOR);
  EXPECT_STREQ(front->szFileName, "proj_car_lamp.tga");
  EXPECT_NEAR(front->fConeAngle, 0.6f * 3.14159265f, 1e-5f);
  EXPECT_FLOAT_EQ(front->fPower, 2.0f);
  EXPECT_FLOAT_EQ(front->fSavedPower, 2.0f);

  ToggleTruckLights(t);
  EXPECT_EQ(r.dwForwardLightStage, 2u);
  EXPECT_TRUE(r.hForwardLightFx[2]);
  EXPECT_EQ(r.bLightFacesBack[2], 1);
  ASSERT_TRUE(r.hLightProjectors[2]);
  EXPECT_FLOAT_EQ(r.hLightProjectors[2]->fPower, 2.2f) << "a work light's projector";
  EXPECT_EQ(SpritesOn(t), 5);

  ToggleTruckLights(t);
  EXPECT_EQ(r.dwForwardLightStage, 0u);
  EXPECT_EQ(r.bRearLightsOn, 0);
  EXPECT_EQ(SpritesOn(t), 0) << "every sprite deleted";
  for (HOBJECT p : r.hLightProjectors) EXPECT_FALSE(p);
  EXPECT_FALSE(front->bUsed) << "the projector objects go";
}

// A trailer has no work-light stage; the tractor's switch also lights what
// it tows; a second switch-on of the rear lights makes them once.
TEST_F(VehicleLamps, ATowedTrailerNeedsTwoPressesAndFollowsItsTractorsSwitch) {
  LitTractor();
  LitTrailer();
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0.0f, 1.0f, -6.0f}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  ASSERT_TRUE(trailer && trailer->hTruck);
  ToggleTruckLights(trailer);
  EXPECT_EQ(trailer->hTruck->dwForwardLightStage, 1u);
  EXPECT_EQ(SpritesOn(trailer), 2);
  AddRearLights(trailer);
  EXPECT_EQ(SpritesOn(trailer), 2) << "the rear lights once";
  AddForwardLights(trailer);
  EXPECT_EQ(SpritesOn(trailer), 2) << "a lit trailer's headlights once";
  ToggleTruckLights(trailer);
  EXPECT_EQ(trailer->hTruck->dwForwardLightStage, 0u);
  EXPECT_EQ(SpritesOn(trailer), 0);

  HOBJECT t = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(t && t->hTruck);
  t->hTruck->hRearPartner = trailer;
  ToggleTruckLights(t);
  EXPECT_EQ(SpritesOn(trailer), 2) << "the towed trailer lit with it";
  ToggleTruckLights(t);
  EXPECT_EQ(trailer->hTruck->dwForwardLightStage, 1u) << "only the tractor has the work lights";
  ToggleTruckLights(t);
  EXPECT_EQ(SpritesOn(trailer), 0);
  EXPECT_EQ(SpritesOn(t), 0);

}

// A trailer with tail lights only, alone and behind a tractor: the switch
// turns them on and off again.
TEST_F(VehicleLamps, RearLightsWithoutHeadlightsGoOffAtTheNextPress) {
  VehicleDsc& d = LitTrailer();
  d.dwFrontLights = 0;
  HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0.0f, 1.0f, -6.0f}, {-1, -0.5f, -2}, {1, 0.5f, 2});
  ASSERT_TRUE(trailer && trailer->hTruck);
  ToggleTruckLights(trailer);
  EXPECT_EQ(trailer->hTruck->bRearLightsOn, 1);
  EXPECT_EQ(SpritesOn(trailer), 1);
  ToggleTruckLights(trailer);
  EXPECT_EQ(trailer->hTruck->bRearLightsOn, 0);
  EXPECT_EQ(SpritesOn(trailer), 0);

  VehicleDsc& tractor = LitTractor();
  tractor.dwFrontLights = 0;  // a tractor with rear lights alone
  HOBJECT t = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(t && t->hTruck);
  t->hTruck->hRearPartner = trailer;
  ToggleTruckLights(t);
  EXPECT_EQ(SpritesOn(t), 2);
  EXPECT_EQ(SpritesOn(trailer), 1);
  ToggleTruckLights(t);
  EXPECT_EQ(SpritesOn(t), 0);
  EXPECT_EQ(SpritesOn(trailer), 0);
}

TEST_F(VehicleLamps, ALampExactlyBesideATractorIsAWorkLight) {
  VehicleDsc& d = Define("vehicles\\side.x");
  d.traktor = 1;
  std::strcpy(d.szFrontLightSocket[0], "beside");
  d.dwFrontLights = 1;
  Socket("vehicles\\side.x", "beside", {0.5f, 0.5f, 0.0f});
  HOBJECT t = AddVehicle("vehicles\\side.x", {0.0f, 1.0f, 0.0f}, {-1, -0.5f, -1}, {1, 0.5f, 1});
  ASSERT_TRUE(t && t->hTruck);
  ToggleTruckLights(t);
  EXPECT_FALSE(t->hTruck->hForwardLightFx[0]) << "a dot product of 0 faces back";
  ToggleTruckLights(t);
  EXPECT_TRUE(t->hTruck->hForwardLightFx[0]);
  EXPECT_EQ(t->hTruck->bLightFacesBack[0], 1);
}

// While the tractor drives, each projector stands at its socket on the
// tractor, tilted 0.1 rad down; the work light's turned to face back.
TEST_F(VehicleLamps, TheProjectorsFollowTheirSocketsWhileTheTractorDrives) {
  LitTractor();
  HOBJECT t = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(t && Build(t));
  Frames(120);
  driver.Enter(t);
  ToggleTruckLights(t);
  ToggleTruckLights(t);
  driver.SetThrottle(1.0f);
  driver.SetSteering(0.5f);
  for (int i = 0; i < 180; ++i) driver.Frame(kFrame);
  HTRUCK& r = *t->hTruck;
  ASSERT_GT(math::Length(t->position - math::Float3{0.0f, 1.7f, 0.0f}), 3.0f);
  for (int lamp : {0, 2}) {
    HOBJECT p = r.hLightProjectors[lamp];
    ASSERT_TRUE(p);
    math::Float3 at;
    Orientation socket;
    ASSERT_TRUE(Engine.GetObjectSocket(t, t->hTruck->pDsc->szFrontLightSocket[lamp], &at, &socket));
    ExpectNear(p->position, at, 0.05f, "at the socket");
    const float ahead = math::Dot(p->orientation.forward, t->orientation.forward);
    if (lamp == 0)
      EXPECT_GT(ahead, 0.9f) << "the headlight shines ahead";
    else
      EXPECT_LT(ahead, -0.9f) << "the work light shines back";
    EXPECT_NEAR(std::fabs(math::Dot(p->orientation.forward, socket.forward)), std::cos(0.1f), 1e-3f)
        << "tilted by a tenth of a radian";
  }
}
