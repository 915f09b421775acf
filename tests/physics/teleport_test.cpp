// Teleporting a vehicle with what it tows: the tractor lands at the point,
// its plough at its hitch, and the pair couples again after the countdown;
// a trailer alone takes its bales and items along and stays uncoupled. The
// driver figure in the seat, and the rebuilt rear wheels of a tractor.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>

#include "engine/core/console.h"
#include "physics/body_transform.h"
#include "physics/cargo.h"
#include "physics/hitching.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/teleport.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/x_meshes.h"

namespace {

using physics_testing::ExpectNear;

// These strings are lookup keys as well as paths: sockets, vehicle objects and GetVehicleDscByName
// are all addressed by them. The helper below dereferences that lookup without a null test, so
// DefineTractor has to register exactly this tractor name first.
constexpr const char* kTractorMesh = "vehicles\\tractor.x";
constexpr const char* kTrailerMesh = "vehicles\\trailer.x";

// Matches only the start of a line, so a caller can leave out whatever follows the part it knows.
// Every console line is scanned because other messages may have been logged since.
bool LoggedStartingWith(const char* prefix) {
  for (int i = 0; i < EConsole::kLines; ++i)
    if (std::strncmp(Console.GetLine(i), prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

// Facing +x: the orientation turned a quarter turn about the up axis.
Orientation FacingX() {
  // Identity first, so that each axis holds a defined value before the heading is set. SetForward
  // takes a pointer, hence the named vector instead of a temporary.
  Orientation o;
  o.SetIdentity();
  const math::Float3 east{1.0f, 0.0f, 0.0f};
  o.SetForward(&east);
  return o;
}

}  // namespace

class Teleport : public physics_testing::VehicleTest {
 protected:
  // A bale trailer with a hook socket and the given ones, parked behind the
  // fixture's tractor (whose hook socket is set too), both built
  // (null when either fails to build).
  HOBJECT BaleTrailerAndTractor(std::initializer_list<std::pair<const char*, math::Float3>> sockets) {
    // Definitions and sockets come before AddVehicle and AddTractor, since a vehicle's hitch
    // points are read while its record is made. A socket written later would leave its hook at the
    // reset point.
    Ground();
    DefineTractor();
    VehicleDsc& d = DefineTrailer();
    d.bale = 1;
    d.hak.bGiven = 1;
    std::strcpy(d.hak.szSocket, "hook");
    // The trailer's hook is at its front, the tractor's at its back. With the trailer at z = -5
    // its hook lies at (0, 1.0, -3.2) and the tractor's at (0, 1.1, -1.9), so they start 1.3 apart
    // along z with the trailer behind.
    Socket(kTrailerMesh, "hook", {0.0f, -0.2f, 1.8f});
    for (const auto& [name, at] : sockets) Socket(kTrailerMesh, name, at);
    VehicleDsc& tractorDsc = *GetVehicleDscByName(kTractorMesh);
    tractorDsc.hak.bGiven = 1;
    std::strcpy(tractorDsc.hak.szSocket, "hook");
    Socket(kTractorMesh, "hook", {0.0f, -0.6f, -1.9f});
    HOBJECT trailer = AddVehicle(kTrailerMesh, {0.0f, 1.2f, -5.0f}, {-1.1f, -0.5f, -1.8f}, {1.1f, 0.5f, 1.8f});
    tractor = AddTractor({0.0f, 1.7f, 0.0f});
    // The tractor is not built when the trailer fails. The caller gets the trailer back while the
    // tractor stays in the fixture's field, so a test must check the result before it uses either.
    return Build(trailer) && Build(tractor) ? trailer : nullptr;
  }

  // The fixture's tractor with a light plough on its three-point hitch,
  // coupled and settled on the ground.
  void TractorAndPlough() {
    Ground();
    DefineTractor();
    DefineLightPlough();
    tractor = AddTractor({0.0f, 1.7f, 0.0f});
    plough = AddLightPlough();
    ASSERT_TRUE(Build(tractor) && Build(plough));
    // The two settle separately before they are coupled. The attach call itself makes the joint,
    // with no countdown, which is why it can be asserted on the next line; the 30 frames after it
    // let the joined pair come to rest.
    Frames(60);
    Attach3PTo3P(tractor, plough);
    ASSERT_TRUE(tractor->hTruck->p3PJoint);
    Frames(30);
  }
  // Reads the rigid body's transform, not the object's position, so it shows where physics has the
  // point. The w of the local point is dropped; rotation and translation both apply.
  static btVector3 WorldPoint(HOBJECT vehicle, const math::Float4& local) {
    return vehicle->hTruck->m_carChassis->getWorldTransform() * btVector3(local.x, local.y, local.z);
  }

  // Null until a helper fills them. TractorAndPlough sets both; BaleTrailerAndTractor sets the
  // tractor alone.
  HOBJECT tractor = nullptr;
  HOBJECT plough = nullptr;
};

TEST_F(Teleport, ATractorAndItsPloughLandTogetherAndCoupleAgainAfterTheCountdown) {
  TractorAndPlough();
  const math::Float3 target{40.0f, 1.7f, 25.0f};
  const Orientation east = FacingX();
  TeleportTruck(tractor, target, east);
  // The record outlives the teleport and the frames that follow, so these references can be read
  // again after each step.
  HTRUCK& t = *tractor->hTruck;
  const HTRUCK& p = *plough->hTruck;

  ExpectNear(tractor->position, target + math::Float3{0.0f, 0.1f, 0.0f}, 1e-4f, "the tractor 0.1 above the point");
  // The object's position and the chassis transform are separate copies. Checking both catches a
  // teleport that moves one and leaves the other at the old place.
  ExpectNear(FromBt(t.m_carChassis->getWorldTransform().getOrigin()), tractor->position, 1e-4f,
             "its chassis with it");
  EXPECT_NEAR(math::Dot(plough->orientation.forward, east.forward), 1.0f, 1e-4f) << "the plough faces as the tractor";
  // The plough's hitch meets the tractor's, 0.1 behind it along the heading.
  const btVector3 towerHitch = WorldPoint(tractor, t.v3PPoint) - btVector3(1.0f, 0.0f, 0.0f) * 0.1f;
  const btVector3 ploughHitch = WorldPoint(plough, p.v3PPoint);
  // Looser than the checks above: the hitches need only be close enough for the joint to be made
  // later.
  EXPECT_LT((towerHitch - ploughHitch).length(), 0.15f);
  EXPECT_GT(plough->position.x, 30.0f) << "the plough came along";
  EXPECT_FALSE(LoggedStartingWith("Failed to read socket"));

  EXPECT_EQ(t.p3PJoint, nullptr) << "uncoupled by the teleport";
  EXPECT_EQ(t.hPendingAttach3P, plough);
  // Four frames bring the countdown from 4 to 0 with no joint after any of them; the fifth finds 0
  // and couples. Coupling takes one frame more than the number suggests.
  EXPECT_EQ(t.iPendingCountdown, 4);
  for (int frame = 1; frame <= 4; ++frame) {
    Frames(1);
    EXPECT_EQ(t.p3PJoint, nullptr) << "frame " << frame << ": the countdown runs";
  }
  EXPECT_EQ(t.iPendingCountdown, 0);
  Frames(1);
  EXPECT_NE(t.p3PJoint, nullptr) << "coupled in the frame that finds the countdown run out";
  EXPECT_EQ(t.hPendingAttach3P, nullptr);
  EXPECT_EQ(t.hRearPartner, plough);
  // Two seconds' worth of steps at 60 per second would be enough for a badly placed joint to throw
  // the pair apart; the limit of 5 leaves room for their normal spacing.
  Frames(120);
  EXPECT_LT(math::Length(plough->position - tractor->position), 5.0f) << "they stay together";
}

TEST_F(Teleport, ATrailerAloneTakesItsBalesAndItemsAndStaysUncoupled) {
  // The socket names decide what they hold: b01 takes the bale and x1 the sack. They lie at
  // opposite ends, so a swap or a missed turn shows in the positions below.
  HOBJECT trailer = BaleTrailerAndTractor({{"b01", {0.0f, 1.1f, -1.0f}}, {"x1", {0.0f, 0.7f, 1.0f}}});
  ASSERT_NE(trailer, nullptr);
  Frames(30);
  Physics.AttachByHook(tractor, trailer);
  ASSERT_EQ(tractor->hTruck->hRearPartner, trailer);

  // Placed beside b01, 0.1 below it, and flagged as a bale with a body of its own before the
  // sockets are filled, so that AttachBaleSockets can find it.
  HOBJECT bale = Mesh("props\\hay.x", trailer->position + math::Float3{0.0f, 1.0f, -1.0f});
  bale->bBale = true;
  Physics.CreateObjectBody(bale, nullptr);
  Physics.AttachBaleSockets(trailer);
  ASSERT_TRUE(bale->bInSlot);
  // Ten metres from the trailer: loading does not depend on the sack being near, and its later
  // position can come only from its socket.
  HOBJECT sack = Mesh("props\\sack.x", {-10.0f, 0.5f, 0.0f});
  ASSERT_TRUE(LoadItemOnTruck(trailer, sack));

  const math::Float3 target{-30.0f, 1.2f, 40.0f};
  const Orientation east = FacingX();
  TeleportTruck(trailer, target, east);
  HTRUCK& t = *trailer->hTruck;
  // The target (-30, 1.2, 40) gives a trailer at (-30, 1.3, 40), which puts the bale at (-31, 2.4,
  // 40) and the sack at (-29, 2.0, 40).
  ExpectNear(trailer->position, target + math::Float3{0.0f, 0.1f, 0.0f}, 1e-4f, "the trailer at the point");
  // Facing +x, the trailer's own (x, y, z) lies at (z, y, -x) in the world.
  ExpectNear(bale->position, trailer->position + math::Float3{-1.0f, 1.1f, 0.0f}, 1e-3f, "the bale at b01");
  ExpectNear(sack->position, trailer->position + math::Float3{1.0f, 0.7f, 0.0f}, 1e-3f, "the sack at x1");
  // Both ends of the coupling must be cleared. A partner left on the tractor would still point at
  // a trailer 40 m away.
  EXPECT_EQ(t.hRearPartner, nullptr);
  EXPECT_EQ(tractor->hTruck->hRearPartner, nullptr);
  EXPECT_EQ(tractor->hTruck->pHookJoint, nullptr);
  for (const HTRUCK* any : {&t, tractor->hTruck})
    EXPECT_TRUE(!any->hPendingAttach && !any->hPendingAttach3P) << "nothing couples again";
  EXPECT_TRUE(bale->bInSlot) << "a teleport keeps the bales";
  // Ten frames are more than the five in which a pending pair would have coupled, so a delayed
  // attachment would show here.
  Frames(10);
  EXPECT_EQ(tractor->hTruck->hRearPartner, nullptr);
}

// A bale trailer's two load limiters are rebuilt once: a second pair would
// leave the first one's bodies in the world.
TEST_F(Teleport, ABaleTrailerTowedAlongKeepsOnePairOfLoadLimiters) {
  HOBJECT trailer = BaleTrailerAndTractor({{"phys0", {0.0f, 0.5f, -1.0f}}, {"phys1", {0.0f, 0.5f, 1.0f}}});
  ASSERT_NE(trailer, nullptr);
  Physics.AttachByHook(tractor, trailer);
  ASSERT_TRUE(trailer->hTruck->PhysLimitVertical0 && trailer->hTruck->PhysLimitVertical1);
  // Counted after coupling and before the teleport, so the ground, both chassis and the two
  // limiters are in the number. One extra pair would raise it by 2.
  const int bodies = Physics.m_dynamicsWorld->getNumCollisionObjects();
  TeleportTruck(tractor, {30.0f, 1.7f, 0.0f}, FacingX());
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), bodies);
  // A hook coupling waits in hPendingAttach, a three-point one in hPendingAttach3P.
  EXPECT_EQ(tractor->hTruck->hPendingAttach, trailer);
  // With the hooks meeting, the trailer's centre is 1.9 + 1.8 behind the tractor, near x = 26.3;
  // left behind it would still be near 0.
  EXPECT_GT(trailer->position.x, 20.0f);
}

TEST_F(Teleport, AFailedHitchSocketReadIsLoggedAndUsesTheVehiclesPosition) {
  TractorAndPlough();
  // Changed after coupling, in the definition the record points at. The failure can show only
  // because the teleport reads the socket again by name instead of relying on the stored v3PPoint.
  std::strcpy(plough->hTruck->pDsc->szZaczep3PSocket, "missing");
  TeleportTruck(tractor, {40.0f, 1.7f, 25.0f}, FacingX());
  EXPECT_TRUE(LoggedStartingWith("Failed to read socket missing from implements\\plough.x"));
  EXPECT_GT(plough->position.x, 30.0f) << "placed from the plough's own position, not left behind";
}

// Names of 9 characters or fewer count as no mesh; only a tractor's wheels
// below its wheel count have one.
TEST_F(Teleport, AWheelMeshNameIsATractorsOwnOfAtLeastTenCharacters) {
  VehicleDsc& d = DefineTractor();
  // The escaped backslash is one character: 5 + 2 + 1 + 1 = 9. The next name has one letter more
  // and is the shortest that counts.
  std::strcpy(d.szWheelMesh[2], "abcde.x\\x");   // 9 characters
  std::strcpy(d.szWheelMesh[3], "abcdef.x\\x");  // 10 characters
  HOBJECT t = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(t && t->hTruck);
  EXPECT_STREQ(GetTruckWheelMesh(t, 0), "vehicles\\wheel.x");
  EXPECT_STREQ(GetTruckWheelMesh(t, 2), "");
  EXPECT_STREQ(GetTruckWheelMesh(t, 3), "abcdef.x\\x");
  EXPECT_STREQ(GetTruckWheelMesh(t, 4), "") << "past the wheel count";
  EXPECT_STREQ(GetTruckWheelMesh(t, -1), "");
  // Cleared in the record while the definition still says tractor, so the record's flag is the one
  // that decides.
  t->hTruck->bTraktor = 0;
  EXPECT_STREQ(GetTruckWheelMesh(t, 0), "") << "not a tractor";
}

TEST_F(Teleport, NewRearWheelObjectsReplaceOnlyTheRearWheelsInTheirLibraryPlaces) {
  Ground();
  DefineTractor();
  tractor = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(Build(tractor));
  HTRUCK& t = *tractor->hTruck;
  ASSERT_EQ(t.pVehicle->m_vehicle->getNumWheels(), 4);
  HOBJECT before[4];
  for (int i = 0; i < 4; ++i) before[i] = t.hWheels[i];
  // Kept as a copy, because the swap below rewrites this library wheel and a reference would
  // compare the new value with itself.
  const btVector3 rearConnection = LibraryWheel(tractor, 2).m_chassisConnectionPointCS;
  AddTruckWheelObjects(tractor, 1);
  EXPECT_EQ(t.iRearWheelStage, 1);
  EXPECT_EQ(t.pVehicle->m_vehicle->getNumWheels(), 4) << "swapped, not added";
  EXPECT_EQ(t.hWheels[0], before[0]);
  EXPECT_EQ(t.hWheels[1], before[1]);
  for (int i = 2; i < 4; ++i) {
    ASSERT_TRUE(t.hWheels[i] && t.hWheels[i]->bUsed);
    EXPECT_TRUE(t.hWheels[i]->bWheel);
    EXPECT_EQ(t.hWheels[i]->flags3, 0x3000u);
    // The record and the raycast wrapper each hold a pointer to the wheel object. Both have to
    // change, or one would keep the old wheel.
    EXPECT_EQ(Raycast(tractor).m_wheels[i].hWheelObject, t.hWheels[i]);
    // A tractor's travel: from -0.06 to 0.01, the rest length half of it.
    const btWheelInfo& w = LibraryWheel(tractor, i);
    // 0.01 - (-0.06) is a travel of 0.07, and half of it is 0.035. The same 0.07 times 50 gives
    // the 3.5 below.
    EXPECT_NEAR(w.m_suspensionRestLength1, 0.035f, 1e-5f);
    EXPECT_NEAR(w.m_maxSuspensionTravelCm, 3.5f, 1e-4f) << "|A - B| x 50";
    // A tractor's own springs and damping, as the front wheels keep them.
    EXPECT_FLOAT_EQ(w.m_suspensionStiffness, 60.0f) << "wheel " << i;
    EXPECT_NEAR(w.m_wheelsDampingCompression, 1.2394f, 1e-4f) << "wheel " << i;
    EXPECT_NEAR(w.m_wheelsDampingRelaxation, 3.0674f, 1e-4f) << "wheel " << i;
    EXPECT_FLOAT_EQ(w.m_maxSuspensionForce, 60000.0f) << "wheel " << i;
    EXPECT_FLOAT_EQ(w.m_rollInfluence, 0.2f) << "wheel " << i;
  }
  EXPECT_FLOAT_EQ(LibraryWheel(tractor, 0).m_suspensionStiffness, 60.0f);
  ExpectNear(LibraryWheel(tractor, 2).m_chassisConnectionPointCS, rearConnection, 1e-4f, "at its socket");
  EXPECT_NEAR(LibraryWheel(tractor, 0).m_suspensionRestLength1, 0.16f, 1e-5f) << "the front wheels keep theirs";
  HOBJECT rebuilt = t.hWheels[2];
  AddTruckWheelObjects(tractor, 1);
  // The stage stored in iRearWheelStage guards the call: asking for the current one keeps the
  // objects.
  EXPECT_EQ(t.hWheels[2], rebuilt) << "the same stage again builds nothing";
  Frames(60);
  EXPECT_NEAR(tractor->position.y, 1.7f, 0.3f) << "it stands on the new wheels";
}

TEST_F(Teleport, TheDriverFigureSitsAtTheSeatSocketOnlyWithTheHeroModel) {
  DefineTractor();
  Socket(kTractorMesh, "kierowca", {0.0f, 0.2f, -0.5f});
  tractor = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(tractor && tractor->hTruck);
  // Called first without the hero file and then with it, so the file is the one thing that differs
  // between the two results.
  AddTruckDriver(tractor);
  EXPECT_EQ(tractor->hTruck->hDriver, nullptr) << "no hero model";

  game.Write("prefabs/models/hero/hero.x", testing_support::kSkinnedModelX);
  AddTruckDriver(tractor);
  HOBJECT figure = tractor->hTruck->hDriver;
  ASSERT_TRUE(figure);
  EXPECT_EQ(figure->type, OBJ_SKINNED);
  EXPECT_EQ(std::string(figure->szName), "driver" + std::to_string(figure->nSlot));
  EXPECT_EQ(figure->flags3, 0x2000u);
  // The tractor is not turned, so the seat's local point is simply added: (0, 1.9, -0.5).
  ExpectNear(figure->position, tractor->position + math::Float3{0.0f, 0.2f, -0.5f}, 1e-4f, "at the seat");
  // Counts over the engine's used objects and not through hDriver, because an old figure left
  // behind would no longer be reachable from the record.
  const auto figures = [] {
    int n = 0;
    for (StrObject& o : Engine.UsedObjects())
      if (o.type == OBJ_SKINNED && std::strncmp(o.szName, "driver", 6) == 0) ++n;
    return n;
  };
  AddTruckDriver(tractor);
  EXPECT_EQ(figures(), 1) << "the old figure goes first";
  RemoveTruckDriver(tractor);
  EXPECT_EQ(figures(), 0);
  EXPECT_EQ(tractor->hTruck->hDriver, nullptr);
}

TEST_F(Teleport, WithoutASeatSocketThereIsNoDriver) {
  DefineTractor();
  // The hero model is present here, so the missing socket alone accounts for the empty seat.
  game.Write("prefabs/models/hero/hero.x", testing_support::kSkinnedModelX);
  tractor = AddTractor({0.0f, 1.7f, 0.0f});
  ASSERT_TRUE(tractor && tractor->hTruck);
  AddTruckDriver(tractor);
  EXPECT_EQ(tractor->hTruck->hDriver, nullptr);
}
