// Truck transform and pistons: vehicle objects, wheels and front partners
// follow their chassis bodies, and pistons span their sockets.
#include <algorithm>
#include <initializer_list>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/object_filters.h"
#include "physics/body_transform.h"
#include "physics/bullet_parts.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/truck_features.h"
#include "physics/vehicle_lamps.h"
#include "platform/math/vector.h"
#include "render/camera.h"
#include "render/skin_mesh.h"

namespace {

constexpr float kPistonShownWithin = 120.0f;  // metres from the camera
constexpr float kTooClose = 0.01f;
constexpr float kGroundProbe = 4.0f;
constexpr float kNoGroundRise = 3.5f;
constexpr float kLooseRate = 1.0f;  // metres per second
constexpr float kLooseSnap = 0.01f;

void SetShown(HOBJECT object, bool shown) { Engine.SetObjectFlags(object, shown ? FLAG_VISIBLE : 0, FLAG_VISIBLE); }

// A piston's end: the vehicle for 0, attachment (number - 1) for 1..31;
// null, logged, otherwise. `end` is "source" or "target".
HOBJECT PistonEnd(const HTRUCK& t, HOBJECT vehicle, int32_t number, const char* end, int piston) {
  if (number == 0) return vehicle;
  // Negative numbers too: they would index before the table.
  if (number < 0 || number >= static_cast<int32_t>(kMaxVehicleSlots)) {
    Console.Printf("%s wrong %s attachment number for piston #%i", t.szDscName, end, piston);
    return nullptr;
  }
  HOBJECT attachment = t.hAttachments[number - 1];
  if (!attachment) Console.Printf("%s - no %s attachment for piston #%i", t.szDscName, end, piston);
  return attachment;
}

// The orientation of a piston along d by its mode: up along the vehicle's
// right (1), forward (2) or up (3) axis, otherwise simply along d.
Orientation PistonOrientation(const math::Float3& d, int32_t mode, const Orientation& vehicle) {
  const math::Float3* up = mode == 1 ? &vehicle.right : mode == 2 ? &vehicle.forward : mode == 3 ? &vehicle.up : nullptr;
  if (!up) return Orientation::LookAlong(d);
  Orientation o;
  o.SetForwardUp(&d, up);
  return o;
}

// One step of the loose offset toward the target at the frame's rate;
// true when the target was not reached.
bool ApproachLoose(float* offset, float target, float step) {
  // The step that reaches or passes the target is cut back to it, so the offset cannot swing
  // around it: from 0.29 toward 0.3 with a step of 0.02 it gets to 0.31, is set to 0.3, and the
  // result is false.
  if (*offset < target) {
    *offset += step;
    if (*offset < target) return true;
  } else {
    *offset -= step;
    if (*offset > target) return true;
  }
  *offset = target;
  return false;
}

// Which partner counts depends on the kind: the front one for a header or a `front3p` implement,
// the rear one for other trailers. A vehicle that is neither header nor trailer never counts as
// coupled.
bool IsCoupled(const HTRUCK& t) {
  if (t.bHeder) return t.hFrontPartner != nullptr;
  if (!t.bPrzyczepa) return false;
  // An implement on a front hitch says so with `front3p`; `zaczep_front3p`
  // is the tractor's hitch, which no implement carries.
  return (t.pDsc && t.pDsc->front3p ? t.hFrontPartner : t.hRearPartner) != nullptr;
}

}  // namespace

void CopyObjectAppearance(HOBJECT to, HOBJECT from) {
  if (!to || !from) return;
  to->fDirt = from->fDirt;
  to->fWetness = from->fWetness;
  to->paintColour = from->paintColour;
}

// The arguments run from, to, the reverse of CopyObjectAppearance. The flag is written only when
// the two differ.
void CopyObjectVisibility(HOBJECT from, HOBJECT to) {
  if (!from || !to) return;
  const bool shown = from->flags & FLAG_VISIBLE;
  if (shown != ((to->flags & FLAG_VISIBLE) != 0)) SetShown(to, shown);
}

// Reads sockets of the vehicle and its attachments in world space, so it has to run after they
// have been moved; UpdateTruckTransform calls it after UpdateTruck for that reason. A piston with
// a missing end or socket is skipped and keeps its last place and visibility.
void UpdateTruckPistons(HOBJECT vehicle) {
  HTRUCK* truck = vehicle ? vehicle->hTruck : nullptr;
  if (!truck || !truck->pDsc || truck->dwPistons == 0) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  const float toCamera = math::Length(vehicle->position - Camera.m_vPosition);
  const uint32_t pistons = std::min<uint32_t>(t.dwPistons, 32);
  for (uint32_t i = 0; i < pistons; ++i) {
    HOBJECT piston = t.hPistons[i];
    if (!piston) continue;
    const int number = static_cast<int>(i) + 1;
    CopyObjectAppearance(piston, vehicle);
    if (toCamera > kPistonShownWithin) {
      // Hidden here by distance; CopyObjectVisibility at the end of the loop shows it again once
      // the camera is back in range.
      SetShown(piston, false);
      continue;
    }
    const int32_t src = d.iPistonSource[i], tgt = d.iPistonTarget[i];
    HOBJECT source = PistonEnd(t, vehicle, src, "source", number);
    if (!source) continue;
    const bool loader = t.bManureLoader != 0;
    // Number 0 is the vehicle itself and has no entry in these tables, so src must be above 0
    // before src - 1 is used. A manure loader keeps its pistons on front loader parts.
    if (src > 0 && !loader && (d.frontloader[src - 1] || d.frontloader_ext[src - 1] || d.frontloader_base[src - 1])) {
      SetShown(piston, false);
      continue;
    }
    HOBJECT target = PistonEnd(t, vehicle, tgt, "target", number);
    if (!target) continue;
    if (tgt > 0 && !loader && d.frontloader_ext[tgt - 1]) {
      SetShown(piston, false);
      continue;
    }
    math::Float3 a, b;
    if (!Engine.GetObjectSocket(source, d.szPistonSourceSocket[i], &a, nullptr)) {
      Console.Printf("%s FAILED to read src socket \"%s\" from \"%s\" for piston #%i", t.szDscName,
                     d.szPistonSourceSocket[i], source->szFileName, number);
      continue;
    }
    if (!Engine.GetObjectSocket(target, d.szPistonTargetSocket[i], &b, nullptr)) {
      Console.Printf("%s FAILED to read tgt socket \"%s\" from \"%s\" for piston #%i", t.szDscName,
                     d.szPistonTargetSocket[i], target->szFileName, number);
      continue;
    }
    math::Float3 dir = b - a;
    // Normalizing divides by the length, so a distance under one centimetre is logged and left out
    // of it.
    if (math::Length(dir) < kTooClose) {
      Console.Printf("%s - piston source and target TOO CLOSE for piston #%i", t.szDscName, number);
      Console.Printf("Source: %s socket %s", source->szFileName, d.szPistonSourceSocket[i]);
      Console.Printf("Target: %s socket %s", target->szFileName, d.szPistonTargetSocket[i]);
    } else {
      dir = math::Normalize(dir);
    }
    Engine.SetObjectTransform(piston, a, PistonOrientation(dir, d.iPistonAxis[i], vehicle->orientation), true);
    // With `invisible` set the piston takes its visibility from the part it starts on, otherwise
    // from the vehicle.
    CopyObjectVisibility(d.invisible ? source : vehicle, piston);
  }
}

// Slides the height offset at one metre per second: back to 0 while coupled, toward the
// definition's `add_when_loose` while not. The offset is only stored here; UpdateTruckTransform
// adds it to the object's height.
void UpdateTruckLooseOffset(HOBJECT vehicle) {
  HTRUCK* truck = vehicle && vehicle->bUsed ? vehicle->hTruck : nullptr;
  if (!truck) return;
  HTRUCK& t = *truck;
  const float step = kLooseRate * Physics.m_fPhysicsFrameTime;
  bool moving = false;
  if (IsCoupled(t)) {
    if (t.fLooseOffset > kLooseSnap || t.fLooseOffset < -kLooseSnap) moving = ApproachLoose(&t.fLooseOffset, 0.0f, step);
  } else {
    const float a = t.pDsc ? t.pDsc->add_when_loose : 0.0f;
    // The sign of the value picks the direction. With 0.3 an offset of 0.1 rises until it reaches
    // 0.3; a value within 0.01 of zero sets no target and leaves the offset alone.
    if ((a > kLooseSnap && t.fLooseOffset < a) || (a < -kLooseSnap && t.fLooseOffset > a))
      moving = ApproachLoose(&t.fLooseOffset, a, step);
  }
  // A sleeping chassis would make UpdateTruckTransform return early and leave the offset stuck
  // halfway, so the vehicle is kept awake until the target is reached.
  if (moving) WakeTruck(vehicle);
}

// Probes from 4 metres above the point to 4 below. With no hit it returns the point's height plus
// 3.5 and leaves *water untouched, so the caller must set that beforehand.
float GetWheelGroundHeight(const math::Float3& point, uint8_t* water) {
  const math::Float3 from{point.x, point.y + kGroundProbe, point.z};
  const math::Float3 to{point.x, point.y - kGroundProbe, point.z};
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterGroundSurface;
  SegmentHit hit;
  if (!IntersectSegment(&query, &hit)) return point.y + kNoGroundRise;
  if (water) *water = hit.object && hit.object->bWater;
  return hit.point.y;
}

namespace {

bool InSet(int32_t value, std::initializer_list<int32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// True only with a front partner and a definition present, which lets HasMovingPart and
// PlaceOnFrontLinkage use both without a null check. The partner's own truck data may still be
// null.
bool IsFrontMounted(const HTRUCK& t) { return t.bPrzyczepa && t.pDsc && t.pDsc->zaczep_front3p && t.hFrontPartner; }

// Something on the vehicle moves although its chassis may sleep.
bool HasMovingPart(const HTRUCK& t, bool frontMounted) {
  // A front-mounted implement is carried by the tractor's linkage, so the movement has to be read
  // from the tractor.
  if (frontMounted) {
    const HTRUCK* tractor = t.hFrontPartner->hTruck;
    if (tractor && tractor->p3PJoint && (tractor->dw3PState == 2 || tractor->dw3PState == 4)) return true;
  }
  if (t.bPrzyczepa && InSet(t.iTrolleyState, {2, 3, 4, 6, 7, 8})) return true;
  if (t.bPlug && InSet(t.iPloughState, {2, 3, 5, -2, -3, -5})) return true;
  if (t.bPlug && t.hFurrowAtt && t.hFurrowAtt->pSkinMesh && !t.hFurrowAtt->pSkinMesh->IsAnimationFinished())
    return true;
  return t.pDsc && t.pDsc->bRotateCmd4Given && (t.iFoldState == 1 || t.iFoldState == 3);
}

// A planter's or seeder's tower (its rear partner) swings on its drawbar
// joint within these limits; a seeder's sits 0.3 higher.
void LimitTowerDrawbar(const HTRUCK& t) {
  const HTRUCK* tower = t.hRearPartner ? t.hRearPartner->hTruck : nullptr;
  if (!(t.bSadzarka || t.bSiewnik) || !tower || !tower->pDrawbarJoint) return;
  // The drawbar joint belongs to the tower, not to this vehicle, and a joint of another type is
  // left with its own limits.
  auto* joint = dynamic_cast<btGeneric6DofConstraint*>(tower->pDrawbarJoint);
  if (!joint) return;
  // A seeder's pitch range is shifted, not widened: -0.20 to 0.10 radians instead of -0.15 to
  // 0.15.
  const float s = t.bSiewnik ? 0.05f : 0.0f;
  joint->setAngularLowerLimit(btVector3(-0.15f - s, -0.02f, 0.0f));
  joint->setAngularUpperLimit(btVector3(0.15f - s, 0.02f, 0.0f));
  // One centimetre of play around the rest height, 0.3 for a seeder and 0 for a planter. The equal
  // limits of 0 on the other two axes lock them.
  const float low = t.bSiewnik ? 0.29f : -0.01f, high = t.bSiewnik ? 0.31f : 0.01f;
  joint->setLinearLowerLimit(btVector3(0.0f, low, 0.0f));
  joint->setLinearUpperLimit(btVector3(0.0f, high, 0.0f));
}

// A combine's header swings on its hinge just above the lift's angle.
void LimitHeaderHinge(const HTRUCK& t) {
  if (!t.bKombajn || !t.pHeaderHinge) return;
  // Set again at each transform update because the lift angle changes: a lift of 0.2 allows 0.34
  // to 0.70 radians.
  if (auto* hinge = dynamic_cast<btHingeConstraint*>(t.pHeaderHinge))
    hinge->setLimit(t.fHeaderLift + 0.14f, t.fHeaderLift + 0.5f, 0.9f, 0.3f, 1.0f);
}

bool ReadSocket(HOBJECT on, const char* socket, math::Float3* at) {
  if (on && Engine.GetObjectSocket(on, socket, at, nullptr)) return true;
  Console.Printf("Can't read ZaczepFront3P socket %s z %s", socket, on ? on->szFileName : "NULL");
  return false;
}

// A front-mounted implement's socket meets its tractor's front 3-point socket.
void PlaceOnFrontLinkage(HOBJECT implement, HTRUCK& t, const Orientation& rotation, math::Float3* position) {
  // Cleared while the implement is moved provisionally. UpdateTruckTransform sets it again right
  // after this call, whichever way the call returns.
  t.bOrientationValid = 0;
  HOBJECT tractor = t.hFrontPartner;
  const HTRUCK* tt = tractor->hTruck;
  if (!tt || !tt->bTraktor || !tt->pDsc || !tt->pDsc->zaczep_front3p) return;
  math::Float3 p, q;
  if (!ReadSocket(tt->hFront3PAtt ? tt->hFront3PAtt : implement, tt->pDsc->szZaczepFront3PSocket, &p)) return;
  // Puts the implement's origin on the tractor's socket first, so that q - p is its own socket's
  // offset at this rotation. Taking that offset off p brings the sockets together: with p at
  // height 1.0 and q at 1.2 the origin goes to 0.8. If a socket can't be read, the chassis
  // position stays in use.
  Engine.SetObjectTransform(implement, p, rotation, false);
  if (!ReadSocket(implement, t.pDsc->szZaczepFront3PSocket, &q)) return;
  *position = p - (q - p);
}

}  // namespace

// While set, UpdateTruckTransform also updates vehicles whose chassis sleeps.
bool g_bSyncSleepingTrucks = false;

// Copies the chassis body's transform to the vehicle object, then updates what hangs on it.
// Vehicles are split into two passes by `frontMountedOnly`: front-mounted implements read their
// tractor's socket, so the tractor has to be in place before them. `force` ignores that split and
// the sleep check. Returns true only when the vehicle was updated.
bool UpdateTruckTransform(HOBJECT vehicle, bool force, bool frontMountedOnly) {
  HTRUCK* truck = vehicle ? vehicle->hTruck : nullptr;
  if (!truck || !truck->m_carChassis) return false;
  HTRUCK& t = *truck;
  btRigidBody* chassis = t.m_carChassis;
  const bool frontMounted = IsFrontMounted(t);
  if (frontMounted ? !(frontMountedOnly || force) : (frontMountedOnly && !force)) return false;
  // Raised only after the pass check, so a moving part gets past the sleep check but does not
  // bring the vehicle into the other pass.
  if (HasMovingPart(t, frontMounted)) force = true;
  const int state = chassis->getActivationState();
  const bool asleep = state == ISLAND_SLEEPING || state == DISABLE_SIMULATION;
  if (t.bKeepAwake) {
    force = true;
    // Until two seconds of hitch time have passed the vehicle is updated every call; then Bullet
    // may put the chassis to sleep again and a parked vehicle is parked anew.
    if (t.fHitchTime > 2.0f) {
      chassis->setActivationState(WANTS_DEACTIVATION);
      t.bKeepAwake = 0;
      if (t.bParked) Physics.SetTruckParked(vehicle, true, true);
    }
  } else if (t.bParked && asleep && chassis->getLinearDamping() < 0.9f) {
    Physics.SetTruckParked(vehicle, true, false);
  }
  // A newly added vehicle gets through once even when asleep, so that its object reaches the
  // body's place; the flag is cleared just below.
  if (asleep && !g_bSyncSleepingTrucks && !t.bAdded && !force) return false;

  t.bAdded = 0;
  vehicle->bMoved = true;
  // The per-truck update below brings the wheels up to date again once the
  // object has moved, unless it passes over a frozen vehicle's wheels.
  if (t.pVehicle && t.bFrozen && !force)
    for (int i = 0; i < t.pVehicle->GetNumWheels(); ++i) t.pVehicle->UpdateWheelTransform(i);
  math::Float3 position;
  Orientation rotation;
  GetBodyTransform(chassis, &position, &rotation);
  if (frontMounted) PlaceOnFrontLinkage(vehicle, t, rotation, &position);
  const math::Quaternion& q = rotation.quaternion;
  t.qLastOrientation = {q.x, q.y, q.z, q.w};
  t.bOrientationValid = 1;
  UpdateTruckLooseOffset(vehicle);
  // Only the drawn object is shifted; the chassis body keeps its height, so the two differ by this
  // offset.
  position.y += t.fLooseOffset;
  LimitTowerDrawbar(t);
  LimitHeaderHinge(t);
  Engine.SetObjectTransform(vehicle, position, rotation, false);
  UpdateTruck(&t, vehicle, force ? 1 : 0);
  if (t.hTrolleyAtt) {
    UpdateTippingTrailer(vehicle);
    if (t.pDsc && t.pDsc->dromader) UpdateTruckAttachments(vehicle);
  }
  // Cargo, pistons and lamp projectors come last because they follow the vehicle's new place.
  UpdateTrailerCargoVisual(vehicle);
  UpdateTruckPistons(vehicle);
  UpdateForwardLightProjectors(vehicle);
  return true;
}
