// The player's cameras: the free look and the eyes of the walking player
// with their bob and sprint sway, the driver's eyes and the outside cameras
// of a vehicle, free flight, and the damaged-part highlight.
#include <algorithm>
#include <cmath>

#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "engine/main_game.h"
#include "engine/mouse.h"
#include "people/dialog.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/player.h"
#include "render/camera.h"
#include "ui/menu.h"

namespace {

constexpr float kPi = 3.14159265f;
// Stops short of straight up or down, where yaw and roll would turn about the same axis.
constexpr float kPitchLimit = 1.53589f;  // 88 degrees
constexpr float kStandingEyes = 0.78f, kCrouchedEyes = 0.3f;
constexpr float kBobDelay = 0.4f;
constexpr float kBobRate = 11.5f;
constexpr float kSwayDelay = 0.4f;
// The path's points lie this far apart in m_fSwayFraction, which advances by half the frame time.
// A point thus lasts 1/15 of a time unit and the round of 25 points about 1.67.
constexpr float kSwayStep = 1.0f / 30.0f;
constexpr float kSwimDipMax = 0.25f;
constexpr uint32_t kHighlightClearedBelowFrame = 80;
constexpr float kHighlightRate = 5.5f;
constexpr int kCmdForward = 3, kCmdBack = 4, kCmdLeft = 5, kCmdRight = 6;
constexpr int kCmdClick = 12, kCmdHighlight = 13, kCmdUse = 18;

// The sprint sway's path: positions (scaled by 1/64) and two angles (the
// second doubled).
struct SwayPoint {
  float px, py, pz, ax, ay;
};
constexpr SwayPoint kSway[25] = {
    {1.0786f, -3.4683f, 2.6305f, -0.0149f, 0.0417f},  {0.9313f, -2.1975f, 1.9652f, 0.0036f, 0.0216f},
    {0.8622f, -0.9031f, 0.9342f, 0.0185f, 0.0108f},   {0.9124f, 0.2304f, -0.1742f, 0.0396f, 0.0155f},
    {1.0493f, 0.8982f, -0.6807f, 0.0867f, 0.0503f},   {0.7611f, 0.7116f, 0.0753f, 0.1469f, 0.0528f},
    {0.0647f, 0.2190f, 1.1786f, 0.1771f, 0.0158f},    {-0.9717f, -0.4301f, 2.3348f, 0.1718f, -0.0541f},
    {-1.9182f, -0.7773f, 2.9127f, 0.1354f, -0.1051f}, {-2.6195f, -0.6069f, 2.7379f, 0.0877f, -0.0932f},
    {-3.1334f, -0.1170f, 2.0410f, 0.0302f, -0.0559f}, {-3.4364f, 0.5887f, 0.9510f, -0.0275f, -0.0108f},
    {-3.1777f, 1.1925f, 0.0968f, -0.0225f, 0.0172f},  {-2.3857f, 1.6845f, -0.6023f, 0.0013f, 0.0363f},
    {-1.1625f, 2.0819f, -1.2637f, 0.0362f, 0.0427f},  {0.2070f, 2.3771f, -1.9746f, 0.0585f, 0.0152f},
    {1.0835f, 2.3634f, -2.7012f, 0.0824f, -0.0068f},  {1.5734f, 2.1074f, -3.3335f, 0.1084f, -0.0023f},
    {1.7312f, 1.6516f, -3.7639f, 0.1349f, 0.0345f},   {1.6923f, 0.9882f, -3.5800f, 0.1443f, 0.0721f},
    {1.6228f, 0.2222f, -2.8201f, 0.1302f, 0.0853f},   {1.5426f, -0.6793f, -1.5460f, 0.0988f, 0.0815f},
    {1.4028f, -1.7282f, 0.1270f, 0.0559f, 0.0682f},   {1.2031f, -2.8895f, 1.8058f, 0.0081f, 0.0511f},
    {1.0844f, -3.5195f, 2.6498f, -0.0157f, 0.0425f},
};

math::Float3 Along(const Orientation& o, const math::Float3& v) { return o.right * v.x + o.up * v.y + o.forward * v.z; }

bool PadActive() { return g_Input.activeDevice >= 0; }

bool MouseButtonHeld() { return Mouse.m_State.buttons[0] || Mouse.m_State.buttons[1]; }

// The outside camera's offsets: up, back, height and forward.
struct OutsideOffsets {
  float up, back, height, forward;
};
OutsideOffsets OffsetsFor(int mode, bool large, bool veryLarge) {
  if (mode < 2) return {0.0f, 0.0f, 2.0f, 0.0f};
  if (mode == 2) return large ? OutsideOffsets{1.8f, veryLarge ? -10.0f : -8.0f, 5.0f, 2.1f}
                              : OutsideOffsets{0.8f, -6.0f, 3.0f, 0.8f};
  return large ? OutsideOffsets{3.0f, veryLarge ? -21.0f : -15.0f, 6.0f, 2.2f} : OutsideOffsets{1.6f, -12.0f, 4.0f, 1.6f};
}

// The target's size class by what it is and what hangs behind it.
void SizeClass(HOBJECT target, bool* large, bool* veryLarge) {
  *large = *veryLarge = false;
  const HTRUCK* t = target ? target->hTruck : nullptr;
  const VehicleDsc* d = t ? t->pDsc : nullptr;
  if (!d) return;
  if (d->kombajn || d->potatoes_harvester) *large = true;
  HOBJECT partner = t->hRearPartner ? t->hRearPartner : t->hTrailerRearPartner;
  const VehicleDsc* p = partner && partner->hTruck ? partner->hTruck->pDsc : nullptr;
  if (!p) return;
  if (p->potatoes_harvester || p->bale_wrapper || (p->plug && p->deviate_plough) || p->bale || p->samozbierajaca ||
      p->header_trolley)
    *large = true;
  if (p->header_trolley) *veryLarge = true;
}

// The first hit of a segment on anything but the camera's target.
bool HitHeight(const math::Float3& from, const math::Float3& to, HOBJECT ignore, SegmentHit* hit) {
  return TestSegment(from, to, FilterNotSelf, ignore, hit);
}

}  // namespace

// --- free look and the highlight ---

float CPlayer::FreeLookBlend() const {
  // A factor set through SetCameraSmoothing takes precedence over the mouse setting. The result is
  // the Slerp fraction for one frame: factor 0.5 and frame time 0.1 give 0.05, while frame time
  // 0.016 gives 0.008, which is raised to 0.024.
  if (m_fSmoothing > 0.001f) {
    const float s = std::min(m_fSmoothing, 0.99f);
    return std::clamp((1.0f - s) * m_fFrameTime, 0.024f, 0.4f);
  }
  const float smoothness = g_KeySettings.MSmoothness;
  if (smoothness < 0.01f) return 0.65f;
  // The 1.01 keeps a smoothness of 1 from freezing the view. A smoothness of 0.5 at frame time
  // 0.016 gives 0.51 * 12.566 * 0.016, about 0.10; long frames are capped at 1, which reaches the
  // target at once.
  return std::clamp((1.01f - smoothness) * 4.0f * kPi * m_fFrameTime, 0.0f, 1.0f);
}

void CPlayer::SetCameraSmoothing(float factor) { m_fSmoothing = std::min(factor, 0.99f); }

void CPlayer::UpdateFreeLook() {
  if (Menu.m_bActive || m_bDrive) return;
  const float pitch = std::clamp(static_cast<float>(Mouse.m_State.pitch), -kPitchLimit, kPitchLimit);
  const Orientation target = Orientation::FromAngles(static_cast<float>(Mouse.m_State.yaw), pitch, 0.0f);
  m_ViewOrientation.Slerp(FreeLookBlend(), &target.quaternion);
  if (math::Length(m_vSwayAngles) > 0.01f) {
    // The sway turns the stored view itself, after the blend, about the axes saved at the end of
    // the last call. What it adds is drawn back by the next Slerp towards the mouse's angles.
    m_ViewOrientation.RotateAboutAxis(m_vSwayAngles.x * m_fSwayWeight * 0.2f, &m_vPrevRight);
    m_ViewOrientation.RotateAboutAxis(m_vSwayAngles.y * m_fSwayWeight * 0.3f, &m_vPrevUp);
    m_ViewOrientation.RotateAboutAxis(m_vSwayAngles.z * m_fSwayWeight * 0.3f, &m_vPrevForward);
  }
  // The player owns the camera only while no scripted camera holds it: a
  // turn here would otherwise cull the shot's objects by the player's view.
  if (!Engine.m_bCameraTiedToObject) Camera.SetTransform(m_ViewOrientation);
  m_vPrevForward = m_ViewOrientation.forward;
  m_vPrevRight = m_ViewOrientation.right;
  m_vPrevUp = m_ViewOrientation.up;
}

void CPlayer::UpdateLookAndHighlight() {
  if (m_bSleeping) return;
  UpdateFreeLook();
  PlayerData& d = g_PlayerData;
  // Each of these drops the highlight to 0 at once, while releasing the command only lets it fade.
  // One of the two permissions is enough to keep it available.
  const bool cleared = MainGame.m_nFrame < kHighlightClearedBelowFrame || (!d.repairAllowed && !d.rebuildAllowed) ||
                       Dialog.IsHeroDialogActive() || Action.m_bActionRunning || Menu.m_bActive || m_bCursorMode;
  if (cleared) {
    d.highlight = 0.0f;
    return;
  }
  const float step = kHighlightRate * Engine.m_fFrameTime;
  d.highlight = std::clamp(d.highlight + (CommandMgr.IsCommandActive(kCmdHighlight) ? step : -step), 0.0f, 1.0f);
  // The parts that need repair glow with it once the building parts know
  // their state; until then every object's value stays 0.
}

// --- the walking player's eyes ---

void CPlayer::UpdateFirstPersonCamera() {
  ApproachValue(&m_fEyeHeight, m_bCrouched ? kCrouchedEyes : kStandingEyes, m_fFrameTime);
  math::Float3 eye{m_vPosition.x, m_vPosition.y + m_fEyeHeight, m_vPosition.z};

  const bool held = m_bRadiusActive && m_fRadius < 10.0f;
  const bool running = m_bSprint && !m_bCrouched && m_bFast && !held;
  // Reset the moment the run stops, so each new run has to last kBobDelay again before the bob
  // starts.
  m_fBobTimer = running ? m_fBobTimer + m_fFrameTime : 0.0f;
  const float rate = kBobRate * m_fFrameTime * (m_bSwimming ? 0.5f : 1.0f);
  if (running && m_fBobTimer > kBobDelay) {
    m_fBobPhase += rate;
    // The phase runs to 4 pi because the sideways part uses half of it: two rises and falls of the
    // eye go with one swing right and left.
    if (m_fBobPhase >= 4.0f * kPi) m_fBobPhase = 0.0f;
  } else if (m_fBobPhase > 0.0f) {
    // Runs on to the end of its half cycle, then rests.
    const float end = m_fBobPhase > 2.0f * kPi ? 4.0f * kPi : 2.0f * kPi;
    // A phase of 3 runs on to 2 pi, one of 7 to 4 pi. Both sines are 0 at either end, so going
    // back to 0 there does not make the eye jump.
    m_fBobPhase += rate;
    if (m_fBobPhase >= end) m_fBobPhase = 0.0f;
  }
  const Orientation& view = m_ViewOrientation;
  eye = eye + view.up * (0.01f * std::sin(m_fBobPhase)) + view.right * (0.016f * std::sin(m_fBobPhase * 0.5f));

  if (m_bSwimming) {
    eye = eye + Along(view, m_vSway * 0.65f);
    m_fSwimDip = std::min(m_fSwimDip + m_fFrameTime * 0.5f, kSwimDipMax);
  } else {
    eye = eye + Along(view, m_vSway * 0.25f);
    m_fSwimDip = std::max(m_fSwimDip - m_fFrameTime * 0.5f, 0.0f);
  }
  eye.y -= m_fSwimDip;

  if (m_fCameraCatchUp > 0.0f) {
    m_fCameraCatchUp -= m_fFrameTime;
    const math::Float3 gap = eye - Camera.m_vPosition;
    const float distance = math::Length(gap);
    // While the catch-up timer runs, the camera covers at most one unit of length per unit of
    // time, so a sudden change of the eye position turns into a glide. The comparison also keeps a
    // zero distance out of the division.
    if (distance > m_fFrameTime) eye = Camera.m_vPosition + gap * (m_fFrameTime / distance);
  }
  Camera.SetPosition(eye);
}

void CPlayer::UpdateSprintSway() {
  const bool active = (m_bOnGround || m_bWasOnGround) && m_bSprint && m_bFast && !m_bCrouched &&
                      !Engine.m_bCameraTiedToObject && !g_Settings.WideScreen;
  if (!active) {
    m_fSwayDelay = 0.0f;
    if (math::Length(m_vSway) > 0.1f) {
      // At frame time 0.02 the offset keeps 0.68 of its length per frame and the angles 0.88. The
      // floor of 0 keeps a frame longer than 1/16 from flipping the offset's sign. Once the offset
      // is no longer than 0.1 the whole state is cleared, so the next sprint starts the path at
      // point 0.
      m_vSway = m_vSway * std::max(0.0f, 1.0f - 16.0f * m_fFrameTime);
      m_vSwayAngles = m_vSwayAngles * std::max(0.0f, 1.0f - 6.0f * m_fFrameTime);
      return;
    }
    m_vSway = m_vSwayAngles = {};
    m_iSwayIndex = 0;
    m_fSwayFraction = m_fSwayWeight = 0.0f;
    return;
  }
  m_fSwayDelay += m_fFrameTime;
  if (m_fSwayDelay < kSwayDelay) return;
  const SwayPoint& a = kSway[m_iSwayIndex];
  const SwayPoint& b = kSway[(m_iSwayIndex + 1) % 25];
  const float t = m_fSwayFraction * 30.0f;
  m_vSway = math::Float3{a.px + (b.px - a.px) * t, a.py + (b.py - a.py) * t, a.pz + (b.pz - a.pz) * t} * (1.0f / 64.0f);
  m_vSwayAngles = {a.ax + (b.ax - a.ax) * t, 2.0f * (a.ay + (b.ay - a.ay) * t), 0.0f};
  m_fSwayFraction += m_fFrameTime * 0.5f;
  // A long frame may pass several points: from 0, frame time 0.15 adds 0.075, which moves on two
  // points and leaves about 0.008.
  while (m_fSwayFraction > kSwayStep) {
    m_fSwayFraction -= kSwayStep;
    m_iSwayIndex = (m_iSwayIndex + 1) % 25;
  }
  m_fSwayWeight = std::min(m_fSwayWeight + 4.0f * m_fFrameTime, 0.2f);
}

// --- free flight ---

void CPlayer::UpdateFreeFlight() {
  const float speed = g_Settings.FlySpeed * Engine.m_fFrameTime;
  const Orientation& view = m_ViewOrientation;
  if (CommandMgr.IsCommandActive(kCmdForward)) m_vPosition = m_vPosition + view.forward * speed;
  if (CommandMgr.IsCommandActive(kCmdBack)) m_vPosition = m_vPosition - view.forward * speed;
  if (CommandMgr.IsCommandActive(kCmdRight)) m_vPosition = m_vPosition + view.right * speed;
  if (CommandMgr.IsCommandActive(kCmdLeft)) m_vPosition = m_vPosition - view.right * speed;
  if (CommandMgr.IsCommandActive(kCmdUse)) UpdateInteractionTarget();
  Camera.SetPosition(m_vPosition);
  // The physics character and the player's object are moved along, so that neither stays behind
  // where the flight began.
  Physics.WarpPlayerCharacter(m_vPosition);
  if (m_hObject) Engine.SetObjectPosition(m_hObject, m_vPosition, false);
}

// --- vehicle cameras ---

HOBJECT CPlayer::GetCameraTargetVehicle(bool wrap, bool quick) {
  // With quick set, modes below 4 stay on the driven vehicle and skip the walk along the chain.
  // Mode 4 means the first thing behind, each higher mode one link further.
  if (quick && m_iCameraMode < 4) return m_hObject;
  const HTRUCK* t = m_hObject ? m_hObject->hTruck : nullptr;
  if (!t) {
    m_iCameraMode = 0;
    return m_hObject;
  }
  HOBJECT behind = t->hRearPartner;
  if (!behind) {
    if (m_iCameraMode > 2) m_iCameraMode = 0;
    return m_hObject;
  }
  if (m_iCameraMode <= 3) return behind;
  HOBJECT at = behind;
  for (int link = 4; link < m_iCameraMode; ++link) {
    HOBJECT next = at->hTruck ? at->hTruck->hTrailerRearPartner : nullptr;
    if (!next) {
      // The chain ended early. With two links behind, mode 6 finds no third: without wrap the mode
      // becomes 5, the last link, and with wrap 0. This call still answers with the driven
      // vehicle; the new mode counts from the next one.
      m_iCameraMode = wrap ? 0 : link;
      return m_hObject;
    }
    at = next;
  }
  return at;
}

void CPlayer::UpdateVehicleCamera() {
  HOBJECT vehicle = m_hObject;
  const HTRUCK* t = vehicle ? vehicle->hTruck : nullptr;
  if (!t) return;
  const VehicleDsc* dsc = t->pDsc;
  const bool crane = dsc && dsc->HDS;
  const double dx = Mouse.m_State.dx, dy = Mouse.m_State.dy;

  if (m_iCameraMode <= 1) {
    m_iCameraMode = 1;
    math::Float3 eye;
    Orientation socket;
    // Falls back from the driver's eyes to the vehicle's own socket and then to its position and
    // orientation, so the view has a source even when both sockets are missing.
    if (!t->hDriver || !Engine.GetObjectSocket(t->hDriver, "eyes", &eye, &socket)) {
      Console.Print("FAILED to read driver's eyes socket for camera!");
      if (!Engine.GetObjectSocket(vehicle, "kamera", &eye, &socket)) {
        eye = vehicle->position;
        socket = vehicle->orientation;
      }
    }
    if (!(crane && MouseButtonHeld())) {
      const float scale = PadActive() ? 0.007f : 0.003f;
      m_fLookYaw += static_cast<float>(dx) * scale;
      m_fLookPitch += static_cast<float>(dy) * scale;
    }
    m_fLookYaw = std::clamp(m_fLookYaw, -2.9f, 2.9f);
    // The further the head is turned, the lower the upper pitch limit: 0.8 straight ahead, about
    // 0.46 at yaw 1, and 0.18 from a yaw of about 1.82 on.
    const float highest = 0.8f - 0.62f * std::clamp(std::fabs(m_fLookYaw * 0.55f), 0.0f, 1.0f);
    m_fLookPitch = std::clamp(m_fLookPitch, -0.7f, highest);
    socket.RotateAboutUp(m_fLookYaw);
    // The pitch turns about the right axis as it stands after the yaw. The copy keeps that axis
    // apart from the orientation being turned.
    const math::Float3 right = socket.right;
    socket.RotateAboutAxis(m_fLookPitch, &right);
    Camera.SetPosition(eye);
    Camera.SetTransform(socket);
    m_vCameraPos = eye;
    return;
  }

  if (m_iCameraMode == 2 && dsc && dsc->no_camera_1) m_iCameraMode = 3;
  HOBJECT target = GetCameraTargetVehicle(false, true);
  if (!target) target = vehicle;
  const HTRUCK* tt = target->hTruck;
  const VehicleDsc* td = tt ? tt->pDsc : nullptr;
  math::Float3 look{target->position.x, target->position.y + 0.36f, target->position.z};
  if (td && !td->traktor && !td->kombajn && target->fRadius > 2.0f) look.y += 1.4f;
  bool large = false, veryLarge = false;
  SizeClass(target, &large, &veryLarge);
  const OutsideOffsets off = OffsetsFor(m_iCameraMode, large, veryLarge);

  m_fZoom = std::clamp(m_fZoom - static_cast<float>(Mouse.m_State.dz) * 0.01f * g_KeySettings.MSensitivity, 0.0f, 8.0f);
  ApproachValue(&m_fZoomSmoothed, m_fZoom, 4.0f * m_fFrameTime);
  const float steering = m_fSteeringSmoothed * 0.4f;
  ApproachValue(&m_fLateral, steering, (std::fabs(m_fLateral) * 2.0f + 0.1f) * m_fFrameTime);
  const float lateral = m_iCameraMode < 3 ? m_fLateral * 2.0f : m_fLateral;

  const Orientation& axes = target->orientation;
  math::Float3 q = look + axes.up * off.up + axes.forward * (off.back + off.forward) - axes.forward * m_fZoomSmoothed +
                   axes.right * lateral;
  // Replaces the height summed up above, so the up offset and the target's tilt shift the camera
  // only horizontally.
  q.y = target->position.y + off.height;

  const bool craneHeld = crane && (MouseButtonHeld() || CommandMgr.IsCommandActive(kCmdClick));
  // Mouse movement goes either to the crane or to the look, never to both. The crane is the driven
  // vehicle's even when the camera shows something behind it.
  if (craneHeld) {
    HTRUCK* driven = vehicle->hTruck;
    driven->fCraneReach = std::clamp(driven->fCraneReach - static_cast<float>(dy) * 0.0005f, 0.0f, 1.0f);
    driven->fCraneTurn = std::clamp(driven->fCraneTurn + static_cast<float>(dx) * 0.0007f, -1.5f, 1.5f);
  } else {
    m_fLookYaw += static_cast<float>(dx) * 0.003f;
    m_fLookPitch += static_cast<float>(dy) * 0.003f;
  }
  m_fLookIdle = std::fabs(dx) > 0.5 || std::fabs(dy) > 0.5 ? 0.0f : m_fLookIdle + m_fFrameTime;
  // Wraps the yaw into -pi..pi: 4.0 becomes about -2.28, the same direction, so endless circling
  // does not cost precision.
  m_fLookYaw = std::remainder(m_fLookYaw, 2.0f * kPi);
  m_fLookPitch = std::clamp(m_fLookPitch, -0.9f, 0.35f);
  Orientation turn = Orientation::FromAngles(m_fLookYaw, m_fLookPitch, 0.0f);
  // The arm from the look point to the camera is rebuilt on the turned axes, which circles the
  // camera around that point at an unchanged distance. As the arm already comes from the target's
  // axes, the mouse turn adds to the vehicle's heading.
  const math::Float3 arm = q - look;
  q = look + turn.right * arm.x + turn.up * arm.y + turn.forward * arm.z;

  const float pullTarget = m_bSpeedPullBack ? std::fabs(m_fSpeed) * (m_iCameraMode == 2 ? 0.05f : 0.2f) : 0.0f;
  ApproachValue(&m_fPullBack, pullTarget, 4.0f * m_fFrameTime);
  const math::Float3 away = q - look;
  const float armLength = math::Length(away);
  if (armLength > 0.0f) q = q + away * (m_fPullBack / armLength);

  if (m_iCameraMode == 2 || m_iCameraMode == 3) {
    math::Float3 socketPoint;
    // A socket on the driven vehicle replaces the position worked out so far, zoom and mouse turn
    // included; the direction still comes from the look point at the end.
    if (Engine.GetObjectSocket(vehicle, m_iCameraMode == 2 ? "kameraout1" : "kameraout2", &socketPoint, nullptr))
      q = socketPoint;
  }

  // The camera keeps clear of what stands between it and the vehicle, and
  // of the ground under it.
  SegmentHit hit;
  const bool blocked = HitHeight(look, q, target, &hit);
  HOBJECT behind = tt ? tt->hRearPartner : nullptr;
  const bool insideBehind = behind && IsPointInObjectBox(behind, &q, false, false);
  bool found = false;
  float height = 0.0f;
  // Three cases follow. Inside the thing behind, or with water or a surface in the way, the camera
  // is lifted over what lies there. With another obstacle it is drawn in towards the vehicle. With
  // a clear line only its height above the ground is corrected.
  if (insideBehind || (blocked && hit.object && (hit.object->bWater || hit.object->bSurface))) {
    SegmentHit down;
    if (HitHeight({q.x, q.y + 8.0f, q.z}, q, target, &down)) {
      height = down.point.y + (down.object && down.object->hTruck ? 1.0f : 0.5f);
      found = true;
    }
    SegmentHit fine;
    const float from = found ? height : q.y;
    if (HitHeight({q.x, from + 2.0f, q.z}, {q.x, from - 4.0f, q.z}, target, &fine)) {
      float lift = 0.25f;
      if (fine.object && fine.object->hTruck) lift += 0.25f;
      if (fine.object && fine.object->bSurface) lift += 0.5f;
      if (fine.object && fine.object->bWater) lift += 1.5f;
      // A surface at height 10 gives 10.5 from the first test and 10.75 from this one. The larger
      // wins, and the final 1.0 puts the camera at 11.75.
      height = found ? std::max(height, fine.point.y + lift) : fine.point.y + lift;
      found = true;
    }
  } else if (blocked) {
    const math::Float3 back = look - hit.point;
    const float length = math::Length(back);
    if (length > 0.0f) q = hit.point + back * (1.0f / length);
  } else {
    SegmentHit ground;
    if (HitHeight({q.x, q.y + 5.0f, q.z}, {q.x, q.y - 1.0f, q.z}, target, &ground)) {
      // With ground at 0 and the camera at 0.8, the height is 1.0 here and 2.0 after the last
      // step. Ground more than 1 below the camera is out of the segment's reach and changes
      // nothing.
      height = ground.point.y + 1.0f;
      found = true;
    }
  }
  if (found) q.y = height + 1.0f;
  Camera.SetPosition(q);
  Camera.SetTransform(Orientation::LookAlong(look - q));
  m_vCameraPos = q;
}
