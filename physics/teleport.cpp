// Teleport, driver figure and wheel objects.
#include "physics/teleport.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "physics/body_transform.h"
#include "physics/cargo.h"
#include "physics/hitching.h"
#include "physics/loader_grab.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "people/traffic.h"
#include "render/skin_mesh.h"

namespace {

// Moves a vehicle with what is coupled to it, and manages its driver figure and rear wheel
// objects. TeleportTruck undoes the couplings, places the chassis and its attached bodies, then
// calls itself through TeleportHeader or TeleportTowed for one partner. A header is coupled again
// at once, while a towed vehicle and a held bale are left in pending fields of the vehicle that
// pulls or holds them. FormPendingCouplings, called repeatedly, later turns those fields into real
// couplings.
constexpr float kTeleportLift = 0.1f;
constexpr math::Float3 kSettlePush{0.0f, -10.0f, 0.0f};
constexpr int32_t kWakeFramesAfterTeleport = 20;
constexpr int32_t kRecoupleAfterFrames = 4;
constexpr float kTowerSocketBack = 0.1f;
constexpr float kHeldAhead = 0.3f, kHeldUp = 0.25f;
constexpr float kQuarterTurn = 1.5707964f;
constexpr int32_t kCouplingsAfterLoadFrame = 30;

constexpr const char* kDriverMesh = "prefabs\\models\\hero\\hero.x";
constexpr const char* kDriverSocket = "kierowca";
constexpr uint32_t kDriverFlags = 0x1 | 0x80 | 0x100 | 0x8000 | 0x1000000 | 0x2000000;
constexpr uint32_t kDriverKind = 0x2000;

constexpr uint32_t kWheelFlags = 0x80 | 0x400000 | 0x1000000 | 0x2000000;  // plus the visible bit
constexpr uint32_t kWheelFlags2 = 0x10000;
constexpr uint32_t kWheelKind = 0x3000;
constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr int32_t kWheelRange = 200;
constexpr float kWheelBuilt = 0.01f;
constexpr size_t kShortestWheelMesh = 10;

// An object whose bUsed is clear counts as no vehicle, even if its hTruck is still set.
HTRUCK* TruckOf(HOBJECT o) { return o && o->bUsed ? o->hTruck : nullptr; }

bool IsBaleTrailer(const HTRUCK& t) { return t.bPrzyczepa && t.pDsc && t.pDsc->bale; }

// Rebuilt from nothing: adding a second pair would leave the first one's
// bodies and joints in the world with nothing pointing at them.
void RebuildVerticalLimiters(HOBJECT vehicle) {
  Physics.RemoveTruckVerticalLimits(vehicle);
  AddTruckVerticalLimiters(vehicle);
}

void PlaceBody(btRigidBody* body, const math::Float3& at, const Orientation& orientation) {
  btTransform transform;
  MakeBodyTransform(&transform, at, orientation);
  // The motion state and the body both get the new placement, so neither keeps the old one; the
  // wheel update in TeleportChassis reads the motion state.
  if (btMotionState* state = body->getMotionState()) state->setWorldTransform(transform);
  body->setWorldTransform(transform);
  // This drops accumulated force and torque but not velocity, which TeleportChassis clears itself
  // for the chassis.
  body->clearForces();
  // A sleeping body's bounds are not refreshed by the step.
  if (Physics.m_dynamicsWorld) Physics.m_dynamicsWorld->updateSingleAabb(body);
}

// The socket's point, or `fallback` when it cannot be read.
math::Float3 SocketOr(HOBJECT object, const char* socket, const math::Float3& fallback, bool* read = nullptr) {
  math::Float3 at;
  const bool ok = Engine.GetObjectSocket(object, socket, &at, nullptr);
  if (read) *read = ok;
  return ok ? at : fallback;
}

void TeleportChassis(HTRUCK& t, HOBJECT vehicle, const math::Float3& at, const Orientation& orientation) {
  btRigidBody* chassis = t.m_carChassis;
  if (chassis) {
    PlaceBody(chassis, at, orientation);
    if (t.pVehicle) t.pVehicle->ResetSuspension();
    Physics.UnfreezeTruckChain(vehicle);
    WakeTruck(vehicle);
    chassis->activate(false);
    PushTruckChassis(vehicle, kSettlePush);
  }
  Engine.SetObjectTransform(vehicle, at, orientation, false);
  // Velocities are cleared after the push and the object's move, so no speed from before the jump
  // is carried into the new place.
  if (chassis) {
    chassis->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    chassis->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    // Drops the cached contacts of the chassis's overlapping pairs; they were computed at the old
    // place and would otherwise still be there for the next step.
    if (Physics.m_dynamicsWorld && chassis->getBroadphaseHandle())
      Physics.m_dynamicsWorld->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
          chassis->getBroadphaseHandle(), Physics.m_dispatcher);
  }
  if (EPhysicsVehicle* v = t.pVehicle) {
    v->ResetSuspension();
    // Passing true makes Bullet work from the chassis's motion state, which PlaceBody has already
    // set, so the wheels land with the chassis without waiting for a step.
    if (btRaycastVehicle* library = v->m_vehicle)
      for (int i = 0; i < library->getNumWheels(); ++i) library->updateWheelTransform(i, true);
  }
  // The wheel marks start a new strip where the vehicle lands.
  for (uint8_t& on : t.bMarkOn) on = 0;
  t.dwWakeFrames = kWakeFramesAfterTeleport;
  UpdateTruck(&t, vehicle, 0);
}

// Sockets are read from the vehicle object, so this must run after TeleportChassis has moved it. A
// body whose socket cannot be read is put at the vehicle's position.
void TeleportAttachments(HTRUCK& t, HOBJECT vehicle, const Orientation& orientation) {
  for (uint32_t i = 0; i < t.dwAttachments && i < kMaxVehicleSlots; ++i) {
    if (!t.btAttachments[i]) continue;
    bool read = false;
    const math::Float3 at = SocketOr(vehicle, t.szAttachmentSockets[i], vehicle->position, &read);
    if (!read) Console.PrintStr2("TeleportTruck failed to read socket ", t.szAttachmentSockets[i]);
    PlaceBody(t.btAttachments[i], at, orientation);
  }
}

// The bale in the tractor's grab lands before the grab, to be taken again
// once the chain has settled.
void MoveHeldObject(HTRUCK& t, HOBJECT vehicle, const Orientation& orientation) {
  // The handle is kept before the release because it is needed afterwards, to place the bale and
  // to fill hPendingHeld for FormPendingCouplings.
  HOBJECT held = t.hGrabbed;
  if (!t.bTraktor || !held) return;
  ReleaseGrab(vehicle);
  const math::Float3 at =
      GrabPoint(vehicle, 0.0f) + orientation.forward * kHeldAhead + orientation.up * kHeldUp;
  Orientation turned = orientation;
  math::Float3 forward = orientation.forward;
  turned.RotateAboutAxis(kQuarterTurn, &forward);
  Engine.SetObjectTransform(held, at, turned, true);
  t.hPendingHeld = held;
}

void TeleportHeader(HTRUCK& combine, HOBJECT vehicle, HOBJECT header, const Orientation& orientation) {
  // The header is turned before its socket is read, so that the offset from its origin to the
  // socket is measured in the final orientation.
  Engine.SetObjectOrientation(header, orientation);
  const math::Float3 lift = SocketOr(vehicle, combine.szHederLiftSocket, vehicle->position);
  const math::Float3 own = SocketOr(header, "header", header->position);
  // Puts the header's own socket one unit ahead of the lift socket. With forward along +z, the
  // lift socket at z = 10 and the header's socket 2 behind its origin, the origin goes to 10 + 1 +
  // 2 = 13 and the socket to 11.
  const math::Float3 at = lift + orientation.forward - (own - header->position);
  TeleportTruck(header, at, orientation);
  Physics.Attach(vehicle, header);
}

// A socket's point, logged when it cannot be read (the fallback then).
math::Float3 HitchSocket(HOBJECT object, const char* socket, const math::Float3& fallback) {
  bool read = false;
  const math::Float3 at = SocketOr(object, socket, fallback, &read);
  if (!read) Console.Printf("Failed to read socket %s from %s", socket, object->szFileName);
  return at;
}

void TeleportTowed(HTRUCK& tower, HOBJECT vehicle, HOBJECT towed, const Orientation& orientation) {
  // No null check here: the caller has already passed the towed object through TruckOf.
  HTRUCK& p = *towed->hTruck;
  if (!p.bPrzyczepa || !tower.pDsc || !p.pDsc) return;
  const bool frontBody = p.btFP != nullptr;
  // The front body is taken out before the move and added again at the end, so that it is built
  // from the new placement.
  if (frontBody) Physics.RemoveFrontPistonBody(towed);
  const bool threePoint = p.pDsc->zaczep3p != 0;
  const char* towerSocket = threePoint ? tower.pDsc->szZaczep3PSocket : tower.pDsc->hak.szSocket;
  // A vehicle with hDrawbar gets an empty name, which sends it to the estimate from its length
  // below.
  const char* ownSocket = threePoint ? p.pDsc->szZaczep3PSocket : (p.hDrawbar ? "" : p.pDsc->hak.szSocket);
  Engine.SetObjectOrientation(towed, orientation);
  const math::Float3 hitch =
      HitchSocket(vehicle, towerSocket, vehicle->position) - orientation.forward * kTowerSocketBack;
  math::Float3 own;
  if (ownSocket[0]) {
    own = HitchSocket(towed, ownSocket, towed->position);
  } else {
    // The hitch is taken to lie one unit beyond half the length. A box 6 long puts it 3 + 1 = 4
    // ahead of the object's position.
    const float halfLength = (towed->localMax.z - towed->localMin.z) * 0.5f;
    own = towed->position + orientation.forward * (halfLength + 1.0f);
  }
  const bool bale = IsBaleTrailer(p);
  if (bale) Physics.RemoveTruckVerticalLimits(towed);
  // Subtracting the socket's offset from the origin makes the towed socket, not the origin, land
  // on the hitch point; TeleportTruck then adds its small lift.
  TeleportTruck(towed, hitch - (own - towed->position), orientation);
  (threePoint ? tower.hPendingAttach3P : tower.hPendingAttach) = towed;
  // One countdown serves both pending fields. From 4, four calls of FormPendingCouplings count it
  // down to 0 and the fifth couples.
  tower.iPendingCountdown = kRecoupleAfterFrames;
  WakeTruck(vehicle);
  // TeleportTruck has already rebuilt a pair for a bale trailer; this replaces it rather than
  // adding to it.
  if (bale) RebuildVerticalLimiters(towed);
  if (frontBody) Physics.AddFrontPistonBody(towed);
}

}  // namespace

void TeleportTruck(HOBJECT vehicle, const math::Float3& point, const Orientation& orientation) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck) return;
  HTRUCK& t = *truck;
  t.bOrientationValid = 0;
  math::Float3 at = point;
  at.y += kTeleportLift;
  // The partners are noted before the couplings are undone, since they decide at the end what is
  // brought along.
  HOBJECT rear = t.hRearPartner, front = t.hFrontPartner;

  Physics.Detach(vehicle, false);
  Physics.Detach(vehicle, false);
  DetachLinkedTool(vehicle);
  const bool drawbar = t.btDrawbar != nullptr;
  // The drawbar and the limiters are taken out before the chassis jumps and made again once it
  // stands in its new place, so they are not stretched between the two.
  if (drawbar) Physics.RemoveTruckDrawbar(vehicle);
  const bool bale = IsBaleTrailer(t);
  if (bale) Physics.RemoveTruckVerticalLimits(vehicle);

  TeleportChassis(t, vehicle, at, orientation);
  TeleportAttachments(t, vehicle, orientation);
  if (drawbar) Physics.CreateTruckDrawbar(t.pDsc, vehicle);
  if (bale) RebuildVerticalLimiters(vehicle);
  MoveHeldObject(t, vehicle, orientation);
  vehicle->bMoved = false;
  Physics.UnfreezeTruckChain(vehicle);

  // A trailer brings its bales and items up to date and stops: its own partners are not followed,
  // which also ends the recursion started by TeleportTowed.
  if (t.bPrzyczepa) {
    UpdateTruckBales(vehicle);
    UpdateTruckItems(vehicle);
    return;
  }
  // Ends the recursion started by TeleportHeader; without it a header could go on to move partners
  // of its own.
  if (t.bHeder) return;
  // At most one partner comes along, and a header in front takes precedence over the rear partner.
  if (TruckOf(front) && front->hTruck->bHeder) {
    TeleportHeader(t, vehicle, front, orientation);
    return;
  }
  if (TruckOf(rear)) TeleportTowed(t, vehicle, rear, orientation);
}

void FormPendingCouplings(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->bBuilt) return;
  // After loading a save, everything pending waits until frame 31, whatever the countdown says.
  if (SaveMgr.m_bFromSave && SaveMgr.m_nFramesSinceLoad <= kCouplingsAfterLoadFrame) return;
  if (t->hPendingAttach || t->hPendingAttach3P) {
    if (t->iPendingCountdown != 0) {
      --t->iPendingCountdown;
    } else {
      if (HOBJECT partner = t->hPendingAttach) {
        // Each pending field is cleared before its coupling is tried, so there is one attempt and
        // no retry on later calls.
        t->hPendingAttach = nullptr;
        Console.Printf("Attaching after save%s to %s", partner->szFileName, vehicle->szFileName);
        Physics.Attach(vehicle, partner);
        WakeHitchedTruck(vehicle);
      }
      if (HOBJECT partner = t->hPendingAttach3P) {
        t->hPendingAttach3P = nullptr;
        Console.Printf("Attaching after save%s to %s", partner->szFileName, vehicle->szFileName);
        Attach3PTo3P(vehicle, partner);
        WakeHitchedTruck(vehicle);
      }
    }
  }
  // The header and the held bale do not wait for the countdown; they are taken on the first call
  // that gets past the checks above.
  if (HOBJECT header = t->hPendingHeader) {
    t->hPendingHeader = nullptr;
    Physics.AttachHeader(vehicle, header);
    WakeHitchedTruck(vehicle);
  }
  if (HOBJECT held = t->hPendingHeld) {
    t->hPendingHeld = nullptr;
    GrabBale(vehicle, held);
    WakeHitchedTruck(vehicle);
  }
}

void AddTruckDriver(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  // The old figure goes first, so a second call does not leave two. If the socket or the new
  // figure then fails, the vehicle is left without a driver.
  RemoveTruckDriver(vehicle);
  math::Float3 seat;
  Orientation orientation;
  if (!Engine.GetObjectSocket(vehicle, kDriverSocket, &seat, &orientation)) return;
  HOBJECT figure = Engine.CreateObject(OBJ_SKINNED, kDriverMesh, kDriverFlags, 0, &seat, nullptr, &orientation);
  if (!figure) return;
  char name[32];
  std::snprintf(name, sizeof name, "driver%i", static_cast<int>(figure->nSlot));
  Engine.SetObjectName(figure, name);
  Engine.SetObjectFlags3(figure, kDriverKind, kAllBits);
  Engine.SetObjectScale(figure, {1.0f, 1.0f, 1.0f});
  t->hDriver = figure;
  if (ESkinMesh* skin = figure->pSkinMesh) {
    if (t->pDsc) skin->SetAnimation(0.0f, t->pDsc->Driver_Anim_Drive, true, 1.0f);
    skin->Animate();
  }
}

void RemoveTruckDriver(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->hDriver) return;
  Engine.DeleteObject(t->hDriver);
  t->hDriver = nullptr;
}

// Returns a static buffer that the next call overwrites, so a caller must use or copy the name
// before asking again. The result is never null: an unsuitable vehicle, a wheel out of range or a
// name under 10 characters gives an empty string.
const char* GetTruckWheelMesh(HOBJECT vehicle, int32_t wheel) {
  static char mesh[256];
  mesh[0] = '\0';
  const HTRUCK* t = TruckOf(vehicle);
  if (!t || !t->bTraktor || !t->pDsc || wheel < 0 || static_cast<uint32_t>(wheel) >= t->dwWheels ||
      static_cast<uint32_t>(wheel) >= kMaxVehicleWheels)
    return mesh;
  const char* name = t->pDsc->szWheelMesh[wheel];
  if (std::strlen(name) >= kShortestWheelMesh) CopyLeft(mesh, name, sizeof mesh - 1);
  return mesh;
}

void AddTruckWheelObjects(HOBJECT vehicle, int32_t stage) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->bTraktor || !truck->pVehicle || !truck->pDsc || stage == truck->iRearWheelStage) return;
  HTRUCK& t = *truck;
  VehicleDsc& d = *t.pDsc;
  // The stage is recorded before any wheel is built, so a wheel that fails is not tried again
  // until a different stage is asked for.
  t.iRearWheelStage = stage;
  const bool traffic = Traffic.IsTrafficCar(vehicle);
  for (uint32_t i = 0; i < t.dwWheels && i < kMaxVehicleWheels; ++i) {
    // Only wheels not marked front are replaced, and one without a usable mesh name keeps its
    // present object.
    if (t.bWheelFront[i]) continue;
    const int index = static_cast<int>(i);
    const char* mesh = GetTruckWheelMesh(vehicle, index);
    if (!mesh[0]) continue;
    t.pVehicle->RemoveWheel(index);
    Engine.DeleteObject(t.hWheels[i]);
    // Cleared at once, so that a failed creation below leaves a null handle and not one to a
    // deleted object.
    t.hWheels[i] = nullptr;
    const uint32_t flags = kWheelFlags | (t.bWheelInvisible[i] ? 0u : FLAG_VISIBLE);
    HOBJECT w = Engine.CreateObject(OBJ_MESH, mesh, flags, kWheelFlags2, &vehicle->position, nullptr,
                                    &vehicle->orientation);
    if (!w) {
      Console.PrintStr2("Failed to add wheel ", mesh);
      continue;
    }
    t.hWheels[i] = w;
    Engine.SetObjectRange(w, kWheelRange);
    w->bWheel = true;
    if (traffic) w->bTrafficPart = true;
    Engine.SetObjectFlags3(w, kWheelKind, kAllBits);
    const float scale = d.fWheelScale[i];
    Engine.SetObjectScale(w, {scale, scale, scale});
    // Half the mesh's height times its scale: a wheel 1.6 high at scale 1.1 gets a radius of 0.88.
    t.fWheelRadius[i] = std::fabs(w->localMax.y - w->localMin.y) * 0.5f * scale;
    // A socket that cannot be read leaves the wheel where it was.
    math::Float3 connection;
    // The library's present connection point is the starting value, kept if the socket lookup
    // below fails. The index is checked because the library may hold fewer wheels than the
    // vehicle.
    if (btRaycastVehicle* library = t.pVehicle->m_vehicle; library && index < library->getNumWheels())
      connection = FromBt(library->getWheelInfo(index).m_chassisConnectionPointCS);
    math::Float3 socket;
    if (!Engine.GetObjectSocket(vehicle, t.szWheelSockets[i], &socket, nullptr) ||
        !Engine.WorldToLocal(vehicle, socket, &connection))
      Console.PrintStr2("Can't read wheel socket from chassis: ", t.szWheelSockets[i]);
    // Later lines override earlier ones, so their order matters. A traktor ends with -0.06, 0.01
    // and grip 1.2, or 0.6 for an invisible wheel, while potatoes_harvester gets 2.8 in either
    // case.
    float lower = -0.05f, upper = 0.0f, grip = 1.2f;
    if (d.car) lower = -0.1f, upper = 0.1f, grip = 1.0f;
    if (d.traktor || d.kombajn) lower = -0.06f, upper = 0.01f;
    if (d.grain || d.bale) lower = -0.12f, upper = 0.0f;
    const bool suspension = d.car || d.traktor || d.kombajn || d.grain || d.bale;
    if (t.bWheelInvisible[i] && !d.potatoes_harvester && !d.siewnik) grip = 0.6f;
    if (d.potatoes_harvester) grip = 2.8f;
    d.fWheelBuild[i] = kWheelBuilt;
    t.pVehicle->SetupWheel(w, index, connection, d.bWheelFront[i], suspension, upper, lower, grip);
  }
}
