// Hitching and unhitching, attachment bodies and three-point linkages: the
// joints each coupling makes with their limits, the rear lift raising and
// lowering a plough, the plough's states and friction, a plough and a
// drawbar trailer following a driven tractor, and uncoupling.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/console.h"
#include "physics/hitching.h"
#include "physics/three_point.h"
#include "tests/physics/vehicle_fixture.h"

namespace {

using physics_testing::VehicleTest;

// Mesh names carry backslashes in definitions and lookups, while the fixture writes the same files
// with forward slashes. A renamed mesh has to be changed in both spellings.
constexpr const char* kPloughMesh = "implements\\plough.x";
constexpr const char* kTrailerMesh = "vehicles\\trailer.x";
constexpr const char* kDrawbarMesh = "vehicles\\drawbar.x";
constexpr const char* kPartMesh = "vehicles\\part.x";
// The step handed to each physics frame in Run, and the factor that turns frame counts into
// seconds: 5.44 s of raising is about 326 frames.
constexpr float kFrame = 1.0f / 60.0f;

// Compares whole lines, so the text has to match to the last character. It looks through all the
// lines the console holds, so output that came after the wanted line does no harm.
bool Logged(const char* line) {
  for (int i = 0; i < EConsole::kLines; ++i)
    if (std::strcmp(Console.GetLine(i), line) == 0) return true;
  return false;
}

// The type is checked before the cast, so a missing joint and a joint of another kind both give
// null. The four limit readers below use the result unchecked and need a joint that is really a
// six-degree one.
btGeneric6DofConstraint* D6(btTypedConstraint* joint) {
  return joint && joint->getConstraintType() == D6_CONSTRAINT_TYPE ? static_cast<btGeneric6DofConstraint*>(joint)
                                                                   : nullptr;
}

// The library fills x, y and z of a limit; the fourth lane is ours to set.
btVector3 LinearLower(btTypedConstraint* joint) {
  btVector3 v(0, 0, 0);
  D6(joint)->getLinearLowerLimit(v);
  return v;
}
btVector3 LinearUpper(btTypedConstraint* joint) {
  btVector3 v(0, 0, 0);
  D6(joint)->getLinearUpperLimit(v);
  return v;
}
btVector3 AngularLower(btTypedConstraint* joint) {
  btVector3 v(0, 0, 0);
  D6(joint)->getAngularLowerLimit(v);
  return v;
}
btVector3 AngularUpper(btTypedConstraint* joint) {
  btVector3 v(0, 0, 0);
  D6(joint)->getAngularUpperLimit(v);
  return v;
}

// A point of the body's own space in the world.
btVector3 WorldPoint(const btRigidBody* body, const btVector3& local) { return body->getWorldTransform() * local; }
btVector3 WorldPoint(const btRigidBody* body, const math::Float4& local) {
  return WorldPoint(body, btVector3(local.x, local.y, local.z));
}

btVector3 Bt(const math::Float3& v) { return {v.x, v.y, v.z}; }

// Height is left out on purpose: a three-point joint lets the plough slide up and down within a
// window, so the hitch points may stand apart vertically while the coupling holds.
float Horizontal(const btVector3& a, const btVector3& b) { return std::hypot(a.x() - b.x(), a.z() - b.z()); }

// A null object counts as hidden. A check that something is visible therefore also proves it
// exists, but a check that it is hidden does not.
bool Visible(HOBJECT o) { return o && (o->flags & FLAG_VISIBLE); }

}  // namespace

// Scenes are built in a fixed order: ground, definitions, vehicles added from them, bodies built,
// then the coupling. The tests then step the world through Run and Brake, which both act on the
// tractor member.
class Hitching : public VehicleTest {
 protected:
  // The sample tractor with the four PTO shaft meshes and a hook at its
  // three-point hitch's height.
  VehicleDsc& DefineHitchTractor() {
    VehicleDsc& d = DefineTractor();
    game.Write("vehicles/part.x", physics_testing::BoxMeshX({-0.05f, -0.05f, -0.2f}, {0.05f, 0.05f, 0.2f}));
    for (char* mesh : {d.shaft1, d.shaft2, d.shaft1s, d.shaft2s}) std::strcpy(mesh, kPartMesh);
    // The hook is what a drawbar coupling takes hold of. The plain tractor definition has none,
    // and the refusal test below relies on that.
    d.hak.bGiven = 1;
    std::strcpy(d.hak.szSocket, "hook");
    Socket("vehicles\\tractor.x", "hook", {0.0f, -0.6f, -1.9f});
    return d;
  }
  // A two-wheeled trailer on a drawbar hinged at its front.
  VehicleDsc& DefineDrawbarTrailer() {
    VehicleDsc& d = DefineTrailer();
    d.Mass = 400.0f;
    // The drawbar is 2 long, from z -0.6 to 1.4, and its two sockets sit at those ends: the hinge
    // that joins the trailer and the eye that goes on the tractor's hook.
    game.Write("vehicles/drawbar.x", physics_testing::BoxMeshX({-0.1f, 0.5f, -0.6f}, {0.1f, 0.7f, 1.4f}));
    std::strcpy(d.szZaczepPrefab, kDrawbarMesh);
    std::strcpy(d.szZaczepHitchSocket, "drawbar");
    std::strcpy(d.szZaczepTrailerSocket, "hinge");
    std::strcpy(d.szZaczepTractorSocket, "eye");
    Socket(kTrailerMesh, "drawbar", {0.0f, -0.2f, 1.8f});
    Socket(kDrawbarMesh, "hinge", {0.0f, 0.6f, -0.6f});
    Socket(kDrawbarMesh, "eye", {0.0f, 0.6f, 1.4f});
    return d;
  }
  HOBJECT AddPlough(const math::Float3& at) {
    return AddVehicle(kPloughMesh, at, {-1.2f, -0.4f, -1.3f}, {1.2f, 0.4f, 1.3f});
  }
  HOBJECT AddTrailer(const math::Float3& at) {
    return AddVehicle(kTrailerMesh, at, {-1.1f, -0.5f, -1.8f}, {1.1f, 0.5f, 1.8f});
  }
  // The tractor on the ground and the plough behind it, its hitch 0.1
  // above the tractor's; both built, the tractor's wheels free.
  void TractorAndPlough() {
    Ground();
    DefineHitchTractor();
    DefineLightPlough();
    tractor = AddTractor({0.0f, 1.7f, 0.0f});
    plough = AddPlough({0.0f, 0.45f, -3.2f});
    // A fatal assertion returns from the function it stands in without a value, which is why this
    // helper is void and hands its vehicles over through the members.
    ASSERT_TRUE(Build(tractor) && Build(plough));
    Frames(60);
    Raycast(tractor).UnlockWheels();
    StartTruckEngine(tractor);  // before coupling, as a player drives up to the plough
  }
  // Physics frames; the per-truck update moves the linkage and the plough.
  void Run(int frames, float force = 0.0f, float steering = 0.0f) {
    for (int i = 0; i < frames; ++i) {
      // With both inputs zero the frame just steps the world and leaves the truck's controls
      // alone. Brake depends on this: it sets its own inputs and then calls Run(1), which would
      // otherwise release the brake again.
      if (force != 0.0f || steering != 0.0f) {
        if (!tractor->hTruck->bEngineOn) StartTruckEngine(tractor);  // else parked, its wheels locked
        SetTruckControls(force, steering, tractor, 1.0f);
        SetTruckBrake(0.0f, tractor);
        DriveTruckWheels(tractor);
      }
      Frames(1, kFrame);
    }
  }
  void Brake(int frames) {
    for (int i = 0; i < frames; ++i) {
      // The inputs are set again before each step, and the drive force is zero so that the brake
      // does not work against the engine.
      SetTruckControls(0.0f, 0.0f, tractor, 1.0f);
      SetTruckBrake(1000.0f, tractor);
      DriveTruckWheels(tractor);
      Run(1);
    }
  }
  // Each hitch point is stored in its own chassis' space, so the two can be compared only after
  // both are moved into the world.
  btVector3 TractorHitch() const { return WorldPoint(tractor->hTruck->m_carChassis, tractor->hTruck->v3PPoint); }
  btVector3 PloughHitch() const { return WorldPoint(plough->hTruck->m_carChassis, plough->hTruck->v3PPoint); }
  // Takes the lower face of the world-aligned box round the collision shape at the chassis'
  // present position and rotation, so the figure follows the plough as it lifts, sinks or tilts.
  float PloughBottom() const {
    btVector3 min, max;
    const btRigidBody* chassis = plough->hTruck->m_carChassis;
    const btCollisionShape* shape = chassis->getCollisionShape();
    shape->getAabb(chassis->getWorldTransform(), min, max);
    return min.y() + shape->getMargin();  // the compound's box grows by its margin
  }

  // Null until TractorAndPlough or the test itself fills them. Run with a force, and Brake, read
  // the tractor's truck without a check.
  HOBJECT tractor = nullptr;
  HOBJECT plough = nullptr;
};

// Follows one full cycle. The linkage goes 2 while raising, 3 when up, 4 while lowering and 1 when
// down; the plough answers with -2, -4, -3 and -1. The limits and the friction are checked at the
// ends of the travel.
TEST_F(Hitching, AThreePointCouplingLinksBothRaisesAtOnceAndIsUpAfterFiveAndAHalfSeconds) {
  TractorAndPlough();
  HTRUCK& t = *tractor->hTruck;
  HTRUCK& p = *plough->hTruck;
  EXPECT_EQ(p.iPloughState, -1) << "a new plough";
  Attach3PTo3P(tractor, plough);
  EXPECT_EQ(t.hRearPartner, plough);
  EXPECT_EQ(p.hRearPartner, tractor);
  ASSERT_TRUE(D6(t.p3PJoint));
  physics_testing::ExpectNear(LinearUpper(t.p3PJoint), btVector3(0, 0.3f, 0), 1e-6f, "a plough's window");
  EXPECT_EQ(t.dw3PState, 2) << "the coupling raises it";
  EXPECT_EQ(p.iPloughState, -2);
  for (HOBJECT shaft : {t.hShaft1, t.hShaft2, t.hShaft1s, t.hShaft2s}) EXPECT_TRUE(Visible(shaft));
  EXPECT_FLOAT_EQ(p.m_carChassis->getLinearFactor().y(), 0.8f);

  // Raising 0.34 at 0.0625 per second takes 5.44 s.
  int frames = 0;
  // The cap of 1000 frames, about 16.7 s, keeps a linkage that never arrives from hanging the
  // test; the state check after the loop then fails instead.
  while (t.dw3PState == 2 && frames < 1000) {
    Run(1);
    ++frames;
  }
  EXPECT_EQ(t.dw3PState, 3);
  EXPECT_NEAR(frames * kFrame, 5.44f, 2.0f * kFrame);
  EXPECT_FLOAT_EQ(t.f3PLift, 0.34f);
  // The plough's carried state is looked for one frame after the linkage is up, which gives the
  // plough's own update a chance to see the linkage's new state.
  Run(1);
  EXPECT_EQ(p.iPloughState, -4) << "carried once the linkage is up";
  // The joint's vertical window moves with the lift and stays 0.4 high. At a lift of 0.34 with no
  // sink depth it runs from 0.34 to 0.74; a sink depth of 0.12 would move it down to 0.22 to 0.62.
  const float extra = -p.fSinkDepth;  // no additional lift; the plough's sink depth taken off
  EXPECT_NEAR(LinearLower(t.p3PJoint).y(), t.f3PLift + extra, 1e-6f);
  EXPECT_NEAR(LinearUpper(t.p3PJoint).y(), t.f3PLift + extra + 0.4f, 1e-6f);
  EXPECT_FLOAT_EQ(p.m_carChassis->getFriction(), 0.0f) << "carried";

  ToggleTruckCmd0(tractor);
  EXPECT_EQ(t.dw3PState, 4);
  EXPECT_EQ(p.iPloughState, -3);
  for (int i = 0; i < 600 && t.dw3PState != 1; ++i) Run(1);
  EXPECT_EQ(t.dw3PState, 1);
  EXPECT_FLOAT_EQ(t.f3PLift, 0.1f) << "a plough rests at 0.1";
  Run(1);
  EXPECT_EQ(p.iPloughState, -1) << "working once the linkage is down";
  EXPECT_FLOAT_EQ(p.m_carChassis->getFriction(), 0.4f);
}

TEST_F(Hitching, UncouplingAPloughDropsItParksItBrakedAndHidesTheShafts) {
  TractorAndPlough();
  HTRUCK& t = *tractor->hTruck;
  HTRUCK& p = *plough->hTruck;
  Attach3PTo3P(tractor, plough);
  // Half a second raises the linkage by only about 0.03 of its 0.34, so the uncoupling happens in
  // the middle of a raise and has to clear the unfinished state as well.
  Run(30);
  Physics.Detach(plough, true);  // from the implement's side
  EXPECT_EQ(t.p3PJoint, nullptr);
  EXPECT_EQ(t.dw3PState, 0);
  EXPECT_EQ(t.hRearPartner, nullptr);
  EXPECT_EQ(p.hRearPartner, nullptr);
  EXPECT_FLOAT_EQ(p.fBrakeInput, 40.0f);
  for (HOBJECT shaft : {t.hShaft1, t.hShaft2, t.hShaft1s, t.hShaft2s}) EXPECT_FALSE(Visible(shaft));
  // Lowering is entered at the uncoupling itself and ended by the next update. The two checks need
  // exactly one frame between them.
  EXPECT_EQ(p.iPloughState, -3) << "it starts lowering";
  Run(1);
  EXPECT_EQ(p.iPloughState, -1) << "without a tractor lowering ends at once";
  // Friction tells the three situations apart: 0 when carried, 0.4 when working behind a tractor
  // and 5 when standing alone, which holds a parked plough in place.
  EXPECT_FLOAT_EQ(p.m_carChassis->getFriction(), 5.0f) << "alone";
  EXPECT_FLOAT_EQ(p.m_carChassis->getLinearFactor().y(), 1.0f);
}

TEST_F(Hitching, ThePloughFollowsTheDrivenTractorRaisedAndLoweredAndStaysWhereItWasLeft) {
  TractorAndPlough();
  HTRUCK& t = *tractor->hTruck;
  HTRUCK& p = *plough->hTruck;
  Attach3PTo3P(tractor, plough);
  // 400 frames are about 6.7 s, comfortably more than the 5.44 s the linkage needs to come up.
  Run(400);
  ASSERT_EQ(t.dw3PState, 3);

  // Raised, 10 m along the tractor's heading.
  const btVector3 start = t.m_carChassis->getWorldTransform().getOrigin();
  // The third column of the basis is the chassis' own z axis in the world, its forward direction.
  // It is taken once, so all later distances are measured along the same line even if the tractor
  // drifts round.
  const btVector3 heading = t.m_carChassis->getWorldTransform().getBasis().getColumn(2);
  float worstGap = 0.0f, lowest = 1e9f;
  int frames = 0;
  while ((t.m_carChassis->getWorldTransform().getOrigin() - start).dot(heading) < 10.0f && frames < 1200) {
    Run(1, 800.0f);
    // The worst gap and the lowest height are kept over all frames of the drive, so a joint that
    // stretches for a moment or a plough that dips once fails the test even if it recovers.
    worstGap = std::max(worstGap, Horizontal(TractorHitch(), PloughHitch()));
    lowest = std::min(lowest, PloughBottom());
    ++frames;
  }
  ASSERT_LT(frames, 1200) << "the tractor drove 10 m";
  EXPECT_LT(worstGap, 0.1f) << "the hitch points stay together";
  EXPECT_GT(lowest, 0.0f) << "the raised plough clears the ground";
  Brake(120);

  // Lowered, it rests on the ground behind the tractor and follows it.
  ToggleTruckCmd0(tractor);
  Run(300);
  ASSERT_EQ(t.dw3PState, 1);
  EXPECT_NEAR(PloughBottom(), 0.0f, 0.12f) << "on the ground";
  const btVector3 lowered = p.m_carChassis->getWorldTransform().getOrigin();
  EXPECT_LT((lowered - t.m_carChassis->getWorldTransform().getOrigin()).dot(heading), -2.0f) << "behind";
  // The lowered plough now rubs on the ground with friction 0.4, where the carried one had none,
  // and this run uses twice the earlier force. The speed must pass 2 km/h for the sink depth check
  // below to hold.
  Run(240, 1600.0f);
  EXPECT_GT((p.m_carChassis->getWorldTransform().getOrigin() - lowered).dot(heading), 1.0f) << "it follows";
  EXPECT_LT(Horizontal(TractorHitch(), PloughHitch()), 0.1f);
  EXPECT_GT(Raycast(tractor).GetSpeedKmh(), 2.0f);
  EXPECT_FLOAT_EQ(p.fSinkDepth, 0.12f) << "working above 2 km/h it sinks to its depth";
  Brake(120);

  // Raised again, the sink depth comes back at 0.6 per second.
  ToggleTruckCmd0(tractor);
  Run(6);
  // Six frames are 0.1 s, which takes 0.06 off and leaves 0.06. The sum starts from the full 0.12,
  // so the depth must have survived the braking before it.
  EXPECT_NEAR(p.fSinkDepth, 0.12f - 6 * kFrame * 0.6f, 1e-4f);

  // Unhitched, it stays where it was left.
  Physics.Detach(tractor, true);
  // Two seconds let the released plough drop and come to rest before its place is recorded;
  // otherwise its own settling would count as movement.
  Run(120);
  const btVector3 left = p.m_carChassis->getWorldTransform().getOrigin();
  Run(240, 1600.0f);
  EXPECT_LT((p.m_carChassis->getWorldTransform().getOrigin() - left).length(), 0.1f);
  // The distance is measured from the plough's resting place, not from where the tractor started,
  // so it includes the gap that already lay between the two.
  EXPECT_GT((t.m_carChassis->getWorldTransform().getOrigin() - left).dot(heading), 4.0f) << "the tractor drove on";
}

TEST_F(Hitching, ADrawbarTrailerFollowsTheTractorThroughAQuarterTurn) {
  Ground();
  DefineHitchTractor();
  DefineDrawbarTrailer();
  tractor = AddTractor({0.0f, 1.7f, 0.0f});
  // The places are chosen so that the coupling starts almost closed. The trailer's socket lies at
  // z -5.7 + 1.8 = -3.9 and y 1.0; the eye, 2 further on, comes to z -1.9. The tractor's hook is
  // at z -1.9 and y 1.7 - 0.6 = 1.1, so the two are 0.1 apart in height.
  HOBJECT trailer = AddTrailer({0.0f, 1.2f, -5.7f});
  ASSERT_TRUE(Build(tractor) && Build(trailer));
  HTRUCK& t = *tractor->hTruck;
  HTRUCK& r = *trailer->hTruck;
  ASSERT_TRUE(r.btDrawbar);
  EXPECT_FLOAT_EQ(1.0f / r.btDrawbar->getInvMass(), 60.0f);
  EXPECT_FLOAT_EQ(r.btDrawbar->getLinearDamping(), 0.12f);
  EXPECT_FLOAT_EQ(r.btDrawbar->getAngularDamping(), 0.6f);
  // The hinge gives 0.12 radians, about 7 degrees, either way in pitch and 1.5 radians, about 86
  // degrees, either way in yaw. Equal limits of 0 lock the roll.
  physics_testing::ExpectNear(AngularLower(r.pDrawbarHinge), btVector3(-0.12f, -1.5f, 0), 1e-6f, "hinge lower");
  physics_testing::ExpectNear(AngularUpper(r.pDrawbarHinge), btVector3(0.12f, 1.5f, 0), 1e-6f, "hinge upper");

  // Both flags are cleared first, so the ones found afterwards can only have been set by the
  // coupling.
  t.bAdded = r.bAdded = 0;
  Physics.Attach(tractor, trailer);
  char line[128];
  std::snprintf(line, sizeof line, "Physics.Attach %s to %s", trailer->szName, tractor->szName);
  EXPECT_TRUE(Logged(line)) << line;
  EXPECT_EQ(t.bAdded, 1);
  EXPECT_EQ(r.bAdded, 1);
  ASSERT_TRUE(D6(t.pDrawbarJoint));
  EXPECT_EQ(t.hRearPartner, trailer);
  EXPECT_EQ(r.hRearPartner, tractor);
  EXPECT_FLOAT_EQ(r.fBrakeInput, 0.0f);
  Raycast(tractor).UnlockWheels();

  const btVector3 startHeading = t.m_carChassis->getWorldTransform().getBasis().getColumn(2);
  const btVector3 trailerStart = r.m_carChassis->getWorldTransform().getOrigin();
  float worstHitch = 0.0f, worstHinge = 0.0f;
  // Measures both ends of the drawbar, hook and hinge, and keeps the largest gap seen. The first
  // call comes after the pair has settled, so the small offset they were placed with is not
  // counted.
  auto measure = [&] {
    worstHitch = std::max(worstHitch, (WorldPoint(t.m_carChassis, t.vHookPoint) -
                                       WorldPoint(r.btDrawbar, Bt(r.vDrawbarHitch)))
                                          .length());
    worstHinge = std::max(worstHinge, (WorldPoint(r.m_carChassis, Bt(r.vDrawbarHinge)) -
                                       WorldPoint(r.btDrawbar, Bt(r.vDrawbarOwnHinge)))
                                          .length());
  };
  Run(120);  // the coupled pair settles
  measure();
  Run(120, 600.0f);
  measure();
  int frames = 0;
  auto turned = [&] {
    const btVector3 now = t.m_carChassis->getWorldTransform().getBasis().getColumn(2);
    // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN.
    // A NaN compares false and would end the turning loop at once, as if the quarter turn were
    // done. The angle has no sign, so a turn either way counts.
    return std::acos(std::clamp(now.dot(startHeading), -1.0f, 1.0f));
  };
  // The limit is a right angle in radians. 2400 frames allow 40 s for the turn, and the gaps are
  // measured in each frame because a turn loads the joints sideways.
  while (turned() < 1.5707964f && frames < 2400) {
    Run(1, 600.0f, 0.2f);
    measure();
    ++frames;
  }
  ASSERT_LT(frames, 2400) << "the tractor turned a quarter";
  Run(240, 1200.0f);
  measure();
  EXPECT_LT(worstHitch, 0.1f) << "the drawbar stays on the hook";
  EXPECT_LT(worstHinge, 0.1f) << "the drawbar stays on its hinge";
  EXPECT_GT((r.m_carChassis->getWorldTransform().getOrigin() - trailerStart).length(), 5.0f) << "the trailer follows";
}

// Couplings a pair's kinds refuse make no joint and no link.
TEST_F(Hitching, ATrailerAsTowerOrAPairWithoutHitchesCouplesNothing) {
  Ground();
  DefineTractor();  // no hook
  DefineDrawbarTrailer();
  DefineLightPlough();
  HOBJECT bare = AddTractor({0.0f, 1.7f, 0.0f});
  HOBJECT trailer = AddTrailer({10.0f, 1.2f, 0.0f});
  HOBJECT other = AddTrailer({20.0f, 1.2f, 0.0f});
  ASSERT_TRUE(Build(bare) && Build(trailer) && Build(other));
  // The same vehicles serve for all four attempts. That works because each attempt is refused and
  // leaves no link behind for the next one to trip over.
  Physics.Attach(trailer, other);
  EXPECT_EQ(trailer->hTruck->hRearPartner, nullptr) << "a trailer tows nothing";
  Physics.Attach(bare, trailer);
  EXPECT_EQ(bare->hTruck->pDrawbarJoint, nullptr) << "no hook";
  EXPECT_EQ(bare->hTruck->hRearPartner, nullptr);
  Attach3PTo3P(bare, trailer);
  EXPECT_EQ(bare->hTruck->p3PJoint, nullptr) << "the trailer has no three-point hitch";
  Physics.AttachHeader(bare, trailer);
  EXPECT_EQ(bare->hTruck->pHeaderHinge, nullptr) << "a header needs a combine";
}

// Deleting either side of a coupling takes its joint out first: the
// library would otherwise step a joint whose body is gone.
TEST_F(Hitching, DeletingEitherSideOfACouplingLeavesNoJointBehind) {
  TractorAndPlough();
  Attach3PTo3P(tractor, plough);
  Run(10);
  Engine.DeleteObject(plough);
  EXPECT_EQ(tractor->hTruck->p3PJoint, nullptr);
  EXPECT_EQ(tractor->hTruck->hRearPartner, nullptr);
  // The steps after the deletion are part of the check: the solver visits the joints in the world,
  // so one left behind would be used here.
  Run(10);

  DefineDrawbarTrailer();
  HOBJECT trailer = AddTrailer({0.0f, 1.2f, -5.7f});
  ASSERT_TRUE(Build(trailer));
  Physics.Attach(tractor, trailer);
  ASSERT_TRUE(tractor->hTruck->pDrawbarJoint);
  Engine.DeleteObject(trailer);
  EXPECT_EQ(tractor->hTruck->pDrawbarJoint, nullptr);
  Run(10);
  Physics.Attach(tractor, AddTrailer({0.0f, 1.2f, -5.7f}));
  Engine.DeleteObject(tractor);
  // The trailer outlives its tower and keeps the hinge to its own drawbar. A count of 2 would mean
  // that the coupling joint had stayed in the world.
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumConstraints(), 1) << "only the trailer's own drawbar hinge";
  Frames(10);
}

// A car or a truck tows too: whichever side holds the joint is the tower,
// whatever its kind. Each way of uncoupling a car's drawbar trailer leaves
// both uncoupled, and the world steps on.
TEST_F(Hitching, ACarsTrailerIsUncoupledByDetachingDeletingTeleportingAndLeaving) {
  Ground();
  VehicleDsc& car = DefineHitchTractor();
  car.traktor = 0;  // a pick-up: no tractor, no three-point hitch
  car.zaczep3p = 0;
  DefineDrawbarTrailer();
  // One row for each way of uncoupling. The two flags say which vehicles still exist afterwards; a
  // deleted one must not be read, so its checks are skipped. The lambdas capture nothing, which
  // lets them be stored as plain function pointers.
  struct Way {
    const char* name;
    void (*uncouple)(HOBJECT car, HOBJECT trailer);
    bool carStays, trailerStays;
  };
  const Way ways[] = {
      {"detaching the car", [](HOBJECT c, HOBJECT) { Physics.Detach(c, true); }, true, true},
      {"detaching the trailer", [](HOBJECT, HOBJECT r) { Physics.Detach(r, true); }, true, true},
      {"deleting the car", [](HOBJECT c, HOBJECT) { Engine.DeleteObject(c); }, false, true},
      {"teleporting the car",
       [](HOBJECT c, HOBJECT) {
         Orientation facing;
         facing.SetIdentity();
         TeleportTruck(c, {c->position.x + 30.0f, 2.0f, 0.0f}, facing);
       },
       true, true},
      {"leaving the world", [](HOBJECT, HOBJECT) { Engine.DeleteAllObjects(); }, false, false},
  };
  // Vehicles that survive a row stay in the world, so each row starts 60 further along x. The
  // teleported car lands 30 further, halfway to the next row's place, clear of both.
  float x = 0.0f;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    HOBJECT pickup = AddTractor({x, 1.7f, 0.0f});
    HOBJECT trailer = AddTrailer({x, 1.2f, -5.7f});
    x += 60.0f;
    ASSERT_TRUE(Build(pickup) && Build(trailer));
    ASSERT_FALSE(pickup->hTruck->bTraktor);
    Physics.Attach(pickup, trailer);
    ASSERT_TRUE(D6(pickup->hTruck->pDrawbarJoint));
    way.uncouple(pickup, trailer);
    if (way.carStays) {
      EXPECT_EQ(pickup->hTruck->pDrawbarJoint, nullptr);
      EXPECT_EQ(pickup->hTruck->hRearPartner, nullptr);
    }
    if (way.trailerStays) {
      EXPECT_EQ(trailer->hTruck->hRearPartner, nullptr);
      EXPECT_FLOAT_EQ(trailer->hTruck->fBrakeInput, 40.0f) << "parked with its brakes on";
    }
    Frames(10);
  }
}

// The visible linkage: the lower bar reaches from the tractor's socket to
// the implement's hitch, the upper link is turned until its rod meets the
// bar, and the pistons span their sockets.
TEST_F(Hitching, TheLinkageSpansTheTractorsAndTheImplementsSockets) {
  // No ground is laid, no body is built here and no frame is stepped. Everything hangs at height
  // 50 where it was put, and one direct call to UpdateRear3P places the linkage parts from the
  // sockets.
  VehicleDsc& d = DefineHitchTractor();
  const char* meshes[] = {"vehicles\\z3p1.x", "vehicles\\z3p2.x", "vehicles\\z3p3.x", "vehicles\\piston.x"};
  for (const char* mesh : meshes) {
    std::string host = mesh;
    host.replace(host.find('\\'), 1, "/");
    game.Write(host, physics_testing::BoxMeshX({-0.05f, -0.05f, -0.05f}, {0.05f, 0.05f, 0.05f}));
  }
  std::strcpy(d.z3p1, meshes[0]);
  std::strcpy(d.z3p2, meshes[1]);
  std::strcpy(d.z3p3, meshes[2]);
  std::strcpy(d.piston1, meshes[3]);
  std::strcpy(d.piston2, meshes[3]);
  Socket("vehicles\\tractor.x", "z3p1", {0.0f, 0.0f, -1.5f});
  Socket("vehicles\\tractor.x", "z3p2", {0.0f, -0.8f, -1.5f});
  Socket("vehicles\\tractor.x", "piston", {0.0f, 0.2f, -1.0f});
  Socket(meshes[0], "z3p3", {0.0f, 0.0f, 0.5f});
  Socket(meshes[1], "zaczep3p", {0.0f, 0.0f, 1.0f});
  Socket(meshes[1], "z3p3", {0.0f, 0.3f, 0.5f});
  Socket(meshes[2], "z3p2", {0.0f, 0.0f, 0.4f});
  VehicleDsc& p = DefineLightPlough();
  std::strcpy(p.Zaczep3PGora, "top");
  Socket(kPloughMesh, "top", {0.0f, 0.6f, 1.3f});
  tractor = AddTractor({0.0f, 50.0f, 0.0f});
  // The bar's far socket is 1 from its origin, so a hitch 1 away from the tractor's socket can be
  // reached exactly.
  plough = AddPlough({0.0f, 50.0f - 1.1f, -3.8f});  // its hitch 1 behind the bar's socket
  ASSERT_TRUE(tractor && plough);
  Attach3PTo3P(tractor, plough);
  UpdateRear3P(tractor);
  const HTRUCK& t = *tractor->hTruck;
  auto socket = [](HOBJECT o, const char* name) {
    math::Float3 at;
    EXPECT_TRUE(Engine.GetObjectSocket(o, name, &at, nullptr)) << name;
    return at;
  };
  const math::Float3 hitch = socket(plough, "hitch");
  EXPECT_LT(math::Length(socket(t.hZ3p2, "zaczep3p") - hitch), 1e-3f) << "the lower bar reaches the hitch";
  const math::Float3 rod = socket(t.hZ3p3, "z3p2");
  EXPECT_LT(math::Length(rod - socket(t.hZ3p2, "z3p3")), 0.0012f) << "the upper link meets the bar";
  EXPECT_TRUE(Visible(t.hPiston1) && Visible(t.hPiston2));
  // The pistons work from opposite ends: the second sits at the tractor's socket and the first at
  // the top point of the implement.
  EXPECT_LT(math::Length(t.hPiston2->position - socket(tractor, "piston")), 1e-4f);
  EXPECT_LT(math::Length(t.hPiston1->position - socket(plough, "top")), 1e-4f);
  // Coupling a plough shows the shafts, as the first test expects; the linkage update hides them
  // again. These checks therefore depend on the UpdateRear3P call above.
  for (HOBJECT shaft : {t.hShaft1, t.hShaft2}) EXPECT_FALSE(Visible(shaft)) << "a plough turns no shaft";
}
