// The player's character: a capsule on a ghost object, walked by the
// library's kinematic character controller inside the world's step.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include "physics/body_transform.h"
#include "physics/physics.h"
#include "player/player.h"

namespace {

constexpr float kCapsuleRadius = 0.5f;
constexpr float kCapsuleHeight = 0.75f;  // between the two half spheres
constexpr float kStepHeight = 0.45f;
constexpr float kCharacterGravity = -9.0f;
constexpr float kMaxSlope = 0.65f;  // radians
constexpr float kJumpSpeed = 3.2f;
constexpr float kParkedDepth = 99.0f;
// It collides with default and static objects only.
constexpr int kCharacterGroup = btBroadphaseProxy::CharacterFilter;
constexpr int kCharacterMask = btBroadphaseProxy::DefaultFilter | btBroadphaseProxy::StaticFilter;

}  // namespace

void EPhysics::CreatePlayerCharacter(const math::Float3& position) {
  if (m_character || !m_dynamicsWorld) return;
  m_ghostObject = new btPairCachingGhostObject;
  m_ghostObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(position)));
  // The library keeps a capsule's margin at its radius: it takes no other.
  m_capsule = new btCapsuleShape(kCapsuleRadius, kCapsuleHeight);
  m_ghostObject->setCollisionShape(m_capsule);
  m_ghostObject->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
  m_ghostObject->setUserPointer(Player.m_hObject);
  // Made with the x axis as its up; the gravity then turns its up to the
  // world's y.
  m_character = new btKinematicCharacterController(m_ghostObject, m_capsule, kStepHeight, btVector3(1.0f, 0.0f, 0.0f));
  m_character->setGravity(btVector3(0.0f, kCharacterGravity, 0.0f));
  m_character->setMaxSlope(kMaxSlope);
  m_dynamicsWorld->addCollisionObject(m_ghostObject, kCharacterGroup, kCharacterMask);
  m_dynamicsWorld->addAction(m_character);
  m_bCharacterParked = false;
  m_character->setWalkDirection(btVector3(0.0f, 0.0f, 0.0f));
}

void EPhysics::SetPlayerWalkDirection(const math::Float3* walk) {
  if (m_character && walk) m_character->setWalkDirection(ToBt(*walk));
}

void EPhysics::PlayerJump() {
  if (!m_character) return;
  m_character->setJumpSpeed(kJumpSpeed);
  if (m_character->canJump()) m_character->jump(btVector3(0.0f, kJumpSpeed, 0.0f));
}

void EPhysics::GetPlayerCharacterPosition(math::Float3* position) const {
  if (m_ghostObject && position) MatrixToPosOrientation(m_ghostObject->getWorldTransform(), position, nullptr);
}

bool EPhysics::IsPlayerOnGround() const { return m_character && m_character->onGround(); }

void EPhysics::WarpPlayerCharacter(const math::Float3& position) {
  if (!m_character || !m_ghostObject) return;
  math::Float3 at = position;
  if (m_bCharacterParked) at.y -= kParkedDepth;  // out of every collision
  m_ghostObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(at)));
  m_dynamicsWorld->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
      m_ghostObject->getBroadphaseHandle(), m_dispatcher);
  Player.m_vPosition = position;
}

void EPhysics::DisablePlayerCharacter() {
  if (m_character) m_bCharacterParked = true;
}

void EPhysics::EnablePlayerCharacter(const math::Float3& position) {
  if (!m_character) return;
  m_bCharacterParked = false;
  WarpPlayerCharacter(position);
}

void EPhysics::ReleasePlayerCharacter() {
  if (m_dynamicsWorld) {
    if (m_character) m_dynamicsWorld->removeAction(m_character);
    if (m_ghostObject) m_dynamicsWorld->removeCollisionObject(m_ghostObject);
  }
  delete m_ghostObject;
  m_ghostObject = nullptr;
  delete m_character;
  m_character = nullptr;
  delete m_capsule;
  m_capsule = nullptr;
}
