// Live tuning of the chassis box from the console, and the physics debug
// overlay within "DrawPhysics" metres of the camera.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/frame/console_commands.h"
#include "physics/tuning.h"
#include "render/camera.h"
#include "tests/physics/cab_fixture.h"

using physics_testing::CabTest;

namespace {

// The camera stands 10 behind the origin at height 1.6 and looks along +z, so a tractor at (0,
// 1.6, 0) is straight ahead and is the one the console commands change.
class Tuning : public CabTest {
 protected:
  void SetUp() override {
    CabTest::SetUp();
    InstallConsoleCommands();
    DefineTractor();
    Ground();
    Camera.m_vPosition = {0.0f, 1.6f, -10.0f};
    Camera.m_vForward = {0.0f, 0.0f, 1.0f};
  }
  // The setting is global; left above 0, it would have later tests draw the overlay too.
  void TearDown() override {
    g_Settings.DrawPhysics = 0;
    CabTest::TearDown();
  }
  // The command on the vehicle the camera looks at.
  static void Tune(const char* command, const char* value) {
    Console.UpdatePlacementVariables();
    Console.ProcessCommand(command, value, false);
  }
  // Bullet keeps a box's half extents less its collision margin; this call adds the margin back,
  // so the values compare directly with the sizes asked for.
  static btVector3 HalfExtents(HOBJECT vehicle) { return vehicle->hTruck->pChassisBox->getHalfExtentsWithMargin(); }
  static size_t LineDraws() {
    size_t n = 0;
    // Counts the draws whose first vertex buffer is the physics line buffer, passing over draws
    // without one. The list holds the whole frame's draws, so the count adds up over several
    // DrawPhysicsDebug calls.
    for (const gpu::DrawCall& d : ThisFrame().draws)
      if (!d.vertexBuffers.empty() && d.vertexBuffers[0].buffer == Physics.m_pPhysicsLineVB->Id()) ++n;
    return n;
  }
};

}  // namespace

TEST_F(Tuning, PScaleYGivesTheLookedAtTractorsChassisThatHalfHeightWhateverItsMesh) {
  HOBJECT tractor = AddTractor({0.0f, 1.6f, 0.0f});
  ASSERT_TRUE(Build(tractor));
  ASSERT_EQ(Physics.GetLookAtVehicle(), tractor);
  const btVector3 before = HalfExtents(tractor);
  Tune("PScaleY", "1.5");
  // The height is taken as given, not multiplied by the mesh's: 1.5 is the new half height. The
  // width, in contrast, is a factor: (0.75 + 0.1) x 2 = 1.7.
  EXPECT_EQ(HalfExtents(tractor).y(), 1.5f);
  EXPECT_FLOAT_EQ(HalfExtents(tractor).x(), before.x());
  // The box was made anew, so the body must hold the truck's present shape and not the one it
  // replaced.
  EXPECT_EQ(tractor->hTruck->m_carChassis->getCollisionShape(), tractor->hTruck->pChassisShape);
  Tune("PScaleX", "2");
  EXPECT_FLOAT_EQ(HalfExtents(tractor).x(), (0.75f + 0.1f) * 2.0f) << "the half width plus 0.1, scaled";
  Tune("PTransY", "0.25");
  // The box is child 0 of a compound shape, so PTransY shifts the box within the shape and leaves
  // the body's origin alone.
  const btTransform child = tractor->hTruck->pChassisShape->getChildTransform(0);
  EXPECT_FLOAT_EQ(child.getOrigin().y(), 0.25f);
  VehicleBoxTuning box;
  ASSERT_TRUE(GetVehicleDscPhysicsBox(tractor, &box));
  EXPECT_EQ(box.scale.y, 1.5f);
  EXPECT_EQ(box.up, 0.25f);
}

TEST_F(Tuning, TuningOneTractorRebuildsEveryTractorOfItsFileAndKeepsTheirMass) {
  HOBJECT first = AddTractor({0.0f, 1.6f, 0.0f});
  HOBJECT second = AddTractor({10.0f, 1.6f, 0.0f});
  ASSERT_TRUE(Build(first));
  ASSERT_TRUE(Build(second));
  btRigidBody* chassis = second->hTruck->m_carChassis;
  // Mass and inertia are noted before the change, since a rebuilt shape could easily bring a new
  // inertia with it.
  const float inverseMass = chassis->getInvMass();
  const btVector3 inertia = chassis->getLocalInertia();
  VehicleBoxTuning box;
  ASSERT_TRUE(GetVehicleDscPhysicsBox(first, &box));
  box.scale.z = 0.5f;
  SetVehicleDscPhysicsBox(box, first);
  // The mesh reaches from z -2.0 to 1.8, so it is 3.8 long; scaled by 0.5 and halved, that gives
  // 0.95. The change was made through the first tractor and is read from the second.
  EXPECT_FLOAT_EQ(HalfExtents(second).z(), 3.8f * 0.5f * 0.5f);
  EXPECT_EQ(chassis->getInvMass(), inverseMass);
  EXPECT_EQ(chassis->getLocalInertia(), inertia);
  Frames(10);  // steps on the new shapes; the old ones are gone
  EXPECT_EQ(second->hTruck->m_carChassis->getCollisionShape(), second->hTruck->pChassisShape);
}

TEST_F(Tuning, DrawPhysicsZeroDrawsNothingAndFiftyOnlyWhatLiesWithinFiftyMetres) {
  // From the origin the crates are about 10 and 80 away, so a range of 50 takes in the first alone
  // and 100 takes in both.
  Camera.m_vPosition = {0.0f, 0.0f, 0.0f};
  HOBJECT near = Mesh("props\\crate.x", {0.0f, 1.0f, 10.0f});
  HOBJECT far = Mesh("props\\crate.x", {0.0f, 1.0f, 80.0f});
  Physics.AddBoxBody(near, 8.0f);
  Physics.AddBoxBody(far, 8.0f);
  ASSERT_TRUE(near->pbtRigidBody && far->pbtRigidBody);
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  g_Settings.DrawPhysics = 0;
  DrawPhysicsDebug(context);
  EXPECT_EQ(LineDraws(), 0u);
  g_Settings.DrawPhysics = 50;
  DrawPhysicsDebug(context);
  // Each line is a draw of its own: 12 box edges and 3 axes make 15.
  EXPECT_EQ(LineDraws(), 12u + 3u) << "the near crate's box edges and its axes while awake";
  far->pbtRigidBody->setActivationState(ISLAND_SLEEPING);
  g_Settings.DrawPhysics = 100;
  DrawPhysicsDebug(context);
  // The count still holds the 15 of the call before: 15 + 15 for the near crate twice and 12 for
  // the sleeping one, 42 in all.
  EXPECT_EQ(LineDraws(), 2 * 15u + 12u) << "the far crate asleep: its box alone";
}
