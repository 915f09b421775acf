// Drive control setters, the object box tests and the console's "fill",
// "fuel" and "seed" on the player's vehicle and the trailer it tows.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "engine/core/console.h"
#include "player/player.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::VehicleTest;

bool Logged(const char* line) {
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(Console.GetLine(i), line) == 0) return true;
  return false;
}

}  // namespace

class TruckControls : public VehicleTest {
 protected:
  // Player is a global that outlives the test. A handle left in it would point the next test at an
  // object of this one, and a test that starts without a vehicle relies on finding null here.
  void TearDown() override {
    Player.m_hObject = nullptr;
    VehicleTest::TearDown();
  }
  // The player's tractor (not built: the setters need only its record).
  HTRUCK& PlayersTractor(double capacity = 0.0) {
    // The capacity goes into the definition before the object is added, so the vehicle has it from
    // the start. The later cargo checks are this capacity times the fill ratio.
    DefineTractor().grain_capacity = capacity;
    Player.m_hObject = AddTractor({0, 50, 0});
    return *Player.m_hObject->hTruck;
  }
  // A trailer of the capacity hitched behind the player's tractor.
  HTRUCK& TowedTrailer(HTRUCK& tractor, double capacity) {
    DefineTrailer().grain_capacity = capacity;
    HOBJECT trailer = AddVehicle("vehicles\\trailer.x", {0, 50, -6}, {-1, -0.5f, -2}, {1, 0.5f, 2});
    // Only the tractor's rear link is set and no joint is made; the console commands reach the
    // trailer through this link alone.
    tractor.hRearPartner = trailer;
    return *trailer->hTruck;
  }
};

// --- the box tests ---

struct BoxCase {
  const char* name;
  math::Float3 local;  // the point relative to the object, which is not turned
  // Expected answers: flatShrunk and flatFull ignore the height, whole takes it into account.
  bool flatShrunk, flatFull, whole;
};
// GoogleTest finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class ObjectBox : public VehicleTest, public testing::WithParamInterface<BoxCase> {};

// The box spans x -1..1, y -1..1, z -2..2; the shrunk footprint x -0.8..0.8,
// z -1.4..1.4.
TEST_P(ObjectBox, TestsTheShrunkFootprintTheFootprintOrTheWholeBox) {
  // The object stands away from the origin, so a test that compared the point without taking off
  // the object's position would fail even for the centre.
  const math::Float3 at{10, 5, -20};
  HOBJECT o = Mesh("box.x", at, {-1, -1, -2}, {1, 1, 2});
  ASSERT_NE(o, nullptr);
  const BoxCase& c = GetParam();
  const math::Float3 p{at.x + c.local.x, at.y + c.local.y, at.z + c.local.z};
  EXPECT_EQ(IsPointInObjectBox(o, &p, true, false), c.flatShrunk);
  EXPECT_EQ(IsPointInObjectBox(o, &p, true, true), c.flatFull);
  // Once the height counts, the last argument changes nothing: both calls must give the answer for
  // the whole box.
  EXPECT_EQ(IsPointInObjectBox(o, &p, false, false), c.whole);
  EXPECT_EQ(IsPointInObjectBox(o, &p, false, true), c.whole);
  // This function takes the point first, and its flag chooses between the shrunk footprint and the
  // whole box; the full footprint can't be asked for here.
  EXPECT_EQ(ObjectBoxContainsPoint(p, o, true), c.flatShrunk);
  EXPECT_EQ(ObjectBoxContainsPoint(p, o, false), c.whole);
}

// The shrunk edges are 1 * 0.8 = 0.8 in width and 2 * 0.7 = 1.4 in length. So x 0.9 fails the
// shrunk test but passes the full one, and the corner case shows that the box's own limits count
// as inside.
INSTANTIATE_TEST_SUITE_P(
    Points, ObjectBox,
    testing::Values(BoxCase{"centre", {0, 0, 0}, true, true, true},
                    BoxCase{"fiftyAboveInsideTheShrunkFootprint", {0.7f, 50, 1.3f}, true, true, false},
                    BoxCase{"fiftyBelowInsideTheShrunkEdge", {-0.79f, -50, -1.39f}, true, true, false},
                    BoxCase{"inTheBoxOutsideTheShrunkWidth", {0.9f, 0, 0}, false, true, true},
                    BoxCase{"inTheBoxOutsideTheShrunkLength", {0, 0.5f, -1.5f}, false, true, true},
                    BoxCase{"onTheBoxCorner", {1, 1, 2}, false, true, true},
                    BoxCase{"beyondTheBoxSide", {1.1f, 0, 0}, false, false, false}),
    [](const testing::TestParamInfo<BoxCase>& p) { return std::string(p.param.name); });

TEST_F(TruckControls, AMissingObjectOrPointOrAnObjectNotInUseContainsNothing) {
  HOBJECT o = Mesh("box.x", {0, 0, 0}, {-1, -1, -1}, {1, 1, 1});
  const math::Float3 centre{0, 0, 0};
  EXPECT_FALSE(IsPointInObjectBox(nullptr, &centre, false, false));
  EXPECT_FALSE(IsPointInObjectBox(o, nullptr, false, false));
  EXPECT_FALSE(ObjectBoxContainsPoint(centre, nullptr, true));
  o->bUsed = false;
  EXPECT_FALSE(IsPointInObjectBox(o, &centre, true, false));
  // Putting the flag back turns the same call true, which proves that the flag and not the point
  // caused the refusal.
  o->bUsed = true;
  EXPECT_TRUE(IsPointInObjectBox(o, &centre, true, false));
}

// --- the drive controls ---

TEST_F(TruckControls, TheWheelUpdateConsumesTheInputsButKeepsTheLastSteering) {
  HTRUCK& t = PlayersTractor();
  HOBJECT tractor = Player.m_hObject;
  ASSERT_TRUE(Build(tractor));
  TakeTruckControl(tractor);
  // The arguments are force, steering, vehicle and steering limit. The steering 0.3 lies below the
  // limit 0.5 and is stored without being cut.
  SetTruckControls(800.0f, 0.3f, tractor, 0.5f);
  EXPECT_FLOAT_EQ(t.fEngineForceInput, 800.0f);
  EXPECT_FLOAT_EQ(t.fSteeringLimit, 0.5f);
  DriveTruckWheels(tractor);
  // Force and steering are zero after one update, so a driver has to set them again for each
  // frame; what remains of the steering is in fLastSteering.
  EXPECT_EQ(t.fEngineForceInput, 0.0f);
  EXPECT_EQ(t.fSteeringInput, 0.0f);
  EXPECT_FLOAT_EQ(t.fLastSteering, 0.3f);
  // Straight again: rollers and mudguards straighten.
  SetTruckControls(800.0f, 0.0f, tractor, 0.5f);
  DriveTruckWheels(tractor);
  // A steering of zero is recorded like any other value; if it were skipped, 0.3 would still stand
  // here.
  EXPECT_EQ(t.fLastSteering, 0.0f);
}

TEST_F(TruckControls, TheBrakeReachesEveryWheelAtOnce) {
  PlayersTractor();
  HOBJECT tractor = Player.m_hObject;
  ASSERT_TRUE(Build(tractor));
  EPhysicsVehicle& v = Raycast(tractor);
  v.UnlockWheels();  // built vehicles stand with locked wheels
  // No DriveTruckWheels call follows: the setter itself writes to the wheels. The record keeps the
  // raw 100 while each wheel gets 100 * 0.0095 = 0.95.
  SetTruckBrake(100.0f, tractor);
  EXPECT_FLOAT_EQ(tractor->hTruck->fBrakeInput, 100.0f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(v.m_wheels[i].fBrake, 100.0f * 0.0095f) << i;
}

TEST_F(TruckControls, TheSpeedIsTheRaycastVehiclesAndZeroWithoutOne) {
  PlayersTractor();
  HOBJECT tractor = Player.m_hObject;
  EXPECT_EQ(GetTruckSpeed(nullptr), 0.0);
  ASSERT_TRUE(Build(tractor));
  btRigidBody* chassis = tractor->hTruck->m_carChassis;
  chassis->setLinearVelocity(chassis->getWorldTransform().getBasis().getColumn(2) * 5.0f);
  // A step of zero time makes the library measure its speed again without moving the vehicle. The
  // library holds km/h, here 18, while GetTruckSpeed answers 5, the velocity as it was set.
  Raycast(tractor).m_vehicle->updateVehicle(0.0f);
  EXPECT_NEAR(GetTruckSpeed(tractor), 5.0, 0.01);
  EPhysicsVehicle* v = tractor->hTruck->pVehicle;
  tractor->hTruck->pVehicle = nullptr;
  EXPECT_EQ(GetTruckSpeed(tractor), 0.0);
  SetTruckBrake(50.0f, tractor);  // no wheels to reach, the input kept
  EXPECT_FLOAT_EQ(tractor->hTruck->fBrakeInput, 50.0f);
  // The raycast vehicle is hooked in again so that the teardown finds the record as it was built.
  tractor->hTruck->pVehicle = v;
}

// --- "fill", "fuel" and "seed" ---

TEST_F(TruckControls, AFillOfTwoGivesACombineRatio1Point2AndATrailerItsWholeLoad) {
  HTRUCK& combine = PlayersTractor(8000.0);
  combine.bKombajn = 1;
  // A combine's ratio is cut to 1.2, and the cargo follows from the cut value: 8000 * 1.2 = 9600.
  // A negative ratio becomes 0.
  SetCurrentVehicleFill(2.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(combine.dFill), 1.2f);
  EXPECT_FLOAT_EQ(static_cast<float>(combine.dCargo), 9600.0f);
  SetCurrentVehicleFill(-1.0f);
  EXPECT_EQ(combine.dFill, 0.0);

  // Without the combine flag the same vehicle is only a tractor, and the command passes on to what
  // it tows. There the upper limit is 1, so 2 gives 10000, and 0.25 gives 2500.
  combine.bKombajn = 0;
  HTRUCK& trailer = TowedTrailer(combine, 10000.0);
  trailer.bPrzyczepa = trailer.bGrain = 1;
  SetCurrentVehicleFill(2.0f);
  EXPECT_EQ(trailer.dFill, 1.0);
  EXPECT_EQ(trailer.dCargo, 10000.0);
  SetCurrentVehicleFill(0.25f);
  EXPECT_EQ(trailer.dCargo, 2500.0);
  EXPECT_EQ(combine.dFill, 0.0);  // the tractor itself carries nothing
}

TEST_F(TruckControls, AFillOfATrailerFillsEachOfItsKinds) {
  HTRUCK& tractor = PlayersTractor();
  HTRUCK& trailer = TowedTrailer(tractor, 2000.0);
  // Several kinds are set on one trailer at once, to show that filling one does not stop the
  // others: supply, bale and cargo all come to half, 1000 of 2000 where an amount is kept.
  trailer.bPrzyczepa = trailer.bNawoz = trailer.bSadzarka = 1;
  trailer.pDsc->prasa = 1;
  trailer.pDsc->potatoes_harvester = 1;
  trailer.pDsc->potatoes_only = 1;
  SetCurrentVehicleFill(0.5f);
  EXPECT_EQ(trailer.dSupplyRatio, 0.5);
  EXPECT_EQ(trailer.dSupply, 1000.0);
  EXPECT_EQ(trailer.dBalerFill, 0.5);
  EXPECT_EQ(trailer.dCargo, 1000.0);
  EXPECT_EQ(trailer.dwCargoKind, 8);  // a planter's, after the potatoes'
  trailer.bSadzarka = 0;
  trailer.pDsc->potatoes_only = 0;
  SetCurrentVehicleFill(0.5f);
  // potatoes_harvester is still set, so the 8 before came from the two flags just cleared; without
  // them the kind is 9.
  EXPECT_EQ(trailer.dwCargoKind, 9);
}

TEST_F(TruckControls, AFillWithoutATrailerSaysSoAndOneOfAnotherKindIsLeftAlone) {
  HTRUCK& tractor = PlayersTractor();
  SetCurrentVehicleFill(1.0f);
  EXPECT_TRUE(Logged("No trailer"));
  HTRUCK& towed = TowedTrailer(tractor, 2000.0);
  towed.bPrzyczepa = 0;  // not a trailer
  // The grain flag alone would ask for a load, so the missing trailer flag is what keeps the cargo
  // at 0.
  towed.bGrain = 1;
  SetCurrentVehicleFill(1.0f);
  EXPECT_EQ(towed.dCargo, 0.0);
}

TEST_F(TruckControls, ASprayerAndAPotatoHarvesterFillThemselves) {
  HTRUCK& p = PlayersTractor(3000.0);
  p.pDsc->sprayer = 1;
  SetCurrentVehicleFill(3.0f);
  EXPECT_EQ(p.dSupplyRatio, 1.0);
  EXPECT_EQ(p.dSupply, 3000.0);
  EXPECT_FALSE(Logged("No trailer"));
  // The harvester loads its own hold, 0.5 * 3000 = 1500. Its kind is 8 unless beets_only makes it
  // 9, whereas the towed harvester above had 9 with its flags cleared.
  p.bPotatoesHarvester = 1;
  p.pDsc->beets_only = 1;
  SetCurrentVehicleFill(0.5f);
  EXPECT_EQ(p.dFill, 0.5);
  EXPECT_EQ(p.dCargo, 1500.0);
  EXPECT_EQ(p.dwCargoKind, 9);
  p.pDsc->beets_only = 0;
  SetCurrentVehicleFill(0.5f);
  EXPECT_EQ(p.dwCargoKind, 8);
}

TEST_F(TruckControls, FuelIsSetWithoutALimit) {
  SetCurrentVehicleFuel(50.0f);  // no player's vehicle: nothing happens
  HTRUCK& p = PlayersTractor();
  // Neither end is cut: 5000 and -3 are both stored as given.
  SetCurrentVehicleFuel(5000.0f);
  EXPECT_EQ(p.fFuel, 5000.0f);
  SetCurrentVehicleFuel(-3.0f);
  EXPECT_EQ(p.fFuel, -3.0f);
}

TEST_F(TruckControls, TheSeedKindIsClampedForACombineAndForASeedTrailer) {
  HTRUCK& p = PlayersTractor();
  p.bKombajn = 1;
  SetCurrentVehicleSeed(9.0f);
  EXPECT_EQ(p.dwCargoKind, 6);
  // The fraction is dropped, not rounded: 3.7 gives kind 3. A combine's highest kind is 6, a seed
  // trailer's 7.
  SetCurrentVehicleSeed(3.7f);
  EXPECT_EQ(p.dwCargoKind, 3);
  p.bKombajn = 0;
  HTRUCK& trailer = TowedTrailer(p, 1000.0);
  trailer.bPrzyczepa = trailer.bSiewnik = 1;
  SetCurrentVehicleSeed(9.0f);
  EXPECT_EQ(trailer.dwCargoKind, 7);
  SetCurrentVehicleSeed(-2.0f);
  EXPECT_EQ(trailer.dwCargoKind, 0);
  trailer.bSiewnik = 0;
  // 5 is within the range, so the kind staying at 0 shows that a trailer without the seed flag is
  // passed over.
  SetCurrentVehicleSeed(5.0f);
  EXPECT_EQ(trailer.dwCargoKind, 0);
}
