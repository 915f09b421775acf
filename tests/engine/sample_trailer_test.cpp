// The sample tipping trailer parked on the sample map beside the farm's
// grain store, under the real frames: the world entry gives storage record
// 1 the store's fill point; offered at the sample tractor's tow hook and
// hitched by the player's Q, the trailer follows 20 m with a turn driven by
// his keys, the drawbar tip staying at
// the hook and the thill spanning drawbar and tractor; tipped full where it
// is parked it pours 500 a second into the store. (These frames run without
// a device, so the heap, drawn from its own buffer, is not made here: its
// sinking is the cargo heap tests'.)
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "physics/physics.h"
#include "player/action.h"
#include "tests/engine/sample_game_fixture.h"
#include "tests/support/player_seat.h"
#include "world/terrain.h"

namespace {

btVector3 Origin(const HTRUCK& v) { return v.m_carChassis->getWorldTransform().getOrigin(); }

}  // namespace

class SampleTrailer : public SampleGameFrame {
 protected:
  void SetUp() override {
    SampleGameFrame::SetUp();
    EnterSampleWorld(300);
    DropSkyDomeBody();
    tractor = Engine.FindObject("Tractor1");
    trailer = Engine.FindObject("Trailer1");
    ASSERT_TRUE(tractor && tractor->hTruck);
    ASSERT_TRUE(trailer && trailer->hTruck) << "the trailer parked on the map";
    ASSERT_TRUE(trailer->hTruck->bBuilt);
  }
  void TearDown() override {
    for (int key : {testing_support::kKeyAccelerate, testing_support::kKeyHitch, kKeyRight})
      testing_support::HoldKey(key, false);
    if (Player.m_bDrive) Player.ExitVehicle(nullptr);
    for (HomeStorage& s : Action.m_HomeStorage) s = HomeStorage{};
    Terrain.FreeData();
    GameFrame::TearDown();
  }
  // The tractor backed up to the parked trailer, its tow hook at the
  // drawbar, and the player in its seat.
  void BackUpToTheTrailer() {
    btTransform at = tractor->hTruck->m_carChassis->getWorldTransform();
    const btVector3 parked = Origin(*trailer->hTruck);
    at.setOrigin({parked.x(), at.getOrigin().y() + 0.1f, parked.z() + 2.1f + 3.65f});
    tractor->hTruck->m_carChassis->setWorldTransform(at);
    tractor->hTruck->m_carChassis->activate(true);
    ASSERT_TRUE(testing_support::SeatPlayer(tractor));
    Run(120);
  }
  // Offered at the hook, coupled by Q.
  void HitchByQ() {
    ASSERT_EQ(Player.GetHitchTarget(), trailer) << "offered at the tow hook";
    testing_support::HoldKey(testing_support::kKeyHitch, true);
    Run(1);
    testing_support::HoldKey(testing_support::kKeyHitch, false);
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) Frame();
  }
  // The tractor's tow hook in the world.
  math::Float3 Hook() const {
    const HTRUCK& t = *tractor->hTruck;
    const btVector3 p = t.m_carChassis->getWorldTransform() * btVector3(t.vHookPoint.x, t.vHookPoint.y, t.vHookPoint.z);
    return {p.x(), p.y(), p.z()};
  }

  HOBJECT tractor = nullptr;
  static constexpr int kKeyRight = 32;  // D
  HOBJECT trailer = nullptr;
};

// The store's mesh is a bin 4 wide, 3.9 high with its hatch and 5 deep,
// standing at (25, 0, 0); its chute's is a spout 1.2 x 0.4 x 0.4 at
// (22.4, 3, 0): the records take the centres of their boxes.
TEST_F(SampleTrailer, TheWorldEntryGivesTheGrainStoreRecordItsPlaceBesideTheParkedTrailer) {
  const HomeStorage& store = Action.m_HomeStorage[1];
  EXPECT_TRUE(store.bUsed);
  EXPECT_EQ(store.fAmount, 0.0f);
  EXPECT_EQ(store.fCapacity, 20000.0f);
  EXPECT_NEAR(store.position.x, 25.0f, 1e-3f) << "the fill point at the store's centre";
  EXPECT_NEAR(store.position.y, 1.95f, 1e-3f);
  EXPECT_NEAR(store.position.z, 0.0f, 1e-3f);
  EXPECT_NEAR(Action.m_HomeStorage[1].vTakePoint.x, 22.4f, 1e-3f) << "the take point at the chute's centre";
  EXPECT_NEAR(Action.m_HomeStorage[1].vTakePoint.y, 3.2f, 1e-3f);
  EXPECT_NEAR(Action.m_HomeStorage[1].vTakePoint.z, 0.0f, 1e-3f);
  EXPECT_FALSE(Action.m_HomeStorage[0].bUsed) << "the silo waits for its repair";
  EXPECT_EQ(Action.m_HomeStorage[0].fCapacity, 50000.0f);
  math::Float3 spill;
  ASSERT_TRUE(Engine.GetObjectSocket(trailer, "trailer", &spill, nullptr));
  int32_t index = -1;
  EXPECT_TRUE(Action.FindStorageAt(spill, &index)) << "the parked trailer tips into the store";
  EXPECT_EQ(index, 1);
}

TEST_F(SampleTrailer, TheTrailerFollowsOnItsDrawbarAndTheThillSpansToTheTractor) {
  HTRUCK& t = *trailer->hTruck;
  ASSERT_TRUE(t.hDrawbar && t.btDrawbar && t.hThillMesh && t.hTrolleyAtt);
  BackUpToTheTrailer();
  HitchByQ();
  ASSERT_EQ(t.hRearPartner, tractor) << "coupled by its drawbar";
  Run(60);
  const btVector3 start = Origin(t);
  const float heading = std::atan2(trailer->orientation.forward.x, trailer->orientation.forward.z);
  float worstTip = 0.0f, worstThill = 0.0f;
  testing_support::HoldKey(testing_support::kKeyAccelerate, true);
  for (int i = 0; i < 2400 && (Origin(t) - start).length() < 20.0f; ++i) {
    testing_support::HoldKey(kKeyRight, (Origin(t) - start).length() > 6.0f);
    Run(1);
    worstTip = std::max(worstTip, math::Length(t.vDrawbarTip - Hook()));
    math::Float3 towing;
    ASSERT_TRUE(Engine.GetObjectSocket(tractor, "hak", &towing, nullptr));
    const math::Float3 along = math::Normalize(towing - t.hThillMesh->position);
    worstThill = std::max(worstThill, 1.0f - math::Dot(along, t.hThillMesh->orientation.forward));
  }
  testing_support::HoldKey(testing_support::kKeyAccelerate, false);
  testing_support::HoldKey(kKeyRight, false);
  Run(90);
  EXPECT_GE((Origin(t) - start).length(), 20.0f) << "the trailer was pulled along";
  const float turned = std::atan2(trailer->orientation.forward.x, trailer->orientation.forward.z) - heading;
  EXPECT_GT(std::fabs(std::remainder(turned, 6.2831853f)), 0.3f) << "and followed the turn";
  EXPECT_LT(worstTip, 0.1f) << "the drawbar tip stays at the tractor's hook";
  EXPECT_LT(worstThill, 1e-3f) << "the thill looks at the tractor's hook";
}

TEST_F(SampleTrailer, TippedFullWhereItIsParkedItPoursFiveHundredASecondIntoTheGrainStore) {
  HTRUCK& t = *trailer->hTruck;
  BackUpToTheTrailer();
  HitchByQ();
  Run(60);
  t.dCargo = 8000.0;
  t.dFill = 1.0;
  t.dwCargoKind = 0;
  t.iTrolleyState = 5;
  t.fTrolleyTilt = 1.0f;
  t.bTippingAllowed = 1;
  Run(10);
  HomeStorage& store = Action.m_HomeStorage[1];
  const double before = t.dCargo;
  const float stored = store.fAmount;
  ASSERT_GT(stored, 0.0f) << "the store takes the grain";
  float time = 0.0f;
  for (int i = 0; i < 60; ++i) {
    Run(1);
    time += Physics.m_fPhysicsFrameTime;
  }
  ASSERT_GT(time, 0.5f);
  EXPECT_NEAR(before - t.dCargo, 500.0 * time, 1.0) << "the fill falls at 500 a second";
  EXPECT_NEAR(store.fAmount - stored, 500.0f * time, 1.0f) << "and the store's amount rises by the same";
  EXPECT_EQ(store.nKind, 0);
  EXPECT_EQ(Action.m_HomeStorage[0].fAmount, 0.0f) << "nothing in the silo";
}
