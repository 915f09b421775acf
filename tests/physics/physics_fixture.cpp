/*
 * Gives each test a fresh Bullet world over a temporary game folder whose meshes are boxes. SetUp
 * constructs the engine and enters the world; Mesh then writes a box file if there is none and
 * adds an object of it, and Frames steps the world. The mesh managers and the world frame counter
 * are global, so SetUp resets them before it enters the world.
 */
#include "tests/physics/physics_fixture.h"

#include <algorithm>
#include <cstring>

#include "engine/main_game.h"
#include "platform/os/clock.h"
#include "render/mesh_mgr.h"
#include "render/skin_mesh_mgr.h"
#include "tests/support/box_mesh.h"

namespace physics_testing {

void ExpectNear(const math::Float3& a, const math::Float3& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

void ExpectNear(const btVector3& a, const btVector3& b, float tolerance, const char* what) {
  ExpectNear(math::Float3{a.x(), a.y(), a.z()}, math::Float3{b.x(), b.y(), b.z()}, tolerance, what);
}

std::string BoxMeshX(const math::Float3& min, const math::Float3& max) {
  return testing_support::BoxMeshX(min, max, "plain.dds");
}

void PhysicsTest::SetUp() {
  os::UseVirtualClock(true);
  Engine.Construct();
  // Each test writes its own meshes and models: one cached by an earlier
  // test of the same file name (with the physics shape it was lent) would
  // stand in.
  MeshMgr.DeleteAllMeshes();
  SkinMeshMgr.FreeAll();
  MainGame.m_nFrame = 0;
  Physics.OnEnterWorld();
  ASSERT_TRUE(Physics.HasWorld());
}

void PhysicsTest::TearDown() { Physics.OnLeaveWorld(); }

HOBJECT PhysicsTest::Mesh(const char* file, const math::Float3& position, const math::Float3& min,
                          const math::Float3& max) {
  std::string host = file;
  std::replace(host.begin(), host.end(), '\\', '/');
  // A file already there is kept, so a second call with the same name ignores its corners and
  // shares the first box.
  if (!game.Exists(host)) game.Write(host, BoxMeshX(min, max));
  StrAddObjectParams params;
  std::strcpy(params.szFileName, file);
  params.position = position;
  HOBJECT o = Engine.AddObject(&params);
  if (o && o->pStrMesh && o->pStrMesh->pPhysVertices.empty()) CreateVerticesAndIndices(o->pStrMesh);
  return o;
}

HOBJECT PhysicsTest::Ground() {
  HOBJECT ground = Mesh("terrain\\ground.x", {0.0f, -0.5f, 0.0f}, {-100.0f, -0.5f, -100.0f}, {100.0f, 0.5f, 100.0f});
  ground->bTerrainMesh = true;
  Physics.AddStaticMeshBody(ground, nullptr);
  return ground;
}

void PhysicsTest::Frames(int frames, float dt) {
  for (int i = 0; i < frames; ++i) {
    Engine.m_fFrameTime = dt;
    Physics.Update();
    // Counted after the step, so the first frame of a test runs as world frame 0.
    ++MainGame.m_nFrame;
  }
}

void PhysicsTest::PastTheGate() {
  while (MainGame.m_nFrame <= 44) Frames(1);
}

float PhysicsTest::Mass(HOBJECT o) {
  const float inverse = o->pbtRigidBody->getInvMass();
  // Bullet gives a static body the inverse mass 0, which is returned as mass 0 instead of being
  // divided by.
  return inverse > 0.0f ? 1.0f / inverse : 0.0f;
}

}  // namespace physics_testing
