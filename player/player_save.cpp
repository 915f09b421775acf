// The player's section of a save slot: progress, movement and camera state,
// the controlled object's name and, last, a second copy of the status record
// (the first sits in the slot header; this one wins). The inventory is the
// slot's side file, not part of this block.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "player/player.h"

namespace {

// Load copies these fields with the size of the player's own arrays, so those arrays must not be
// larger than this.
constexpr size_t kNameField = 256;
// Caps the skipping of the extra line, so a block without a line break cannot draw the whole
// stream into it.
constexpr size_t kDroppedLine = 256;

// The block as read, applied only once it is whole and sound.
struct PlayerBlock {
  // The defaults stand for fields not reached by the reads; since a failed read discards the
  // block, they never get to the player.
  float skills[kPlayerSkills] = {};
  int32_t greenhouseSelection = -1;
  bool drive = false;
  // Sized from the object's own name field, so the two stay equal if that field changes.
  char object[sizeof StrObject::szName] = {};
  bool onObject = false;
  char rideObject[kNameField] = {};
  char rideSocket[kNameField] = {};
  float smoothing = 0.0f;
  bool radiusActive = false;
  float radius = 0.0f;
  math::Float3 radiusCentre;
  bool bezierWalk = false;
  int32_t bezierPhase = 0;
  char bezierName[kNameField] = {};
  float bezierLength = 0.0f, bezierDistance = 0.0f;
  bool useLatch = false, sprint = false, replacing = false;
  bool strafeLeftFast = false, fast = false, strafeRightFast = false, backward = false, crouched = false;
  bool jumping = false, moved = false, onGround = false, stepFoot = false, wasOnGround = false;
  float playTime = 0.0f, bobPhase = 0.0f, stepTimer = 0.0f, sinceJump = 0.0f, rayDistance = 0.0f;
  float walkLimit = 0.0f, fallStart = 0.0f, eyeHeight = 0.0f;
  Orientation view;
  math::Float3 capsule, prevForward, rayHit, prevPosition, groundObjectPos, position, groundObjectMove, prevRight,
      walkVelocity;
  PlayerData data{};
};

// Keeps the read position in step with a byte that Save writes but nobody uses.
void SkipByte(SaveStream* s) {
  uint8_t dropped = 0;
  ReadByte(s, &dropped);
}
void WriteFlag(SaveStream* s, bool value) { WriteByte(s, value ? 1 : 0); }

// Field 1: the twelve progress values, never past 100.
void ReadSkills(SaveStream* s, PlayerBlock* b) {
  ReadBytes(s, b->skills, sizeof b->skills);
  // A bad value does not stop the reading; it is noted on the stream, and ReadRest answers for it
  // at its end.
  for (float skill : b->skills) CheckRange(s, IsWithin(skill, 0.0f, 100.0f));
}

// Fields 2 to the end, after the skills. Returns false when the stream ran
// short or a value lies outside what this program writes.
bool ReadRest(SaveStream* s, PlayerBlock* b) {
  // The block carries no field names or lengths, so each read here must match Save's writes in
  // order and size. A field added on one side alone shifts everything after it.
  ReadWithin(s, &b->greenhouseSelection, -1, INT32_MAX);
  ReadBool(s, &b->drive);
  float enterProgress = 0.0f;  // read, never applied
  ReadFinite(s, &enterProgress);
  ReadStringWithin(s, b->object, sizeof b->object);
  // An older writer's extra line and number, read past.
  if (uint8_t extra = 0; ReadByte(s, &extra) != 0) {
    // Save writes 0 for the lead byte, so its own blocks never come here. The line ends at a line
    // break, at the end of the stream or after 256 characters.
    for (size_t n = 0; n < kDroppedLine; ++n) {
      // Kept as an int so that the negative end mark differs from any character.
      const int c = ReadChar(s);
      if (c < 0 || c == '\n') break;
    }
    int32_t dropped = 0;
    ReadInt(s, &dropped);
  }
  ReadBool(s, &b->onObject);
  ReadStringWithin(s, b->rideObject, sizeof b->rideObject);
  ReadStringWithin(s, b->rideSocket, sizeof b->rideSocket);
  ReadFinite(s, &b->smoothing);
  ReadBool(s, &b->radiusActive);
  // The upper bound of FLT_MAX admits any finite length and keeps infinity out.
  ReadWithin(s, &b->radius, 0.0f, FLT_MAX);
  ReadFinite(s, &b->radiusCentre);
  ReadBool(s, &b->bezierWalk);
  // The walk has two phases, and any other number marks the block as damaged.
  ReadWithin(s, &b->bezierPhase, 0, 1);
  ReadStringWithin(s, b->bezierName, sizeof b->bezierName);
  ReadWithin(s, &b->bezierLength, 0.0f, FLT_MAX);
  ReadWithin(s, &b->bezierDistance, 0.0f, FLT_MAX);
  ReadBool(s, &b->useLatch);
  ReadBool(s, &b->sprint);
  // These three bytes and the single one after the next flag are the zeros Save writes around
  // m_bWarpPending.
  SkipByte(s);
  SkipByte(s);
  SkipByte(s);
  ReadBool(s, &b->replacing);
  SkipByte(s);
  // The ten flags stand in the order of the list in Save; swapping two would exchange their
  // meaning without any error, since each is a valid flag.
  for (bool* flag : {&b->strafeLeftFast, &b->fast, &b->strafeRightFast, &b->backward, &b->crouched, &b->jumping,
                     &b->moved, &b->onGround, &b->stepFoot, &b->wasOnGround})
    ReadBool(s, flag);
  SkipByte(s);
  SkipByte(s);
  SkipByte(s);  // the warp request: our controller has only the re-placing one
  ReadWithin(s, &b->playTime, 0.0f, FLT_MAX);
  for (float* value : {&b->bobPhase, &b->stepTimer, &b->sinceJump, &b->rayDistance, &b->walkLimit, &b->fallStart,
                       &b->eyeHeight})
    ReadFinite(s, value);
  // The eighth number of Save's list, a constant 0, followed by an integer 0.
  float reserved = 0.0f;
  ReadFinite(s, &reserved);
  int32_t zero = 0;
  ReadInt(s, &zero);
  ReadFiniteOrientation(s, &b->view);
  // As with the flags, the nine vectors rely on order alone to match Save.
  for (math::Float3* v : {&b->capsule, &b->prevForward, &b->rayHit, &b->prevPosition, &b->groundObjectPos,
                          &b->position, &b->groundObjectMove, &b->prevRight, &b->walkVelocity})
    ReadFinite(s, v);
  ReadPlayerData(s, &b->data);
  CheckRange(s, IsSoundPlayerData(b->data));
  // The reads above run on after a failure, so the verdict is taken once, here, and covers the
  // skills read earlier as well.
  return !s->ShortRead() && !s->OutOfRange();
}

}  // namespace

// Writes the fields one after another with no header or length; ReadSkills and ReadRest are its
// mirror and must change with it.
void CPlayer::Save(SaveStream* stream) {
  if (!stream) return;
  WriteBytes(stream, m_fSkills, sizeof m_fSkills);
  WriteInt(stream, m_iSelectedSeedling);
  WriteFlag(stream, m_bDrive);
  WriteFloat(stream, m_fEnterProgress);
  WriteString(stream, m_hObject ? m_hObject->szName : nullptr);
  // Tells the reader that no extra line and number follow.
  WriteByte(stream, 0);
  WriteFlag(stream, m_bOnObject);
  // The names are written empty when the player rides nothing, so names left from an earlier ride
  // do not reach the slot.
  WriteString(stream, m_bOnObject ? m_szRideObject : "");
  WriteString(stream, m_bOnObject ? m_szRideSocket : "");
  WriteFloat(stream, m_fSmoothing);
  WriteFlag(stream, m_bRadiusActive);
  WriteFloat(stream, m_fRadius);
  WriteVector3(stream, m_vRadiusCentre);
  WriteFlag(stream, m_bBezierWalk);
  WriteInt(stream, m_iBezierPhase);
  WriteString(stream, m_bBezierWalk ? m_szBezierName : "");
  // The length and the distance are doubles in memory and floats in the block, so a reload returns
  // them rounded.
  WriteFloat(stream, static_cast<float>(m_dBezierLength));
  WriteFloat(stream, static_cast<float>(m_dBezierDistance));
  WriteFlag(stream, m_bUseLatch);
  WriteFlag(stream, m_bSprint);
  for (int reserved = 0; reserved < 3; ++reserved) WriteByte(stream, 0);
  WriteFlag(stream, m_bWarpPending);
  WriteByte(stream, 0);
  for (bool flag : {m_bStrafeLeftFast, m_bFast, m_bStrafeRightFast, m_bBackward, m_bCrouched, m_bJumping,
                    m_bMovedThisFrame, m_bOnGround, m_bStepFoot, m_bWasOnGround})
    WriteFlag(stream, flag);
  for (int reserved = 0; reserved < 3; ++reserved) WriteByte(stream, 0);
  // Rounded to a float as well: around 360000 the stored steps are 0.03125.
  WriteFloat(stream, static_cast<float>(m_dPlayTime));
  // The closing 0.0f fills the reserved place that the reader drops.
  for (float value : {m_fBobPhase, m_fStepTimer, m_fTimeSinceJump, m_fRayDistance, m_fWalkLimit, m_fFallStartY,
                      m_fEyeHeight, 0.0f})
    WriteFloat(stream, value);
  WriteInt(stream, 0);
  WriteOrientation(stream, &m_ViewOrientation);
  for (const math::Float3& v : {m_vCapsule, m_vPrevForward, m_vRayHit, m_vPrevPosition, m_vGroundObjectPos,
                                m_vPosition, m_vGroundObjectMove, m_vPrevRight, m_vWalkVelocity})
    WriteVector3(stream, v);
  WritePlayerData(stream, g_PlayerData);
}

// Reads with the same two functions as Load into a block that is then thrown away, so both accept
// exactly the same data and the player stays untouched.
bool CPlayer::CheckBlock(SaveStream* stream) {
  PlayerBlock block;
  ReadSkills(stream, &block);
  return ReadRest(stream, &block);
}

void CPlayer::Load(SaveStream* stream) {
  if (!stream) return;
  // Cleared before any test, so it is gone even when the load then fails.
  m_hGroundObject = nullptr;
  if (stream->AtEnd()) {
    Console.Print("CPlayer::Load error - feof()");
    return;
  }
  PlayerBlock b;
  ReadSkills(stream, &b);
  // A block that ends after the skills is refused too, and the skills already read are not
  // applied.
  if (stream->AtEnd()) {
    Console.Print("CPlayer::Load error - feof() 2");
    return;
  }
  // Applied only whole: a block cut or damaged part way would otherwise
  // leave the player half restored from whatever the stream returned.
  if (!ReadRest(stream, &b)) {
    Console.Print("CPlayer::Load error - damaged block, the player is left as he is");
    return;
  }
  std::memcpy(m_fSkills, b.skills, sizeof m_fSkills);
  m_iSelectedSeedling = b.greenhouseSelection;
  m_bOnObject = b.onObject;
  std::memcpy(m_szRideObject, b.rideObject, sizeof m_szRideObject);
  std::memcpy(m_szRideSocket, b.rideSocket, sizeof m_szRideSocket);
  // Goes through the setter, unlike the plain copies around it.
  SetCameraSmoothing(b.smoothing);
  m_bRadiusActive = b.radiusActive;
  m_fRadius = b.radius;
  m_vRadiusCentre = b.radiusCentre;
  m_bBezierWalk = b.bezierWalk;
  m_iBezierPhase = b.bezierPhase;
  std::memcpy(m_szBezierName, b.bezierName, sizeof m_szBezierName);
  m_dBezierLength = b.bezierLength;
  m_dBezierDistance = b.bezierDistance;
  m_bUseLatch = b.useLatch;
  m_bSprint = b.sprint;
  m_bWarpPending = b.replacing;
  m_bStrafeLeftFast = b.strafeLeftFast;
  m_bFast = b.fast;
  m_bStrafeRightFast = b.strafeRightFast;
  m_bBackward = b.backward;
  m_bCrouched = b.crouched;
  m_bJumping = b.jumping;
  m_bMovedThisFrame = b.moved;
  m_bOnGround = b.onGround;
  m_bStepFoot = b.stepFoot;
  m_bWasOnGround = b.wasOnGround;
  m_dPlayTime = b.playTime;
  m_fBobPhase = b.bobPhase;
  m_fStepTimer = b.stepTimer;
  m_fTimeSinceJump = b.sinceJump;
  m_fRayDistance = b.rayDistance;
  m_fWalkLimit = b.walkLimit;
  m_fFallStartY = b.fallStart;
  m_fEyeHeight = b.eyeHeight;
  m_ViewOrientation = b.view;
  m_vCapsule = b.capsule;
  m_vPrevForward = b.prevForward;
  m_vRayHit = b.rayHit;
  m_vPrevPosition = b.prevPosition;
  m_vGroundObjectPos = b.groundObjectPos;
  m_vPosition = b.position;
  m_vGroundObjectMove = b.groundObjectMove;
  m_vPrevRight = b.prevRight;
  m_vWalkVelocity = b.walkVelocity;
  g_PlayerData = b.data;

  // Needs the ride flag and the position restored above. A riding player has no character of his
  // own in the physics; otherwise it is set up at the loaded position.
  if (m_bOnObject)
    Physics.DisablePlayerCharacter();
  else
    Physics.EnablePlayerCharacter(m_vPosition);
  // The saved flag is not copied to m_bDrive; it makes Load look the vehicle up by name and leave
  // it in m_hVehicleToEnter.
  if (b.drive) {
    m_hVehicleToEnter = Engine.FindObject(b.object);
    if (!m_hVehicleToEnter) {
      Console.Print("Not found vehicle to enter to.");
      m_bDrive = false;
    } else if (!m_hVehicleToEnter->hTruck) {
      Console.PrintStr2("vehicle to enter NOT hTruck: ", m_hVehicleToEnter->szFileName);
    }
    // Moves the player up and aside from the saved place: (10, 5, 20) becomes (10, 7, 16). This
    // happens whether or not the vehicle was found.
    m_vPosition.y += 2.0f;
    m_vPosition.z -= 4.0f;
    // Overrides the flag restored from the block, as the other way out of Load does too. Here the
    // character is not warped directly.
    m_bWarpPending = true;
    return;
  }
  Physics.WarpPlayerCharacter(m_vPosition);
  m_bWarpPending = true;
}
