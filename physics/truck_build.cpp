// Building a vehicle: `AddTruck` makes the record, the chassis, the raycast
// vehicle, the part objects, the hitch points and the load limiters at
// once; the deferred build adds the axle, the wheels and the driving
// controls over the next stepped frames.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "people/traffic.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/tuning.h"
#include "player/player.h"

namespace {

// Turns a vehicle definition into a simulated vehicle, first in one pass and then in counted
// steps. `AddTruck` ties object and record together before anything else, because the teardown on
// failure is handed only the object. The attachments are made ahead of the trolley, axle, furrow
// and front hitch code, which looks their handles up in the record. `BuildTruckStep` then does one
// stage per call, chosen by `dwBuildStep`, except for a plough, which it finishes in a single
// call. Handles, socket names and Bullet objects are kept in the record, while the definition is
// still consulted during the later stages.
constexpr float kWorldPlacedLift = 0.43f;
constexpr int32_t kDrivableRange = 1200, kOtherRange = 600;
// The vehicle object's flags: set, cleared, and its kind word.
constexpr uint32_t kVehicleFlags = 0x1000000 | 0x2000000 | 0x400000;
constexpr uint32_t kVehicleFlagsCleared = 0x4;
constexpr uint32_t kVehicleKind = 0x800;
constexpr uint32_t kPartKind = 0x2000;
constexpr uint32_t kWheelKind = 0x3000;
constexpr uint32_t kAllBits = 0xFFFFFFFF;
constexpr uint32_t FLAG2_NO_SUN_SHADOW = 0x10000000;
constexpr float kPloughMargin = 0.12f, kBoxMargin = 0.08f, kCompoundMargin = 0.05f;
constexpr float kStartingBrakeInput = 40.0f;
// Written into the definition's `fWheelBuild`, not into the vehicle's record, when a wheel object
// has been made.
constexpr float kWheelBuilt = 0.01f;
constexpr float kBuildBrake = 200.0f;
constexpr float kLimiterMass = 40.0f;
constexpr float kLimiterFriction = 240.21f;
constexpr int kLimiterIterations = 180;
// The fraction of the way from the wheels' midpoint to the axle socket by which the player's axle
// is shifted.
constexpr float kAxleTowardsSocket = 0.15f;
constexpr float kHalfPi = 1.5707964f;

// The flag words of the part objects.
struct PartKind {
  uint32_t flags, flags2;
};
constexpr PartKind kMovingPart{0x3400081, 0x10000};  // pistons, attachments, rollers and the like
constexpr PartKind kLinkagePart{0x3000181, 0x110000};
constexpr PartKind kShaft{0x3000180, 0x10110000};
constexpr PartKind kLinkagePiston{0x3000181, 0x10110000};
constexpr PartKind kWheel{0x3400080, 0x10000};  // plus the visible bit

bool IsTraffic(HOBJECT vehicle) { return Traffic.IsTrafficCar(vehicle); }

// A part object of the mesh at the vehicle, with its flag words, its draw
// distance (none for 0) and the part kind word when asked; a traffic car's
// parts carry the traffic mark. Null for an empty name or a mesh that fails.
HOBJECT AddPart(HOBJECT vehicle, const char* mesh, PartKind kind, int32_t range, bool kindWord) {
  // An empty name and a failed mesh both come back as null, so a caller that wants to report only
  // real failures has to test the name itself, as `AddLinkage` does for `z3p1`.
  if (!mesh || !mesh[0]) return nullptr;
  // The part starts at the vehicle's own position and orientation; putting it on its socket is
  // left to later code.
  HOBJECT part =
      Engine.CreateObject(OBJ_MESH, mesh, kind.flags, kind.flags2, &vehicle->position, nullptr, &vehicle->orientation);
  if (!part) return nullptr;
  if (range) Engine.SetObjectRange(part, range);
  // With every bit in the mask, the kind replaces the whole third flag word instead of being
  // merged into it.
  if (kindWord) Engine.SetObjectFlags3(part, kPartKind, kAllBits);
  if (IsTraffic(vehicle)) part->bTrafficPart = true;
  return part;
}

// A hook's point. A socket that cannot be read keeps the reset point, as the
// read leaves nothing behind to store.
void ReadHookPoint(HOBJECT vehicle, const char* socket, math::Float4* point, const char* failure) {
  // A null `failure` makes the miss silent, which `ReadHooks` uses for the main and the rear hook.
  if (!ReadTruckLocalSocket(vehicle, vehicle, socket, point) && failure) Console.PrintStr2(failure, socket);
}

// Scales the mass for the inertia calculation only, so it changes how readily the chassis turns
// and not what it weighs. The first match wins: an orchard tractor gets 1.06, not the tractor's
// 0.95.
float InertiaFactor(const VehicleDsc& d) {
  if (d.car || d.orchard) return 1.06f;
  if (d.traktor) return 0.95f;
  if (d.przyczepa) return 1.12f;
  if (d.kosiarka) return 0.96f;
  return 1.06f;
}

// The order of the tests decides between overlapping kinds. A bale trailer without wheels slides
// at 0.02 because the first test catches it before the 1.0 for bale trailers, while a plough is
// kept out of that first test even when it has no wheels.
float ChassisFriction(const VehicleDsc& d) {
  if ((d.heder || d.dwWheels == 0) && !d.plug) return 0.02f;
  if (d.przyczepa && d.bale) return 1.0f;
  if (d.header_trolley || d.kultywator || d.siewnik) return 0.12f;
  if (d.player_can_drive) return 0.3f;
  if (d.plug) return 0.22f;
  return 0.82f;
}

// Copies what the running vehicle needs and sets its starting state. A fold state and its target
// always start at opposite ends, 0 and 2, and the reverse flags swap which end is which.
void CopyDefinition(HTRUCK& t, const VehicleDsc& d) {
  t.dwWheels = d.dwWheels;
  t.bReverseWheels = d.reverse_wheels;
  t.bPlayerCanDrive = d.player_can_drive;
  // The limit is one less than the buffer, which leaves its last byte for the terminator; the
  // other name copies here do the same.
  CopyLeft(t.szDscName, d.szName, sizeof t.szDscName - 1);
  t.bPrzyczepa = d.przyczepa;
  t.bTraktor = d.traktor;
  t.bHeder = d.heder;
  t.bKombajn = d.kombajn;
  t.bPrasa = d.prasa;
  t.bKostkujaca = d.kostkujaca;
  t.bPlug = d.plug;
  t.bKultywator = d.kultywator;
  t.bSadzarka = d.sadzarka;
  t.bSiewnik = d.siewnik;
  t.bSiewnikDuzy = d.siewnik_duzy;
  t.bKosiarka = d.kosiarka;
  t.bBaleWrapper = d.bale_wrapper;
  t.bSideBaleWrapper = d.side_bale_wrapper;
  t.bStandardHeder = d.standard_heder;
  t.fSteeringCorrection = d.korekcja_kierownicy;
  t.bGrain = d.grain;
  t.fScaleDriver = d.skala_kierowcy;
  t.bStaly = d.staly;
  t.b3PHitch = d.zaczep3p;
  t.fLift3PHeight = d.Wysokosc_Podniesienia3P;
  t.bNawoz = d.nawoz;
  t.bPlynny = d.plynny;
  t.bSpecial1 = d.special1;
  t.bPotatoesHarvester = d.potatoes_harvester;
  t.bBushHarvester = d.bush_harvester;
  t.bTreePlatform = d.tree_platform;
  t.iWrapperLift = d.wrapper_lift;
  t.iWrapperElevator = d.wrapper_elevator;
  t.iWrapperWrapper = d.wrapper_wrapper;
  t.iWrapperBacklift = d.wrapper_backlift;
  t.iWrapperStretch = d.wrapper_stretch;
  // A tractor with a manure front loader is not marked here, although it still gets its fork
  // object in `AddPartObjects`.
  t.bManureLoader = !d.traktor && d.frontloader_manure;
  t.fFuel = d.Tank;
  t.iFoldState = d.reverse_fold ? 2 : 0;
  t.iFoldTarget = d.reverse_fold ? 0 : 2;
  t.iPanelFoldState = d.reverse_fold_panel_info ? 2 : 0;
  t.iPanelFoldTarget = d.reverse_fold_panel_info ? 0 : 2;
  // Every vehicle starts with a full supply of 100. `AddTruck` and `AddPartObjects` empty it for
  // spreaders, sprayers and manure forks, and a seeder gets its capacity instead, so those changes
  // must come after this copy.
  t.dSupply = 100.0;
  t.dSupplyRatio = 1.0;
}

void EmptySupply(HTRUCK& t) {
  t.dSupply = 0.0;
  t.dSupplyRatio = 0.0;
}

// The chassis: a box in a compound at the definition's offset, a body of
// the definition's mass (three times for a bale vehicle) whose motion
// state the object keeps. False without a world to put it in.
bool AddChassis(HTRUCK& t, const VehicleDsc& d, HOBJECT object) {
  // The box is measured before the world is checked, so its size and offset are in the record even
  // when no body is made.
  ChassisBoxOf(d, object, &t.vBoxHalf, &t.vBoxOffset);
  if (!Physics.m_dynamicsWorld) return false;
  t.pChassisBox = new btBoxShape(ToBt(t.vBoxHalf));
  t.pChassisBox->setMargin(d.plug || d.kultywator ? kPloughMargin : kBoxMargin);
  // Bullet treats a body's origin as its centre of mass. Wrapping the box in a compound lets it
  // sit at its offset while that origin stays with the object's transform.
  t.pChassisShape = new btCompoundShape(true, 0);
  t.pChassisShape->addChildShape(btTransform(btQuaternion::getIdentity(), ToBt(t.vBoxOffset)), t.pChassisBox);
  // For a bale trailer of mass 1000 that is no car, orchard vehicle or tractor, the body weighs
  // 3000 but its inertia is worked out for 3000 * 1.12 = 3360, so it resists turning more than its
  // weight suggests.
  const float mass = d.Mass * (d.bale ? 3.0f : 1.0f);
  btVector3 inertia(0.0f, 0.0f, 0.0f);
  t.pChassisShape->calculateLocalInertia(mass * InertiaFactor(d), inertia);
  t.pChassisShape->setMargin(kCompoundMargin);
  btTransform transform;
  MakeBodyTransform(&transform, object->position, object->orientation);
  auto* state = new btDefaultMotionState(transform);
  // Bullet does not take ownership of a motion state, so the pointer is kept on the object.
  object->pbtMotionState = state;
  btRigidBody::btRigidBodyConstructionInfo info(mass, state, t.pChassisShape, inertia);
  t.m_carChassis = new btRigidBody(info);
  // The user pointer leads from the body back to its vehicle object; the limiter bodies carry the
  // same one.
  t.m_carChassis->setUserPointer(object);
  Physics.m_dynamicsWorld->addRigidBody(t.m_carChassis);
  t.m_carChassis->setFriction(ChassisFriction(d));
  t.m_carChassis->clearForces();
  // Lets the fresh chassis fall asleep while the vehicle is still incomplete. The last build step
  // makes it active again.
  t.m_carChassis->setActivationState(WANTS_DEACTIVATION);
  return true;
}

// A vehicle that cannot be driven is taken apart again: left half-built it
// would never finish its build and would hold a chassis nothing moves.
void UndoTruck(HOBJECT object) { RemoveTruck(object); }

// All of these parts are optional, and a missing one simply leaves its handle null. Only the first
// linkage part reports a mesh that was named but could not be made.
void AddLinkage(HTRUCK& t, const VehicleDsc& d, HOBJECT o) {
  const math::Float3 stretched{1.0f, 1.0f, 1.6f};
  t.hZ3p1 = AddPart(o, d.z3p1, kLinkagePart, 120, true);
  if (d.z3p1[0] && !t.hZ3p1) Console.PrintStr2("z3p1 FAILED ", d.z3p1);
  t.hZ3p2 = AddPart(o, d.z3p2, kLinkagePart, 120, true);
  t.hZ3p3 = AddPart(o, d.z3p3, kLinkagePart, 120, true);
  t.hShaft1 = AddPart(o, d.shaft1, kShaft, 100, true);
  t.hShaft2 = AddPart(o, d.shaft2, kShaft, 100, true);
  t.hShaft1s = AddPart(o, d.shaft1s, kShaft, 100, true);
  t.hShaft2s = AddPart(o, d.shaft2s, kShaft, 100, true);
  t.hPiston1 = AddPart(o, d.piston1, kLinkagePiston, 100, true);
  t.hPiston2 = AddPart(o, d.piston2, kLinkagePiston, 100, true);
  t.hShaft1F = AddPart(o, d.front_shaft1, kShaft, 100, true);
  t.hShaft2F = AddPart(o, d.front_shaft2, kShaft, 100, true);
  t.hShaft1sF = AddPart(o, d.front_shaft1s, kShaft, 100, true);
  t.hShaft2sF = AddPart(o, d.front_shaft2s, kShaft, 100, true);
  t.Piston1F = AddPart(o, d.front_piston1, kLinkagePiston, 100, true);
  t.Piston2F = AddPart(o, d.front_piston2, kLinkagePiston, 100, true);
  // Only the main shafts are stretched to 1.6 along their z axis; the `s` shafts keep their size.
  for (HOBJECT shaft : {t.hShaft1, t.hShaft2, t.hShaft1F, t.hShaft2F})
    if (shaft) Engine.SetObjectScale(shaft, stretched);
}

// Makes each attachment in the slot that the definition gives it. A failed mesh leaves a gap
// instead of moving the later ones down, because the parent, trolley, axle and furrow numbers all
// refer to definition slots.
void AddAttachments(HTRUCK& t, VehicleDsc& d, HOBJECT o) {
  const uint32_t slots = std::min(d.dwAttachments, kMaxVehicleSlots);
  for (uint32_t i = 0; i < slots; ++i) {
    AttachmentSlot slot = d.Attachment(i);
    HOBJECT a = AddPart(o, slot.szMesh, kMovingPart, 0, true);
    if (!a) {
      Console.PrintStr2("Failed to add attachment ", slot.szMesh);
      continue;
    }
    t.hAttachments[i] = a;
    char name[64];
    std::snprintf(name, sizeof name, "%s_att%u", o->szName, i);
    Engine.SetObjectName(a, name);
    // The range depends on the radius, which is known only once the mesh object exists; hence
    // `AddPart` was given 0. A radius of 1.6 is drawn to 600, one of 1.5 only to 120.
    Engine.SetObjectRange(a, a->fRadius > 1.5f ? 600 : 120);
    if (d.sadzarka || (d.kostkujaca && i == 0)) Engine.SetObjectScale(a, {1.0f, 1.0f, 1.0f});
    CopyLeft(t.szAttachmentSockets[i], slot.szSocket, sizeof t.szAttachmentSockets[i] - 1);
    t.bStable[i] = slot.bStable;
    t.bZboze[i] = slot.bZboze;
    t.bMudguard[i] = slot.bMudguard;
    t.iParentAttachment[i] = slot.iParent;
    t.iSecondIndex[i] = slot.iSecondIndex;
    if (slot.bPhysics || slot.bPhysicsFull) AddAttachmentPhysics(&t, &d, static_cast<int32_t>(i));
    const int32_t index = static_cast<int32_t>(i);
    // `AddTrolleyParts` and `ReadTruckFront3PPoint` depend on these handles, so both must run
    // after this loop.
    if (index == d.iTrolleyAttachment) t.hTrolleyAtt = a;
    if (index == d.iFront3PAttachment) t.hFront3PAtt = a;
    // One attachment named by both indices is stored only as `hAnimFxAtt`, since that test comes
    // first.
    if (index == d.iAnimFxAttachment || index == d.iAnimGrainFxAttachment) {
      (index == d.iAnimFxAttachment ? t.hAnimFxAtt : t.hAnimGrainFxAtt) = a;
      a->bAnimFx = true;
      a->bAnimFxTurning = d.kombajn || d.grain || d.kultywator || d.sprayer || d.nawoz;
      Engine.SetObjectFlags2(a, FLAG2_NO_SUN_SHADOW, FLAG2_NO_SUN_SHADOW);
    }
    t.fCmd0Angle[i] = slot.rotate_cmd0_angle;
    t.fCmd1Angle[i] = slot.rotate_cmd1_first;
    t.fCmd1Second[i] = slot.rotate_cmd1_second;
    t.fCmd3Angle[i] = slot.rotate_cmd3_first;
    t.fCmd4Angle[i] = slot.rotate_cmd4_first;
    t.fCmd0Value[i] = t.fCmd1Value[i] = t.fCmd3Value[i] = t.fCmd4Value[i] = 0.0f;
    // The first slot with a noticeable command 0 angle, of either sign, becomes the header lift of
    // a combine. Later slots cannot replace it because the handle is then set.
    if (d.kombajn && !d.special1 && !t.hHederLift && std::fabs(slot.rotate_cmd0_angle) > 0.01f) {
      t.hHederLift = a;
      CopyLeft(t.szHederLiftSocket, slot.szSocket, sizeof t.szHederLiftSocket - 1);
    }
    // Counts the attachments made, not the slots in use: if the middle one of three fails, the
    // count is 2 while the handles sit in slots 0 and 2.
    ++t.dwAttachments;
  }
}

void AddAttachmentWheels(HTRUCK& t, const VehicleDsc& d, HOBJECT o) {
  const uint32_t wheels = std::min(d.dwAttachmentWheels, kMaxVehicleSlots);
  for (uint32_t j = 0; j < wheels; ++j) {
    HOBJECT w = AddPart(o, d.szAttachmentWheelMesh[j], kMovingPart, 160, true);
    if (!w) {
      Console.PrintStr2("Failed to add attachmentW ", d.szAttachmentWheelMesh[j]);
      continue;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s_attW%u", o->szName, j);
    Engine.SetObjectName(w, name);
    // Stored under the definition's index `j`, as is the handle, so the pairing survives an
    // earlier attachment wheel that failed.
    t.iAttachmentWheelWheel[j] = d.iAttachmentWheelWheel[j];
    const float scale = d.fAttachmentWheelScale[j];
    Engine.SetObjectScale(w, {scale, scale, scale});
    t.hAttachmentWheels[j] = w;
    ++t.dwAttachmentWheels;
  }
}

void AddTrolleyParts(HTRUCK& t, const VehicleDsc& d, HOBJECT o) {
  // The resting state is set before the early return, so vehicles without a trolley have defined
  // values as well.
  t.iTrolleyState = 1;
  t.fTrolleyTilt = t.fTrolleyHook = t.fTrolleyGate = 0.0f;
  if (!t.hTrolleyAtt) return;
  t.hTrolleyGate = AddPart(o, d.trolley_gate.szMesh, kMovingPart, 0, true);
  t.hTrolleyHook = AddPart(o, d.trolley_hook.szMesh, kMovingPart, 0, true);
  t.hTrolleyPistonGate = AddPart(o, d.trolley_piston_gate.szMesh, kMovingPart, 0, true);
  t.hTrolleyPistonHook = AddPart(o, d.trolley_piston_hook.szMesh, kMovingPart, 0, true);
  for (int i = 0; i < 4; ++i) t.hTrolleyPistons[i] = AddPart(o, d.szTrolleyPistonMesh[i], kMovingPart, 0, true);
}

// Flags and socket names are copied whether or not a hook is given, but a point is read only for a
// given one. Code that uses a point should therefore go by the flag first.
void ReadHooks(HTRUCK& t, const VehicleDsc& d, HOBJECT o) {
  t.bHook = d.hak.bGiven;
  CopyLeft(t.szHookSocket, d.hak.szSocket, sizeof t.szHookSocket - 1);
  t.bUpperHook = d.hak_gorny.bGiven;
  CopyLeft(t.szUpperHookSocket, d.hak_gorny.szSocket, sizeof t.szUpperHookSocket - 1);
  t.bFrontHook = d.hak_front.bGiven;
  t.bSeederHook = d.hak_siewnik.bGiven;
  CopyLeft(t.szSeederHookSocket, d.hak_siewnik.szSocket, sizeof t.szSeederHookSocket - 1);
  if (d.hak.bGiven) ReadHookPoint(o, d.hak.szSocket, &t.vHookPoint, nullptr);
  if (d.hak_tyl.bGiven) ReadHookPoint(o, d.hak_tyl.szSocket, &t.vRearHookPoint, nullptr);
  if (d.hak_gorny.bGiven) ReadHookPoint(o, d.hak_gorny.szSocket, &t.vUpperHookPoint, "Can't read hak gorny socket ");
  if (d.hak_front.bGiven) ReadHookPoint(o, d.hak_front.szSocket, &t.vFrontHookPoint, "Can't read hak front socket ");
  if (d.zaczep3p) ReadHookPoint(o, d.szZaczep3PSocket, &t.v3PPoint, "Can't read Zaczep3P socket ");
  if (d.hak_siewnik.bGiven)
    ReadHookPoint(o, d.hak_siewnik.szSocket, &t.vSeederHookPoint, "Can't read hak siewnik socket ");
}


// The engine objects of the vehicle's moving parts, each where its mesh is
// given: pistons, manure fork, linkages, steering wheel, baler extra, the
// attachments with their wheels, the trolley parts, lift hydraulics, rollers.
void AddPartObjects(HTRUCK& t, VehicleDsc& d, HOBJECT object) {
  const uint32_t pistons = std::min(d.dwPistons, kMaxVehiclePistons);
  for (uint32_t i = 0; i < pistons; ++i) {
    t.hPistons[i] = AddPart(object, d.szPistonMesh[i], kMovingPart, 120, false);
    if (!t.hPistons[i]) Console.Printf("%s FAILED to add piston #%u - %s!", d.szName, i, d.szPistonMesh[i]);
  }
  t.dwPistons = d.dwPistons;
  // A loader starts with nothing on its fork, so the full supply set by `CopyDefinition` is taken
  // away again.
  if (d.frontloader_manure && d.szManureForkMesh[0]) {
    t.hManureFork = AddPart(object, d.szManureForkMesh, kLinkagePart, 0, true);
    EmptySupply(t);
  }
  AddLinkage(t, d, object);
  if (d.steering_wheel.szMesh[0] && d.steering_wheel.szSocket[0]) {
    t.hSteeringWheel = AddPart(object, d.steering_wheel.szMesh, kLinkagePart, 100, true);
    CopyLeft(t.szSteeringSocket, d.steering_wheel.szSocket, sizeof t.szSteeringSocket - 1);
  }
  if (d.prasa && d.kostkujaca) t.hBalerExtra = AddPart(object, d.szKostkujacaMesh, kLinkagePart, 0, true);
  if (IsTraffic(object)) AddTruckDriver(object);
  AddAttachments(t, d, object);
  // The names are copied now although the wheel objects follow only in build step 2.
  for (uint32_t i = 0; i < kMaxVehicleWheels; ++i)
    CopyLeft(t.szWheelSockets[i], d.szWheelSocket[i], sizeof t.szWheelSockets[i] - 1);
  AddAttachmentWheels(t, d, object);
  AddTrolleyParts(t, d, object);
  if (d.kombajn && d.lift_hydraulics[0]) t.hLiftHydraulics = AddPart(object, d.lift_hydraulics, kMovingPart, 200, true);
  const uint32_t rollers = std::min(d.dwRollers, kMaxVehicleSlots);
  for (uint32_t i = 0; i < rollers; ++i) {
    t.hRollers[i] = AddPart(object, d.szRollerMesh[i], kMovingPart, 160, true);
    if (!t.hRollers[i]) Console.PrintStr2("Failed to add roller ", d.szRollerMesh[i]);
  }
}

}  // namespace

// Takes the socket's world position on `on` and expresses it in the space of `vehicle`. The two
// differ when the socket belongs to an attachment. On failure `point` is left untouched, which is
// what lets callers keep an earlier value.
bool ReadTruckLocalSocket(HOBJECT on, HOBJECT vehicle, const char* socket, math::Float4* point) {
  math::Float3 world, local;
  if (!Engine.GetObjectSocket(on, socket, &world, nullptr) || !Engine.WorldToLocal(vehicle, world, &local))
    return false;
  *point = {local.x, local.y, local.z, 0.0f};
  return true;
}

// A trailer with a front linkage reads the socket from its own mesh. A tractor reads it from its
// front linkage attachment if it has one, and otherwise from itself; other vehicles keep the point
// they have.
void ReadTruckFront3PPoint(HOBJECT o) {
  HTRUCK* truck = o ? o->hTruck : nullptr;
  if (!truck || !truck->pDsc || !truck->pDsc->zaczep_front3p) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  if (d.przyczepa && d.front3p) {
    if (!ReadTruckLocalSocket(o, o, d.szZaczepFront3PSocket, &t.vFront3PPoint))
      Console.PrintStr2("Can't read Zaczep3P socket ", d.szZaczepFront3PSocket);
  } else if (d.traktor) {
    const HOBJECT on = t.hFront3PAtt ? t.hFront3PAtt : o;
    if (!ReadTruckLocalSocket(on, o, d.szZaczepFront3PSocket, &t.vFront3PPoint))
      Console.PrintStr2("Can't read ZaczepFront3P socket ", d.szZaczepFront3PSocket);
  }
}

void AddTruck(VehicleDsc* dsc, HOBJECT object) {
  if (!dsc || !object) return;
  VehicleDsc& d = *dsc;
  // An object from the world file is raised by 0.43, so one placed at height 10 starts at 10.43.
  // Its matrices have to be refreshed because the position was changed directly.
  if (object->bFromWorldFile) {
    object->position.y += kWorldPlacedLift;
    Engine.UpdateObjectMatrices(object);
  }
  // `m_FailingVehiclePart` forces the failure of a chosen part, so this path and the raycast
  // vehicle's below can be run without a real shortage of memory.
  HTRUCK* truck = Physics.m_FailingVehiclePart == VehiclePart::Record ? nullptr : NewTruck();
  if (!truck) {
    Console.Printf("FATAL: _aligned_malloc failed for HTRUCK %s!", object->szFileName);
    LogErrorf("FATAL: _aligned_malloc failed for HTRUCK %s!", object->szFileName);
    return;
  }
  HTRUCK& t = *truck;
  // The link goes both ways and must exist before the first possible `UndoTruck`, which passes on
  // only the object.
  t.hObject = object;
  object->hTruck = truck;
  t.pDsc = dsc;
  if (!object->bFromWorldFile) t.bUsable = 1;
  CopyDefinition(t, d);
  object->bVehicle = true;
  // When several flags are set the last one wins, so a beet harvester ends with 9 and not 8. These
  // are only defaults: the `suitable_for` search further down overrides them whenever it finds a
  // kind.
  if (d.samozbierajaca) t.dwCargoKind = 7;
  if (d.potatoes_harvester) t.dwCargoKind = 8;
  if (d.beets_only) t.dwCargoKind = 9;
  CopyLeft(t.szEngineSound, d.engine_sound, sizeof t.szEngineSound - 1);
  if (d.nawoz || d.sprayer) EmptySupply(t);
  // A range that the object already has is respected; only one below 1 is filled in.
  if (object->nRange < 1) Engine.SetObjectRange(object, d.player_can_drive ? kDrivableRange : kOtherRange);
  // The third argument is the mask. A bit named there but missing from the value is cleared, which
  // is how `kVehicleFlagsCleared` takes effect.
  Engine.SetObjectFlags(object, kVehicleFlags, kVehicleFlags | kVehicleFlagsCleared);
  Engine.SetObjectFlags3(object, kVehicleKind, kAllBits);

  const bool chassis = AddChassis(t, d, object);
  if (d.siewnik) t.dSupply = d.grain_capacity;
  if (d.invisible) {
    Engine.SetObjectFlags(object, 0, FLAG_VISIBLE);
    Engine.SetObjectFlags2(object, FLAG2_NO_SUN_SHADOW, FLAG2_NO_SUN_SHADOW);
  }
  if (!chassis) {
    Console.Print("  !t->m_carChassis");
    UndoTruck(object);
    return;
  }
  // A header gets a chassis but no raycast vehicle, so `pVehicle` stays null for it and later code
  // has to test for that.
  if (!d.heder) {
    auto* vehicle =
        Physics.m_FailingVehiclePart == VehiclePart::RaycastVehicle ? nullptr : new (std::nothrow) EPhysicsVehicle;
    if (!vehicle) {
      Console.Printf("FATAL: _aligned_malloc failed for EPhysicsVehicle %s!", object->szFileName);
      LogErrorf("FATAL: _aligned_malloc failed for EPhysicsVehicle %s!", object->szFileName);
      UndoTruck(object);
      return;
    }
    // Stored before `Init`, so that the teardown can reach the vehicle through the record if
    // `Init` leaves it without its Bullet part.
    t.pVehicle = vehicle;
    vehicle->Init(object);
    if (!vehicle->m_vehicle) {
      UndoTruck(object);
      return;
    }
  }

  AddPartObjects(t, d, object);
  t.fBrakeInput = kStartingBrakeInput;
  if (d.przyczepa && d.szZaczepPrefab[0]) Physics.CreateTruckDrawbar(dsc, object);
  ReadHooks(t, d, object);
  UpdateTruckPistons(object);
  // The definition counts from 1 here: 3 means slot 2, and 0 means no furrow attachment. The
  // handle may still be null if that mesh failed.
  if (d.furrows_attachment > 0 && d.furrows_attachment <= static_cast<int32_t>(kMaxVehicleSlots))
    t.hFurrowAtt = t.hAttachments[d.furrows_attachment - 1];
  if (d.przyczepa && d.bale) AddTruckVerticalLimiters(object);

  // Marks the immediate pass only; `bBuilt` is set by the last of the deferred steps.
  t.bAdded = 1;
  ReadTruckBaleSockets(object);
  if (d.heder) CreateHeaderBars(object);
  UpdateTruck(truck, object, 0);
  // `CopyDefinition` leaves state and target different, so this holds only if something since then
  // has brought them together.
  if ((d.sprayer || d.potatoes_harvester) && t.iFoldState == t.iFoldTarget) ToggleTruckCmd4(object);
  Physics.RefreshTruckList();
  // The lowest suitable kind wins: a vehicle suited to 2 and 5 starts with 2. Without any, the
  // kind chosen earlier stays.
  for (int32_t kind = 0; kind < 10; ++kind)
    if (d.suitable_for[kind]) {
      t.dwCargoKind = kind;
      break;
    }
  ReadTruckFront3PPoint(object);
  if (d.plug) PushTruckChassis(object, {0.0f, -5.0f, 0.0f});
  // The paint has to be on the vehicle before its appearance is copied to the parts, or they would
  // receive the old colour.
  if (d.bColorGiven) object->paintColour = {d.Color[0], d.Color[1], d.Color[2]};
  CopyTruckAppearanceToParts(object, false);
  ActivateTruckBodies(object, false);
  if (d.dwWorkingFx > 0) CreateTruckWorkEffects(object);
  if (d.plug && t.hFurrowAtt) Physics.AddFrontPistonBody(object);
}

// Does the work for the current step and then counts on. Once the count has reached 3, each
// further call would repeat the finishing stage, as `bBuilt` is not tested here, so the caller has
// to stop when it is set.
void BuildTruckStep(HOBJECT object) {
  HTRUCK* t = object ? object->hTruck : nullptr;
  if (!t) return;
  // A plough needs no axle, wheels or driving controls, so it is pushed down, parked and finished
  // at once, without advancing the count.
  if (t->bPlug) {
    PushTruckChassis(object, {0.0f, -5.0f, 0.0f});
    Physics.SetTruckParked(object, true, false);
    t->bBuilt = 1;
    return;
  }
  if (t->dwBuildStep == 1 && t->pDsc && t->pDsc->iAxleAttachment < kNoAttachment) PlaceTruckAxle(object);
  if (t->dwBuildStep == 2) AddTruckWheels(object);
  if (t->dwBuildStep >= 3) {
    // Undoes the `WANTS_DEACTIVATION` from `AddChassis`, so the body reacts to what follows.
    if (t->m_carChassis) t->m_carChassis->setActivationState(ACTIVE_TAG);
    TakeTruckControl(object);
    ActivateTruckBodies(object, false);
    Physics.SetTruckParked(object, true, false);
    // A small downward nudge: the speed changes by 10 divided by the mass, which is 0.01 for a
    // chassis of 1000.
    if (t->m_carChassis) t->m_carChassis->applyCentralImpulse(btVector3(0.0f, -10.0f, 0.0f));
    t->bBuilt = 1;
    // Wheel changes requested by a loaded game wait until the normal wheels exist. If both
    // requests are set, plus wins; both are then cleared so that the change is made only once.
    if (SaveMgr.m_bFromSave && (t->bWheelStagePlusRequest || t->bWheelStageMinusRequest)) {
      AddTruckWheelObjects(object, t->bWheelStagePlusRequest ? 1 : -1);
      t->bWheelStagePlusRequest = t->bWheelStageMinusRequest = 0;
    }
  }
  ++t->dwBuildStep;
}

// Makes the wheel objects and, where there is a raycast vehicle, registers each with it. A wheel
// whose mesh fails is skipped in both, so the raycast vehicle can have fewer wheels than the
// definition.
void AddTruckWheels(HOBJECT object) {
  HTRUCK* truck = object ? object->hTruck : nullptr;
  if (!truck || !truck->pDsc) return;
  HTRUCK& t = *truck;
  VehicleDsc& d = *t.pDsc;
  const bool traffic = IsTraffic(object);
  const uint32_t wheels = std::min(d.dwWheels, kMaxVehicleWheels);
  for (uint32_t i = 0; i < wheels; ++i) {
    t.bWheelInvisible[i] = d.bWheelInvisible[i];
    const PartKind kind{kWheel.flags | (d.bWheelInvisible[i] ? 0u : FLAG_VISIBLE), kWheel.flags2};
    HOBJECT w = AddPart(object, d.szWheelMesh[i], kind, 200, false);
    if (!w) {
      Console.PrintStr2("Failed to add wheel ", d.szWheelMesh[i]);
      continue;
    }
    t.hWheels[i] = w;
    w->bWheel = true;
    Engine.SetObjectFlags3(w, kWheelKind, kAllBits);
    const float scale = d.fWheelScale[i];
    Engine.SetObjectScale(w, {scale, scale, scale});
    // Half the height of the mesh box, scaled: a box from -0.8 to 0.8 at scale 1.25 gives 1.6 *
    // 0.5 * 1.25 = 1.0.
    t.fWheelRadius[i] = std::fabs(w->localMax.y - w->localMin.y) * 0.5f * scale;
    math::Float3 socket, connection;
    if (!Engine.GetObjectSocket(object, d.szWheelSocket[i], &socket, nullptr) ||
        !Engine.WorldToLocal(object, socket, &connection)) {
      Console.PrintStr2("Can't read wheel socket from chassis: ", d.szWheelSocket[i]);
    }
    d.fWheelBuild[i] = kWheelBuilt;
    // The cases below run from general to special and later ones overwrite earlier ones, so their
    // order matters. An orchard tractor's front wheel ends with 0.12 and -0.12; an orchard trailer
    // that also carries grain ends with 0.02, as its line comes last.
    float upper = 0.15f, lower = -0.15f, grip = 1.2f;
    if (d.car || traffic) upper = 0.08f, lower = -0.08f, grip = 1.0f;
    if (d.kosiarka && !d.traktor && !d.kombajn) lower = 0.09f;
    if (d.traktor || d.kombajn) {
      const bool front = d.bWheelFront[i] != 0;
      const float travel = d.orchard ? (front ? 0.12f : 0.09f) : (front ? 0.16f : 0.08f);
      upper = travel, lower = -travel;
    }
    if (d.grain || d.bale) upper = 0.12f, lower = -0.12f;
    if (d.przyczepa && d.orchard) upper = 0.02f, lower = -0.02f;
    // An invisible wheel hardly grips, except on harvesters and seeders. The harvester's own 2.8
    // follows and applies to visible and invisible wheels alike.
    if (d.bWheelInvisible[i] && !d.potatoes_harvester && !d.siewnik) grip = 0.1f;
    if (d.potatoes_harvester) grip = 2.8f;
    if (t.pVehicle) t.pVehicle->AddWheel(w, connection, d.bWheelFront[i], upper, lower, grip);
    t.bWheelFront[i] = d.bWheelFront[i];
    t.bWheelRear[i] = d.bWheelRear[i];
    t.fWheelExtra[i] = d.fWheelExtra[i];
  }
  EPhysicsVehicle* v = t.pVehicle;
  if (!v) return;
  v->ApplyWheelTuning();
  if (d.plug) return;
  v->LockWheels();
  // Runs over the wheels actually registered and holds them still: no engine force, full build
  // brake, steering straight.
  for (int i = 0; i < v->GetNumWheels(); ++i) {
    v->SetEngineForce(i, 0.0f);
    v->SetBrake(i, kBuildBrake);
    v->SetSteering(i, 0.0f, 1.0f);
  }
  DriveTruckWheels(object);
}

// Puts the axle attachment on its socket. `hAxle` is set only when that succeeds, and until then
// `UpdateTruckAxle` does nothing.
void PlaceTruckAxle(HOBJECT object) {
  HTRUCK* t = object ? object->hTruck : nullptr;
  if (!t || !t->pVehicle || !t->pDsc) return;
  const int32_t slot = t->pDsc->iAxleAttachment;
  if (slot < 0 || slot >= static_cast<int32_t>(kMaxVehicleSlots) || !t->hAttachments[slot]) return;
  math::Float3 at;
  Orientation orientation;
  if (!Engine.GetObjectSocket(object, t->szAttachmentSockets[slot], &at, &orientation)) {
    Console.PrintStr2("Failed to get axle socket point ", t->szAttachmentSockets[slot]);
    return;
  }
  // Only the position comes from the socket; the orientation is the vehicle's own.
  Engine.SetObjectTransform(t->hAttachments[slot], at, object->orientation, true);
  t->hAxle = t->hAttachments[slot];
}

// Keeps the axle object centred between the first two raycast wheels and tilted along the line
// that joins them, so it follows the suspension.
void UpdateTruckAxle(HOBJECT object) {
  HTRUCK* t = object ? object->hTruck : nullptr;
  if (!t || !t->hAxle || !t->pVehicle || !t->pVehicle->m_vehicle || !t->pDsc) return;
  btRaycastVehicle* v = t->pVehicle->m_vehicle;
  if (v->getNumWheels() < 2) return;
  const math::Float3 a = FromBt(v->getWheelInfo(0).m_worldTransform.getOrigin());
  const math::Float3 b = FromBt(v->getWheelInfo(1).m_worldTransform.getOrigin());
  math::Float3 at = (a + b) * 0.5f;
  const int32_t slot = t->pDsc->iAxleAttachment;
  math::Float3 socket;
  // Only the player's vehicle is drawn towards the socket: with the midpoint at height 0.50 and
  // the socket at 0.70, the axle ends at 0.53.
  if (object == Player.m_hObject && slot >= 0 && slot < static_cast<int32_t>(kMaxVehicleSlots) &&
      Engine.GetObjectSocket(object, t->szAttachmentSockets[slot], &socket, nullptr))
    at = at + (socket - at) * kAxleTowardsSocket;
  math::Float3 along = b - a;
  const float length = math::Length(along);
  // If both wheels are at the same point the length is replaced by 1, which avoids a division by
  // zero.
  along = along * (1.0f / (length > 0.0f ? length : 1.0f));
  Orientation orientation;
  orientation.SetForward(&along);
  // The line between the wheels runs across the vehicle, so a quarter turn about the up axis is
  // needed to bring the forward direction along it.
  orientation.RotateAboutUp(-kHalfPi);
  Engine.SetObjectTransform(t->hAxle, at, orientation, true);
  UpdateTruckPistons(object);
}

// Hangs up to two extra bodies on the chassis with almost rigid joints. A missing socket skips
// only its own limiter.
void AddTruckVerticalLimiters(HOBJECT object) {
  HTRUCK* t = object ? object->hTruck : nullptr;
  if (!t || !t->m_carChassis) return;
  const char* sockets[2] = {"phys0", "phys1"};
  btRigidBody** bodies[2] = {&t->PhysLimitVertical0, &t->PhysLimitVertical1};
  for (int i = 0; i < 2; ++i) {
    math::Float3 at;
    Orientation orientation;
    if (!Engine.GetObjectSocket(object, sockets[i], &at, &orientation)) continue;
    // Without a world the limiter would be added to nothing and its joint
    // would hang on a body no world steps.
    if (!Physics.m_dynamicsWorld) {
      Console.Print("!m_dynamicsWorld - CRASH in 3... 2... 1...");
      return;
    }
    // Raised in world space before both the body and the joint frame are derived from it, so the
    // two agree on where the limiter's centre is.
    at.y += 1.0f;
    btTransform transform;
    MakeBodyTransform(&transform, at, orientation);
    // These are half extents, so the box is 3.4 by 1.2 by 0.24. Shape, motion state and joint are
    // kept in the record because a Bullet body does not own them.
    t->pVerticalLimiterShapes[i] = new btBoxShape(btVector3(1.7f, 0.6f, 0.12f));
    t->pVerticalLimiterStates[i] = new btDefaultMotionState(transform);
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    t->pVerticalLimiterShapes[i]->calculateLocalInertia(kLimiterMass, inertia);
    btRigidBody*& body = *bodies[i];
    body = new btRigidBody(kLimiterMass, t->pVerticalLimiterStates[i], t->pVerticalLimiterShapes[i], inertia);
    Physics.m_dynamicsWorld->addRigidBody(body);
    body->setFriction(kLimiterFriction);
    body->setUserPointer(object);
    math::Float3 local;
    Engine.WorldToLocal(object, at, &local);
    const btTransform onChassis(btQuaternion::getIdentity(), ToBt(local));
    auto* joint = new btGeneric6DofConstraint(*t->m_carChassis, *body, onChassis, btTransform::getIdentity(), false);
    // The limiter may shift 0.1 each way and turn 0.01 radians. The extra solver iterations asked
    // for below help the joint hold such narrow limits.
    joint->setLinearLowerLimit(btVector3(-0.1f, -0.1f, -0.1f));
    joint->setLinearUpperLimit(btVector3(0.1f, 0.1f, 0.1f));
    joint->setAngularLowerLimit(btVector3(-0.01f, -0.01f, -0.01f));
    joint->setAngularUpperLimit(btVector3(0.01f, 0.01f, 0.01f));
    joint->setOverrideNumSolverIterations(kLimiterIterations);
    // `true` turns off collisions between the two joined bodies, which would otherwise push each
    // other apart wherever they overlap.
    Physics.m_dynamicsWorld->addConstraint(joint, true);
    t->pVerticalLimiterJoints[i] = joint;
  }
}
