// The vehicle record: its reset values and random draws, its allocation,
// and the turning state each vehicle keeps for itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "physics/physics.h"
#include "platform/os/random.h"

namespace {

struct TruckDeleter {
  // A record from NewTruck must go back through DeleteTruck, so the default delete of unique_ptr
  // will not do.
  void operator()(HTRUCK* truck) const { DeleteTruck(truck); }
};
using TruckPtr = std::unique_ptr<HTRUCK, TruckDeleter>;

TruckPtr MakeTruck() {
  TruckPtr truck(NewTruck());
  // A fatal assertion cannot be used in a function that returns a value, so each caller asserts
  // the pointer again before using it.
  EXPECT_NE(truck, nullptr);
  return truck;
}

}  // namespace

TEST(VehicleRecord, ResetGivesTheListedValues) {
  TruckPtr truck = MakeTruck();
  ASSERT_TRUE(truck);
  // These fields are dirtied first, so that the checks below prove Reset writes them and do not
  // pass merely because the record is new.
  truck->bEngineOn = 1;
  truck->dwWakeFrames = 3;
  truck->dSupply = 5;
  truck->iParentAttachment[4] = 2;
  truck->szDscName[0] = 'x';
  truck->fRotateAngle[3] = 1.0f;
  truck->fRotateBlend[3] = 0.5f;
  truck->Reset();
  const HTRUCK& t = *truck;
  EXPECT_EQ(t.dwWakeFrames, 180);
  EXPECT_EQ(t.bKeepAwake, 1);
  EXPECT_EQ(t.iPloughState, -1);
  EXPECT_EQ(t.dSupply, 100.0);
  EXPECT_EQ(t.dSupplyRatio, 1.0);
  EXPECT_EQ(t.fLift3PHeight, 0.34f);
  EXPECT_EQ(t.iBaleOutState, -1);
  EXPECT_EQ(t.iWrapperStretch, 32);
  EXPECT_EQ(t.fSteeringCorrection, -0.17f);
  EXPECT_EQ(t.fScaleDriver, 1.0f);
  EXPECT_EQ(t.fSinkDepth, -0.1f);
  EXPECT_EQ(t.bMarkerSide, 1);
  EXPECT_EQ(t.fItemScale, 1.0f);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(t.iParentAttachment[i], -1) << i;
    EXPECT_EQ(t.iAttachmentWheelWheel[i], -1) << i;
    EXPECT_EQ(t.iSecondIndex[i], -1) << i;
    EXPECT_EQ(t.fRotateAngle[i], 0.0f) << "the turn state is the vehicle's and goes with a reset";
    EXPECT_EQ(t.fRotateBlend[i], 0.0f) << i;
  }
  for (float radius : t.fWheelRadius) EXPECT_EQ(radius, 1.0f);
  EXPECT_EQ(t.bEngineOn, 0);
  EXPECT_EQ(t.szDscName[0], 0);
  EXPECT_EQ(t.pDsc, nullptr);
  EXPECT_EQ(t.fFuel, 0.0f);
}

TEST(VehicleRecord, CargoOffsetsStayBelowPointTwoAndPhasesWithinATurn) {
  // A fixed seed set before the record is made keeps the draws the same from run to run.
  os::srand(7);
  TruckPtr truck = MakeTruck();
  ASSERT_TRUE(truck);
  bool negative = false, positive = false;
  std::set<float> values;
  for (const math::Float3& offset : truck->vCargoJitter) {
    for (float v : {offset.x, offset.y, offset.z}) {
      EXPECT_LT(std::fabs(v), 0.2f);
      negative |= v < 0.0f;
      positive |= v > 0.0f;
      values.insert(v);
    }
  }
  EXPECT_TRUE(negative && positive) << "each component takes a random sign";
  // Leaves room for a few chance repeats but fails if the components share one draw.
  EXPECT_GT(values.size(), 50u);
  std::set<float> phases;
  for (float phase : truck->fSlotPhase) {
    EXPECT_GE(phase, 0.0f);
    EXPECT_LT(phase, 6.2831853f);
    phases.insert(phase);
  }
  EXPECT_GT(phases.size(), 28u);
  const math::Float3 first = truck->vCargoJitter[0];
  truck->Reset();
  // Fails only if all three components come out as before; one equal component is allowed.
  EXPECT_FALSE(truck->vCargoJitter[0].x == first.x && truck->vCargoJitter[0].y == first.y &&
               truck->vCargoJitter[0].z == first.z)
      << "a reset draws the offsets anew";
}

TEST(VehicleRecord, RecordsAreSixteenByteAligned) {
  // Four records are held at once, so that a single allocation that happens to be aligned cannot
  // pass the test.
  TruckPtr trucks[4] = {MakeTruck(), MakeTruck(), MakeTruck(), MakeTruck()};
  for (const TruckPtr& truck : trucks) {
    ASSERT_TRUE(truck);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(truck.get()) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&truck->vHookPoint) % 16, 0u);
  }
  // Null must be accepted; the check is that the call returns.
  DeleteTruck(nullptr);
}
