#pragma once
// A physics world in a game folder of box meshes, engine objects made on
// them, and physics frames run as the player's update runs them.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.h"
#include "physics/physics.h"
#include "platform/math/vector.h"
#include "tests/support/temp_dir.h"

namespace physics_testing {

// Each component within the tolerance (0: equal).
void ExpectNear(const math::Float3& a, const math::Float3& b, float tolerance, const char* what);
void ExpectNear(const btVector3& a, const btVector3& b, float tolerance, const char* what);

// The text of a .x mesh of one box between the two corners.
std::string BoxMeshX(const math::Float3& min, const math::Float3& max);

class PhysicsTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A mesh object of the file (a box mesh between the corners, written
  // first) at the position, with the collision arrays the device step
  // gives its mesh; flags 13 (visible, ground, triangle body).
  HOBJECT Mesh(const char* file, const math::Float3& position, const math::Float3& min = {-0.5f, -0.5f, -0.5f},
               const math::Float3& max = {0.5f, 0.5f, 0.5f});
  // A flat 200 x 200 static ground mesh with its top at y = 0.
  HOBJECT Ground();
  // `frames` physics frames of `dt` seconds; from world frame 45 they step.
  void Frames(int frames, float dt = 1.0f / 60.0f);
  // Runs frames until the world frame is past the gate.
  void PastTheGate();

  static float Mass(HOBJECT o);

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

}  // namespace physics_testing
