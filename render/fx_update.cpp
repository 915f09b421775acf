// The per-frame step of one running effect: it keeps to its object, turns
// its axes, is culled by distance, moves, spins, fades a light glow behind
// its occlusion ray, delivers falling grain, grows and starts its children.
#include <algorithm>
#include <cmath>

#include "engine/core/math_helpers.h"
#include "engine/engine.h"
#include "engine/object_filters.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/fx.h"
#include "render/fx_math.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"

using fx_math::InAxes;
using fx_math::IsZero;
using fx_math::Multiplied;
using fx_math::Redirected;

namespace {

// Advances one effect by m_fFrameTime through UpdateInstance, which calls the other steps in a
// fixed order because later ones overwrite or read what earlier ones set. Distances and life
// fraction come first, as culling, glow fading and the drawing code depend on them. Motion
// precedes spin, whose axes replace those of the flight direction, and children start last from
// the parent's new position. An effect may be deleted halfway, after which the update returns at
// once.
constexpr float kTwoPi = 6.2831853f;
constexpr float kHalfPi = 1.5707963f;
constexpr float kFarInFrontOnly = 512.0f;  // attached effects beyond this run children only in front of the camera
constexpr float kGlowFadeRate = 8.0f;      // a glow fades fully in or out in 1/8 s
constexpr float kOcclusionRange = 100.0f;
constexpr uint32_t FLAG_NIGHT_LIGHT = 0x800;
constexpr int kFirstDayHour = 5, kLastDayHour = 20;
// Falling grain.
constexpr float kGrainProbeStart = 0.1f, kGrainProbeLength = 20.0f, kGrainRestHeight = 0.75f;
constexpr float kGrainPerParticle = 5.0f;
constexpr double kTankMixedBelow = 0.1;  // a tank less full than this takes any cargo kind
constexpr float kSalePointRange = 10.0f;
constexpr float kGrainPriceShare = 0.005f;
constexpr int32_t kWarningTankFull = 13, kWarningNoSalePoint = 15, kWarningOtherCargo = 16,
                  kWarningNotBoughtHere = 30;

bool IsMesh(const strFXInstance& fx) { return fx.dwType == FX_MESH; }

// An empty name becomes null, which Follow tests and SpawnChild passes on as "no socket".
const char* SocketOf(const strFXInstance& fx) { return fx.m_szSocket[0] ? fx.m_szSocket : nullptr; }

void SetAxes(strFXInstance& fx, const Orientation& o) {
  fx.m_vDir = o.forward;
  fx.m_vUp = o.up;
  fx.m_vSide = o.right;
}

// Children run only while the effect is near the camera; an attached one
// judges by its object's distance, and far off only in front of the camera.
bool ChildrenNear(const strFXInstance& fx) {
  // For an attached effect the object's distance counts: up to 512 its children run in any
  // direction, from there to the far plane only while the object is in front.
  const float far = Camera.m_fFar;
  if (fx.m_hAttached) {
    const float d = fx.m_hAttached->fCameraDistance;
    return d <= far && (d <= kFarInFrontOnly || fx.m_hAttached->bInFront);
  }
  // A Disappear_Distance of 1 or less sets no limit of its own; the far plane still applies.
  if (fx.Disappear_Distance > 1.0f && fx.m_fCameraDistance > fx.Disappear_Distance) return false;
  return fx.m_fCameraDistance <= far;
}

// Waits out m_fAccelAfter, then changes the speed for m_fAccelFor seconds and switches itself off
// by zeroing the coefficient. The direction of flight is kept.
void StepAcceleration(strFXInstance& fx, float dt) {
  if (fx.m_fAccelCoef == 0.0f) return;
  fx.m_fAccelAfter -= dt;
  if (fx.m_fAccelAfter > 0.0f) return;
  // Held at zero, so the delay stays expired in the following frames.
  fx.m_fAccelAfter = 0.0f;
  if (!(fx.m_fAccelFor > 0.0f)) {
    fx.m_fAccelCoef = 0.0f;
    return;
  }
  fx.m_fAccelFor -= dt;
  // A positive coefficient brakes: speed 10 with coefficient 4 and dt 0.5 gives 8. At zero or
  // below the effect stops instead of flying backwards.
  const float speed = math::Length(fx.m_vVel) - dt * fx.m_fAccelCoef;
  fx.m_vVel = speed > 0.0f ? math::Normalize(fx.m_vVel) * speed : math::Float3{};
}

void StepMotion(strFXInstance& fx, float dt) {
  StepAcceleration(fx, dt);
  // Oldest first; in the other order one position would be copied into every entry.
  fx.m_vPrevPos[2] = fx.m_vPrevPos[1];
  fx.m_vPrevPos[1] = fx.m_vPrevPos[0];
  fx.m_vPrevPos[0] = fx.m_vPos;
  // m_vPrevPos[1] now holds the position one step back, so the direction is that of the last
  // completed step, not of the one made below.
  fx.m_vDir = math::Normalize(fx.m_vPos - fx.m_vPrevPos[1]);
  const Orientation along = Orientation::LookAlong(fx.m_vDir);
  fx.m_vSide = along.right;
  fx.m_vUp = along.up;
  // The speed is changed before the position, so gravity counts in the same step: from rest with
  // gravity 10 and dt 0.1 the effect falls at 1 and drops by 0.1.
  fx.m_vVel.y -= fx.m_fGravity * dt;
  fx.m_vPos = fx.m_vPos + fx.m_vVel * dt;
  fx.m_vWorldPos = fx.m_vPos;
}

// A mesh effect moves its object; any other is drawn there.
void PlaceAt(strFXInstance& fx, const math::Float3& at) {
  if (!IsMesh(fx))
    fx.m_vWorldPos = at;
  else if (fx.m_hMesh)
    Engine.SetObjectPosition(fx.m_hMesh, at, false);
}

// Needs a live m_hAttached. With no socket named, the object's own position is used and the
// effect's orientation stays as it was.
void Follow(strFXInstance& fx) {
  math::Float3 at = fx.m_hAttached->position;
  const char* socket = SocketOf(fx);
  Orientation turn;
  if (socket && Engine.GetObjectSocket(fx.m_hAttached, socket, &at, &turn)) fx.m_Orientation = turn;
  PlaceAt(fx, at);
}

void Grow(strFXInstance& fx, float dt) {
  // Growth compounds, since each step multiplies the current scale: a scale of 2 with growth 0.5
  // and dt 0.1 becomes 2.1, then 2.205.
  fx.m_vScale = fx.m_vScale * (1.0f + fx.m_fGrow * dt);
  if (IsMesh(fx) && fx.m_hMesh) Engine.SetObjectScale(fx.m_hMesh, fx.m_vScale);
  fx.m_vDrawScale = fx.m_vScale;
}

// Grain into a vehicle's tank: a tank that already holds another kind takes
// nothing; an almost empty one takes the new kind.
void PourIntoTank(HOBJECT vehicle, HTRUCK& tank, const strFXInstance& fx) {
  double amount = kGrainPerParticle;
  // Without a description the capacity is zero, so whatever is poured in is cut back to nothing
  // and reported as full.
  const double capacity = tank.pDsc ? tank.pDsc->grain_capacity : 0.0;
  if (tank.dFill >= kTankMixedBelow && tank.dwCargoKind != fx.m_dwCargoKind) {
    ShowPanelWarning(kWarningOtherCargo);
    amount = 0.0;
  } else if (tank.dFill < kTankMixedBelow) {
    // The small rest already in the tank counts as the new kind from here on. With capacity 1000
    // and 50 inside the fill is 0.05, so the kind changes and the cargo becomes 55.
    tank.dwCargoKind = fx.m_dwCargoKind;
  }
  tank.dCargo += amount;
  if (tank.dCargo > capacity) {
    tank.dCargo = capacity;
    ShowPanelWarning(kWarningTankFull);
  }
  // The fill is the share of the capacity, 0 to 1, that the kind test above compares; the zero
  // check avoids a division by zero.
  tank.dFill = capacity > 0.0 ? tank.dCargo / capacity : 0.0;
  UpdateTrailerCargoVisual(vehicle);
  AddTrailerCargo(vehicle, fx.m_vPos, static_cast<float>(amount));
}

// Height is ignored, and squares are compared to save the root. A point exactly at the range is
// outside.
bool NearHorizontally(const math::Float3& a, const math::Float3& b, float range) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz < range * range;
}

// Grain poured at a sale point is sold: the second buys every kind, the
// third only two kinds at a better price.
void SellGrain(const math::Float3& at, int32_t kind) {
  float factor = 0.0f;
  // Tested first, so this point takes the sale where both ranges overlap.
  if (NearHorizontally(at, Action.m_HomeStorage[2].position, kSalePointRange)) {
    factor = 1.0f;
  } else if (NearHorizontally(at, Action.m_HomeStorage[3].position, kSalePointRange)) {
    // Zero marks a kind that is not bought here, which ends in the warning below instead of a sale
    // for nothing.
    factor = kind == 0 ? 1.5f : kind == 2 ? 1.6f : 0.0f;
    if (factor == 0.0f) {
      ShowPanelWarning(kWarningNotBoughtHere);
      return;
    }
  } else {
    ShowPanelWarning(kWarningNoSalePoint);
    return;
  }
  // The kind indexes both price tables below, so one outside them earns nothing.
  if (kind < 0 || kind >= static_cast<int32_t>(kCropTableKinds)) return;
  // With a table price of 800, a year factor of 1 and kind 0 at the better-paying point, one
  // particle brings 800 * 0.005 * 1.5 = 6.
  g_PlayerData.money += FieldMgr.CropSalePrice[kind] * FieldMgr.YearPriceFactor[kind] * kGrainPriceShare * factor;
}

// A grain trailer under the particle comes first, then a storage at the landing point, and selling
// is tried when PourIntoStorage returns false. The ray may hit something without an object, hence
// the null test.
void DeliverGrain(const SegmentHit& hit, const strFXInstance& fx) {
  HTRUCK* truck = hit.object ? hit.object->hTruck : nullptr;
  if (truck && truck->bPrzyczepa && truck->bGrain) {
    PourIntoTank(hit.object, *truck, fx);
    return;
  }
  if (!Action.PourIntoStorage(hit.point, fx.m_dwCargoKind, nullptr)) SellGrain(hit.point, fx.m_dwCargoKind);
}

}  // namespace

void CFX::UpdateInstance(strFXInstance* instance) {
  strFXInstance& fx = *instance;
  const float dt = m_fFrameTime;
  // Done before anything reads the object, so the steps below find either one in use or null.
  if (fx.m_hAttached && !fx.m_hAttached->bUsed) fx.m_hAttached = nullptr;

  if (fx.Use_Rotation) {
    const Orientation& o = fx.m_Orientation;
    // Water normals swap up and forward, so a sprite drawn by its own axes is spanned by forward
    // and right and lies flat when the effect stands upright.
    fx.m_vDir = fx.Water_Normal ? o.up : o.forward;
    fx.m_vUp = fx.Water_Normal ? o.forward : o.up;
    fx.m_vSide = o.right;
  }
  if (fx.m_bFacing) {
    float d = math::Dot(math::Normalize(Camera.m_vPosition - fx.m_vWorldPos), fx.m_Orientation.forward);
    if (fx.m_bFacingBack) d = -d;
    // Brightness by viewing angle: 1 seen from the front, about 0.66 from the side (0.3 to the
    // power 0.35), and 0 once d falls below about -0.43. The max is needed because a negative base
    // with a fractional exponent gives NaN.
    fx.m_fFacing = std::pow(std::max(0.3f + 0.7f * d, 0.0f), 0.35f);
  }
  fx.m_fCameraDistance = math::Length(fx.m_vWorldPos - Camera.m_vPosition);
  // A Disappear_Distance of 1 or less, or one beyond the far plane, falls back to the far plane.
  fx.m_fCullDistance = fx.Disappear_Distance > 1.0f && fx.Disappear_Distance < Camera.m_fFar ? fx.Disappear_Distance
                                                                                                : Camera.m_fFar;

  // An effect of no life (0) is at its end from the start.
  fx.m_fLifeFraction = fx.m_fLife != 0.0f ? fx.m_fLifeLeft / fx.m_fLife : 0.0f;
  // An effect with a delayed child still waiting does not count as mortal, so distance cannot
  // remove it before that child has started. An effect with no positive life is not culled here
  // either.
  fx.m_bMortal = fx.m_fLife > 0.0f && std::ranges::all_of(fx.m_pAfterDef, [](const strFXDef* d) { return !d; });
  if (fx.m_bMortal && fx.m_fCameraDistance > fx.m_fCullDistance) {
    DeleteInstance(&fx);
    return;
  }

  // An effect with its own motion does not follow; it flies free of the object.
  if (fx.m_hAttached && !fx.Move && fx.m_bFollow) Follow(fx);
  if (fx.m_bPourIntoStorage && UpdatePourIntoStorage(&fx)) {
    DeleteInstance(&fx);
    return;
  }
  // A mesh under physics is left out of both the motion and the placing below, so the two do not
  // pull it to different places.
  const bool moves = fx.Move && !fx.Apply_Physics_To_Mesh;
  if (moves) StepMotion(fx, dt);
  // After the motion, because UpdateSpin replaces the axes derived from the flight direction.
  if (fx.Spinning_Sprite || fx.m_bRandomStartAngle) UpdateSpin(&fx);
  if (fx.Light_Sprite) UpdateLightSprite(&fx);
  if (moves) PlaceAt(fx, fx.m_vPos);
  if (fx.m_fGrow != 0.0f) Grow(fx, dt);

  if (!ChildrenNear(fx)) return;
  // The children may fill the table; this effect must not be evicted to
  // make room for them while it is being updated.
  m_pUpdating = &fx;
  for (uint32_t i = 0; i < std::min(fx.m_dwEvery, kFXChildren); ++i) {
    if (!fx.m_pEveryDef[i]) continue;
    fx.m_fEveryTimer[i] += dt;
    if (fx.m_fEveryTimer[i] < fx.m_fEveryInterval[i]) continue;
    // Restarting below zero lengthens the next wait: interval 0.5 with a drawn 0.2 gives 0.7 s.
    // Time beyond the interval is dropped, so a long frame starts one child per entry, not
    // several.
    fx.m_fEveryTimer[i] = -RandomFloat(fx.m_fEveryRand[i]);
    SpawnChild(fx, *fx.m_pEveryDef[i], true);
  }
  for (uint32_t i = 0; i < std::min(fx.m_dwAfter, kFXChildren); ++i) {
    if (!fx.m_pAfterDef[i]) continue;
    fx.m_fAfterDelay[i] -= dt;
    if (fx.m_fAfterDelay[i] > 0.0f) continue;
    SpawnChild(fx, *fx.m_pAfterDef[i], false);
    // Cleared so that the child starts once. When the last entry is gone, the mortal test above
    // can succeed.
    fx.m_pAfterDef[i] = nullptr;
  }
  m_pUpdating = nullptr;
}

// The child starts where the parent is, turned as it is; an aligned parent
// passes its alignment on instead.
void CFX::SpawnChild(const strFXInstance& parent, const strFXDef& child, bool every) {
  // A copy, since position, orientation and velocity are changed below and the definition is used
  // again for later children.
  strFXDef work = child;
  if (parent.m_bAligned) {
    CreateAlignedFromDefinition(&work, parent.m_vPos, parent.m_AlignTransform, parent.m_fAlignSpeed);
    return;
  }
  const HOBJECT object = parent.m_hAttached;
  // The offset of a moving child is given in the object's axes and has to be turned into world
  // axes before the parent's position is added.
  if (object && work.Move && !IsZero(work.Pos)) work.Pos = InAxes(work.Pos, object->orientation);
  // A still child of an attached effect keeps its plain offset, because it is created on the
  // object itself.
  if (work.Move || !object) work.Pos = work.Pos + parent.m_vPos;
  work.m_Orientation = parent.m_Orientation;
  if (parent.m_bHasParentRotation && work.Rotation_From_Parent && work.Move) {
    const Orientation& p = parent.m_ParentRotation;
    // The two kinds of child combine the rotations in opposite order: repeated ones apply the
    // parent's rotation first, delayed ones the velocity's own direction first. Both keep the
    // speed. A zero velocity has no direction to normalize and is skipped.
    if (!IsZero(work.Vel))
      work.Vel = every ? Multiplied(p, Orientation::LookAlong(math::Normalize(work.Vel))).forward *
                             math::Length(work.Vel)
                       : Redirected(work.Vel, p);
    if (!IsZero(work.Vel_Rand)) work.Vel_Rand = Redirected(work.Vel_Rand, p);
  }
  strFXInstance* made = object ? CreateInstance(&work, object, SocketOf(parent), parent.m_bFollow)
                               : CreateInstance(&work, nullptr, nullptr, false);
  // Creation can come back empty-handed, so the result is tested before the rotation is handed on.
  if (!made || !made->m_bUsed || !made->m_bRotationFromParent) return;
  // Passing the parent rotation on lets a repeated child hand it to its own children in turn.
  if (every && parent.m_bHasParentRotation) {
    made->m_Orientation = parent.m_Orientation;
    made->m_ParentRotation = parent.m_ParentRotation;
    made->m_bHasParentRotation = true;
  } else if (!every && made->m_bHasParentRotation) {
    made->m_ParentRotation = parent.m_ParentRotation;
  }
}

void CFX::UpdateSpin(strFXInstance* instance) {
  strFXInstance& fx = *instance;
  // By default the spin axis is the line of sight, so the sprite rolls on screen without tilting
  // away from the viewer.
  math::Float3 axis = math::Normalize(fx.m_vPos - Camera.m_vPosition);
  Orientation o = Orientation::LookAlong(axis);
  // The object's rotation takes precedence over a flat one; the effect then turns about the
  // object's forward axis.
  if (fx.m_bRotationFromParent && fx.m_hAttached) {
    o = fx.m_hAttached->orientation;
    axis = o.forward;
  } else if (fx.Flat_Rotation) {
    o.SetAngles(0.0f, kHalfPi, 0.0f);
    axis = {0.0f, 1.0f, 0.0f};
  }
  if (fx.Spinning_Sprite) {
    fx.m_fSpinAngle += (fx.m_bSpinLeft ? -fx.m_fSpinSpeed : fx.m_fSpinSpeed) * m_fFrameTime;
    // Keeps the angle within one turn either way, so it does not lose precision over a long life.
    if (fx.m_fSpinAngle > kTwoPi) fx.m_fSpinAngle -= kTwoPi;
    if (fx.m_fSpinAngle < -kTwoPi) fx.m_fSpinAngle += kTwoPi;
  }
  // The start angle is added here and not stored in the spin angle, so an effect with just a
  // random start angle holds that one pose.
  o.RotateAboutAxis(fx.m_fSpinAngle + fx.m_fStartAngle, &axis);
  if (IsMesh(fx) && !fx.Apply_Physics_To_Mesh && fx.m_hMesh) Engine.SetObjectOrientation(fx.m_hMesh, o);
  fx.m_Orientation = o;
  SetAxes(fx, o);
}

void CFX::UpdateLightSprite(strFXInstance* instance) {
  strFXInstance& fx = *instance;
  if (fx.m_fCameraDistance > fx.Disappear_Distance) {
    FadeLightSprite(&fx, false);
    return;
  }
  if (const HOBJECT lamp = fx.m_hAttached; lamp && lamp->bLightLike) {
    const int hour = static_cast<int>(Env.m_fHour);
    // The hour is truncated and both ends count as day, so a lamp flagged for night is dark from
    // 5:00 up to 20:59.
    if (!lamp->bLightOn || (lamp->flags & FLAG_NIGHT_LIGHT && hour >= kFirstDayHour && hour <= kLastDayHour)) {
      FadeLightSprite(&fx, false);
      return;
    }
  }
  fx.m_fOcclusionTimer -= m_fFrameTime;
  if (fx.m_fOcclusionTimer < 0.0f) {
    // The ray is not cast every frame, and glows further off cast it less often: at distance 50
    // the wait is 0.69 s plus the random part, which also keeps glows from casting in the same
    // frame.
    fx.m_fOcclusionTimer = RandomFloat(0.25f) + fx.m_fCameraDistance * 0.01f + 0.19f;
    SegmentQuery query;
    query.from = &fx.m_vWorldPos;
    query.to = &Camera.m_vPosition;
    query.filter = FilterMeshNotTerrain;
    query.self = Player.m_hObject;
    query.maxDistance = kOcclusionRange;
    SegmentHit hit;
    fx.m_bOccluded = IntersectSegment(&query, &hit);
  }
  // Runs each frame on the last answer of the ray, so the fade is smooth between two casts.
  FadeLightSprite(&fx, !fx.m_bOccluded);
}

// A glow dims towards its cull distance.
void CFX::FadeLightSprite(strFXInstance* instance, bool visible) {
  strFXInstance& fx = *instance;
  const float step = kGlowFadeRate * m_fFrameTime;
  if (visible) {
    // The small exponent keeps the glow bright until close to the limit: 0.93 at half the
    // distance, 0.63 at 99 percent of it, 0 at the limit. A distance near zero means no dimming
    // and avoids the division.
    const float ceiling =
        fx.Disappear_Distance < 0.01f
            ? 1.0f
            : std::pow(1.0f - std::clamp(fx.m_fCameraDistance / fx.Disappear_Distance, 0.0f, 1.0f), 0.1f);
    fx.m_bLightVisible = true;
    // Rises by steps but drops to the ceiling at once when the camera moves away.
    fx.m_fLight = std::min(fx.m_fLight + step, ceiling);
    return;
  }
  fx.m_fLight -= step;
  if (fx.m_fLight < 0.0f) {
    fx.m_fLight = 0.0f;
    // Cleared only after the light has run out, so PrepareSprites goes on listing the glow while
    // it dims.
    fx.m_bLightVisible = false;
  }
}

// The landing is found once, by a ray straight down; what it hits takes the
// grain.
bool CFX::UpdatePourIntoStorage(strFXInstance* instance) {
  // Returns true once the particle is below its landing height, upon which the caller deletes it.
  // The grain is credited on the first call, before the particle has visibly landed.
  strFXInstance& fx = *instance;
  if (!fx.m_bLandingDone) {
    const math::Float3 from = fx.m_vPos - math::Float3{0.0f, kGrainProbeStart, 0.0f};
    const math::Float3 to = from - math::Float3{0.0f, kGrainProbeLength, 0.0f};
    // The height used when the ray hits nothing: from y = 10 the ray runs from 9.9 to -10.1, and
    // the particle vanishes at -10.1 without delivering.
    fx.m_fLandingHeight = to.y;
    SegmentQuery query;
    query.from = &from;
    query.to = &to;
    query.filter = FilterNotPlayer;
    SegmentHit hit;
    if (IntersectSegment(&query, &hit)) {
      // A little above the hit, so a surface at y = 2 ends the particle at 2.75.
      fx.m_fLandingHeight = hit.point.y + kGrainRestHeight;
      DeliverGrain(hit, fx);
    }
    // Set after a miss too, so the ray is not repeated and no particle delivers twice.
    fx.m_bLandingDone = true;
  }
  return fx.m_fLandingHeight > fx.m_vPos.y;
}
