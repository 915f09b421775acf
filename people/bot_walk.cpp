// The daily routine's walks: a villager follows the points the path worker
// found for it, through its yard's door when it goes home, and stops for
// the player, for other villagers in its way and for vehicles.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "people/dialog.h"
#include "people/ground_plane.h"
#include "people/pmgr.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/camera.h"
#include "world/env.h"
#include "world/grass.h"

namespace {

// Moves a villager along its path a little on each update. WalkAlongPath goes by the path's state
// first: pending waits, none falls back to PA_STAND, and found sets up the first segment and marks
// the path idle, after which bWalking and nCurrentPoint carry the walk. Later calls raise
// fSegmentDone until the segment is used up, and only on reaching a point is there a look for the
// player, a villager or a truck. EndWalk then applies nRequestedPhase, set together with the path
// or changed by the stop.
constexpr float kWalkSpeed = 1.55f;  // metres a second
constexpr float kRunSpeed = 3.6f;
// A factor on the two speeds above: a kid walks at about 0.87 and runs at about 2.02.
constexpr float kKidSpeed = 0.56f;
constexpr float kAcceleration = 2.0f;  // metres a second, per second
constexpr float kMaxCarry = 0.3f;
constexpr float kSamePoint = 0.01f;
constexpr float kDoorReach = 1.25f;
constexpr float kUnseenTeleport = 80.0f;
constexpr float kTeleportRadius = 32.0f;
constexpr float kLowestGround = -500.0f;
constexpr float kGrassBendRange = 32.0f;
constexpr float kProbeRange = 60.0f;
constexpr float kPlayerStop = 3.0f;
// Compared with the dot product of two directions, so 0.4 covers about 66 degrees to either side
// of the facing.
constexpr float kPlayerAhead = 0.4f;
constexpr float kChatCamera = 900.0f;
constexpr float kBlockRange = 3.0f;
constexpr float kBlockAhead = 0.7f;  // for a villager in a dialog
constexpr float kVehicleAhead = 2.0f;
constexpr float kRunCamera = 80.0f;
constexpr float kRunWeather = 0.7f;

// The segment from the current point to the next: its direction (the
// fallback when the points meet) and length.
void StartSegment(Postac* p, const math::Float3& to, const math::Float3& fallback) {
  const math::Float3& from = p->path.points[p->path.nCurrentPoint];
  const math::Float3 way = to - from;
  p->fSegmentLength = math::Length(way);
  p->vWalkDirection = p->fSegmentLength > 0.0f ? way * (1.0f / p->fSegmentLength) : fallback;
}

// Going home with a door and at least two points: the last point gives way
// to three around the door, outside, in the doorway and inside.
void RouteThroughDoor(PathRequest* path, HOBJECT door) {
  const math::Float3 centre = door->worldCentre, axis = door->orientation.forward;
  // The last point is dropped and the one before it is overwritten below. Five found points keep 0
  // to 2 and get the door points at 3 to 5, six in all.
  --path->nPoints;
  const math::Float3 last = path->points[path->nPoints - 1];
  // The sign tells from which side the path arrives, so the three points lead through to the other
  // side whichever way the door's forward axis points.
  const float side = (last.x - centre.x) * axis.x + (last.z - centre.z) * axis.z > 0.0f ? 1.0f : -1.0f;
  const int32_t at = path->nPoints - 1;
  if (at + 3 > kMaxWalkPoints) return;
  path->points[at] = centre + axis * side;
  path->points[at + 1] = centre - axis * side;
  path->points[at + 2] = centre - axis * (2.0f * side);
  path->nPoints += 2;
  // With just the three door points there is no earlier point to take a height from.
  if (path->nPoints > 3) {
    const float h = path->points[at - 1].y;
    path->points[at].y = h;
    path->points[at + 1].y = h + 0.3f;
    path->points[at + 2].y = h + 0.5f;
  }
}

}  // namespace

void CPMgr::WalkAlongPath(Postac* p) {
  if (!p->pPhase || !p->pPhase->bot) {
    p->bWalkRequested = 0;
    if (!p->pPhase) SetEstimate(p);
    return;
  }
  PathRequest& path = p->path;
  const int32_t state = path.State();
  if (state == PATH_PENDING) return;
  if (state == PATH_NONE) {
    if (p->bDebugSelected) Console.Print("bot received bad paths, setting PA_STAND");
    // The villager is moved only when it isn't drawn or is more than 80 from the camera, where a
    // jump won't be noticed.
    if (!p->hModel->bDrawn || p->fCameraDistance > kUnseenTeleport) {
      const PathCell* cell = PathMgr.FindNearestFreeCell(p->vPosition, kTeleportRadius, nullptr, nullptr, nullptr, nullptr);
      if (cell && cell->position.y > kLowestGround)
        TeleportTo(p, cell->position);
      else
        Console.PrintStr2("Tried to teleport to path, but could not find any for ", p->szDisplayName);
    }
    p->bWalkRequested = 0;
    // Left at PATH_NONE, the state would make UpdateBot choose yet another phase on the next
    // update.
    path.PathRequestState.store(PATH_IDLE, std::memory_order_release);
    p->nRequestedPhase = PA_STAND;
    ApplyBotPhase(p);
    return;
  }
  Yard* yard = p->pYard;
  HOBJECT door = yard ? yard->hDoor : nullptr;
  const bool goingHome = p->nPhase == PA_GO_HOME;
  if (state == PATH_FOUND) {
    // The worker wrote the points before it published the state, read above.
    if (p->bDebugSelected) Console.Print("Bot got good paths, MOVE IT!");
    SetAnimation(p, GetWalkAnimation(p), false, 0.25f, 1.0f);
    path.PathRequestState.store(PATH_IDLE, std::memory_order_release);
    p->fWalkSpeed = 0.0f;
    path.nCurrentPoint = 0;
    if (path.nPoints < 1) {
      EndWalk(p);
      return;
    }
    if (goingHome && door && path.nPoints >= 2) RouteThroughDoor(&path, door);
    p->vPosition = path.points[0];
    const math::Float3 forward = FlatUnit(p->vForward);
    // Two leading points in one spot would give a segment without a direction, so the walk starts
    // from the second.
    if (path.nPoints > 2 && math::Length(path.points[1] - path.points[0]) < kSamePoint) {
      path.nCurrentPoint = 1;
      if (math::Length(path.points[2] - path.points[0]) < kSamePoint) {
        p->fSegmentLength = 0.0f;
        p->vWalkDirection = forward;
      } else {
        StartSegment(p, path.points[2], forward);
      }
    } else {
      // A one-point path runs from point 0 to itself with length 0, and the next update ends the
      // walk.
      StartSegment(p, path.points[std::min(1, path.nPoints - 1)], forward);
    }
    p->fSegmentDone = 0.0f;
    p->vDesiredFacing = p->vWalkDirection;
    p->bWalking = 1;
    p->fPhaseTime = 0.0f;
    p->fSinceAnimationStart = 0.0f;
    p->bWalkRequested = 1;
    DropItem(p);
    return;
  }
  if (!p->bWalking) {
    // Asked to walk with no path in hand: nothing to follow.
    p->bWalkRequested = 0;
    return;
  }
  const float dt = m_fFrameTime;
  const float doorDistance = door ? FlatDistance(p->vPosition, door->worldCentre) : kDoorReach + 1.0f;
  if (goingHome && door && doorDistance < kDoorReach) {
    PushYardDoor(yard);
    // Lifts the villager from 0 at the edge of the reach to 0.75 at the door's centre, about 0.27
    // halfway. A reach of 1.25 keeps 1 - 0.8 * distance from going negative, which pow can't raise
    // to 1.5.
    p->fHeightOffset = 0.75f * std::pow(1.0f - 0.8f * doorDistance, 1.5f);
  } else {
    p->fHeightOffset = 0.0f;
  }
  const float target = (p->bRunning ? kRunSpeed : kWalkSpeed) * (IsKid(p) ? kKidSpeed : 1.0f);
  const float step = kAcceleration * dt;
  // Moves the speed towards the target by at most one step. From rest with dt = 0.1 it goes 0.2,
  // 0.4 and so on, and reaches 1.55 on the eighth update.
  p->fWalkSpeed = std::clamp(target, p->fWalkSpeed - step, p->fWalkSpeed + step);
  p->fSegmentDone += p->fWalkSpeed * dt;
  p->fWalked += p->fWalkSpeed * dt;
  // GetWalkAnimation also sets bRunning, so the target speed changes only when the animation is
  // renewed.
  if (IsAnimationDone(p)) SetAnimation(p, GetWalkAnimation(p), false, 0.25f, 1.0f);
  if (p->fCameraDistance < kGrassBendRange) PGrsMgr.AddBend(p->vPosition);

  const math::Float3 start = path.points[path.nCurrentPoint];
  if (p->fSegmentDone < p->fSegmentLength) {
    p->vPosition = start + p->vWalkDirection * p->fSegmentDone;
    return;
  }
  // The overshoot goes into the next segment, so corners cost no time: 2.1 done of 2.0 carries
  // 0.1. The cap keeps a long frame from throwing the villager far along the new direction.
  const float carried = std::min(p->fSegmentDone - p->fSegmentLength, kMaxCarry);
  ++path.nCurrentPoint;
  if (path.nCurrentPoint >= path.nPoints) path.nCurrentPoint = path.nPoints - 1;
  p->vPosition = path.points[path.nCurrentPoint];
  bool stop = false;
  const math::Float3 toPlayer = FlatUnit(Player.m_vPosition - p->vPosition);
  if (!goingHome && PlayerDistance(p) < kPlayerStop && math::Dot(toPlayer, p->vDesiredFacing) > kPlayerAhead) {
    p->nRequestedPhase = PA_STAND_TO_PLAYER;
    stop = true;
  } else if (path.nCurrentPoint >= 1) {
    if (Postac* other = FindBlockingNPC(p)) {
      stop = true;
      const bool chat = Dialog.HasFreeSlot() && other->pPhase && other->pPhase->bot && !other->bRunning &&
                        other->fCameraDistance < kChatCamera && !Dialog.IsInDialog(other) && !IsKid(p) &&
                        !IsKid(other);
      p->nRequestedPhase = chat ? PA_TALKING_TO_BOT : PA_STAND;
      // Stored along with the request, because ApplyBotPhase turns a chat without a partner into
      // PA_STAND.
      if (chat) p->pTalkPartner = other;
    } else if (IsVehicleAhead(p)) {
      stop = true;
      p->nRequestedPhase = PA_STAND;
    }
  }
  const bool complete = path.nCurrentPoint >= path.nPoints - 1;
  if (stop || complete) {
    EndWalk(p);
    const BotPhaseDef& row = m_BotPhases[std::clamp(p->nPhase, 0, static_cast<int32_t>(kBotPhases) - 1)];
    if (!stop && row.bFaceStored && math::Length(p->vYardPartFacing) > 0.1f) p->vDesiredFacing = p->vYardPartFacing;
    return;
  }
  math::Float3& next = path.points[path.nCurrentPoint + 1];
  // The probe gets the path's own point, before StartSegment measures it, so the segment runs to
  // the point as the probe leaves it.
  if (p->fCameraDistance < kProbeRange) GroundProbe(p, &next);
  const math::Float3 forward = FlatUnit(p->vForward);
  StartSegment(p, next, forward);
  p->vPosition = path.points[path.nCurrentPoint] + p->vWalkDirection * carried;
  p->fSegmentDone = carried;
  p->vDesiredFacing = FlatUnit(p->vWalkDirection);
}

// Clearing bWalkRequested returns UpdateBot to the animations. The requested phase then starts
// from its first sub-phase at the place reached.
void CPMgr::EndWalk(Postac* p) {
  p->bWalking = 0;
  p->bWalkRequested = 0;
  GroundProbe(p, &p->vPosition);
  if (p->nPhase == PA_GO_HOME) p->nRequestedPhase = PA_AT_HOME;
  ApplyBotPhase(p);
}

const char* CPMgr::GetWalkAnimation(Postac* p) const {
  p->bRunning = p->fCameraDistance > kRunCamera || Env.m_fWeather >= kRunWeather;
  const bool run = p->bRunning;
  if (p->bKid1) return p->nKidAge > 6 ? (run ? "child1_run" : "child1_walk") : (run ? "child1_3y_run" : "child1_3y_walk");
  if (p->bKid2) return p->nKidAge > 6 ? (run ? "child2_run" : "child2_walk") : (run ? "child2_3y_run" : "child2_3y_walk");
  if (p->bWoman) return run ? "woman_standard_run" : "woman_walking";
  return run ? "standard_run" : "walking";
}

// Returns the first match in array order, which need not be the nearest. Others block anywhere in
// the front half, those in a dialog only within about 45 degrees of straight ahead, so a chatting
// pair can be passed at the side.
Postac* CPMgr::FindBlockingNPC(const Postac* p) const {
  Postac* all = NPCs();
  for (int32_t i = 0; i < kMaxNPCs && all; ++i) {
    Postac& other = all[i];
    if (&other == p || !other.InUse() || !other.pPhase) continue;
    if (other.pDsc && other.pDsc->ignore_physics) continue;
    if (other.pPhase->bot && (other.nPhase == PA_GO_HOME || other.nPhase == PA_AT_HOME)) continue;
    if (FlatDistance(other.vPosition, p->vPosition) >= kBlockRange) continue;
    const float ahead = Dialog.IsInDialog(&other) ? kBlockAhead : 0.0f;
    if (math::Dot(FlatUnit(other.vPosition - p->vPosition), p->vDesiredFacing) >= ahead) return &other;
  }
  return nullptr;
}

bool CPMgr::IsVehicleAhead(const Postac* p) {
  const math::Float3 ahead = p->vPosition + p->vDesiredFacing * kVehicleAhead;
  for (HOBJECT truck : Physics.m_hTrucks)
    if (truck && IsPointInObjectBox(truck, &ahead, true, true)) return true;
  return false;
}
