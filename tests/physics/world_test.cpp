// The physics world: what entering makes and leaving frees, a failed
// creation, the step's gate, its sub-steps and its switches, the read-back
// of bodies and the counts it publishes, and the broadphase a left world
// hands to the next.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <ostream>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "physics/body_transform.h"
#include "tests/physics/physics_fixture.h"

namespace {

using physics_testing::PhysicsTest;

float Variable(const char* name) {
  float value = -1.0f;
  Console.GetVariable(name, value);
  return value;
}

bool NoWorldPointers() {
  const EPhysics& p = Physics;
  return !p.m_broadphase && !p.m_dispatcher && !p.m_constraintSolver && !p.m_collisionConfiguration &&
         !p.m_dynamicsWorld && !p.m_ghostPairCallback && !p.m_character && !p.m_ghostObject && !p.m_capsule;
}

// The ray accelerator a sweep keeps to itself, reached through the member
// a derived class may name.
struct SweepAccelerator : btAxisSweep3 {
  static const btDbvtBroadphase& Of(const btAxisSweep3& sweep) {
    return *(sweep.*&SweepAccelerator::m_raycastAccelerator);
  }
};

// Each handle's next free one after the first free, as the sweep chains
// them, reached as the accelerator is.
struct SweepHandles : btAxisSweep3 {
  static std::vector<int> FreeChain(const btAxisSweep3& sweep) {
    std::vector<int> chain{sweep.*&SweepHandles::m_firstFreeHandle};
    const Handle* handles = sweep.*&SweepHandles::m_pHandles;
    for (int i = 1; i < sweep.*&SweepHandles::m_maxHandles; ++i) chain.push_back(handles[i].GetNextFree());
    return chain;
  }
};

// Every field of the accelerator's state alike, its trees empty.
void ExpectSameStart(const btDbvtBroadphase& used, const btDbvtBroadphase& made) {
  const std::pair<const char*, int btDbvtBroadphase::*> counts[] = {
      {"stage", &btDbvtBroadphase::m_stageCurrent},       {"fixed updates", &btDbvtBroadphase::m_fupdates},
      {"dynamic updates", &btDbvtBroadphase::m_dupdates}, {"cleanup updates", &btDbvtBroadphase::m_cupdates},
      {"new pairs", &btDbvtBroadphase::m_newpairs},       {"fixed left", &btDbvtBroadphase::m_fixedleft},
      {"parse id", &btDbvtBroadphase::m_pid},             {"cleanup index", &btDbvtBroadphase::m_cid},
      {"proxy id", &btDbvtBroadphase::m_gid}};
  for (const auto& [name, field] : counts) EXPECT_EQ(used.*field, made.*field) << name;
  EXPECT_EQ(used.m_updates_call, made.m_updates_call);
  EXPECT_EQ(used.m_updates_done, made.m_updates_done);
  EXPECT_EQ(used.m_updates_ratio, made.m_updates_ratio);
  EXPECT_EQ(used.m_prediction, made.m_prediction);
  EXPECT_EQ(used.m_deferedcollide, made.m_deferedcollide) << "pairs are the sweep's, never the accelerator's";
  EXPECT_EQ(used.m_needcleanup, made.m_needcleanup);
  for (int stage = 0; stage <= btDbvtBroadphase::STAGECOUNT; ++stage)
    EXPECT_EQ(used.m_stageRoots[stage], nullptr) << "stage " << stage;
  for (const btDbvt& tree : used.m_sets) {
    EXPECT_EQ(tree.m_root, nullptr);
    EXPECT_EQ(tree.m_leaves, 0);
    EXPECT_EQ(tree.m_free, nullptr);
    EXPECT_EQ(tree.m_lkhd, made.m_sets[0].m_lkhd);
    EXPECT_EQ(tree.m_opath, made.m_sets[0].m_opath);
  }
}

}  // namespace

class PhysicsWorld : public PhysicsTest {
 protected:
  // Boxes in a row 3 units apart, stepped past the gate; their broadphase
  // handles' ids in the order the boxes came.
  std::vector<int> Boxes(int count) {
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
      HOBJECT box = Mesh("props\\crate.x", {3.0f * static_cast<float>(i), 3, 0});
      Physics.AddBoxBody(box, 8.0f);
      boxes.push_back(box);
      ids.push_back(box->pbtRigidBody->getBroadphaseHandle()->m_uniqueId);
    }
    PastTheGate();
    return ids;
  }
  void LeaveAndEnter() {
    Physics.OnLeaveWorld();
    for (HOBJECT box : boxes) Engine.DeleteObject(box);
    boxes.clear();
    MainGame.m_nFrame = 0;
    Physics.OnEnterWorld();
  }
  std::vector<HOBJECT> boxes;
};

TEST_F(PhysicsWorld, EnteringMakesTheWorldOverItsBoundsWithGravityTen) {
  physics_testing::ExpectNear(Physics.m_vWorldMin, {-4400.0f, -1000.0f, -4400.0f}, 0, "the bounds");
  physics_testing::ExpectNear(Physics.m_vWorldMax, {4400.0f, 1000.0f, 4400.0f}, 0, "the bounds");
  ASSERT_TRUE(Physics.m_broadphase && Physics.m_dispatcher && Physics.m_constraintSolver &&
              Physics.m_collisionConfiguration && Physics.m_ghostPairCallback);
  EXPECT_EQ(Physics.m_dynamicsWorld->getGravity(), btVector3(0.0f, -10.0f, 0.0f));
  EXPECT_FLOAT_EQ(Physics.m_dynamicsWorld->getDispatchInfo().m_allowedCcdPenetration, 0.005f);
  EXPECT_EQ(Physics.m_dynamicsWorld->getBroadphase(), Physics.m_broadphase);
  EXPECT_FALSE(Physics.m_bTreeProxiesCreated) << "the first step makes them";
  EXPECT_EQ(Physics.m_fMassFactor, 1.0f);

  Physics.OnLeaveWorld();
  EXPECT_TRUE(NoWorldPointers());
  Physics.Update();
  EXPECT_STREQ(Console.GetLine(0), "!m_dynamicsWorld");
}

struct FailureCase {
  const char* name;
  PhysicsWorldPart part;
  const char* line;  // the newest log line
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WorldCreationFailure : public PhysicsTest, public testing::WithParamInterface<FailureCase> {};

// Each part is made on the ones before it: the first missing one ends the
// creation with its line, and nothing made before it is kept.
TEST_P(WorldCreationFailure, LogsThePartFreesWhatWasMadeAndLeavesEveryPointerNull) {
  const FailureCase& c = GetParam();
  Physics.OnLeaveWorld();
  Physics.m_FailingPart = c.part;
  Physics.OnEnterWorld();
  Physics.m_FailingPart = PhysicsWorldPart::None;
  EXPECT_STREQ(Console.GetLine(0), c.line);
  EXPECT_TRUE(NoWorldPointers());
  EXPECT_FALSE(Physics.HasWorld());
  HOBJECT box = Mesh("props\\crate.x", {0, 10, 0});
  Physics.AddBoxBody(box, 8.0f);
  EXPECT_STREQ(Console.GetLine(0), "!m_dynamicsWorld - CRASH in 3... 2... 1...");
  EXPECT_EQ(box->pbtRigidBody, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, WorldCreationFailure,
    testing::Values(
        FailureCase{"CollisionConfiguration", PhysicsWorldPart::CollisionConfiguration,
                    "  m_collisionConfiguration FAILED"},
        FailureCase{"Dispatcher", PhysicsWorldPart::Dispatcher, "  m_dispatcher FAILED"},
        FailureCase{"Broadphase", PhysicsWorldPart::Broadphase, "  m_broadphase FAILED"},
        FailureCase{"ConstraintSolver", PhysicsWorldPart::ConstraintSolver, "  m_constraintSolver FAILED"},
        FailureCase{"World", PhysicsWorldPart::World, ""}),
    [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

TEST_F(PhysicsWorld, AFailedWorldLogsItsFatalLineBeforeAnEmptyOne) {
  Physics.OnLeaveWorld();
  Physics.m_FailingPart = PhysicsWorldPart::World;
  Physics.OnEnterWorld();
  Physics.m_FailingPart = PhysicsWorldPart::None;
  EXPECT_STREQ(Console.GetLine(1), "FATAL: m_dynamicsWorld NOT CREATED!");
}

// Nothing moves while the world frame is at most 44, yet the body counts;
// 60 frames of 1/60 s of free fall from rest drop it g (1 + ... + 60) /
// 3600 = 5.08 with the library's fixed steps.
TEST_F(PhysicsWorld, ABoxFallsOnlyAfterWorldFrame44) {
  HOBJECT box = Mesh("props\\crate.x", {0, 10, 0});
  Physics.AddBoxBody(box, 8.0f);
  Frames(45);
  EXPECT_EQ(MainGame.m_nFrame, 45u);
  EXPECT_EQ(box->position.y, 10.0f);
  EXPECT_EQ(Variable("NumPhysicsObjects"), 1.0f);
  EXPECT_EQ(Variable("NumActivePhysicsObjects"), 1.0f);
  Frames(60);
  EXPECT_NEAR(box->position.y, 10.0f - 10.0f * 1830.0f / 3600.0f, 1e-3f);
  EXPECT_NEAR(box->position.y, 4.92f, 0.005f);
}

// The static ground counts in neither figure; the box comes to rest on it
// and sleeps, and the figures say so.
TEST_F(PhysicsWorld, ABoxComesToRestOnTheGroundAndSleeps) {
  Ground();
  HOBJECT box = Mesh("props\\crate.x", {0, 3, 0});
  Physics.AddBoxBody(box, 8.0f);
  PastTheGate();
  Frames(240);
  EXPECT_NEAR(box->position.y, 0.5f, 0.05f) << "on the ground";
  EXPECT_EQ(box->pbtRigidBody->getActivationState(), ISLAND_SLEEPING);
  EXPECT_EQ(Variable("NumPhysicsObjects"), 1.0f);
  EXPECT_EQ(Variable("NumActivePhysicsObjects"), 0.0f);
}

struct SubStepCase {
  const char* name;
  float frame;
  int subSteps;
};
void PrintTo(const SubStepCase& c, std::ostream* out) { *out << c.name; }

class SubSteps : public PhysicsTest, public testing::WithParamInterface<SubStepCase> {};

// Compared in single precision: exactly 1/60 s is one sub-step.
TEST_P(SubSteps, FollowTheFrameTime) {
  const SubStepCase& c = GetParam();
  g_Settings.Debug = 1;
  Frames(1, c.frame);
  g_Settings.Debug = 0;
  EXPECT_STREQ(Console.GetLine(0), ("      setting maxSubSteps to " + std::to_string(c.subSteps)).c_str());
}

INSTANTIATE_TEST_SUITE_P(Frames, SubSteps,
                         testing::Values(SubStepCase{"ExactlyOneSixtieth", 1.0f / 60.0f, 1},
                                         SubStepCase{"Point0167", 0.0167f, 2},
                                         SubStepCase{"ExactlyOneThirtieth", 1.0f / 30.0f, 2},
                                         SubStepCase{"Point034", 0.034f, 3}, SubStepCase{"HalfASecond", 0.5f, 3}),
                         [](const testing::TestParamInfo<SubStepCase>& p) { return p.param.name; });

TEST_F(PhysicsWorld, TheDebugStepLogsTheFrameTimeAndTheStep) {
  PastTheGate();
  g_Settings.Debug = 1;
  Frames(1, 0.034f);
  g_Settings.Debug = 0;
  EXPECT_STREQ(Console.GetLine(3), "      Engine.m_fFrameTime == 0.034000");
  EXPECT_STREQ(Console.GetLine(2), "      setting maxSubSteps to 3");
  EXPECT_STREQ(Console.GetLine(1), "      b4 m_dynamicsWorld->stepSimulation");
  EXPECT_STREQ(Console.GetLine(0), "      after m_dynamicsWorld->stepSimulation");
}

// A frame of 0.5 s is cut to 0.2 s, of which three sub-steps of 1/60 s
// are simulated: the box falls at 10 x 3 / 60 afterwards.
TEST_F(PhysicsWorld, ALongFrameSimulatesAtMostThreeFixedSteps) {
  HOBJECT box = Mesh("props\\crate.x", {0, 10, 0});
  Physics.AddBoxBody(box, 8.0f);
  PastTheGate();
  Frames(1, 0.5f);
  EXPECT_NEAR(box->pbtRigidBody->getLinearVelocity().y(), -0.5f, 1e-4f);
  EXPECT_EQ(Physics.m_fPhysicsFrameTime, 0.5f) << "the frame time itself is kept";
}

TEST_F(PhysicsWorld, TheSwitchesStopTheStepOrTheWholeFrame) {
  HOBJECT box = Mesh("props\\crate.x", {0, 10, 0});
  Physics.AddBoxBody(box, 8.0f);
  PastTheGate();
  g_Settings.UpdateStepSimulation = 0;
  Frames(10);
  EXPECT_EQ(box->position.y, 10.0f) << "no step";
  EXPECT_EQ(Variable("NumPhysicsObjects"), 1.0f) << "the rest of the frame runs";
  g_Settings.UpdateStepSimulation = 1;
  g_Settings.UpdatePhysics = 0;
  Console.SetVariable("NumPhysicsObjects", 7.0f);
  Frames(10);
  EXPECT_EQ(box->position.y, 10.0f);
  EXPECT_EQ(Variable("NumPhysicsObjects"), 7.0f) << "nothing of the frame runs";
  g_Settings.UpdatePhysics = 1;
  Frames(1);
  EXPECT_LT(box->position.y, 10.0f);
}

// Wheels are placed by their vehicles, static and lent bodies never move:
// neither is counted nor read back.
TEST_F(PhysicsWorld, OnlyDynamicBodiesOtherThanWheelsAreReadBack) {
  HOBJECT wheel = Mesh("props\\wheel.x", {0, 10, 0});
  Physics.AddBoxBody(wheel, 8.0f);
  wheel->bWheel = true;
  HOBJECT shelf = Mesh("props\\shelf.x", {5, 10, 0});
  Physics.AddBoxBody(shelf, 0.0f);
  HOBJECT box = Mesh("props\\crate.x", {10, 10, 0});
  Physics.AddBoxBody(box, 8.0f);
  PastTheGate();
  Frames(30);
  EXPECT_EQ(wheel->position.y, 10.0f);
  EXPECT_LT(wheel->pbtRigidBody->getWorldTransform().getOrigin().y(), 10.0f) << "its body fell all the same";
  EXPECT_EQ(shelf->position.y, 10.0f);
  EXPECT_LT(box->position.y, 10.0f);
  EXPECT_EQ(Variable("NumPhysicsObjects"), 1.0f);
}

TEST_F(PhysicsWorld, TheFirstStepMakesTheTreeProxies) {
  Frames(1);
  EXPECT_TRUE(Physics.m_bTreeProxiesCreated);
  for (const TreeProxy& proxy : Physics.m_TreeProxies) {
    ASSERT_NE(proxy.pBody, nullptr);
    EXPECT_TRUE(Physics.m_dynamicsWorld->getCollisionObjectArray().findLinearSearch(proxy.pBody) <
                Physics.m_dynamicsWorld->getNumCollisionObjects());
  }
}

// Leaving frees every body with its shapes and motion state, the objects'
// constraints, the proxies and the character before the world; ten
// rounds leave nothing behind.
TEST_F(PhysicsWorld, TenEntriesAndExitsWithBodiesProxiesAndTheCharacterLeaveNothing) {
  Physics.OnLeaveWorld();
  for (int round = 0; round < 10; ++round) {
    Physics.OnEnterWorld();
    MainGame.m_nFrame = 0;
    Ground();
    HOBJECT box = Mesh("props\\crate.x", {0, 3, 0});
    Physics.AddBoxBody(box, 8.0f);
    HOBJECT barrel = Mesh("props\\barrel.x", {3, 3, 0});
    BodyParams cylinder;
    cylinder.nKind = 2;
    Physics.CreateObjectBody(barrel, &cylinder);
    // An object's constraint, freed with its body.
    box->pbtConstraint[0] = new btPoint2PointConstraint(*box->pbtRigidBody, btVector3(0, 1, 0));
    Physics.m_dynamicsWorld->addConstraint(box->pbtConstraint[0]);
    Physics.CreatePlayerCharacter({5, 1, 5});
    Frames(50);
    Physics.OnLeaveWorld();
    EXPECT_TRUE(NoWorldPointers());
    EXPECT_FALSE(box->pbtRigidBody || box->pbtMotionState || box->pbtShape || box->pbtCompound ||
                 box->pbtConstraint[0]);
    EXPECT_EQ(barrel->pbtRigidBody, nullptr);
    for (const TreeProxy& proxy : Physics.m_TreeProxies) EXPECT_EQ(proxy.pBody, nullptr);
    // The objects outlive the world; removing their bodies then is safe.
    Physics.RemoveObjectBody(box);
    Engine.DeleteObject(box);
    Engine.DeleteObject(barrel);
  }
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "the leak check found blocks no one holds";
#endif
  Physics.OnEnterWorld();
}

// Each part alone on an object, with no body beside it, still goes at the
// leave, and so do the body flags; a slot not in use is walked too.
TEST_F(PhysicsWorld, LeavingFreesEachLonePartAndClearsTheBodyFlags) {
  struct Case {
    const char* part;
    void (*give)(StrObject&);
    bool (*left)(const StrObject&);
  };
  const Case cases[] = {
      {"shape", [](StrObject& o) { o.pbtShape = new btBoxShape(btVector3(1, 1, 1)); },
       [](const StrObject& o) { return o.pbtShape != nullptr; }},
      {"compound", [](StrObject& o) { o.pbtCompound = new btCompoundShape; },
       [](const StrObject& o) { return o.pbtCompound != nullptr; }},
      {"motion state", [](StrObject& o) { o.pbtMotionState = new btDefaultMotionState; },
       [](const StrObject& o) { return o.pbtMotionState != nullptr; }},
      {"static flag", [](StrObject& o) { o.bStaticBody = true; }, [](const StrObject& o) { return o.bStaticBody; }},
      {"kinematic flag", [](StrObject& o) { o.bKinematic = true; }, [](const StrObject& o) { return o.bKinematic; }},
  };
  for (const Case& c : cases) {
    Physics.OnEnterWorld();
    HOBJECT box = Mesh("props\\crate.x", {0, 3, 0});
    StrObject& unused = Engine.m_Objects[MAX_OBJECTS - 1];
    ASSERT_FALSE(unused.bUsed);
    c.give(*box);
    c.give(unused);
    Physics.OnLeaveWorld();
    EXPECT_FALSE(c.left(*box)) << c.part;
    EXPECT_FALSE(c.left(unused)) << c.part << " on a slot not in use";
    Engine.DeleteObject(box);
  }
  Physics.OnEnterWorld();
}

// The broadphase a left world leaves empty serves the next world over the
// same bounds, made as new again: the next world's proxies get the ids the
// first world's new broadphase gave (the leave freed them the other way
// round), with fewer proxies than before and then more, its free handles
// and its ray accelerator start where a new one's do, and rays find the
// new bodies.
TEST_F(PhysicsWorld, TheNextWorldTakesTheLeftBroadphaseMadeAsNew) {
  const std::vector<int> first = Boxes(5);
  const btAxisSweep3* broadphase = Physics.m_broadphase;
  LeaveAndEnter();
  ASSERT_EQ(Physics.m_broadphase, broadphase) << "kept for the next world";
  EXPECT_EQ(Boxes(3), std::vector<int>(first.begin(), first.begin() + 3));
  btCollisionWorld::ClosestRayResultCallback hit({3, 10, 0}, {3, -10, 0});
  Physics.m_dynamicsWorld->rayTest(hit.m_rayFromWorld, hit.m_rayToWorld, hit);
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_collisionObject, boxes[1]->pbtRigidBody);
  LeaveAndEnter();
  EXPECT_EQ(Boxes(5), first);

  LeaveAndEnter();
  const btAxisSweep3 made(ToBt(Physics.m_vWorldMin), ToBt(Physics.m_vWorldMax));
  ExpectSameStart(SweepAccelerator::Of(*Physics.m_broadphase), SweepAccelerator::Of(made));
  EXPECT_EQ(Physics.m_broadphase->getNumHandles(), 0);
  EXPECT_EQ(SweepHandles::FreeChain(*Physics.m_broadphase), SweepHandles::FreeChain(made))
      << "every free handle chained to the next, the last to none";
}

// A world over other bounds gets a broadphase over its own, and the next
// world over the first bounds one over those again.
TEST_F(PhysicsWorld, AWorldOverOtherBoundsGetsABroadphaseOverThem) {
  const math::Float3 min = Physics.m_vWorldMin, max = Physics.m_vWorldMax;
  const math::Float3 smallMin{-100.0f, -50.0f, -100.0f}, smallMax{100.0f, 50.0f, 100.0f};
  for (const auto& [lo, hi] : {std::pair{smallMin, smallMax}, std::pair{min, max}}) {
    Physics.m_vWorldMin = lo;
    Physics.m_vWorldMax = hi;
    LeaveAndEnter();
    btVector3 covered[2];
    Physics.m_broadphase->getBroadphaseAabb(covered[0], covered[1]);
    physics_testing::ExpectNear(covered[0], ToBt(lo), 0, "the lower bounds");
    physics_testing::ExpectNear(covered[1], ToBt(hi), 0, "the upper bounds");
  }
}

TEST_F(PhysicsWorld, EnteringAgainLeavesTheOldWorldFirst) {
  HOBJECT box = Mesh("props\\crate.x", {0, 3, 0});
  Physics.AddBoxBody(box, 8.0f);
  Physics.OnEnterWorld();
  ASSERT_TRUE(Physics.HasWorld());
  EXPECT_EQ(box->pbtRigidBody, nullptr) << "its body went with the old world";
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), 0);
}

TEST_F(PhysicsWorld, LeavingClearsTheVehicleDefinitionCount) {
  Physics.m_dwVehicleDscs = 3;
  Physics.OnLeaveWorld();
  EXPECT_EQ(Physics.m_dwVehicleDscs, 0u);
}

