// Per-truck update: the wheel objects on their raycast wheels or sockets,
// the hitch points, the steering wheel and the driver figure, the animated
// work effects, then every feature updater of the vehicle in a fixed order.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "people/dialog.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/three_point.h"
#include "physics/truck_features.h"
#include "player/hero_objects.h"
#include "player/player.h"
#include "render/d3dmain.h"
#include "render/skin_mesh.h"
#include "ui/panel.h"

namespace {

// Phase limit of the work effects in UpdateAnimFx and half a turn wherever a socket orientation
// has to be reversed or corrected.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
// The least value WakeTruck leaves in dwWakeFrames; a truck that already has more keeps its larger
// count.
constexpr int32_t kWakeFloor = 15;
constexpr uint32_t kRashBytes = 32;
// Calls to AddTruckGrainFxTime from zero give 0.32, 0.64, 0.96 and then stop at kGrainFxMost.
// UpdateAnimFx drains the time at half the physics rate, so a full 1.0 lasts about 2.0 of physics
// time.
constexpr float kGrainFxStep = 0.32f;
constexpr float kGrainFxMost = 1.0f;
constexpr int32_t kStartSurfaceWarning = 26;
// One full turn takes 6.2831853 / 1.8849558, about 3.33 metres, whatever the size of the wheel
// object.
constexpr float kSocketWheelRollRate = 1.8849558f;  // radians per metre
constexpr float kFigureSunk = 16.0f;                 // metres, out of sight
constexpr float kFigureAnimatedWithin = 30.0f;
// Steering between -0.004 and +0.004 counts as straight, so small leftovers of the smoothing do
// not hold a turning pose.
constexpr float kSteeringPose = 0.004f;
constexpr uint32_t kFigureInCab = 0x10000000;  // second flags word
constexpr const char* kDriverSocket = "kierowca";

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

void SetShown(HOBJECT object, bool shown) { Engine.SetObjectFlags(object, shown ? FLAG_VISIBLE : 0, FLAG_VISIBLE); }

// Turns the orientation about one of its own axes (taken before the turn).
void Turn(Orientation* o, float angle, math::Float3 axis) { o->RotateAboutAxis(angle, &axis); }

// The null test matters: without it a null vehicle would match a player who has no object.
bool IsPlayers(HOBJECT vehicle) { return vehicle && vehicle == Player.m_hObject; }

// The player's vehicle counts its wheels on a marked start surface once it
// has moved a metre; each such wheel warns while the start readiness is short.
void CountStartSurfaceWheels(HTRUCK& t, HOBJECT vehicle) {
  // Distance is taken in the ground plane only and compared squared, so 1.0 means one metre. Until
  // that metre is covered the previous count stands, and UpdateTruck goes on using it for the
  // start ramp of a standing vehicle.
  const float dx = vehicle->position.x - t.vStartCheckPos.x, dz = vehicle->position.z - t.vStartCheckPos.z;
  if (dx * dx + dz * dz <= 1.0f) return;
  t.vStartCheckPos = vehicle->position;
  t.dwStartSurfaceWheels = 0;
  for (int i = 0; i < t.pVehicle->GetNumWheels(); ++i) {
    uint8_t water = 0;
    // The height it returns is not needed here, only the flag written through the pointer. The
    // flag is cleared for each wheel, so one wheel's result cannot carry over to the next.
    GetWheelGroundHeight(t.pVehicle->m_wheels[i].vContact, &water);
    if (!water) continue;
    ++t.dwStartSurfaceWheels;
    if (t.fStartState < 1.0f) ShowPanelWarning(kStartSurfaceWarning);
  }
}

// Wheel objects at the sockets of their pair partners (index XOR 1), for
// vehicles without a raycast vehicle; the socket point goes to both tyre
// mark arrays.
void PlaceSocketWheels(HTRUCK& t, HOBJECT vehicle) {
  // The count is capped at the array size. The XOR swaps neighbours: wheel 0 reads socket 1, wheel
  // 1 socket 0, wheel 2 socket 3 and wheel 3 socket 2.
  for (uint32_t i = 0; i < std::min(t.dwWheels, kMaxVehicleWheels); ++i) {
    math::Float3 at;
    Orientation o;
    // When the socket cannot be read, the wheel object and both position entries keep their last
    // values.
    if (!Engine.GetObjectSocket(vehicle, t.szWheelSockets[i ^ 1], &at, &o)) continue;
    HOBJECT wheel = t.hWheels[i];
    if (!wheel) continue;
    t.vWheelPositions[i] = t.vWheelSocketPositions[i] = at;
    CopyObjectAppearance(wheel, vehicle);
    Engine.SetObjectTransform(wheel, at, o, false);
    CopyObjectVisibility(vehicle, wheel);
  }
}

void PlaceWheelObjects(HTRUCK& t, HOBJECT vehicle, bool force) {
  // The wheels of a frozen truck stay where they are unless the caller forces the pass, as
  // UpdateTruck does for a non-zero mode.
  if (t.bFrozen && !force) return;
  EPhysicsVehicle* v = t.pVehicle;
  if (!v) {
    PlaceSocketWheels(t, vehicle);
    return;
  }
  if (IsPlayers(vehicle)) CountStartSurfaceWheels(t, vehicle);
  for (int i = 0; i < v->GetNumWheels(); ++i) {
    // Has to run before m_wheels[i] is read below, since the object is placed from the transform
    // this call refreshes. It also runs for wheels that have no object.
    v->UpdateWheelTransform(i);
    HOBJECT wheel = t.hWheels[i];
    if (!wheel) continue;
    const WheelState& w = v->m_wheels[i];
    Engine.SetObjectTransform(wheel, FromBt(w.mTransform.getOrigin()), w.orientation, false);
    const float scale = t.pDsc ? t.pDsc->fWheelScale[i] : 1.0f;
    // Its matrices again only when the scale changes: they were just made.
    if (wheel->scale.x != scale || wheel->scale.y != scale || wheel->scale.z != scale)
      Engine.SetObjectScale(wheel, {scale, scale, scale});
    // A wheel marked invisible must be hidden explicitly on each pass; copying the vehicle's
    // visibility would show it together with the vehicle.
    if (t.bWheelInvisible[i])
      SetShown(wheel, false);
    else
      CopyObjectVisibility(vehicle, wheel);
  }
}

// A socket missing from the mesh leaves the point as it was.
void ReadHitchPoints(HTRUCK& t, HOBJECT vehicle) {
  // Dereferenced without a test: UpdateTruck has already returned for a truck that has no
  // definition.
  const VehicleDsc& d = *t.pDsc;
  // Each hitch kind owns one fixed entry of this array, 0 to 4, whether or not the other kinds are
  // present. A new kind needs an index of its own, or two sockets would share one reference.
  MeshSocketRef* kept = t.hitchSocketRefs;
  if (t.bHook) ReadTruckLocalSocket(vehicle, vehicle, t.szHookSocket, &t.vHookPoint, &kept[0]);
  if (d.hak_tyl.bGiven) ReadTruckLocalSocket(vehicle, vehicle, d.hak_tyl.szSocket, &t.vRearHookPoint, &kept[1]);
  if (t.bUpperHook) ReadTruckLocalSocket(vehicle, vehicle, t.szUpperHookSocket, &t.vUpperHookPoint, &kept[2]);
  if (t.bFrontHook) ReadTruckLocalSocket(vehicle, vehicle, d.hak_front.szSocket, &t.vFrontHookPoint, &kept[3]);
  if (t.b3PHitch) ReadTruckLocalSocket(vehicle, vehicle, d.szZaczep3PSocket, &t.v3PPoint, &kept[4]);
  ReadTruckFront3PPoint(vehicle);
}

// The effect's buffer: eight floats, of which the last three are unused.
struct RashConstants {
  // The order of the members is the layout the shader reads, and UpdateAnimFx fills them by
  // position, so a reordering has to be made in all three places.
  float fWorkTime, fScroll, fSinPhase, fRunTime, fShaderValue;
  float unused[3];
};
// Five floats take 20 bytes and the three spare ones bring it to 32; Direct3D 11 wants constant
// buffers in multiples of 16 bytes. The same size is used to create the buffer and to copy into
// it.
static_assert(sizeof(RashConstants) == kRashBytes);

// Returns null when there is no device or creation fails. The caller stores that null, so it
// simply tries again on the next update. Dynamic usage with CPU write access is what lets the
// contents be mapped and replaced while the effect runs.
gpu::Buffer* CreateRashBuffer() {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::BufferDesc desc;
  desc.byteWidth = kRashBytes;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  gpu::Buffer* buffer = nullptr;
  if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &buffer))) return nullptr;
  return buffer;
}

// values: phase rate, shader value, scroll rate.
void UpdateAnimFx(HOBJECT vehicle, HOBJECT effect, const float (&values)[3], bool grain) {
  if (!effect) return;
  // The first update only makes the buffer; timing and drawing values start with the next one.
  // Until a buffer exists the work time is not drained.
  if (!effect->pCBRash) {
    effect->pCBRash = CreateRashBuffer();
    return;
  }
  const float ft = Engine.m_fFrameTime;
  // Work time runs down at half the physics rate: 1.0 added by a caller keeps the effect going for
  // 2.0 of physics time. The phases below advance by the engine's frame time instead.
  effect->fWorkTime -= 0.5f * Physics.m_fPhysicsFrameTime;
  // Once the time is used up everything returns to zero, so the next run starts from the
  // beginning. The early return also skips WakeTruck, so an idle effect does not keep its truck
  // awake.
  if (effect->fWorkTime <= 0.0f) {
    effect->fWorkTime = effect->fPhase = effect->fScroll = effect->fRunTime = 0.0f;
    if (grain) effect->bAnimFxActive = false;
    return;
  }
  if (effect->bAnimFxTurning) {
    // Wrapping at pi rather than at two pi keeps the sine sent to the shader from swinging
    // negative: it rises from 0 to 1, falls back to 0 and starts again. With a phase rate of 1 the
    // phase grows by 1.5 per second, so one such hump takes about 2.1 seconds.
    effect->fPhase += ft * 1.5f * values[0];
    if (effect->fPhase > kPi) effect->fPhase -= kPi;
  } else {
    effect->fPhase = 0.0f;
  }
  effect->fScroll += 2.0f * ft * values[2];
  effect->fRunTime += ft;
  if (grain) effect->bAnimFxActive = true;
  const RashConstants c{effect->fWorkTime, effect->fScroll, std::sin(effect->fPhase), effect->fRunTime, values[1], {}};
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, effect->pCBRash, &c, kRashBytes, "rash");
  // A running effect renews the wake count on every update, and unfreezes the truck if it was
  // frozen.
  WakeTruck(vehicle);
}

void UpdateSteeringWheel(HTRUCK& t, HOBJECT vehicle) {
  HOBJECT wheel = t.hSteeringWheel;
  if (!wheel) return;
  math::Float3 at;
  Orientation o;
  // On failure the wheel object keeps its last transform and visibility, and the message is
  // printed again on each update.
  if (!Engine.GetObjectSocket(vehicle, t.szSteeringSocket, &at, &o)) {
    Console.Printf("FAILED reading socket %s for %s", t.szSteeringSocket, t.szDscName);
    return;
  }
  CopyObjectVisibility(vehicle, wheel);
  // The correction is a fraction of half a turn: 0.1 tilts the wheel by 18 degrees. It must come
  // before the steering turn, because the up axis used there is read after the tilt, which makes
  // the wheel spin in its own tilted plane.
  Turn(&o, t.fSteeringCorrection * kPi, o.right);
  const float turns = t.pDsc ? t.pDsc->mnoznik_obrotu_kierownicy : 1.0f;
  // With a factor of 1, a smoothed steering of 0.4 turns the wheel by 0.6 radians; the
  // definition's factor scales that.
  Turn(&o, t.fSteeringSmoothed * 1.5f * turns, o.up);
  Engine.SetObjectTransform(wheel, at, o, false);
}

// Holds a steering pose of the figure at the time of the steering's size.
void HoldPose(HTRUCK& t, ESkinMesh* skin, const char* animation) {
  // The caller picks the left or right animation from the sign, so only the size is used here:
  // steering of -0.4 holds the left pose at time 0.6. The flag set afterwards tells
  // UpdateDriverFigure that the straight pose still has to be restored.
  if (skin->SetAnimation(0.0f, animation, false, 1.0f)) skin->SetAnimationTime(std::fabs(t.fSteeringSmoothed * 1.5f));
  t.bDriverAnimating = 1;
}

// Seats the figure at the driver socket, then chooses its pose from the steering, advances the
// skin and, for the player's vehicle, attaches the worn items. The figure must be placed before
// the items are attached to it.
void UpdateDriverFigure(HTRUCK& t, HOBJECT vehicle) {
  HOBJECT figure = t.hDriver;
  if (!figure) return;
  math::Float3 at;
  Orientation o;
  if (!Engine.GetObjectSocket(vehicle, kDriverSocket, &at, &o)) {
    Console.Printf("Failed to read socket \"kierowca\" from %s", vehicle->szName);
    // Placed at the unread values the figure would stand anywhere.
    SetShown(figure, false);
    return;
  }
  const bool players = IsPlayers(vehicle);
  // True only for the vehicle the player is driving, outside the second state and with camera mode
  // 0 or 1. The flag is written on each update, so it also clears when any of these changes.
  const bool inCab = players && Player.m_bDrive && !Player.m_bSecondState && Player.m_iCameraMode <= 1;
  Engine.SetObjectFlags2(figure, inCab ? kFigureInCab : 0, kFigureInCab);
  // The figure is sunk by 16 metres instead of being hidden, because it is set visible again a few
  // lines further down.
  if (Player.m_bHideDriver || Dialog.IsHeroDialogActive()) at.y -= kFigureSunk;
  // Half a turn about its own up axis, since the figure faces the opposite way to the socket.
  Turn(&o, kPi, o.up);
  Engine.SetObjectTransform(figure, at, o, false);
  SetShown(figure, true);
  ESkinMesh* skin = figure->pSkinMesh;
  if (!skin) return;
  if (!(vehicle->flags & FLAG_VISIBLE) && vehicle->fCameraDistance < kFigureAnimatedWithin && t.pDsc) {
    if (t.fSteeringSmoothed < -kSteeringPose) {
      HoldPose(t, skin, t.pDsc->Driver_Anim_Drive_Left);
    } else if (t.fSteeringSmoothed > kSteeringPose) {
      HoldPose(t, skin, t.pDsc->Driver_Anim_Drive_Right);
    } else if (t.bDriverAnimating) {
      // Runs once when the steering returns to the straight band; clearing the flag keeps the
      // animation from being restarted on every later update.
      if (skin->SetAnimation(0.0f, t.pDsc->Driver_Anim_Drive, true, 0.01f)) skin->SetAnimationTime(0.0f);
      t.bDriverAnimating = 0;
    }
  }
  skin->Animate();
  // The player's own figure wears his belt and hat; from the cab the hat
  // would stand in the view.
  if (players) HeroObjects.AttachToCharacter(figure, Player.m_iCameraMode <= 1 ? 1 : -1);
}

// The feature updaters, in their fixed order, each where its kind applies.
void RunFeatureUpdaters(HTRUCK& t, HOBJECT vehicle) {
  // Relies on the definition test in UpdateTruck. It runs after the wheels and hitch points are
  // placed, so the updaters work with this update's positions.
  const VehicleDsc& d = *t.pDsc;
  if (t.dwVehicleLights) UpdateVehicleLightObjects(vehicle);
  UpdateAnimFx(vehicle, t.hAnimFxAtt, d.fAnimFxValues, false);
  UpdateAnimFx(vehicle, t.hAnimGrainFxAtt, d.fAnimGrainFxValues, true);
  UpdateTruckEngineSound(vehicle);
  UpdateSteeringWheel(t, vehicle);
  UpdateDriverFigure(t, vehicle);
  if (t.bBaleWrapper || t.bSideBaleWrapper) UpdateBaleWrapper(vehicle);
  UpdateTruckAttachments(vehicle);
  UpdateBaleWrapperVisuals(vehicle);
  UpdateBaleCarrierVisuals(vehicle);
  UpdateGrab(vehicle);
  UpdateWheelSplashes(vehicle);
  UpdateWheelMarks(vehicle);
  UpdateRollers(vehicle);
  UpdateThill(vehicle);
  if (d.dromader) UpdateBaleCatcher(vehicle);
  if (t.bHeder) UpdateHeaderBars(vehicle);
  if (d.rake) UpdateRakeRotors(vehicle);
  // One marker is enough to run the updater; slot 0 is a real attachment, so absence is tested
  // against kNoAttachment and not against zero.
  if (d.tpath_left != kNoAttachment || d.tpath_right != kNoAttachment) UpdateTramlineMarker(vehicle);
  if (t.iBaleOutState >= 0) UpdateBaleOutput(vehicle);
  if (t.bPrasa && t.bKostkujaca) UpdateSquareBalerFill(vehicle);
  if (t.bPlug) {
    UpdatePlough(vehicle);
    UpdatePloughFriction(vehicle);
  }
  if (t.bNawoz) UpdateFertiliserSpreader(vehicle);
  if (d.sprayer) {
    if (d.bez_spryskiwaczy)
      UpdateSprayerNoNozzles(vehicle);
    else
      UpdateSprayer(vehicle);
  }
  if (t.bTraktor) {
    if (t.b3PHitch) UpdateRear3P(vehicle);
    if (d.zaczep_front3p) UpdateFront3P(vehicle);
  }
  if (d.dwTracks) UpdateTrackScroll(vehicle);
  if (d.dwMoveOnOperate) UpdateMoveOnOperate(vehicle);
  if (d.dwMoveOnUnload) UpdateMoveOnUnload(vehicle);
}

}  // namespace

// Runs one truck through its whole update: wheels first, then hitch points, then the features,
// then the player's start ramp. A non-zero mode forces the wheels of a frozen truck to be placed
// and skips the wake call at the end. Without a truck, its object or its definition nothing
// happens.
void UpdateTruck(HTRUCK* truck, HOBJECT object, int mode) {
  if (!truck || !truck->hObject || !object || !truck->pDsc) return;
  HTRUCK& t = *truck;
  const bool force = mode != 0;
  // Only a message: the update carries on with the wheels there are.
  if (t.bPlayerCanDrive && t.dwWheels < 4) Console.Printf("%s has not enough wheels! %u", object->szName, t.dwWheels);
  float speed = t.pVehicle ? t.pVehicle->GetSpeedKmh() : 0.0f;
  // Speeds under 0.01 km/h count as standing, so the roll angle does not creep while the physics
  // settles.
  if (std::fabs(speed) < 0.01f) speed = 0.0f;
  // At 30 km/h a frame of 0.02 seconds adds 30 * 0.02 / 60 = 0.01.
  t.fRollAngle += Engine.m_fFrameTime * speed * (1.0f / 60.0f);
  if (t.hAxle) UpdateTruckAxle(object);
  PlaceWheelObjects(t, object, force);
  // Set only for the duration of the feature updaters and cleared right after them. It says that
  // the raycast wheels were refreshed in this very update, so it stays zero for a truck without a
  // raycast vehicle and for a frozen one that was not forced.
  t.bWheelsPlaced = t.pVehicle && (!t.bFrozen || force);
  ReadHitchPoints(t, object);
  RunFeatureUpdaters(t, object);
  t.bWheelsPlaced = 0;
  if (IsPlayers(object)) {
    // The count comes from CountStartSurfaceWheels, reached through PlaceWheelObjects above, or is
    // the last one kept if the vehicle has not moved a metre since.
    if (t.dwStartSurfaceWheels >= 4)
      Player.RaiseEngineStartRamp();
    else
      Player.LowerEngineStartRamp();
  }
  if (!force) WakeTruck(object);
}

// Raises the wake count of the truck and of its direct partners at the rear and front, then
// unfreezes its chain if it was frozen. Partners may be absent; their null entries are skipped.
// Only the frozen state of the given truck is tested.
void WakeTruck(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (!t) return;
  for (HTRUCK* woken : {t, TruckOf(t->hRearPartner), TruckOf(t->hFrontPartner)})
    if (woken) woken->dwWakeFrames = std::max(woken->dwWakeFrames, kWakeFloor);
  if (t->bFrozen) {
    Physics.UnfreezeTruckChain(vehicle);
    Physics.SetTruckParked(vehicle, true, false);
  }
}

void AddTruckWorkTime(HOBJECT vehicle, float t) {
  HTRUCK* truck = TruckOf(vehicle);
  HOBJECT effect = truck ? truck->hAnimFxAtt : nullptr;
  if (!effect) return;
  // The cap follows the time passed in: repeated calls with 0.5 give 0.5, 1.0 and then stay at
  // 1.0. A smaller value also lowers the cap, so 1.0 stored and 0.1 passed leaves 0.2.
  effect->fWorkTime = std::min(effect->fWorkTime + t, 2.0f * t);
}

void AddTruckGrainFxTime(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  HOBJECT effect = truck ? truck->hAnimGrainFxAtt : nullptr;
  if (!effect) return;
  effect->fWorkTime = std::min(effect->fWorkTime + kGrainFxStep, kGrainFxMost);
}

// Places wheel objects outside the main update. Trucks without a raycast vehicle use their
// sockets, trucks with a drawbar object take the wheels from the drawbar's sockets, and the others
// need nothing here.
void UpdateTruckWheelObjects(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->hObject) return;
  HTRUCK& t = *truck;
  EPhysicsVehicle* v = t.pVehicle;
  if (!v) {
    PlaceSocketWheels(t, vehicle);
    return;
  }
  // Without a drawbar object every wheel follows its raycast wheel, whose
  // transform the transform sync has just brought up to date.
  if (!t.hDrawbar) return;
  for (int i = 0; i < v->GetNumWheels(); ++i) {
    v->UpdateWheelTransform(i);
    math::Float3 at;
    Orientation o;
    // Here each wheel reads the socket of its own index, without the pair swap of
    // PlaceSocketWheels. If the socket is missing, the last position stays, so the next successful
    // read measures the whole distance since.
    if (!Engine.GetObjectSocket(t.hDrawbar, t.szWheelSockets[i], &t.drawbarWheelSocketRefs[i], &at, &o)) continue;
    // The wheel has no spin of its own to read, so its roll is derived from how far the socket has
    // travelled since the last call.
    const math::Float3 moved = at - t.vWheelSocketLast[i];
    const float d = math::Length(moved);
    t.vWheelSocketLast[i] = at;
    const math::Float3 along = math::Normalize(math::Float3{moved.x, 0.0f, moved.z});
    const math::Float3 facing = math::Normalize(math::Float3{o.forward.x, 0.0f, o.forward.z});
    // Both directions are flattened to the ground plane, so the sign of their dot product tells
    // forward from backward travel. Moving 0.5 metres along the facing gives s = -1, changes the
    // roll by about -0.94 and turns the wheel by +0.94 radians, as the angle is negated again
    // below.
    const float s = along.x * facing.x + along.z * facing.z > 0.0f ? -1.0f : 1.0f;
    t.fSocketWheelRoll[i] += s * d * kSocketWheelRollRate;
    if (t.fSocketWheelRoll[i] > kTwoPi) t.fSocketWheelRoll[i] -= kTwoPi;
    Turn(&o, -t.fSocketWheelRoll[i], o.right);
    HOBJECT wheel = t.hWheels[i];
    if (!wheel) continue;
    CopyObjectAppearance(wheel, vehicle);
    // The first four wheels take x and z from the drawbar socket but their height from the raycast
    // wheel. The second array then lies lower, by 0.3 for wheels 0 and 1 and by 0.6 for wheels 2
    // and 3. Later wheels leave both arrays untouched.
    if (i < 4) {
      t.vWheelSocketPositions[i] = {at.x, v->m_wheels[i].vPos.y, at.z};
      t.vWheelPositions[i] = t.vWheelSocketPositions[i];
      t.vWheelPositions[i].y -= i < 2 ? 0.3f : 0.6f;
    }
    Engine.SetObjectTransform(wheel, at, o, false);
    CopyObjectVisibility(vehicle, wheel);
  }
}

void MarkTruckFirstFrame(HOBJECT vehicle) {
  HTRUCK* t = TruckOf(vehicle);
  if (t && !t->bFirstFrame) t->bFirstFrame = 1;
}
