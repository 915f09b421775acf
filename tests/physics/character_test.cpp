// The player's character: the capsule and its ghost, walking, jumping,
// warping and parking, and its release.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include "player/player.h"
#include "tests/physics/physics_fixture.h"

namespace {

using physics_testing::ExpectNear;
using physics_testing::PhysicsTest;

// Exercises the single player character held by Physics, from creation through walking, jumping
// and parking to release, reading positions back through GetPlayerCharacterPosition. The player's
// object has to be set before the character is made, because the ghost points to it. Tests of
// movement first let the capsule settle on the ground; the others run no frames before their
// position checks and so can compare exactly. The parked mark changes where a warp puts the
// capsule.
math::Float3 CharacterAt() {
  // Preset to an unlikely point, so a call that writes nothing is not mistaken for the origin.
  math::Float3 position{-1, -1, -1};
  Physics.GetPlayerCharacterPosition(&position);
  return position;
}

}  // namespace

class Character : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    Player.m_hObject = Mesh("models\\hero.x", {0, 0, 0});
  }
  void TearDown() override {
    // Player outlives the fixture, so its handle is dropped before the base class tears down.
    Player.m_hObject = nullptr;
    PhysicsTest::TearDown();
  }
  // The capsule standing on the ground at the origin, past the gate.
  void Stand() {
    Ground();
    // Half the capsule's full height is 0.375 + 0.5 = 0.875, so a centre at 0.9 starts 0.025 clear
    // of a ground at height 0 and settles in the frames below.
    Physics.CreatePlayerCharacter({0, 0.9f, 0});
    PastTheGate();
    Frames(20);
  }
};

TEST_F(Character, TheCapsuleIsAGhostOfTheCharacterGroupCarryingThePlayer) {
  Physics.CreatePlayerCharacter({1, 2, 3});
  ASSERT_TRUE(Physics.m_character && Physics.m_ghostObject && Physics.m_capsule);
  btPairCachingGhostObject* ghost = Physics.m_ghostObject;
  EXPECT_EQ(ghost->getCollisionShape(), Physics.m_capsule);
  EXPECT_FLOAT_EQ(Physics.m_capsule->getRadius(), 0.5f);
  // Bullet leaves the end spheres out of this value; with them the capsule is 0.75 + 2 * 0.5 =
  // 1.75 tall.
  EXPECT_FLOAT_EQ(Physics.m_capsule->getHalfHeight(), 0.375f) << "0.75 between the half spheres";
  EXPECT_EQ(ghost->getCollisionFlags(), btCollisionObject::CF_CHARACTER_OBJECT);
  EXPECT_EQ(ghost->getUserPointer(), Player.m_hObject);
  EXPECT_EQ(ghost->getBroadphaseHandle()->m_collisionFilterGroup, 32);
  // 3 is 1 + 2, Bullet's default and static groups, so kinematic objects, debris, sensors and
  // other characters are filtered out.
  EXPECT_EQ(ghost->getBroadphaseHandle()->m_collisionFilterMask, 3) << "default and static objects only";
  ExpectNear(CharacterAt(), {1, 2, 3}, 0, "the capsule");
  EXPECT_EQ(Physics.m_character->getUp(), btVector3(0, 1, 0)) << "turned up by its gravity";
  EXPECT_FLOAT_EQ(Physics.m_character->getGravity().length(), 9.0f);
  EXPECT_NEAR(Physics.m_character->getMaxSlope(), 0.65f, 1e-6f);
  EXPECT_FALSE(Physics.m_bCharacterParked);

  btKinematicCharacterController* first = Physics.m_character;
  // A second creation is ignored whole, including its position; moving an existing capsule takes a
  // warp.
  Physics.CreatePlayerCharacter({5, 5, 5});
  EXPECT_EQ(Physics.m_character, first) << "the first one stays";
  ExpectNear(CharacterAt(), {1, 2, 3}, 0, "the capsule");
}

TEST_F(Character, NoCharacterIsMadeWithoutAWorld) {
  Physics.OnLeaveWorld();
  Physics.CreatePlayerCharacter({0, 0, 0});
  EXPECT_EQ(Physics.m_character, nullptr);
  EXPECT_FALSE(Physics.IsPlayerOnGround());
}

// The walk is a displacement per step: 60 steps of 0.05 m go 3 m.
TEST_F(Character, TheCapsuleWalksItsStepsAlongTheGround) {
  Stand();
  EXPECT_TRUE(Physics.IsPlayerOnGround());
  const math::Float3 start = CharacterAt();
  const math::Float3 walk{0, 0, 0.05f};
  Physics.SetPlayerWalkDirection(&walk);
  Physics.SetPlayerWalkDirection(nullptr);  // refused: the walk stays
  Frames(60);
  const math::Float3 end = CharacterAt();
  // 60 * 0.05 = 3, with a tolerance of about one step's walk.
  EXPECT_NEAR(end.z - start.z, 3.0f, 0.05f);
  EXPECT_NEAR(end.x, start.x, 1e-3f);
  EXPECT_NEAR(end.y, start.y, 0.02f) << "on flat ground";
  EXPECT_TRUE(Physics.IsPlayerOnGround());
}

TEST_F(Character, AJumpLiftsTheCapsuleOffTheGround) {
  Stand();
  const float ground = CharacterAt().y;
  Physics.PlayerJump();
  // Ten frames catch the capsule still in the air; the 120 below give it time to land.
  Frames(10);
  EXPECT_GT(CharacterAt().y, ground + 0.2f);
  EXPECT_FALSE(Physics.IsPlayerOnGround());
  Frames(120);
  EXPECT_NEAR(CharacterAt().y, ground, 0.02f) << "and it comes down again";
}

// Parked, the capsule waits 99 m below the player's point, out of every
// collision, while the player is said to be at the point.
TEST_F(Character, AWarpWhileParkedPutsTheCapsuleFarBelowYetReportsThePoint) {
  Physics.CreatePlayerCharacter({0, 1, 0});
  Physics.WarpPlayerCharacter({4, 2, 6});
  ExpectNear(CharacterAt(), {4, 2, 6}, 0, "the capsule");
  Physics.DisablePlayerCharacter();
  EXPECT_TRUE(Physics.m_bCharacterParked);
  Physics.WarpPlayerCharacter({10, 5, 20});
  // Just the height is shifted: 5 - 99 = -94.
  ExpectNear(CharacterAt(), {10, -94, 20}, 0, "the capsule");
  ExpectNear(Player.m_vPosition, {10, 5, 20}, 0, "the player");
  // The capsule lands at height 3, not at 3 - 99 = -96, so the parked mark no longer counts when
  // it is placed.
  Physics.EnablePlayerCharacter({7, 3, 1});
  EXPECT_FALSE(Physics.m_bCharacterParked);
  ExpectNear(CharacterAt(), {7, 3, 1}, 0, "the capsule");
}

TEST_F(Character, ParkingAndUnparkingNeedACharacter) {
  // Each half starts from the opposite of what its call would set, so an unwanted change shows.
  Physics.m_bCharacterParked = false;
  Physics.DisablePlayerCharacter();
  EXPECT_FALSE(Physics.m_bCharacterParked) << "the mark stays as it was";
  Physics.m_bCharacterParked = true;
  Player.m_vPosition = {1, 1, 1};
  Physics.EnablePlayerCharacter({5, 5, 5});
  EXPECT_TRUE(Physics.m_bCharacterParked);
  ExpectNear(Player.m_vPosition, {1, 1, 1}, 0, "the player");
  Physics.m_bCharacterParked = false;
}

TEST_F(Character, ReleasingTakesTheCapsuleOutOfTheWorld) {
  Physics.CreatePlayerCharacter({0, 1, 0});
  // No ground is made in this test, so the ghost is the one object counted.
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), 1);
  Physics.ReleasePlayerCharacter();
  EXPECT_FALSE(Physics.m_character || Physics.m_ghostObject || Physics.m_capsule);
  EXPECT_EQ(Physics.m_dynamicsWorld->getNumCollisionObjects(), 0);
  Frames(50);  // the world steps without its action
  Physics.CreatePlayerCharacter({0, 1, 0});
  EXPECT_NE(Physics.m_character, nullptr) << "a new one can be made";
}
