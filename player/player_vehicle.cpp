// Entering, leaving and driving vehicles: the vehicle the player looks at,
// the seat taken and given up, the frame at the wheel in its fixed order,
// the pose on the vehicle, exhaust, the vehicle's sounds, the vehicle switch
// of the pad and the developer's test drive.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/music.h"
#include "audio/sound_mgr.h"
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
#include "platform/os/random.h"
#include "people/quests.h"
#include "physics/ph_mirror.h"
#include "physics/ph_panel.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/teleport.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "physics/vehicle_upkeep.h"
#include "player/action.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/fx.h"
#include "render/skin_mesh.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/terrain.h"

namespace {

// One command enters a vehicle, leaves it and opens the store page, so the waiting times below
// keep one press from being taken twice.
constexpr int kCmdUse = 18;
constexpr int kVehicleStorePage = 71;
constexpr uint32_t kSearchFromEngineFrame = 40;
constexpr uint32_t kReenterBeforeGameFrame = 40;
constexpr uint32_t kDrivingFromGameFrame = 15;
// The search segment ends this far along the view and this much lower in the world.
constexpr float kEnterReach = 4.0f, kEnterDrop = 1.5f;
constexpr float kMenuClosedBeforeUse = 1.0f;
constexpr float kReenterBlock = 2.0f;      // seconds after leaving
constexpr float kLoadedExitTime = 5.0f;    // the time since leaving after a load
constexpr float kEngineStartAfter = 5.0f;  // seconds in the seat
constexpr float kJustEnteredShown = 2.0f;
constexpr float kExhaustAfter = 1.4f;
constexpr float kLeaveCheckEvery = 0.1f;
constexpr float kLeaveSpeed = 2.0f, kLeaveAfter = 2.0f;
constexpr float kExitSide = 4.0f, kExitLift = 2.0f;
constexpr float kLowFuel = 0.01f;
constexpr float kStillStarting = 0.999f;
constexpr float kCameraRiseFrom = 1.7f, kCameraRiseRate = 1.1f;
constexpr float kDoorSoundDistance = 80.0f;
constexpr float kVehicleSoundDistance = 180.0f, kCabMuffle = 40.0f;
constexpr float kSkillPerMetre = 0.0001f;
constexpr float kParkedBrake = 10000.0f;
constexpr float kDrivenLift = 0.8f;  // the chassis factor along y while driven
// From 0 to 1 takes 120 seconds of running; half a minute from cold gives 0.25.
constexpr float kEngineTempRise = 1.0f / 120.0f;  // per second while the engine runs
constexpr uint32_t kVisibleBit = 1;
constexpr uint32_t kHiddenMarker = 0x80;
constexpr int32_t kMeshSlots = FIRST_SKINNED_SLOT;
const char* const kDoorSound = "sfx\\vehicles\\door_close.wav";

// The test drive's loop.
constexpr math::Float3 kTestWaypoints[] = {
    {-943.0f, 3.0f, 1671.0f}, {-626.0f, -47.0f, -1588.0f}, {-233.0f, 3.0f, 1546.0f},
    {251.0f, -51.0f, -1513.0f}, {1150.0f, -45.0f, 1141.0f}};
constexpr int kTestWaypointCount = sizeof kTestWaypoints / sizeof kTestWaypoints[0];
constexpr float kTestSpeed = 140.0f;
// Height may climb twelve times faster than it sinks, so rising ground is met quickly while a dip
// is followed gently.
constexpr float kTestRise = 96.0f, kTestFall = 8.0f;
constexpr int kTestEffectsPerFrame = 8;

HTRUCK* TruckOf(HOBJECT o) { return o ? o->hTruck : nullptr; }
// Null when the object, its truck or the description is absent, so callers need only one test.
const VehicleDsc* DscOf(HOBJECT o) {
  const HTRUCK* t = TruckOf(o);
  return t ? t->pDsc : nullptr;
}

// The hash is cast to signed because it is compared with the signed m_nPlaceId.
int32_t PlaceId(const char* name) { return static_cast<int32_t>(HashName(name)); }

// Drops the height and scales the rest to length 1: (3, 7, 4) becomes (0.6, 0, 0.8). A vertical or
// zero vector comes back as zero instead of being divided by zero.
math::Float3 Flat(const math::Float3& v) {
  const math::Float3 flat{v.x, 0.0f, v.z};
  const float length = math::Length(flat);
  return length > 0.0f ? flat * (1.0f / length) : flat;
}

math::Float3 Unit(const math::Float3& v) {
  const float length = math::Length(v);
  return length > 0.0f ? v * (1.0f / length) : v;
}

// Bullet scales a body's linear response per axis by this factor. Only y varies here: 0.8 weakens
// the vertical response of the driven chassis, 1 restores it.
void SetChassisFactor(HTRUCK* t, float y) {
  if (t && t->m_carChassis) t->m_carChassis->setLinearFactor(btVector3(1.0f, y, 1.0f));
}

// The leave test's reach left of the vehicle: half its mesh's width and 1.
float ExitReach(HOBJECT vehicle) {
  // A mesh 3 wide gives 2.5 from the centre line; without a mesh the width counts as 1 and the
  // reach is 1.5.
  const float width = vehicle->pStrMesh ? vehicle->localMax.x - vehicle->localMin.x : 1.0f;
  return 0.5f * width + 1.0f;
}

// Only whether something was hit matters here, so the hit itself is dropped.
bool SegmentFree(const math::Float3& from, const math::Float3& to, HOBJECT vehicle) {
  SegmentHit hit;
  return !TestSegment(from, to, FilterMeshNotPlayer, vehicle, &hit);
}

}  // namespace

// --- finding, entering and leaving ---

bool CPlayer::FindVehicleToEnter() {
  // After a load in the seat the remembered vehicle is entered at once, with no key press and no
  // look at it, but only in the first 40 game frames. The handle is cleared afterwards, so this is
  // tried once.
  if (SaveMgr.m_bFromSave && m_hVehicleToEnter && m_hVehicleToEnter->hTruck &&
      MainGame.m_nFrame < kReenterBeforeGameFrame) {
    // Lifted above the 2 second block, so that an ordinary search can follow at once if this entry
    // fails.
    m_fTimeSinceExit = std::max(m_fTimeSinceExit, kLoadedExitTime);
    if (!m_bDrive) EnterVehicle();
    m_hVehicleToEnter = nullptr;
    return m_bDrive;
  }
  // Both results are rebuilt by each search; otherwise a vehicle would remain the target after the
  // player had looked away.
  m_hVehicleToEnter = m_hKupVehicle = nullptr;
  // Something to pick up, a carried object or a material target takes precedence over vehicles. A
  // new game also waits for engine frame 40, which a loaded one does not.
  if (m_hPickCandidate || m_hCarried || m_hMaterialTarget || m_fTimeSinceExit < kReenterBlock || m_bDrive ||
      (!SaveMgr.m_bFromSave && Engine.m_nFrame < kSearchFromEngineFrame))
    return false;
  m_bCanLeave = false;
  // UpdateInVehicle counts this up as seconds in the seat, and the leave test, engine start and
  // exhaust wait on it. EnterVehicle does not reset it, so a switch between vehicles keeps the
  // running count.
  m_fEnterProgress = 0.0f;
  const math::Float3 from = Camera.m_vPosition;
  // A level look still slopes down to reach low bodies: from (0, 2, 0) along z the segment ends at
  // (0, 0.5, 4).
  const math::Float3 to = from + Camera.m_vForward * kEnterReach - math::Float3{0.0f, kEnterDrop, 0.0f};
  SegmentHit hit;
  if (!TestSegment(from, to, FilterKind800, nullptr, &hit)) return false;
  HOBJECT vehicle = hit.object;
  const HTRUCK* t = TruckOf(vehicle);
  if (!t || vehicle->bExcludedFromUse) return false;
  const bool use = CommandMgr.IsCommandActive(kCmdUse);
  // A vehicle not yet usable is offered only at the store, where the use command opens the store
  // page. The result stays false, as nobody takes a seat.
  if (!t->bUsable) {
    if (Action.m_nPlaceId != PlaceId("VEHICLE_STORE")) return false;
    m_hKupVehicle = vehicle;
    if (use && Menu.m_fTimeClosed > kMenuClosedBeforeUse) Menu.On(kVehicleStorePage);
    return false;
  }
  if (!t->pDsc || !t->pDsc->player_can_drive) return false;
  // Set before the command is tested, so the vehicle looked at is known on frames without a press
  // too.
  m_hVehicleToEnter = vehicle;
  if (!use || Menu.m_fTimeClosed < kMenuClosedBeforeUse) return false;
  SetHandMode(HAND_EMPTY);
  // The character is halted first, or it would keep its last walking velocity while the entry is
  // under way.
  m_vWalkVelocity = {};
  Physics.SetPlayerWalkDirection(&m_vWalkVelocity);
  // Nothing is entered yet: these fields hand the vehicle to UpdateEnterLeaveAnimation, which
  // calls EnterVehicle. The direction is true for getting in and false for getting out.
  m_bEnteringVehicle = true;
  m_bEnterDirection = true;
  m_hPendingVehicle = vehicle;
  m_iEnterPhase = 0;
  m_fEnterDistance = m_fEnterBob = 0.0f;
  m_fThrottle = m_fBrake = 0.0f;
  m_bDoorSoundPlayed = false;
  return true;
}

// Carries out the entry or exit that FindVehicleToEnter or CheckLeaveVehicle requested. Both
// finish within one call: EnterVehicle and ExitVehicle clear the request themselves, and a pending
// object without a truck cancels it.
void CPlayer::UpdateEnterLeaveAnimation() {
  HOBJECT vehicle = m_hPendingVehicle;
  if (!TruckOf(vehicle)) {
    m_bEnteringVehicle = false;
    return;
  }
  if (!m_bEnterDirection) {
    ExitVehicle(nullptr);
    return;
  }
  m_fFrameTime = Engine.m_fFrameTime;
  m_vWalkVelocity = {};
  Physics.SetPlayerWalkDirection(&m_vWalkVelocity);
  // EnterVehicle takes its vehicle from this field, not from the pending one.
  m_hVehicleToEnter = vehicle;
  if (!EnterVehicle()) return;
  const VehicleDsc* d = DscOf(vehicle);
  // EnterVehicle has normally played the sound through UpdateVehicleDoor and set the flag. This
  // covers vehicles that method passes over, such as one without a description.
  if (!m_bDoorSoundPlayed && !(d && d->no_door_sound)) {
    PlaySound3DOnce(kDoorSound, &vehicle->position, kDoorSoundDistance);
    m_bDoorSoundPlayed = true;
  }
  // A complete driver's view is set up first, so a vehicle without a camera socket still has a
  // usable camera when the method returns below.
  m_ViewOrientation = vehicle->orientation;
  Camera.SetTransform(vehicle->orientation);
  UpdateVehicleCamera();
  EngineObject.m_bRefreshVisibility = true;

  // The first step of the climb into the cab: from beside the door, 1.7
  // above the vehicle's origin, rising towards the driver's eyes.
  math::Float3 eyes, door;
  if (!Engine.GetObjectSocket(vehicle, "kamera", &eyes, nullptr)) {
    Console.PrintStr2(vehicle->szName, " - no camera socket");
    return;
  }
  const math::Float3 right = Unit(vehicle->orientation.right);
  if (!Engine.GetObjectSocket(vehicle, "in_out", &door, nullptr)) {
    Console.PrintStr2(vehicle->szName, " - no in_out socket");
    const float width = vehicle->localMax.x - vehicle->localMin.x;
    // Without the socket the door is placed left of the eyes, half the width and 0.75 out: 2 for a
    // vehicle 2.5 wide. Its height is not used.
    door = eyes - right * (0.5f * width + 0.75f);
  }
  float height = vehicle->position.y + kCameraRiseFrom;
  const float start = height;
  // The step is 1.1 times the frame time, about 0.018 at 60 frames a second. The height gained
  // then drives a small nod of the view, never more than 0.1 either way.
  ApproachValue(&height, eyes.y, kCameraRiseRate * m_fFrameTime);
  m_fEnterDistance = std::fabs(height - start);
  Orientation view = Orientation::LookAlong(right);
  // The axis is copied so that the pointer passed on does not refer into the orientation being
  // turned.
  const math::Float3 tilt = view.right;
  view.RotateAboutAxis(std::sin(8.0f * m_fEnterDistance) * 0.1f, &tilt);
  const math::Float3 at{door.x, height, door.z};
  Camera.SetPosition(at);
  Camera.SetTransform(view);
  m_vCameraPos = at;
  if (std::fabs(height - eyes.y) < 1.0f) CloseVehicleDoor();
}

// Seats the player in m_hVehicleToEnter and uses that handle up; false means it had no truck.
// Whether the vehicle is usable or drivable is not checked here, so callers must choose it
// properly.
bool CPlayer::EnterVehicle() {
  HOBJECT vehicle = m_hVehicleToEnter;
  HTRUCK* t = TruckOf(vehicle);
  if (!t) {
    m_hVehicleToEnter = nullptr;
    return false;
  }
  m_bCruise = false;
  m_fTimeSinceEntry = 0.0f;
  m_bEnteringVehicle = false;
  m_hPendingVehicle = nullptr;
  m_fStartRamp = 0.0f;
  m_fTimeInVehicle = 0.0f;

  TakeTruckControl(vehicle);
  ActivateTruckBodies(vehicle, false);
  PhMirror.Enable(vehicle);
  PhPanel.Enable(vehicle);
  m_hObject = vehicle;  // the door's sound and truck are the vehicle's from here
  UpdateVehicleDoor();
  if (t->hRearPartner) Physics.AttachBaleSockets(t->hRearPartner);

  Physics.DisablePlayerCharacter();
  // m_vPosition is still the place from before the entry; CopyVehiclePose moves it to the vehicle
  // on the first driven frame.
  Physics.WarpPlayerCharacter(m_vPosition);
  m_hVehicleToEnter = nullptr;
  m_fThrottle = m_fBrake = m_fSteeringInput = 0.0f;
  m_fLeaveCheckTimer = 0.0f;
  if (!t->hDriver) AddTruckDriver(vehicle);

  // Must be set before StartDrivenEngine below, which restores the driven chassis factor only
  // while m_bDrive is true and m_hObject is this vehicle.
  m_bDrive = m_bInVehicle = true;
  const VehicleDsc* d = t->pDsc;
  // The gearbox is copied into the shared player data. With CVT the manual entries are not
  // rewritten, so the cvt flag tells which set applies.
  if (d && d->CVT) {
    g_PlayerData.cvt = 1;
    g_PlayerData.cvtSecondRange = d->bCVTValue;
    g_PlayerData.cvtSecondEngaged = 0;
  } else {
    g_PlayerData.cvt = g_PlayerData.cvtSecondRange = g_PlayerData.cvtSecondEngaged = 0;
    g_PlayerData.manualGearbox[0] = d ? d->manual[0] : 0;
    g_PlayerData.manualGearbox[1] = d ? d->manual[1] : 0;
  }
  t->fSwingAngle = 0.0f;
  QuestSystem.HandleEnter(vehicle);
  m_fEngineLoad = 0.0f;
  StartDrivenEngine(vehicle);
  UpdateTruckTransform(vehicle, true, false);
  EngineObject.m_bRefreshVisibility = true;
  RequestAmbientMusic();
  return true;
}

// Putting a vehicle in use (and starting its engine, which parks and
// unparks it) gives its chassis the factor (1, 1, 1): the driven one would
// lose its (1, 0.8, 1) the frame it was entered.
void CPlayer::UseDrivenVehicle(HOBJECT vehicle) {
  Physics.SetTruckParked(vehicle, false, false);
  // Only the vehicle being driven gets the reduced factor back; others keep what unparking gave
  // them.
  if (vehicle == m_hObject && m_bDrive) SetChassisFactor(TruckOf(vehicle), kDrivenLift);
}

void CPlayer::StartDrivenEngine(HOBJECT vehicle) {
  UseDrivenVehicle(vehicle);
  StartTruckEngine(vehicle);
  // Set a second time because starting the engine parks and unparks the vehicle again, undoing
  // what UseDrivenVehicle has just restored.
  if (vehicle == m_hObject && m_bDrive) SetChassisFactor(TruckOf(vehicle), kDrivenLift);
}

// Puts the player down 1 above the given point, or left of the vehicle when it is null: a width of
// 3 gives a distance of 4, a width of 8 gives 5. The place is worked out first, while m_vPosition
// and m_vVehicleRight still describe the vehicle. Does nothing when not driving.
void CPlayer::ExitVehicle(const math::Float3* point) {
  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  if (!m_bDrive || !vehicle) return;
  m_bEnteringVehicle = false;
  m_hPendingVehicle = nullptr;
  // At 4 m a vehicle wider than 6 m would put the player down inside it:
  // he stands at least as far out as the leave test looked.
  const math::Float3 exit = point ? *point + math::Float3{0.0f, 1.0f, 0.0f}
                                  : m_vPosition - m_vVehicleRight * std::max(kExitSide, ExitReach(vehicle)) +
                                        math::Float3{0.0f, kExitLift, 0.0f};
  m_fStartRamp = 0.0f;
  SetChassisFactor(t, 1.0f);
  if (t) t->fSwingAngle = 0.0f;
  if (m_hSecondMarker) Engine.SetObjectFlags(m_hSecondMarker, kHiddenMarker, 0xFFFFFFFFu);

  // Called while m_bDrive and m_hObject still say that the player is in this vehicle.
  QuestSystem.HandleExit(vehicle);
  m_fThrottle = m_fBrake = m_fSteeringInput = 0.0f;
  m_fSteeringSmoothed = m_fEngineForce = m_fSpeed = 0.0f;
  m_fLeaveCheckTimer = 0.0f;
  if (t && t->hRearPartner) ReleaseTruckBales(t->hRearPartner);
  ReleaseTruckControl(vehicle);
  // Controls are zeroed and the parking brake set before the wheels are driven one last time, so
  // the driver's last input does not stay on them.
  SetTruckControls(0.0f, 0.0f, vehicle, 1.0f);
  SetTruckBrake(kParkedBrake, vehicle);
  DriveTruckWheels(vehicle);
  RemoveTruckDriver(vehicle);
  // Has to come before m_hObject returns to the hero, since the door is looked up through it and
  // the sound is played at m_vPosition.
  UpdateVehicleDoor();

  m_vPosition = exit;
  m_hObject = m_hHeroObject;
  m_bDrive = m_bInVehicle = false;
  Physics.EnablePlayerCharacter(exit);
  m_hVehicleToEnter = nullptr;
  // Starts the 2 second block, without which the same press could put the player straight back in.
  m_fTimeSinceExit = 0.0f;
  // Look movement left over from the cab would otherwise turn the view on foot.
  Mouse.m_State.lookX = Mouse.m_State.lookY = 0.0;

  PhPanel.Disable();
  PhMirror.Disable();
  Physics.SetTruckParked(vehicle, true, false);
  StopTruckEngine(vehicle);
  m_iToolKind = 0;
  m_iToolModeDelay = 0;
  SetHandMode(HAND_EMPTY);
  RequestAmbientMusic();
}

// Tests ten times a second whether there is room to get out, and requests the exit when the
// command is active. Between tests m_bCanLeave keeps its last answer and the command is not read.
bool CPlayer::CheckLeaveVehicle() {
  m_fLeaveCheckTimer -= m_fFrameTime;
  if (m_fLeaveCheckTimer > 0.0f) return false;
  m_fLeaveCheckTimer = kLeaveCheckEvery;
  m_bCanLeave = false;
  HOBJECT vehicle = m_hObject;
  // The 2 seconds in the seat keep the press that entered the vehicle from leaving it again.
  if (!vehicle || std::fabs(m_fSpeed) > kLeaveSpeed || m_fEnterProgress < kLeaveAfter) return false;
  // Measured from the vehicle's underside when its origin lies above it:
  // from a centred mesh's origin the ground beside it would never be
  // within reach and the player could never get out.
  math::Float3 s = vehicle->position;
  // With the underside at height U the test starts at U + 2, wants free space down to U + 1 and
  // ground between U + 1 and U - 1. An origin at 2 with a lowest point of -1.2 gives U = 0.8.
  if (vehicle->pStrMesh) s.y += std::min(0.0f, vehicle->localMin.y);
  s.y += kExitLift;
  // Flattened, so that on a slope the side test still runs level.
  const math::Float3 r = Flat(vehicle->orientation.right), f = Flat(vehicle->orientation.forward);
  const math::Float3 p0 = s - r * ExitReach(vehicle);
  const math::Float3 below1 = p0 - math::Float3{0.0f, 1.0f, 0.0f}, below3 = p0 - math::Float3{0.0f, 3.0f, 0.0f};
  SegmentHit ground;
  // Three segments fan out to the left, to the exit spot and half a unit before and behind it, so
  // a narrow gap does not count as room. Then the drop must be open at first and end on something
  // to stand on.
  if (!SegmentFree(s, p0, vehicle) || !SegmentFree(s, p0 + f * 0.5f, vehicle) ||
      !SegmentFree(s, p0 - f * 0.5f, vehicle) || !SegmentFree(p0, below1, vehicle) ||
      !TestSegment(below1, below3, FilterMeshNotPlayer, vehicle, &ground))
    return false;
  m_bCanLeave = true;
  // The room found is remembered even without a press; with the pad's alternate held the command
  // does not mean leaving.
  if (!CommandMgr.IsCommandActive(kCmdUse) || IsPadAlternateHeld()) return false;
  m_hPendingVehicle = vehicle;
  m_bEnteringVehicle = true;
  // False sends UpdateEnterLeaveAnimation to ExitVehicle; the player stays seated until then.
  m_bEnterDirection = false;
  m_iEnterPhase = 0;
  m_fEnterDistance = m_fEnterBob = 0.0f;
  // Cleared so that the door can be heard again during the exit.
  m_bDoorSoundPlayed = false;
  StopTruckEngine(vehicle);
  return true;
}

namespace {

// The next used mesh slot after (or before) the vehicle's, wrapping, whose
// vehicle the player owns and may drive; null when none.
HOBJECT NextDrivable(HOBJECT from, int step) {
  // Adding kMeshSlots before the modulo keeps the slot from going negative: from 0 one step back
  // is the last slot. The starting slot is examined last, so a lone drivable vehicle finds itself.
  int32_t slot = from ? from->nSlot : 0;
  for (int32_t i = 0; i < kMeshSlots; ++i) {
    slot = (slot + step + kMeshSlots) % kMeshSlots;
    StrObject& o = Engine.m_Objects[slot];
    if (o.bUsed && o.hTruck && o.hTruck->bUsable && o.hTruck->pDsc && o.hTruck->pDsc->player_can_drive) return &o;
  }
  return nullptr;
}

// Out of the driven vehicle and into the next drivable one that way.
void SwitchVehicle(CPlayer& player, int step) {
  if (!player.m_bDrive) return;
  // Found before leaving, because ExitVehicle turns m_hObject back into the hero.
  HOBJECT next = NextDrivable(player.m_hObject, step);
  if (!next) return;
  player.ExitVehicle(nullptr);
  // Set after ExitVehicle, which clears this field. Going straight to EnterVehicle skips both the
  // look at the vehicle and the re-entry block.
  player.m_hVehicleToEnter = next;
  player.EnterVehicle();
  player.StartDrivenEngine(next);
  PanelFadeFromBlack(1.2f);
}

}  // namespace

void CPlayer::SwitchToNextVehicle() { SwitchVehicle(*this, 1); }
void CPlayer::SwitchToPreviousVehicle() { SwitchVehicle(*this, -1); }

// --- the frame at the wheel ---

void CPlayer::UpdateInVehicle() {
  m_fFrameTime = Engine.m_fFrameTime;
  m_dFrameTime = m_fFrameTime;
  m_fEnterProgress += m_fFrameTime;
  m_fTimeInVehicle += m_fFrameTime;
  m_fExhaustTimer -= m_fFrameTime;
  // The absolute speed makes reversing count as well.
  RaiseSkill(0, std::fabs(m_fSpeed) * kSkillPerMetre * m_fFrameTime);
  m_fPullLoad = 0.0f;
  m_bJustEntered = m_fEnterProgress < kJustEnteredShown;

  HOBJECT vehicle = m_hObject;
  HTRUCK* t = TruckOf(vehicle);
  // The timers above run from the first frame, but nothing is driven before game frame 15.
  if (!t || MainGame.m_nFrame < kDrivingFromGameFrame) return;
  // EnterVehicle has already tried to start the engine; this tries again after 5 seconds if it is
  // off and there is fuel.
  if (m_fEnterProgress > kEngineStartAfter && !t->bEngineOn && t->fFuel > kLowFuel &&
      GetTruckStartState(vehicle) < kStillStarting)
    StartDrivenEngine(vehicle);
  Engine.SetObjectFlags(vehicle, kVisibleBit, kVisibleBit);
  if (!g_Settings.fly) ReadInput();
  // Once an exit is requested the rest of the frame is dropped, so no new controls reach the
  // vehicle.
  if (CheckLeaveVehicle()) return;
  m_bLightsShown = t->dwForwardLightStage > 0;

  // The controls are worked out in full and put on the wheels before physics steps, so this
  // frame's input acts in this frame.
  UpdateEngine();
  UpdateSteering();
  DriveVehicle();
  UpdateEngineLoad();
  UpdateHitching();
  DriveTruckWheels(vehicle);
  t->fEngineTemp = std::clamp(t->fEngineTemp + (t->bEngineOn ? kEngineTempRise : -kEngineTempRise) * m_fFrameTime,
                              0.0f, 1.0f);
  // With no pedal and no cruise a light brake keeps the vehicle from rolling. It follows
  // DriveTruckWheels so as to have the last word before the physics step; a sleeping or disabled
  // chassis is left alone.
  if (!m_bPedal && !m_bCruise && t->pVehicle && t->m_carChassis) {
    const int state = t->m_carChassis->getActivationState();
    if (state != ISLAND_SLEEPING && state != DISABLE_SIMULATION) t->pVehicle->SetBrakeAll(11.0f);
  }

  // Everything from here on uses the place physics has just given: the pose is copied first, then
  // mowing, exhaust, the searches for attachments and lastly the camera follow it.
  Physics.Update();
  CopyVehiclePose();
  UpdateVehicleMotion();
  FieldMgr.MowWithRearMower();
  FieldMgr.MowWithFrontMower();
  FieldMgr.UpdateMotorScythe();
  FieldMgr.MowWithSelfPropelledMower();
  UpdateExhaust();
  SearchDrawbarHitch();
  Search3PointHitch();
  SearchFrontAttachment();
  SearchVehicleLink();
  SearchHeader();
  TestCover();
  UpdateCombineLoad();
  if (!g_Settings.fly) UpdateVehicleCamera();
}

void CPlayer::CopyVehiclePose() {
  HOBJECT vehicle = m_hObject;
  if (!vehicle) return;
  UpdateTruckTransform(vehicle, false, false);
  // The previous position is set as well, so the ride does not show up as a step between the two.
  m_vPosition = m_vPrevPosition = vehicle->position;
  m_ViewOrientation = vehicle->orientation;
  // Unit axes, so that forward times speed in UpdateVehicleMotion has exactly the length of the
  // speed.
  m_vVehicleForward = Unit(vehicle->orientation.forward);
  m_vVehicleRight = Unit(vehicle->orientation.right);
  m_vVehicleUp = Unit(vehicle->orientation.up);
}

void CPlayer::UpdateVehicleMotion() {
  m_fSpeed = static_cast<float>(GetTruckSpeed(m_hObject));
  m_vVelocity = m_vVehicleForward * m_fSpeed;
  const math::Float3 move = m_vPosition - m_vLastVehiclePosition;
  const float moved = math::Length(move);
  // Below this distance the last direction stands and the reference point stays put, so slow
  // creeping adds up until it counts. A standing vehicle thus keeps its last direction of travel.
  if (moved <= 0.0001f) return;
  m_vTravelDirection = move * (1.0f / moved);
  m_vTravelVelocity = m_vTravelDirection * m_fSpeed;
  m_vLastVehiclePosition = m_vPosition;
  // Moving by (0, 0, -0.5) while facing along z gives a dot product of -1, which is reversing.
  m_bMovingForward = math::Dot(m_vVehicleForward, m_vTravelDirection) > 0.0f;
}

void CPlayer::UpdateExhaust() {
  const HTRUCK* t = TruckOf(m_hObject);
  if (!t || m_fEnterProgress < kExhaustAfter || m_fExhaustTimer > 0.0f) return;
  if (t->fFuel <= kLowFuel || GetTruckStartState(m_hObject) >= 1.0f || !t->bEngineOn) return;
  // Allows one burst per hundredth of a second, or one per frame when frames are longer.
  m_fExhaustTimer = 0.01f;
  const float speed = std::fabs(m_fSpeed);
  EmitExhaust(false);
  // Each speed passed adds a puff: at 12 there are three in all.
  for (float above : {4.5f, 10.0f, 15.0f})
    if (speed > above) EmitExhaust(false);
  // Hard throttle at low speed, as when pulling away, adds two thick puffs.
  if (m_fThrottle > 0.8f && speed < 5.0f) {
    EmitExhaust(true);
    EmitExhaust(true);
  }
}

void CPlayer::EmitExhaust(bool thick) {
  const VehicleDsc* d = DscOf(m_hObject);
  math::Float3 pipe;
  if (!d || !Engine.GetObjectSocket(m_hObject, "rura", &pipe, nullptr)) return;
  FX.CreateEffect(thick ? d->szThickExhaustFx : d->szExhaustFx, pipe);
}

void CPlayer::TestCover() {
  const math::Float3 from = m_vPosition + math::Float3{0.0f, 2.0f, 0.0f};
  const math::Float3 to = m_vPosition + math::Float3{0.0f, 18.0f, 0.0f};
  SegmentHit hit;
  m_bCovered = TestSegment(from, to, FilterMeshNotPlayer, m_hObject, &hit);
}

void CPlayer::UpdateVehicleDoor() {
  HTRUCK* t = TruckOf(m_hObject);
  if (!t || !t->pDsc || t->pDsc->iDoorAttachment >= static_cast<int32_t>(kMaxVehicleSlots)) return;
  if (!m_bDoorSoundPlayed && !t->pDsc->no_door_sound) {
    PlaySound3DOnce(kDoorSound, &m_vPosition, kDoorSoundDistance);
    m_bDoorSoundPlayed = true;
  }
  // Woken only when the angle really changes, so a resting vehicle with its door shut is left
  // asleep.
  if (t->fSwingAngle != 0.0f) WakeTruck(m_hObject);
  t->fSwingAngle = 0.0f;
}

void CPlayer::CloseVehicleDoor() {
  if (HTRUCK* t = TruckOf(m_hObject)) t->fSwingAngle = 0.0f;
}

// With a handle, the old sound is stopped and released before a new one replaces it, so the handle
// holds one sound at most and must start out null or valid. An empty file name just ends that
// sound. Without a handle the sound plays once, and loop and frequencyControl have no effect.
void CPlayer::PlayVehicleSound(const char* file, SoundRecord** handle, bool loop, bool frequencyControl) {
  auto release = [handle] {
    if (!handle || !*handle) return;
    SoundMgr.StopSound(*handle);
    SoundMgr.ReleaseSound(*handle);
    *handle = nullptr;
  };
  if (!file || !file[0]) {
    release();
    return;
  }
  if (!handle) {
    PlaySound3DOnce(file, &m_vPosition, kVehicleSoundDistance);
    return;
  }
  release();
  math::Float3 at = m_vPosition;
  const VehicleDsc* d = DscOf(m_hObject);
  // In camera modes 0 and 1 the source is moved 40 down, which makes it quieter by distance;
  // orchard vehicles are exempt.
  if (m_iCameraMode < 2 && !(d && d->orchard)) at.y -= kCabMuffle;
  *handle = PlaySound3DAt(file, &at, kVehicleSoundDistance, loop, frequencyControl, false);
}

// --- the test drive ---

void CPlayer::UpdateTestDrive() {
  // The hero is created on the first call and kept for later ones.
  if (!m_hTestHero) {
    m_hTestHero = Engine.CreateObject(OBJ_SKINNED, "prefabs\\models\\hero\\hero.x", 1, 0, nullptr, nullptr, nullptr);
    if (m_hTestHero && m_hTestHero->pSkinMesh) m_hTestHero->pSkinMesh->SetAnimation(0.0f, "idle1", false, 1.0f);
  }
  if (m_hTestHero && m_hTestHero->pSkinMesh && m_hTestHero->pSkinMesh->IsAnimationFinished()) {
    char name[16];
    // Picks one of idle1 to idle5 each time the last animation ends.
    std::snprintf(name, sizeof name, "idle%d", 1 + os::rand() % 5);
    m_hTestHero->pSkinMesh->SetAnimation(0.2f, name, false, 1.0f);
  }

  const float dt = Engine.m_fFrameTime;
  m_iTestWaypoint %= kTestWaypointCount;
  math::Float3 a = kTestWaypoints[m_iTestWaypoint], b = kTestWaypoints[(m_iTestWaypoint + 1) % kTestWaypointCount];
  m_fTestLegDistance += kTestSpeed * dt;
  // The first leg is about 3275 long and takes some 23 seconds. Any overshoot is dropped, so the
  // next leg starts exactly at its waypoint, and after the last one the route returns to the
  // first.
  if (m_fTestLegDistance > math::Length(b - a)) {
    m_fTestLegDistance = 0.0f;
    m_iTestWaypoint = (m_iTestWaypoint + 1) % kTestWaypointCount;
    a = b;
    b = kTestWaypoints[(m_iTestWaypoint + 1) % kTestWaypointCount];
  }
  const math::Float3 heading = Unit(b - a);
  math::Float3 at = a + heading * m_fTestLegDistance;

  float ground = at.y;
  // Terrain gives the height where it can; elsewhere a segment from 40 above to 140 below looks
  // for a surface. If both fail, the straight line between the waypoints is used.
  if (Terrain.GetHeight(&at, &ground)) {
    ground += 1.6f;
  } else {
    SegmentHit hit;
    if (TestSegment(at + math::Float3{0.0f, 40.0f, 0.0f}, at - math::Float3{0.0f, 140.0f, 0.0f}, FilterMeshNotPlayer,
                    m_hObject, &hit))
      ground = hit.point.y + 2.0f;
  }
  // At 60 frames a second the height may rise by 1.6 a frame but sink by only 0.13, which smooths
  // out bumps.
  m_fTestHeight = std::clamp(ground, m_fTestHeight - kTestFall * dt, m_fTestHeight + kTestRise * dt);
  at.y = m_fTestHeight;

  Orientation view = Orientation::LookAlong(heading);
  const math::Float3 tilt = view.right;
  view.RotateAboutAxis(0.04f, &tilt);
  Camera.SetPosition(at - heading * 5.0f + math::Float3{0.0f, 0.9f, 0.0f});
  Camera.SetTransform(view);
  // The player's position, the object and the physics character are moved together, so whatever
  // reads any of them finds the same place.
  m_vPosition = at;
  if (m_hObject) Engine.SetObjectPosition(m_hObject, at, false);
  Physics.WarpPlayerCharacter(at);
  if (m_hTestHero) {
    Orientation hero = Orientation::LookAlong(heading);
    // Half a turn about the up axis, then 54 degrees about the right axis as it stands after that
    // turn.
    hero.RotateAboutUp(3.14159265f);
    const math::Float3 right = hero.right;
    hero.RotateAboutAxis(-0.942478f, &right);
    Engine.SetObjectPosition(m_hTestHero, at, false);
    Engine.SetObjectOrientation(m_hTestHero, hero);
  }

  const math::Float3 forward = m_hObject ? m_hObject->orientation.forward : heading;
  // Level and at right angles to the heading; with length 1 it makes the strip cut below 2 wide.
  const math::Float3 right = Unit(math::Cross(math::Float3{0.0f, 1.0f, 0.0f}, heading));
  for (int i = 0; i < kTestEffectsPerFrame; ++i) {
    // A random amount with a random sign, so the effects scatter to both sides of the point.
    auto shift = [] { return RandomFloat(1.0f) * (os::rand() & 1 ? 1.0f : -1.0f); };
    math::Float3 p = at + forward * 0.2f;
    p.y = m_fTestHeight - 0.65f;
    p.x += shift();
    p.z += shift();
    FX.CreateEffect("afx_square_bale", p);
    FX.CreateEffect("afx_harvest", p);
  }
  FieldMgr.CutPlantsAlongSegment(at - right, at + right);
  uint32_t field = 0;
  // Work is queued only where a field lies under the point; the cutting above happens regardless.
  if (FieldMgr.FindFieldAt(at, &field)) FieldMgr.QueueFieldWork(8, field, at - right, at + right, heading, 0, true);
  Terrain.AddCoverageStamp(0.2f, 0, at + Flat(forward) * 4.0f, heading);
}
