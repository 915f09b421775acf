// Bale wrappers and carriers, rakes, header bars and pallet boxes: which
// bale becomes the candidate near the catch socket, the wrapping sequence
// to the push, the carrier's deck, the rake's hay only every 9 s and only
// with the linkage down (and none for an unread target socket), the reel
// bars of the two headers, and a pallet box that needs room to land.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "physics/physics.h"
#include "physics/truck_features.h"
#include "player/player.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/case_name.h"
#include "world/ground_fx.h"

namespace {

using physics_testing::BoxMeshX;

constexpr const char* kWrapperMesh = "vehicles\\wrapper.x";
constexpr const char* kCarrierMesh = "vehicles\\carrier.x";
constexpr const char* kPartMesh = "vehicles\\part.x";

bool Logged(const std::string& line) {
  for (int i = 0; i < EConsole::kLines; ++i)
    if (line == Console.GetLine(i)) return true;
  return false;
}

}  // namespace

class BaleHandling : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    game.Write("vehicles/part.x", BoxMeshX({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}));
    Physics.m_fPhysicsFrameTime = Engine.m_fFrameTime = 0.05f;
    Physics.m_hBaleCandidate = Physics.m_hHeldBale = nullptr;
    tower = Mesh("vehicles\\tower.x", {0.0f, 1.0f, 20.0f});
    Player.m_hObject = tower;
  }
  void TearDown() override {
    Player.m_hObject = nullptr;
    Physics.m_hBaleCandidate = Physics.m_hHeldBale = nullptr;
    VehicleTest::TearDown();
  }
  // A wrapper (or a carrier) towed by the player, its elevator (slot 0)
  // holding the "catch_bale" socket.
  HOBJECT Wrapper(bool carrier = false) {
    const char* mesh = carrier ? kCarrierMesh : kWrapperMesh;
    VehicleDsc& d = Define(mesh);
    d.przyczepa = 1;
    d.bale_wrapper = !carrier;
    d.dromader = carrier;
    AttachmentSlot elevator = d.Attachment(d.dwAttachments++);
    std::strcpy(elevator.szMesh, kPartMesh);
    std::strcpy(elevator.szSocket, "elevator");
    d.wrapper_elevator = 0;
    AttachmentSlot arm = d.Attachment(d.dwAttachments++);
    std::strcpy(arm.szMesh, kPartMesh);
    std::strcpy(arm.szSocket, "arm");
    d.wrapper_wrapper = 1;
    Socket(mesh, "elevator", {0.0f, 0.0f, 2.0f});
    Socket(mesh, "arm", {0.0f, 0.5f, 0.0f});
    Socket(kPartMesh, "catch_bale", {0.0f, 0.0f, 0.0f});
    HOBJECT o = AddVehicle(mesh, {carrier ? 10.0f : 0.0f, 1.0f, 0.0f}, {-1, -0.5f, -1}, {1, 0.5f, 1});
    EXPECT_TRUE(o && o->hTruck && o->hTruck->hAttachments[0]);
    o->hTruck->hRearPartner = tower;
    UpdateTruckAttachments(o);
    return o;
  }
  HOBJECT Bale(const math::Float3& at) {
    HOBJECT b = Mesh("vehicles\\bale.x", at);
    b->bBale = true;
    return b;
  }
  // The catch socket and its forward axis.
  static void Catch(HOBJECT wrapper, math::Float3* at, math::Float3* forward) {
    Orientation o;
    ASSERT_TRUE(Engine.GetObjectSocket(wrapper->hTruck->hAttachments[0], "catch_bale", at, &o));
    *forward = o.forward;
  }
  static HOBJECT Search(HOBJECT vehicle) {
    Physics.m_fBaleSearchTimer = 0.0f;
    if (vehicle->hTruck->pDsc->dromader)
      UpdateBaleCatcher(vehicle);
    else
      UpdateBaleWrapper(vehicle);
    return Physics.m_hBaleCandidate;
  }

  HOBJECT tower = nullptr;
};

struct CandidateCase {
  const char* name;
  float ahead, aside;  // along the socket's forward and right axes
  float wrapped;
  bool candidate;
};

class BaleCandidates : public BaleHandling, public testing::WithParamInterface<CandidateCase> {};

// Within 0.6 any bale is the candidate, up to 3 m only inside the socket's
// forward cone (dot 0.6 or more); a wrapped bale never.
TEST_P(BaleCandidates, TheNearestBaleIsTheCandidateWhenNearOrInTheForwardCone) {
  const CandidateCase& c = GetParam();
  HOBJECT wrapper = Wrapper();
  math::Float3 at, forward;
  Catch(wrapper, &at, &forward);
  const math::Float3 right{forward.z, 0.0f, -forward.x};
  HOBJECT bale = Bale(at + forward * c.ahead + right * c.aside);
  bale->fWrapProgress = c.wrapped;
  EXPECT_EQ(Search(wrapper), c.candidate ? bale : nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Places, BaleCandidates,
    testing::Values(CandidateCase{"HalfAMetreBehind", -0.5f, 0.0f, 0.0f, true},
                    CandidateCase{"HalfAMetreAside", 0.0f, 0.5f, 0.0f, true},
                    CandidateCase{"TwoMetresAhead", 2.0f, 0.0f, 0.0f, true},
                    CandidateCase{"TwoMetresInsideTheCone", 1.6f, 1.2f, 0.0f, true},
                    CandidateCase{"TwoMetresOutsideTheCone", 1.0f, 1.7320508f, 0.0f, false},
                    CandidateCase{"TwoMetresBehind", -2.0f, 0.0f, 0.0f, false},
                    CandidateCase{"BeyondThreeMetresAhead", 3.1f, 0.0f, 0.0f, false},
                    CandidateCase{"AlreadyWrapped", 0.3f, 0.0f, 0.11f, false},
                    CandidateCase{"WrappedAtMostATenth", 0.3f, 0.0f, 0.1f, true}),
    [](const auto& c) { return testing_support::CaseName(c.param.name); });

// Only the player's own towed wrapper searches; a carrier passes over
// bales already in a place.
TEST_F(BaleHandling, OnlyThePlayersWrapperSearchesAndACarrierSkipsLoadedBales) {
  HOBJECT wrapper = Wrapper();
  math::Float3 at, forward;
  Catch(wrapper, &at, &forward);
  HOBJECT bale = Bale(at + forward * 0.3f);
  Player.m_hObject = nullptr;
  EXPECT_EQ(Search(wrapper), nullptr);
  Player.m_hObject = tower;
  EXPECT_EQ(Search(wrapper), bale);

  HOBJECT carrier = Wrapper(true);
  Catch(carrier, &at, &forward);
  Engine.SetObjectPosition(bale, at + forward * 0.3f, false);
  bale->bInSlot = true;
  EXPECT_EQ(Search(carrier), nullptr);
  bale->bInSlot = false;
  EXPECT_EQ(Search(carrier), bale);
}

// Lift 2 s, hand-over 1/3 s, wrap 8.45 s, tilt 2 s, then 2 s more and the
// wrapped bale is pushed out with a body of its own (each within two
// updates of 0.05 s: the steps end past their limits).
TEST_F(BaleHandling, TheWrapperLiftsWrapsAndPushesOutTheBale) {
  HOBJECT wrapper = Wrapper();
  HTRUCK& t = *wrapper->hTruck;
  math::Float3 at, forward;
  Catch(wrapper, &at, &forward);
  HOBJECT bale = Bale(at);
  ASSERT_TRUE(WrapperTakeBale(wrapper, bale));
  EXPECT_EQ(Physics.m_hHeldBale, bale);
  EXPECT_EQ(t.dwBaleSeq, 1u);
  float time = 0.0f;
  uint32_t state = 1;
  float entered[6] = {};
  while (t.dwBaleSeq != 0 && time < 30.0f) {
    UpdateBaleWrapper(wrapper);
    time += 0.05f;
    if (t.dwBaleSeq != state && t.dwBaleSeq != 0) entered[t.dwBaleSeq] = time;
    state = t.dwBaleSeq;
  }
  EXPECT_NEAR(entered[2], 2.0f, 0.11f);
  EXPECT_NEAR(entered[3], 2.0f + 1.0f / 3.0f, 0.11f);
  EXPECT_NEAR(entered[4], entered[3] + 8.45f, 0.11f);
  EXPECT_NEAR(entered[5], entered[4] + 2.0f, 0.11f);
  EXPECT_NEAR(time, entered[5] + 2.0f, 0.11f);
  EXPECT_EQ(bale->fWrapProgress, 1.0f);
  EXPECT_EQ(Physics.m_hHeldBale, nullptr);
  EXPECT_TRUE(bale->pbtRigidBody) << "the bale has a body again";
  EXPECT_FLOAT_EQ(Mass(bale), 80.0f) << "a wrapped bale";
  const size_t refused = t.dwBaleSeq;
  EXPECT_FALSE(WrapperTakeBale(wrapper, bale)) << "a wrapped bale is not taken again";
  EXPECT_EQ(t.dwBaleSeq, refused);
}

// A bale deleted while it is wrapped (or offered) is let go: the wrapper
// would otherwise wrap whatever object takes its slot next and give that a
// bale's body.
TEST_F(BaleHandling, ADeletedBaleIsNeitherHeldNorOfferedAnyMore) {
  HOBJECT wrapper = Wrapper();
  math::Float3 at, forward;
  Catch(wrapper, &at, &forward);
  HOBJECT bale = Bale(at);
  ASSERT_TRUE(WrapperTakeBale(wrapper, bale));
  for (int i = 0; i < 60; ++i) UpdateBaleWrapper(wrapper);
  ASSERT_EQ(wrapper->hTruck->dwBaleSeq, 3u) << "wrapping";
  Engine.DeleteObject(bale);
  EXPECT_EQ(Physics.m_hHeldBale, nullptr);
  HOBJECT next = Mesh("vehicles\\crate.x", {30.0f, 1.0f, 30.0f});
  ASSERT_EQ(next, bale) << "the new object takes the freed slot";
  for (int i = 0; i < 400; ++i) UpdateBaleWrapper(wrapper);
  EXPECT_EQ(next->fWrapProgress, 0.0f) << "not wrapped";
  EXPECT_EQ(next->pbtRigidBody, nullptr) << "no bale body";
  physics_testing::ExpectNear(next->position, {30.0f, 1.0f, 30.0f}, 1e-6f, "left where it stands");

  HOBJECT offered = Bale(at + forward * 0.3f);
  ASSERT_EQ(Search(wrapper), offered);
  Engine.DeleteObject(offered);
  EXPECT_EQ(Physics.m_hBaleCandidate, nullptr);
}

// The carrier takes the offered bale: it unfolds with command 4 of its
// tractor, the bale leaves its body, and once unfolded the bale rides from
// the catch socket onto place 0 over a third of a second of frame time
// (the second bale onto place 4) while the carrier folds back.
TEST_F(BaleHandling, ACarrierTakesTheOfferedBaleAndLoadsItOntoItsFrontRow) {
  VehicleDsc& tug = Define("vehicles\\tug.x");
  tug.traktor = 1;
  HOBJECT tractor = AddVehicle("vehicles\\tug.x", {10.0f, 1.0f, 12.0f}, {-1, -0.5f, -1}, {1, 0.5f, 1});
  ASSERT_TRUE(tractor && tractor->hTruck);
  Player.m_hObject = tractor;
  HOBJECT carrier = Wrapper(true);
  HTRUCK& t = *carrier->hTruck;
  t.pDsc->bRotateCmd4Given = 1;
  t.iFoldTarget = 2;  // unfolded at 2, folded at 0
  t.iFoldState = 0;
  t.hRearPartner = tractor;
  tractor->hTruck->hRearPartner = carrier;
  std::strcpy(t.szBaleSockets[0], "b01");
  std::strcpy(t.szBaleSockets[4], "b05");
  Socket(kCarrierMesh, "b01", {0.0f, 1.0f, -1.0f});
  Socket(kCarrierMesh, "b05", {0.0f, 1.0f, 1.0f});
  math::Float3 at, forward;
  Catch(carrier, &at, &forward);
  HOBJECT bale = Bale(at + forward * 0.3f);
  BodyParams body;
  body.nKind = 2;
  Physics.CreateObjectBody(bale, &body);
  ASSERT_EQ(Search(carrier), bale);

  ASSERT_TRUE(CatcherTakeBale(carrier));
  EXPECT_EQ(Physics.m_hHeldBale, bale);
  EXPECT_EQ(Physics.m_hBaleCandidate, nullptr);
  EXPECT_EQ(bale->pbtRigidBody, nullptr) << "carried without a body";
  EXPECT_EQ(t.dwBaleSeq, 1u);
  EXPECT_EQ(t.iFoldState, 1) << "its tractor's command 4 unfolds it";
  UpdateBaleCarrierVisuals(carrier);
  physics_testing::ExpectNear(bale->position, at, 1e-4f, "at the catch socket");
  UpdateBaleCatcher(carrier);
  EXPECT_EQ(t.dwBaleSeq, 1u) << "waits while unfolding";

  UpdateFoldState(carrier);
  ASSERT_EQ(t.iFoldState, 2) << "unfolded";
  UpdateBaleCatcher(carrier);
  EXPECT_EQ(t.dwBaleSeq, 2u);
  EXPECT_EQ(t.iFoldState, 3) << "command 4 again: it folds back";
  Engine.m_fFrameTime = 0.1f;
  UpdateBaleCatcher(carrier);  // timer 0.3
  UpdateBaleCarrierVisuals(carrier);
  math::Float3 start, place;
  ASSERT_TRUE(Engine.LocalToWorld(carrier, t.vBaleLocal, &start));
  ASSERT_TRUE(Engine.GetObjectSocket(carrier, "b01", &place, nullptr));
  physics_testing::ExpectNear(start, at, 1e-4f, "where the catch socket held it when loading began");
  physics_testing::ExpectNear(bale->position, start + (place - start) * 0.3f, 1e-3f, "three tenths of the way");
  for (int i = 0; i < 3; ++i) UpdateBaleCatcher(carrier);
  EXPECT_EQ(t.dwBaleSeq, 0u);
  EXPECT_TRUE(t.bBaleSlotUsed[0]);
  EXPECT_EQ(t.hBaleSlots[0], bale);
  EXPECT_TRUE(bale->bInSlot);
  EXPECT_EQ(Physics.m_hHeldBale, nullptr);

  UpdateFoldState(carrier);
  ASSERT_EQ(t.iFoldState, 0) << "folded again";
  HOBJECT second = Bale(at + forward * 0.3f);
  ASSERT_EQ(Search(carrier), second);
  ASSERT_TRUE(CatcherTakeBale(carrier));
  UpdateFoldState(carrier);
  for (int i = 0; i < 6; ++i) UpdateBaleCatcher(carrier);
  EXPECT_EQ(t.hBaleSlots[4], second) << "the front row's other place";
}

// A full front row moves back one row over 1 s, leaving places 0 and 4 free.
TEST_F(BaleHandling, ACarriersFullFrontRowMovesBackOverOneSecond) {
  HOBJECT carrier = Wrapper(true);
  HTRUCK& t = *carrier->hTruck;
  HOBJECT a = Bale({50, 1, 0}), b = Bale({52, 1, 0});
  t.bBaleSlotUsed[0] = t.bBaleSlotUsed[4] = 1;
  t.hBaleSlots[0] = a;
  t.hBaleSlots[4] = b;
  Engine.m_fFrameTime = 0.1f;
  for (int i = 0; i < 10; ++i) UpdateBaleCatcher(carrier);
  EXPECT_TRUE(t.bRowShifting) << "still moving after 0.9 s";
  UpdateBaleCatcher(carrier);
  EXPECT_FALSE(t.bRowShifting);
  EXPECT_EQ(t.hBaleSlots[1], a);
  EXPECT_EQ(t.hBaleSlots[5], b);
  EXPECT_FALSE(t.bBaleSlotUsed[0] || t.bBaleSlotUsed[4]);
  EXPECT_TRUE(t.bBaleSlotUsed[1] && t.bBaleSlotUsed[5]);
}

TEST_F(BaleHandling, AHeaderV3MakesSixteenReelBarsAndAHeaderV2Two) {
  for (bool v3 : {true, false}) {
    VehicleDsc& d = Define(v3 ? "vehicles\\header3.x" : "vehicles\\header2.x");
    d.heder = 1;
    (v3 ? d.heder_V3 : d.heder_V2) = 1;
    std::strcpy(v3 ? d.szHederV3 : d.szHederV2, kPartMesh);
    HOBJECT header = AddVehicle(d.prefab, {0.0f, 1.0f, v3 ? 10.0f : -10.0f}, {-2, -0.5f, -1}, {2, 0.5f, 1});
    ASSERT_TRUE(header && header->hTruck);
    HTRUCK& t = *header->hTruck;
    DeleteHeaderBars(header);
    CreateHeaderBars(header);
    int bars = 0;
    for (HOBJECT bar : t.hHeaderBars) bars += bar != nullptr;
    EXPECT_EQ(bars, v3 ? 16 : 2);
    DeleteHeaderBars(header);
    for (HOBJECT bar : t.hHeaderBars) EXPECT_FALSE(bar);
  }
}

class Rake : public BaleHandling {
 protected:
  void SetUp() override {
    BaleHandling::SetUp();
    PGroundMgr.m_nTypes = 2;
    PGroundMgr.m_Types[1].items = items;
    PGroundMgr.m_Types[1].count = 1;
  }
  void TearDown() override {
    PGroundMgr.m_Types[1].items = nullptr;
    PGroundMgr.m_Types[1].count = 0;
    PGroundMgr.m_nTypes = 0;
    BaleHandling::TearDown();
  }
  // A rake with one rotor (slot 0) whose hay goes to "target", 3 m aside.
  HOBJECT AddRake(const char* targetSocket) {
    VehicleDsc& d = Define("vehicles\\rake.x");
    d.przyczepa = 1;
    d.rake = 1;
    AttachmentSlot rotor = d.Attachment(d.dwAttachments++);
    std::strcpy(rotor.szMesh, kPartMesh);
    std::strcpy(rotor.szSocket, "rotor");
    rotor.bRakeRotor = 1;
    rotor.fRakeRotorSpeed = 2.0f;
    std::strcpy(rotor.szRakeRotorSocket, targetSocket);
    Socket("vehicles\\rake.x", "rotor", {0.0f, 0.0f, 0.0f});
    Socket("vehicles\\rake.x", "target", {3.0f, 0.0f, 0.0f});
    HOBJECT o = AddVehicle("vehicles\\rake.x", {0.0f, 1.0f, 0.0f}, {-1, -0.5f, -1}, {1, 0.5f, 1});
    EXPECT_TRUE(o && o->hTruck);
    DefineTractor();
    o->hTruck->hRearPartner = tractor = AddTractor({0.0f, 1.0f, 8.0f});
    o->hTruck->bCmd3 = 1;
    UpdateTruckAttachments(o);
    items[0] = GroundEffect{};
    items[0].position = o->hTruck->hAttachments[0]->position + math::Float3{1.0f, 0.0f, 0.0f};
    return o;
  }

  GroundEffect items[1];
  HOBJECT tractor = nullptr;
};

// The hay moves (to the target socket, 0.3 above the ground or the raised
// socket) only after lying 9 s, and only while the tractor's linkage is
// down when it carries the rake on it.
TEST_F(Rake, TheRakeMovesHayThatLayNineSecondsWhileTheLinkageIsDown) {
  HOBJECT rake = AddRake("target");
  HTRUCK& tower = *tractor->hTruck;
  const math::Float3 lying = items[0].position;
  items[0].age = 8.9f;
  UpdateRakeRotors(rake);
  physics_testing::ExpectNear(items[0].position, lying, 0.0f, "too fresh");
  EXPECT_NEAR(rake->hTruck->fRakeRotorAngles[0], 0.1f, 1e-6f) << "the rotor turns at 2 a second";

  items[0].age = 9.0f;
  tower.p3PJoint = reinterpret_cast<btTypedConstraint*>(&tower);  // coupled by the linkage, raised
  tower.dw3PState = 3;
  UpdateRakeRotors(rake);
  physics_testing::ExpectNear(items[0].position, lying, 0.0f, "linkage raised");
  tower.dw3PState = 1;
  UpdateRakeRotors(rake);
  tower.p3PJoint = nullptr;
  math::Float3 target;
  ASSERT_TRUE(Engine.GetObjectSocket(rake, "target", &target, nullptr));
  EXPECT_NEAR(items[0].position.x, target.x, 1e-4f);
  EXPECT_NEAR(items[0].position.z, target.z, 1e-4f);
  EXPECT_NEAR(items[0].position.y, target.y + 2.3f, 1e-4f) << "no ground below: the raised socket";
  EXPECT_EQ(items[0].age, 0.0f);
}

// A target socket that cannot be read is logged and moves no hay.
TEST_F(Rake, ARotorWhoseTargetSocketCannotBeReadMovesNoHay) {
  HOBJECT rake = AddRake("missing");
  items[0].age = 10.0f;
  const math::Float3 lying = items[0].position;
  UpdateRakeRotors(rake);
  EXPECT_TRUE(Logged("Failed to read grass target socket missing"));
  physics_testing::ExpectNear(items[0].position, lying, 0.0f, "unmoved");
  EXPECT_EQ(items[0].age, 10.0f);
}

// No drop within 2 m of another goods object; otherwise the box lands 6 m
// behind with the carried contents, which leave the carried object.
TEST_F(BaleHandling, APalletBoxIsDroppedOnlyWhereNoOtherGoodsLie) {
  HOBJECT wrapper = Wrapper();
  HTRUCK& t = *wrapper->hTruck;
  HOBJECT carried = Mesh("vehicles\\carried.x", {0.0f, 2.0f, 0.0f});
  carried->nContents[0] = 7;
  carried->nContents[10] = 3;
  t.hPalletSlots[2] = carried;
  game.Write("prefabs/pojazdy/palletbox/palletbox.x", BoxMeshX({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
  const math::Float3 drop = wrapper->position - wrapper->orientation.forward * 6.0f;
  HOBJECT goods = Mesh("vehicles\\goods.x", drop + math::Float3{1.9f, 0.0f, 0.0f});
  goods->bContents = true;
  EXPECT_FALSE(DropTruckPalletBox(wrapper, 2));
  EXPECT_EQ(carried->nContents[0], 7);
  goods->bContents = false;
  EXPECT_FALSE(DropTruckPalletBox(wrapper, 3)) << "an empty place";
  ASSERT_TRUE(DropTruckPalletBox(wrapper, 2));
  EXPECT_EQ(carried->nContents[0] + carried->nContents[10], 0);
  HOBJECT box = nullptr;
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes))
    if (o.bContents) box = &o;
  ASSERT_TRUE(box);
  EXPECT_EQ(box->nContents[0], 7);
  EXPECT_EQ(box->nContents[10], 3);
  EXPECT_NEAR(box->position.x, drop.x, 1e-3f);
  EXPECT_NEAR(box->position.z, drop.z, 1e-3f);
}
