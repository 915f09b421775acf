// The loader's bale grab, driven: a bale before the tool is taken when the
// loader drives into it, held by its three joints while the loader drives
// on, kept while it backs away with the bale lifted and the arm lowered,
// and let go when it backs away with the bale set down; a held bale that
// is deleted leaves no joints behind.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include "physics/loader_grab.h"
#include "player/player.h"
#include "render/mesh_sockets.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/player_seat.h"
#include "tests/support/truck_driver.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr const char* kLoaderMesh = "vehicles\\tractor.x";  // the fixture's tractor
constexpr math::Float3 kToolAt{0.0f, -0.9f, 2.4f};  // in the loader's space, below and ahead of its front

StrMeshSocket* FindSocket(const char* mesh, const char* name) {
  for (uint32_t i = 0; i < MeshSockets.m_nFiles; ++i) {
    StrSocketFile& file = MeshSockets.m_Files[i];
    if (std::strcmp(file.szMeshFileName, mesh) != 0) continue;
    for (uint32_t k = 0; k < file.dwSockets; ++k)
      if (std::strcmp(file.sockets[k].szName, name) == 0) return &file.sockets[k];
  }
  return nullptr;
}

}  // namespace

class LoaderGrab : public physics_testing::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    Ground();
    VehicleDsc& d = DefineTractor();
    d.traktor = 0;
    d.frontloader_manure = 1;
    // The arm and the tool are attachments: their placement names them.
    game.Write("vehicles/arm.x", physics_testing::BoxMeshX({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));
    game.Write("vehicles/tool.x", physics_testing::BoxMeshX({-0.8f, -0.1f, -0.2f}, {0.8f, 0.1f, 0.2f}));
    Socket(kLoaderMesh, "loader_arm", {0.0f, 0.0f, 1.5f});
    Socket(kLoaderMesh, "loader_tool", kToolAt);
    AddLoaderSlot(d, "vehicles\\arm.x", "loader_arm", d.frontloader);
    AddLoaderSlot(d, "vehicles\\tool.x", "loader_tool", d.frontloader_ext);
    loader = AddTractor({0.0f, 1.7f, 0.0f});
    ASSERT_TRUE(loader && Build(loader));
    ASSERT_EQ(loader->hTruck->bManureLoader, 1);
    arm = loader->hTruck->hAttachments[0];
    tool = loader->hTruck->hAttachments[1];
    ASSERT_TRUE(arm && tool);
    Frames(120);
    ASSERT_EQ(loader->hTruck->hLoaderTool, tool);
    const math::Float3 ahead = GrabPoint(loader, 0.0f);
    bale = Mesh("props\\hay.x", {ahead.x, 0.56f, ahead.z + 0.2f}, {-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f});
    Physics.CreateObjectBody(bale, nullptr);
    ASSERT_TRUE(bale->bBale && bale->pbtRigidBody);
    Frames(30);  // the bale settles
    // The grab reads the speed of the player's vehicle: the player sits in
    // the loader, the driver steers it.
    ASSERT_TRUE(testing_support::SeatPlayer(loader));
    driver.Enter(loader);
  }
  void TearDown() override {
    driver.Exit();
    testing_support::UnseatPlayer();
    VehicleTest::TearDown();
  }
  static void AddLoaderSlot(VehicleDsc& d, const char* mesh, const char* socket, uint8_t (&flags)[kMaxVehicleSlots]) {
    flags[d.dwAttachments] = 1;
    AttachmentSlot slot = d.Attachment(d.dwAttachments++);
    std::strcpy(slot.szMesh, mesh);
    std::strcpy(slot.szSocket, socket);
  }
  // The arm's lift stands in as the tool's socket moving in the loader's space.
  void PlaceTool() {
    StrMeshSocket* socket = FindSocket(kLoaderMesh, "loader_tool");
    ASSERT_TRUE(socket);
    // The files give a point as x, z, y.
    socket->p1 = toolAt.x;
    socket->p2 = toolAt.z;
    socket->p3 = toolAt.y;
  }
  void Drive(int frames) {
    for (int i = 0; i < frames; ++i) {
      PlaceTool();
      driver.Frame(kFrame);
      testing_support::FollowVehicle();
    }
  }
  math::Float3 BaleInLoader() const {
    math::Float3 local;
    Engine.WorldToLocal(loader, bale->position, &local);
    return local;
  }
  HTRUCK& Loader() { return *loader->hTruck; }

  HOBJECT loader = nullptr, arm = nullptr, tool = nullptr, bale = nullptr;
  math::Float3 toolAt = kToolAt;
  testing_support::TruckDriver driver;
};

// Taken at 0.5 m/s forward or more, the bale is held by three joints of
// 1840 solver iterations, weighs 60 kg, and keeps its place before the
// tool while the loader drives 10 m.
TEST_F(LoaderGrab, ABaleTakenDrivingForwardStaysAtTheToolForTenMetres) {
  driver.SetThrottle(0.2f);
  const math::Float3 start = loader->position;
  for (int i = 0; i < 300 && !Loader().hGrabbed; ++i) Drive(1);
  ASSERT_EQ(Loader().hGrabbed, bale);
  EXPECT_GE(Player.m_fSpeed, 0.5f);
  for (btGeneric6DofConstraint* joint : Loader().pGrabJoints) {
    ASSERT_TRUE(joint);
    EXPECT_EQ(joint->getOverrideNumSolverIterations(), 1840);
  }
  EXPECT_FLOAT_EQ(1.0f / bale->pbtRigidBody->getInvMass(), 60.0f);
  const math::Float3 held = BaleInLoader();
  float farthest = 0.0f;
  while (math::Length(loader->position - start) < 10.0f && farthest < 1.0f) {
    Drive(1);
    farthest = std::max(farthest, math::Length(BaleInLoader() - held));
  }
  EXPECT_GE(math::Length(loader->position - start), 10.0f);
  EXPECT_LT(farthest, 0.15f) << "the joints hold the bale at the tool";
  EXPECT_EQ(Loader().hGrabbed, bale);
}

// Backing away releases the bale unless it is lifted clear with the arm
// lowered; set down on the ground, backing away faster than 0.3 lets it go.
TEST_F(LoaderGrab, BackingAwayReleasesTheBaleOnlyWhenItIsSetDown) {
  driver.SetThrottle(0.2f);
  for (int i = 0; i < 300 && !Loader().hGrabbed; ++i) Drive(1);
  ASSERT_EQ(Loader().hGrabbed, bale);
  driver.SetThrottle(0.0f);
  driver.SetBrake(1.0f);
  for (int i = 0; i < 60; ++i) {
    toolAt.y += 0.5f / 60.0f;  // lifting it half a metre
    Drive(1);
  }
  Drive(60);
  ASSERT_GT(bale->position.y, 0.9f) << "lifted clear of the ground";
  Loader().fLoaderArmAngle = -0.9f;
  driver.SetBrake(0.0f);
  driver.SetReverse(true);
  driver.SetThrottle(0.3f);
  for (int i = 0; i < 120 && Player.m_fSpeed > -0.5f; ++i) Drive(1);
  ASSERT_LT(Player.m_fSpeed, -0.3f);
  EXPECT_EQ(Loader().hGrabbed, bale) << "kept while it hangs free";
  EXPECT_EQ(Loader().fGrabFree, 1.0f);

  driver.SetThrottle(0.0f);
  driver.SetBrake(1.0f);
  for (int i = 0; i < 60; ++i) {
    toolAt.y -= 0.45f / 60.0f;  // it sags the rest onto the ground
    Drive(1);
  }
  Drive(60);
  ASSERT_EQ(Loader().hGrabbed, bale);
  EXPECT_EQ(Loader().fGrabFree, 0.0f) << "resting on the ground";
  driver.SetBrake(0.0f);
  driver.SetThrottle(0.6f);
  for (int i = 0; i < 240 && Loader().hGrabbed; ++i) Drive(1);
  EXPECT_FALSE(Loader().hGrabbed);
  EXPECT_LT(Player.m_fSpeed, -0.3f);
  for (btGeneric6DofConstraint* joint : Loader().pGrabJoints) EXPECT_FALSE(joint);
  EXPECT_FLOAT_EQ(1.0f / bale->pbtRigidBody->getInvMass(), 60.0f);
  EXPECT_EQ(bale->pbtRigidBody->getDeactivationTime(), 5.0f) << "slow to fall asleep again";
}

// Deleted while held (sold, loaded over), the bale is let go first: its
// joints do not outlive its body.
TEST_F(LoaderGrab, AHeldBaleThatIsDeletedIsReleasedFirst) {
  GrabBale(loader, bale);
  ASSERT_EQ(Loader().hGrabbed, bale);
  const int joints = Physics.m_dynamicsWorld->getNumConstraints();
  Engine.DeleteObject(bale);
  EXPECT_FALSE(Loader().hGrabbed);
  for (btGeneric6DofConstraint* joint : Loader().pGrabJoints) EXPECT_FALSE(joint);
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumConstraints(), joints - 3);
  Drive(10);  // the world steps without the bale
}

// A second grab is refused while one is held, and a bale without a body
// is never taken.
TEST_F(LoaderGrab, AGrabIsRefusedWhileHoldingOrForABaleWithoutABody) {
  HOBJECT loose = Mesh("props\\hay.x", {5.0f, 0.6f, 5.0f});
  loose->bBale = true;
  GrabBale(loader, loose);
  EXPECT_FALSE(Loader().hGrabbed);
  GrabBale(loader, bale);
  btGeneric6DofConstraint* first = Loader().pGrabJoints[0];
  Physics.CreateObjectBody(loose, nullptr);
  GrabBale(loader, loose);
  EXPECT_EQ(Loader().hGrabbed, bale);
  EXPECT_EQ(Loader().pGrabJoints[0], first);
  ReleaseGrab(loader);
  EXPECT_FALSE(Loader().hGrabbed);
}

// A teleported tractor lets go of its bale, puts it before the grab at the
// new place, and takes it again in the next physics frame.
TEST_F(LoaderGrab, ATeleportedTractorTakesItsBaleAlongAndGrabsItAgain) {
  Loader().bTraktor = 1;
  driver.SetThrottle(0.2f);
  for (int i = 0; i < 300 && !Loader().hGrabbed; ++i) Drive(1);
  ASSERT_EQ(Loader().hGrabbed, bale);
  driver.SetThrottle(0.0f);
  Orientation east;
  east.SetIdentity();
  const math::Float3 along{1.0f, 0.0f, 0.0f};
  east.SetForward(&along);
  TeleportTruck(loader, {30.0f, 1.7f, 20.0f}, east);
  EXPECT_EQ(Loader().hGrabbed, nullptr);
  EXPECT_EQ(Loader().hPendingHeld, bale);
  // Our composition: the grab point plus 0.3 ahead and 0.25 up.
  const math::Float3 expected = GrabPoint(loader, 0.0f) + along * 0.3f + math::Float3{0.0f, 0.25f, 0.0f};
  EXPECT_LT(math::Length(bale->position - expected), 1e-3f);
  EXPECT_NEAR(std::fabs(math::Dot(bale->orientation.up, east.right)), 1.0f, 1e-3f) << "on its side";
  Drive(1);
  EXPECT_EQ(Loader().hPendingHeld, nullptr);
  EXPECT_EQ(Loader().hGrabbed, bale) << "grabbed again";
}
