// The player on foot: keys and pads to a walk velocity, its limit, jumps,
// crouching, swimming, the step sounds and the physics frame of the
// walking player; and the scripted moves (a bezier path, riding on an
// object's socket, the movement radius).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sound_mgr.h"
#include "engine/action_params.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/input_devices.h"
#include "engine/main_game.h"
#include "engine/mouse.h"
#include "engine/save_mgr.h"
#include "people/traffic.h"
#include "physics/physics.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/player.h"
#include "render/camera.h"
#include "ui/panel.h"

namespace {

constexpr int kCmdSprint = 1;
constexpr int kCmdForward = 3;
constexpr int kCmdBack = 4;
constexpr int kCmdLeft = 5;
constexpr int kCmdRight = 6;
constexpr int kCmdJump = 8;  // held: fast movement

constexpr uint32_t kWalkInputFromFrame = 22;
constexpr uint32_t kPhysicsFromFrame = 15;
constexpr uint32_t kFallSoundFromFrame = 20;
constexpr uint32_t kEarlyFramesBelow = 30;
constexpr float kInputFadeLimit = 0.5f;
constexpr float kSprintCondition = 0.3f;
constexpr float kFastSpeed = 6.0f;
constexpr float kFastStrafeSpeed = 4.8f;
constexpr float kSlowSpeed = 1.2f;
constexpr float kPadDeadZone = 0.02f;
constexpr float kPadSprint = 0.86f;
constexpr float kJumpUprightTime = 0.4f;
constexpr float kJumpSoundGap = 0.2f;
// ReadJump loads this count, the physics frame launches the character while it stands at 1, and no
// new jump starts until it is 0.
constexpr int kJumpCooldownFrames = 3;
constexpr float kFallSoundDrop = 4.0f;
constexpr float kWalkLimit = 0.08f;
constexpr float kSprintLimit = 0.14f;
constexpr float kCrouchLimit = 0.025f;
constexpr float kRampStart = 0.02f;
constexpr float kSprintAfterJump = 1.6f;
constexpr float kStillSpeed = 0.01f;
constexpr float kCrouchDepth = -0.4f;
constexpr float kGroundProbe = 1.1f;
constexpr float kLongestPlayerFrame = 0.5f;
constexpr double kShortestBezier = 0.1;
constexpr float kBezierFastSpeed = 20.0f;
constexpr float kBezierSpeed = 8.0f;
constexpr float kBezierReach = 0.2f;
constexpr float kHeldRadius = 0.1f;
constexpr float kRadiusSlack = 0.1f;
constexpr float kRadiusCatchUp = 0.2f;
constexpr float kMovedAtLeast = 0.001f, kMovedAtMost = 48.0f;
constexpr int32_t kFramesBeforeGroundMoves = 3;

math::Float3 Flat(const math::Float3& v) { return {v.x, 0.0f, v.z}; }
float FlatLength(const math::Float3& v) { return std::hypot(v.x, v.z); }

bool IsMeshOrSkinned(HOBJECT o) { return o && (o->type == OBJ_MESH || o->type == OBJ_SKINNED); }

}  // namespace

// --- input ---

void CPlayer::ReadOnFootInput() {
  // On this early return the movement flags keep their last values, because they are cleared
  // further down.
  if (Panel.m_fFadeAlpha > kInputFadeLimit || MainGame.m_nFrame < kWalkInputFromFrame) return;
  const float dt = Engine.m_fFrameTime;
  // The forward is levelled and brought back to length 1, so looking up or down does not slow the
  // walk: at 60 degrees down its flat length is 0.5 and gets doubled. A camera looking straight up
  // or down leaves no level direction, and +z stands in.
  math::Float3 f = Flat(Camera.m_Orientation.forward);
  const float flat = FlatLength(f);
  f = flat > 0.0f ? f * (1.0f / flat) : math::Float3{0.0f, 0.0f, 1.0f};
  const math::Float3 r = Camera.m_Orientation.right;

  m_bSprint = m_bFast = m_bBackward = m_bStrafeLeftFast = m_bStrafeRightFast = false;
  if (CommandMgr.IsCommandActive(kCmdSprint) && g_PlayerData.condition >= kSprintCondition) m_bSprint = true;
  const bool moveKey = CommandMgr.IsCommandActive(kCmdForward) || CommandMgr.IsCommandActive(kCmdBack) ||
                       CommandMgr.IsCommandActive(kCmdLeft) || CommandMgr.IsCommandActive(kCmdRight);
  // The jump command alone makes movement fast, while sprint also needs a direction key. Riding on
  // an object rules both out.
  const bool fast = !m_bOnObject && (CommandMgr.IsCommandActive(kCmdJump) || (m_bSprint && moveKey));
  ReadCrouch(fast);
  // ReadJump sets the latch; it opens again once the command is released, so a held key gives one
  // jump.
  if (!CommandMgr.IsCommandActive(kCmdJump)) m_bJumpLatch = false;

  bool moved = false;
  // Adds to the velocity left from earlier frames. UpdateWalk later cuts the sum to its limit, so
  // diagonals, or pad and keys together, gain no top speed. In a frame of 0.02 s a fast push adds
  // 6.0 * 0.02 = 0.12 and a slow one 0.024.
  auto push = [&](const math::Float3& direction, float speed) {
    m_vWalkVelocity = m_vWalkVelocity + direction * (speed * dt);
    m_bMovedThisFrame = moved = true;
    if (fast) m_bFast = true;
  };
  if (g_Input.activeDevice >= 0) {
    const float x = g_Input.analog[ANALOG_MOVE_X], y = g_Input.analog[ANALOG_MOVE_Y];
    const float speed = fast ? kFastSpeed : kSlowSpeed;
    if (std::fabs(x) > kPadDeadZone) push(r, speed * x);
    // The pad's y runs against the forward direction: a negative value walks ahead.
    if (std::fabs(y) > kPadDeadZone) push(f, -speed * y);
    // `fast` is already settled here, so a full tilt raises the limit in UpdateWalk but not this
    // frame's push.
    if (std::fabs(x) > kPadSprint || std::fabs(y) > kPadSprint) m_bSprint = true;
  }
  if (CommandMgr.IsCommandActive(kCmdForward)) push(f, fast ? kFastSpeed : kSlowSpeed);
  if (CommandMgr.IsCommandActive(kCmdBack)) {
    push(f, -(fast ? kFastSpeed : kSlowSpeed));
    m_bBackward = fast;
  }
  if (CommandMgr.IsCommandActive(kCmdLeft)) {
    push(r, -(fast ? kFastStrafeSpeed : kSlowSpeed));
    m_bStrafeLeftFast = fast;
  }
  if (CommandMgr.IsCommandActive(kCmdRight)) {
    push(r, fast ? kFastStrafeSpeed : kSlowSpeed);
    m_bStrafeRightFast = fast;
  }
  ReadJump();
  // A change of crouch sets m_bFast in ReadCrouch, so it ends sitting or milking just as a step
  // does.
  if ((moved || m_bFast) && Action.IsSittingOrMilking()) {
    Action.SetMilking(nullptr);
    Action.SetSitting(nullptr);
  }
  // The request lasts this many input reads. When it runs out the player stays crouched until a
  // fast move or an active movement radius ends it in ReadCrouch.
  if (m_iCrouchRequest > 0) --m_iCrouchRequest;
  // A radius this small pins the player to its centre in ClampToMovementRadius, so no running is
  // reported.
  if (m_bRadiusActive && m_fRadius < kHeldRadius) m_bSprint = m_bFast = false;
  if (m_bSwimming) m_bSprint = false;
}

// Runs after the flags are cleared and before the pushes, since it may set m_bFast and take
// m_bSprint away. In the air or on a ridden object the crouch state is left alone.
void CPlayer::ReadCrouch(bool fast) {
  if (m_bOnObject || !m_bOnGround) return;
  bool crouch = m_bCrouched;
  if (m_iCrouchRequest)
    crouch = true;
  else if (m_bCrouched && (fast || m_bRadiusActive))
    crouch = false;
  if (crouch != m_bCrouched) {
    m_bCrouched = crouch;
    Engine.SetObjectScale(m_hObject, crouch ? math::Float3{1.0f, 0.5f, 1.0f} : math::Float3{1.0f, 1.0f, 1.0f});
    m_bFast = true;
    // The next physics frame that gets as far as the warp puts the character at m_vPosition in
    // place of a normal step.
    m_bWarpPending = true;
  }
  if (m_bCrouched) m_bSprint = false;
}

// Starts a jump but does not launch it: PhysicsUpdate calls PlayerJump when the cooldown reaches
// 1. The test for ground is m_hGroundObject, found by the probe below the player, not m_bOnGround.
void CPlayer::ReadJump() {
  if (m_bOnObject || m_hCarried || m_bSwimming || !CommandMgr.IsCommandActive(kCmdJump) || !m_hGroundObject ||
      m_bJumping || m_bJumpLatch || m_fUprightTime <= kJumpUprightTime || m_iJumpCooldown != 0)
    return;
  // Counting the jump as movement keeps UpdateWalk from resetting the ramp and damping the
  // velocity in this frame.
  m_bJumpLatch = m_bJumping = m_bMovedThisFrame = true;
  m_fFallStartY = kNoFall;
  m_iJumpCooldown = kJumpCooldownFrames;
  // The timer restarts together with the sound, and it also opens the 1.6 s in which UpdateWalk
  // allows the sprint limit.
  if (m_fTimeSinceJump > kJumpSoundGap) {
    PlaySound2DOnce("sfx\\hero\\jump.wav");
    m_fTimeSinceJump = 0.0f;
  }
  Action.SetMilking(nullptr);
  Action.SetSitting(nullptr);
}

// --- walk step ---

void CPlayer::UpdateWalk() {
  const float y = m_vPosition.y;
  // Compares the landing height with the height the fall began at, so it must run before
  // m_bWasOnGround is updated. From 10.0 down to 5.5 the sum is 0.5 and the sound plays; a drop of
  // exactly 4 is silent.
  if (m_bOnGround && !m_bWasOnGround && m_fFallStartY - y - kFallSoundDrop > 0.0f &&
      MainGame.m_nFrame > kFallSoundFromFrame)
    PlaySound2DOnce("sfx\\hero\\fall.wav");
  if (!m_bOnGround && m_bWasOnGround) m_fFallStartY = y;
  m_bWasOnGround = m_bOnGround;
  if (m_bJumping && m_vWalkVelocity.y <= 0.0f) {
    m_bJumping = false;
    m_fFallStartY = y;  // the top of the jump
  }

  // The ramp counts continuous walking: a frame without input starts it again.
  if (!m_bMovedThisFrame) m_fWalkRamp = 0.0f;
  // Later cases override earlier ones: crouching beats sprint and the time after a jump, and
  // swimming beats crouching.
  float limit = kWalkLimit;
  if ((m_bSprint && m_bOnGround) || m_fTimeSinceJump < kSprintAfterJump) limit = kSprintLimit;
  if (m_bCrouched) {
    limit = kCrouchLimit;
    m_bSprint = false;
  }
  if (m_bSwimming) limit = kWalkLimit;
  // The limit climbs from 0.02 to its full value as the ramp goes from 0 to 2. Sprinting with the
  // ramp at 1 gives 0.02 + 0.12 * 0.5 = 0.08.
  m_fWalkLimit = kRampStart + (limit - kRampStart) * std::clamp(m_fWalkRamp * 0.5f, 0.0f, 1.0f);

  // Damping works on the ground only, so a player in the air keeps the velocity. At 0.02 s a frame
  // the factor is 0.93 * 0.75 = 0.6975. With the ramp back at 0 the limit is 0.02, so a sprint of
  // 0.14 falls to 0.02, then 0.014, then below 0.01 and to rest.
  if (m_bOnGround && !m_bMovedThisFrame) m_vWalkVelocity = m_vWalkVelocity * ((0.95f - m_fFrameTime) * 0.75f);
  m_vWalkVelocity.y = 0.0f;
  const float length = FlatLength(m_vWalkVelocity);
  if (length < kStillSpeed)
    m_vWalkVelocity = {};
  else if (length > m_fWalkLimit)
    m_vWalkVelocity = m_vWalkVelocity * (m_fWalkLimit / length);

  // The timer also runs down while no fast movement is made, so the first fast step after a pause
  // sounds at once.
  m_fStepTimer -= m_fFrameTime;
  if (m_bFast && !m_bOnObject && m_fStepTimer < 0.0f) {
    m_fStepTimer = m_bSprint && !m_bSwimming ? 0.35f : 0.6f;
    PlayStepSound();
  }
  // Cleared last, because the ramp and the damping above need the value the input left.
  m_bMovedThisFrame = false;
}

void CPlayer::PlayStepSound() {
  if (m_bCrouched) return;
  const char* base = m_bWading ? "sfx\\hero\\step_mud" : m_bSwimming ? "sfx\\hero\\swim" : "sfx\\hero\\step";
  char name[64];
  // The foot picks odd or even and the random bit one of two variants: 0 or 2 for one foot, 1 or 3
  // for the other.
  std::snprintf(name, sizeof name, "%s%i.wav", base, 2 * (os::rand() & 1) + (m_bStepFoot ? 1 : 0));
  if (!Engine.m_bCameraTiedToObject && !g_Settings.WideScreen)
    PlaySound3DOnce(name, &m_vPosition, m_bSprint ? 6.0f : 3.0f);
  m_bStepFoot = !m_bStepFoot;
}

// --- the physics frame ---

void CPlayer::PhysicsUpdate() {
  auto log = [](const char* label) {
    if (g_Settings.Debug) Console.Printf("    CPlayer::PhysicsUpdate %s", label);
  };
  // Too long a frame is not simulated. The flag makes a later frame warp the character to
  // m_vPosition before normal steps go on.
  if (m_fFrameTime > kLongestPlayerFrame) {
    m_bWarpPending = true;
    return;
  }
  if (MainGame.m_nFrame < kPhysicsFromFrame) {
    // Clicks and walking of the first frames are thrown away, so none carries over into the first
    // simulated one.
    std::fill(std::begin(Mouse.m_State.buttons), std::end(Mouse.m_State.buttons), uint8_t{0});
    m_bWarpPending = true;
    m_vWalkVelocity = {};
    return;
  }
  if (!Physics.HasWorld()) {
    m_bWarpPending = true;
    return;
  }
  // The warp takes the place of the whole step; walking goes on with the next frame.
  if (m_bWarpPending) {
    m_bWarpPending = false;
    Physics.WarpPlayerCharacter(m_vPosition);
    return;
  }
  log("10");
  StepGroundObject();
  log("20");
  // On a ridden object the world is stepped first and the socket read afterwards, so the player
  // takes the socket's place as it stands after the step.
  if (m_bOnObject) {
    log("-21");
    Physics.Update();
    log("-22");
    FollowMovementSocket();
    log("-23");
  } else {
    log("21");
    const math::Float3 still{};
    Physics.SetPlayerWalkDirection(m_bEnteringVehicle ? &still : &m_vWalkVelocity);
    if (!m_bEnteringVehicle && m_iJumpCooldown == 1) Physics.PlayerJump();
    log("22");
    Physics.Update();
  }
  log("30");
  // Both corrections come after the physics step and before the position is read back, so
  // m_vPosition already includes them. The bezier target is placed second and wins over the
  // radius.
  if (m_bRadiusActive) ClampToMovementRadius();
  if (m_bBezierWalk) PlaceAt(m_vBezierTarget);
  if (!Physics.IsPlayerCharacterParked()) Physics.GetPlayerCharacterPosition(&m_vPosition);
  log("40");
  // The crouch offset is added after the position has been read from the character; added to the
  // character itself, it would sink further with each frame.
  ApproachValue(&m_fCrouchOffset, m_bCrouched ? kCrouchDepth : 0.0f, m_fFrameTime);
  m_vPosition.y += m_fCrouchOffset;
  if (m_hObject) Engine.SetObjectPosition(m_hObject, m_vPosition, false);
  m_bOnGround = Physics.IsPlayerOnGround();
  log("50");
  m_bEarlyFrames = MainGame.m_nFrame < kEarlyFramesBelow;
  log("60");
  // Probes from the final position. StepGroundObject uses the result in the next frame.
  UpdateGroundObject();
  log("exit");
}

void CPlayer::UpdateGroundObject() {
  HOBJECT found = nullptr;
  if (MainGame.m_nFrame >= kPhysicsFromFrame) {
    SegmentHit hit;
    if (TestSegment(m_vPosition, {m_vPosition.x, m_vPosition.y - kGroundProbe, m_vPosition.z}, FilterNotSelf,
                    m_hObject, &hit) &&
        IsMeshOrSkinned(hit.object))
      found = hit.object;
  }
  if (!found) {
    m_hGroundObject = nullptr;
    m_bSwimming = false;
    return;
  }
  m_bSwimming = found->bWater;
  // A newly found object starts from where it is now; otherwise the distance to the previous
  // object would count as its movement.
  if (found != m_hGroundObject) m_vGroundObjectPos = found->position;
  m_hGroundObject = found;
}

// Measures how far the object underfoot has moved since its stored position, and triggers its
// touch action. It works on the object found by the last probe.
void CPlayer::StepGroundObject() {
  m_vGroundObjectMove = {};
  HOBJECT o = m_hGroundObject;
  if (!o) return;
  const StrActionParams* a = o->pActionParams.get();
  if (IsMeshOrSkinned(o) && a && a->nEnabled && a->nUsable && a->nTouchTrigger) EngineObject.TriggerAction(o);
  const float moved = math::Length(o->position - m_vGroundObjectPos);
  const bool settled = !SaveMgr.m_bFromSave || SaveMgr.m_nFramesSinceLoad >= kFramesBeforeGroundMoves;
  // A smaller move leaves the stored position, so slow drift adds up: at 0.0004 a frame, the third
  // frame passes on 0.0012. A move of 48 or more is not passed on. After loading a save, the first
  // three frames are left out.
  if (moved > kMovedAtLeast && moved < kMovedAtMost && settled) {
    m_vGroundObjectMove = o->position - m_vGroundObjectPos;
    m_vGroundObjectPos = o->position;
  }
}

// --- the bezier walk ---

void CPlayer::StartBezierWalk(const char* path, bool fast) {
  if (!path || !path[0]) {
    StopBezierWalk();
    return;
  }
  const double length = GetBezierPathLength(path);
  // A path that is refused leaves a walk already under way untouched.
  if (length < kShortestBezier) {
    Console.PrintStr3("Player Bezier ", path, " too short or not existing!");
    return;
  }
  m_dBezierLength = length;
  m_dBezierDistance = 0.0;
  m_iBezierPhase = 0;
  m_bBezierWalk = true;
  m_bBezierFast = fast;
  m_vWalkVelocity = {};
  m_vBezierTarget = m_vPosition;
  CopyLeft(m_szBezierName, path, sizeof m_szBezierName - 1);
}

void CPlayer::StopBezierWalk() {
  m_bBezierWalk = m_bBezierFast = false;
  m_bSprint = false;
}

// Each step places the player on the path without the teleport's camera
// hold: with it the walk would move once per 4 s hold.
void CPlayer::StepBezierWalk() {
  const float speed = m_bBezierFast ? kBezierFastSpeed : kBezierSpeed;
  math::Float3 point, direction;
  // Phase 0 goes in a straight line from the player to the start of the path; phase 1 follows the
  // path by distance.
  if (m_iBezierPhase == 0) {
    GetBezierPathPoint(m_szBezierName, 0.0, &point, &direction);
    math::Float3 to = m_vBezierTarget;
    const math::Float3 gap = point - to;
    const float distance = math::Length(gap);
    const float step = speed * m_fFrameTime;
    // With a gap of 3.0, speed 8 and 0.05 s, the step is 0.4 and covers 0.4 / 3.0 of the gap.
    // Taking the point itself when it is within a step also avoids dividing by a zero distance.
    to = distance <= step ? point : to + gap * (step / distance);
    m_vBezierTarget = to;
    if (math::Length(point - to) < kBezierReach) {
      m_vBezierTarget = point;
      m_iBezierPhase = 1;
    }
  } else {
    m_dBezierDistance += m_fFrameTime * speed;
    // The walk ends 1 before the path's end: a path of 30 stops at 29.
    if (m_dBezierDistance >= m_dBezierLength - 1.0) {
      m_dBezierDistance = m_dBezierLength - 1.0;
      StopBezierWalk();
      // Without the new centre, the radius would pull the player back to where it was set before
      // the walk.
      if (m_bRadiusActive) m_vRadiusCentre = m_vPosition;
    }
    GetBezierPathPoint(m_szBezierName, m_dBezierDistance, &point, &direction);
    m_vBezierTarget = point;
  }
  if (m_bBezierWalk) {
    const math::Float3 still{};
    Physics.SetPlayerWalkDirection(&still);
    m_vWalkVelocity = {};
  }
  // Set each step, since UpdateWalk plays step sounds only while m_bFast is set.
  m_bFast = true;
  m_bSprint = m_bBezierFast;
  m_bCrouched = false;
}

// --- riding on an object ---

void CPlayer::StartMovingOnObject(const char* object, const char* socket) {
  if (!object || !object[0] || !socket || !socket[0]) return;
  CopyLeft(m_szRideObject, object, 63);
  CopyLeft(m_szRideSocket, socket, 63);
  m_bOnObject = true;
  Physics.DisablePlayerCharacter();
}

void CPlayer::StopMovingOnObject() {
  m_bOnObject = false;
  Physics.EnablePlayerCharacter(m_vPosition);
}

void CPlayer::FollowMovementSocket() {
  if (!m_bOnObject) return;
  HOBJECT object = Engine.FindObject(m_szRideObject);
  // A vanished object ends the ride, while an unreadable socket below only skips this frame.
  if (!object) {
    Console.PrintStr2("Can't find movement object ", m_szRideObject);
    StopMovingOnObject();
    return;
  }
  math::Float3 at;
  if (!Engine.GetObjectSocket(object, m_szRideSocket, &at, nullptr)) {
    Console.PrintStr2("Can't read movement socket ", m_szRideSocket);
    return;
  }
  Physics.WarpPlayerCharacter(at);
  // Set directly, because PhysicsUpdate does not read the position back from a parked character.
  m_vPosition = at;
}

// --- the movement radius ---

void CPlayer::SetMovementRadius(float radius) {
  m_vRadiusCentre = m_vPosition;
  m_fRadius = radius;
  m_bRadiusActive = true;
}

void CPlayer::ClearMovementRadius() { m_bRadiusActive = false; }

// The player is put back on the circle without the teleport's camera hold.
void CPlayer::ClampToMovementRadius() {
  if (m_fRadius < kHeldRadius) {
    PlaceAt(m_vRadiusCentre);
    return;
  }
  math::Float3 now = m_vPosition;
  // After the physics step the character is ahead of m_vPosition, so the test uses its position
  // unless it is parked.
  if (!Physics.IsPlayerCharacterParked()) Physics.GetPlayerCharacterPosition(&now);
  const math::Float3 out = now - m_vRadiusCentre;
  const float distance = math::Length(out);
  // The slack prevents constant corrections at the edge: with radius 5, a distance of 5.05 is left
  // alone and 5.2 is put back to 5.
  if (distance <= m_fRadius + kRadiusSlack) return;
  PlaceAt(m_vRadiusCentre + out * (m_fRadius / distance));
  m_fCameraCatchUp = kRadiusCatchUp;
}
