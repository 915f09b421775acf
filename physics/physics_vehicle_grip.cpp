// The raycast vehicle's wheels on the ground: grip by surface, weather and
// load, the player's wheel spin with its dirt, trampled plants and splash
// sounds, the ruts, the splash effects and the debug view.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "people/traffic.h"
#include "physics/body_transform.h"
#include "physics/physics.h"
#include "physics/physics_vehicle.h"
#include "physics/wheel_ground.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/renderer.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/grass.h"

namespace {

// FrictionSlip, the mud sounds and the rut reduction share this limit; PickWheelEffect splits wet
// from dry at 0.5 instead.
constexpr float kWetWeather = 0.7f;
constexpr float kSplashSpin = 7.0f;
constexpr float kSplashDistance = 80.0f;
constexpr float kSoundDropBelowCab = 20.0f;  // the splash sounds below the cab cameras
constexpr float kTrampleSpin = 3.0f;
constexpr float kRutInterval = 0.06f;
constexpr float kSampleInterval = 0.2f;  // and up to as much again at random
constexpr float kTrafficSlip = 2000.0f;
constexpr float kSlowWithLoadKmh = 8.0f;
constexpr float kEffectSpin = 4.0f;
constexpr int32_t kTyreStamp = 3;
constexpr float kStampSpacing = 0.14f;
constexpr float kGridStep = 0.25f;

// The wheel-effect tables of the terrain's texture description.
enum WheelEffectTable { kSlow, kDry, kWet, kSpinningDry, kSpinningWet };
// Rows of the texture table that follow the terrain layers 0..6.
constexpr int kSurfaceOther = 7, kSurfaceWater = 8, kSurfaceField = 9;

float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

// The sound and its pause share one index. An empty table leaves the pause as it was, so the
// caller's timer stays run out and it tries again in the next frame.
void PlayOneOf(const SplashSounds& sounds, const math::Float3& at, float* pause) {
  const uint32_t count = std::min<uint32_t>(sounds.dwCount, 8);
  if (count == 0) return;
  const uint32_t i = static_cast<uint32_t>(os::rand()) % count;
  PlaySound3DOnce(sounds.szSound[i], &at, kSplashDistance);
  *pause = sounds.fPause[i];
}

}  // namespace

// Spin, dirt, ruts and wetness run on every call, while the ground and the grip are refreshed only
// when the wheel's sample timer runs out. In between, the loop works with the surface and friction
// of the last sample.
void EPhysicsVehicle::UpdateWheelFriction() {
  const HTRUCK& t = *m_hTruck;
  if (!t.pDsc) return;
  const VehicleDsc& d = *t.pDsc;
  const bool player = IsPlayers();
  const float speedKmh = GetSpeedKmh();
  const HOBJECT front = t.hFrontPartner;
  const VehicleDsc* frontDsc = front && front->hTruck ? front->hTruck->pDsc : nullptr;
  const bool frontWeight = d.traktor && frontDsc && frontDsc->front_weight;
  const float frontMass = frontWeight ? frontDsc->Mass : 0.0f;
  for (int i = 0; i < m_dwWheels; ++i) {
    WheelState& w = m_wheels[i];
    if (!w.hWheelObject) continue;
    const float weather = w.bOverWater ? 1.0f : Env.m_fWeather;
    // Falls from 1.0 in dry weather to 0.35 at weather 1, which is also what a wheel over water
    // gets. With bPrzyczepa set it is a constant 1.8, so the weather does not reduce it here.
    const float wetGrip = t.bPrzyczepa ? 1.8f : 1.0f - 0.65f * weather;
    if (player) {
      // Uses the contact point of the previous pass, since vContact is worked out further down.
      PGrsMgr.AddBend(w.vContact);
      w.fSplashTimer -= Engine.m_fFrameTime;
      if (w.fSplashTimer <= 0.0f) PlaySplashSounds(w);
    }
    float spinDirt = 0.0f;
    w.fSpin = 0.0f;
    if (player) {
      // Friction of 5 or more gives 1 and friction of 1 or less gives 0.2, so a wheel with poor
      // grip spins up to five times as much for the same force.
      const float x = Clamp(w.fFrictionSlip * 0.2f, 0.2f, 1.0f);
      const float v = Player.m_fSpeed * 3.6f;
      // Keeps the division below away from a speed of zero; a standing vehicle gets a fixed spin
      // of 1.
      if (std::fabs(v) < 0.01f) {
        w.fSpin = 1.0f;
      } else {
        // A force of 5000 at 10 km/h gives 3.5 with x = 1, and 17.5 with x = 0.2, which is cut to
        // 12. The reverse factor comes after the limit, so the spin then stays within 7.2.
        w.fSpin = Clamp(0.007f / x * w.fEngineForce / v, -12.0f, 12.0f);
        if (t.bReverseGear) w.fSpin *= 0.6f;
      }
      spinDirt = std::fabs(w.fSpin);
    }
    // Dirt belongs to the vehicle, so its wheels add up: one wheel at the full spin of 12 adds
    // 0.0012 per second. Off the player's vehicle spinDirt is 0 and nothing is added.
    m_hObject->fDirt = std::min(m_hObject->fDirt + spinDirt * 0.0001f * m_fFrameTime, 1.0f);
    if (std::fabs(w.fSpin) > kTrampleSpin && w.bOnTerrain && !w.bInField) FieldMgr.CutPlantAt(w.vPos);
    w.fRutTimer -= m_fFrameTime;
    if (w.fRutTimer < 0.0f) {
      PressGroundUnderWheel(i);
      w.fRutTimer = kRutInterval;
    }
    w.vContact = w.vPos - m_hObject->orientation.up * w.fRadius;
    float& wetness = w.hWheelObject->fWetness;
    // Over water the gain follows the speed: at 10 km/h it is 0.2 per second, so the limit of 0.5
    // is reached in 2.5 s, and a standing wheel gains nothing. Out of the water a fully wet wheel
    // dries in 25 s.
    wetness += w.bOverWater ? std::fabs(speedKmh) * 0.02f * m_fFrameTime : -0.02f * m_fFrameTime;
    wetness = Clamp(wetness, 0.0f, 0.5f);
    w.fSampleTimer -= m_fFrameTime;
    if (w.fSampleTimer > 0.0f) continue;
    // The next sample is due in 0.2 to 0.4 s; the random part keeps wheels from sampling in the
    // same frame again and again.
    w.fSampleTimer = kSampleInterval + RandomFloat(kSampleInterval);
    w.vSamplePos = w.vPos;
    SampleGround(w);
    w.fFrictionSlip = FrictionSlip(w, weather, wetGrip, frontWeight, frontMass);
    if (i < m_vehicle->getNumWheels()) m_vehicle->getWheelInfo(i).m_frictionSlip = w.fFrictionSlip;
  }
}

void EPhysicsVehicle::PlaySplashSounds(WheelState& w) {
  const VehicleDsc& d = *m_hTruck->pDsc;
  math::Float3 at = w.vPos;
  if (Player.m_iCameraMode < 2) at.y -= kSoundDropBelowCab;
  // A wheel spinning over water with wet terrain or field below can play both sounds; the water
  // sound comes second, so its pause is the one that stays. Below the limit, water alone makes a
  // sound.
  if (std::fabs(w.fSpin) > kSplashSpin) {
    if ((w.bOnTerrain || w.bInField) && Env.m_fWeather > kWetWeather)
      PlayOneOf(d.Wheel_Spin_Splash_Sound_Mud, at, &w.fSplashTimer);
    if (w.bOverWater) PlayOneOf(d.Wheel_Spin_Splash_Sound_Water, at, &w.fSplashTimer);
  } else if (w.bOverWater) {
    PlayOneOf(d.Wheel_Splash_Sound_Enter_Water, at, &w.fSplashTimer);
  }
}

void EPhysicsVehicle::SampleGround(WheelState& w) {
  const WheelGroundSample s = GetWheelGround().Sample(w.vPos);
  w.bOnTerrain = s.bOnTerrain;
  w.bInField = s.bInField;
  w.dwFieldIndex = s.dwFieldIndex;
  w.bOverWater = s.bOverWater;
  w.dwLayer = s.dwLayer;
  if (s.bOverWater) w.fWaterTop = s.fWaterTop;
  w.fSoftness = s.fSoftness;
}

// Factors for surface, vehicle and load come first and fixed amounts for the weather last, so some
// grip remains on the softest ground. For a plain vehicle with a grip factor of 1 on firm dry
// terrain: 1.4 x 2 x 2 = 5.6, then + 0.87 + 0.5 = 6.97. Over water with softness 1 and weather 1:
// 0.35 x 0.35 x 4 = 0.49, then + 0.57 = 1.06.
float EPhysicsVehicle::FrictionSlip(const WheelState& w, float weather, float wetGrip, bool frontWeight,
                                    float frontMass) const {
  const HTRUCK& t = *m_hTruck;
  const VehicleDsc& d = *t.pDsc;
  const bool player = IsPlayers();
  float slip = (1.4f - 1.05f * w.fSoftness) * w.fGrip * wetGrip;
  if (t.iRearWheelStage > 0) slip *= 2.0f;
  if (t.iRearWheelStage < 0) slip *= 0.8f;
  if (t.bReverseGear) slip *= 2.0f;
  if (t.bPrzyczepa && t.btDrawbar && t.hRearPartner) slip *= 0.8f;
  slip *= 2.0f;
  if (d.traktor && t.hLinkedTool) slip *= player ? 2.0f : 0.5f;
  // In weather below 0.5 the player loses grip with speed: a quarter at 20 km/h, and half from 40
  // km/h on.
  if (player && Env.m_fWeather < 0.5f)
    slip *= 1.0f - 0.5f * Clamp(std::fabs(Player.m_fSpeed * 3.6f) * 0.025f, 0.0f, 1.0f);
  if (d.heavy_wheels)
    slip *= 2.4f;
  else if (w.bFront && d.traktor)
    slip *= 0.85f;
  // Added before the second doubling, so it counts twice: a mass of 500 adds 5.2 on a front wheel
  // and 3.6 on a rear one.
  if (frontWeight) slip += frontMass * (w.bFront ? 0.0052f : 0.0036f);
  slip *= 2.0f;
  if (weather < kWetWeather) {
    slip += 0.87f;
    if (!w.bOverWater) slip += w.bOnTerrain ? 0.5f : 2.0f;
    if (t.hRearPartner && m_fSpeedKmh < kSlowWithLoadKmh) slip += 2.4f;
  } else {
    slip += 0.57f;
    if (!w.bOverWater) slip += w.bOnTerrain ? 0.5f : 1.5f;
  }
  // Replaces the whole result for traffic cars, so none of the rules above affects them.
  return Traffic.IsTrafficCar(m_hObject) ? kTrafficSlip : slip;
}

// Needs the engine on, an awake chassis and at least 0.5 km/h, so wheels spinning on a standing
// vehicle leave no ruts. The wheel's mTransform must be up to date, as the patch is laid out from
// it.
void EPhysicsVehicle::PressGroundUnderWheel(int index) {
  if (!m_hObject || !m_hTruck || !m_hTruck->pDsc) return;
  WheelGround& ground = GetWheelGround();
  if (!ground.CanPress()) return;
  const HTRUCK& t = *m_hTruck;
  const VehicleDsc& d = *t.pDsc;
  if (t.bFrozen || t.bParked || !t.m_carChassis) return;
  const int state = t.m_carChassis->getActivationState();
  if (state == ISLAND_SLEEPING || state == DISABLE_SIMULATION) return;
  if (std::fabs(m_fSpeedKmh) < 0.5f || !t.bEngineOn) return;
  if (index < 0 || index >= kMaxWheels || static_cast<uint32_t>(index) >= t.dwWheels) return;
  WheelState& w = m_wheels[index];
  if (!w.bOnTerrain && !w.bOverWater && !w.bInField) return;
  if ((t.bPrzyczepa && d.zaczep3p) || d.heavy_wheels) return;

  const float weather = std::max(w.bOverWater ? 1.0f : Env.m_fWeather, 0.12f);
  // mTransform is made from the vehicle's orientation, so a steered wheel presses along the
  // vehicle and not along its own heading.
  const btVector3 right = w.mTransform.getBasis().getColumn(0);
  const math::Float3 centre = w.hWheelObject ? w.hWheelObject->worldCentre : FromBt(w.mTransform.getOrigin());
  math::Float3 axle{right.x(), 0.0f, right.z()};
  const float axleLength = math::Length(axle);
  // Flattening the axle shortens it on a slope, so it is brought back to length 1. A vehicle lying
  // on its side can leave a length of 0, which is replaced by 1 to avoid dividing by zero.
  axle = axle * (1.0f / (axleLength > 0.0f ? axleLength : 1.0f));
  const math::Float3 rolling = Orientation::LookAlong(axle).right * -1.0f;

  // The power lifts middling softness: 0.5 becomes about 0.555. The kinds below sink half as much
  // unless the wheel is over water.
  float k = Clamp(std::pow(w.fSoftness, 0.85f), 0.0f, 1.0f);
  if ((d.kombajn || d.orchard) && !w.bOverWater) k *= 0.5f;
  float depth = Clamp(weather, 0.5f, 1.0f) * k;
  if (depth <= 0.01f && k > 0.24f) depth += (k - 0.24f) * 0.1f;
  // This is the deepest a rut may get below the base height, at most 0.5. With k = 0.555 and dry
  // weather it is 0.5 x 0.555 x 0.5, about 0.139.
  depth *= 0.5f;
  const float factor = w.bOverWater || k > 0.75f ? 0.56f : weather > 0.5f ? 0.46f : 0.22f;
  // The lower limit of 0.07 lets wheels without spin press too, which covers vehicles other than
  // the player's; spin stops adding beyond about 4.2. With weather 0.12, k = 0.555 and spin 4 the
  // inner value is about 0.162; at 0.02 s and factor 0.22 the amount is about 0.00071 and the step
  // 0.00043.
  float amount =
      Clamp(Clamp(weather, 0.1f, 0.6f) * k * 1.6f * std::min(std::fabs(w.fSpin) * 0.38f, 1.6f), 0.07f, 0.6f) *
      m_fFrameTime * factor;
  if (IsPlayers() && m_fSpeedKmh < kSlowWithLoadKmh && t.hRearPartner && weather < kWetWeather) amount *= 0.32f;
  const float step = amount * 0.6f;

  bool stamped = false;
  // The patch reaches further ahead of the wheel than behind and a quarter beyond its width on
  // both sides of the axle's middle. A radius of 0.8 and a width of 0.5 give 5 x 5 points.
  for (float u = -0.67f * w.fRadius; u < 0.8040001f * w.fRadius; u += kGridStep) {
    for (float v = -1.25f * w.fWidth; v < 1.25f * w.fWidth; v += kGridStep) {
      const math::Float3 point = centre + rolling * u + axle * v;
      PressableSample s;
      if (!ground.FindPressable(point, &s)) continue;
      const float dx = point.x - w.vLastStamp.x, dz = point.z - w.vLastStamp.z;
      // At most one stamp per call, and only after 0.14 of horizontal movement since the last, so
      // slow wheels do not pile stamps on one spot.
      if (!stamped && v >= 0.0f && std::sqrt(dx * dx + dz * dz) > kStampSpacing) {
        const math::Float3 at{point.x - 0.55f - 0.2f * axle.x, point.y, point.z - 0.55f - 0.2f * axle.z};
        // The height is read before the press below changes it. Ground at its base gives 0.5, and
        // ground sunk by the greatest depth of 0.5 gives 0.
        ground.AddCoverageStamp(*s.pHeight - *s.pBase + 0.5f, kTyreStamp, at, rolling);
        w.vLastStamp = point;
        stamped = true;
      }
      // The touch map keeps a sample from being lowered twice in a frame.
      const float floor = *s.pBase - depth;
      const bool lower = *s.pHeight > floor;
      // Ground already at or below the floor is passed with its own height, so it is not raised.
      // Press stands first in the condition so that it runs in that case too; the sector edges are
      // matched only after a real lowering.
      if (ground.Press(s, lower ? std::max(*s.pHeight - step, floor) : *s.pHeight) && lower)
        ground.SyncSectorEdges(s.dwSector, s.dwSample);
    }
  }
}

void EPhysicsVehicle::PickWheelEffect(int index, char (&name)[64], float* interval) const {
  // Both outputs are cleared first, so every early return leaves an empty name and a zero
  // interval.
  name[0] = 0;
  if (interval) *interval = 0.0f;
  if (!m_hObject || !IsWheel(index) || !m_hTruck || !m_hTruck->pDsc) return;
  const WheelState& w = m_wheels[index];
  const VehicleDsc& d = *m_hTruck->pDsc;
  // The field wins over the terrain and the terrain over water. The clamp keeps an out-of-range
  // layer inside the table's terrain rows.
  const int surface = w.bInField     ? kSurfaceField
                      : w.bOnTerrain ? std::clamp(w.dwLayer, 0, kTerrainBaseRows - 1)
                      : w.bOverWater ? kSurfaceWater
                                     : kSurfaceOther;
  const int variant = d.bWheelFront[index] || !d.player_can_drive ? 0 : 1;
  const float weather = Env.m_fWeather;
  // Spin is tested before speed, so a spinning wheel gets its effect even on a slow vehicle; other
  // than the player's, vehicles have spin 0 and use the last three cases. The slow limit is 3 m/s,
  // or 10.8 km/h. At a weather of exactly 0.5 a spinning wheel counts as dry and a rolling one as
  // wet.
  const int table = std::fabs(w.fSpin) > kEffectSpin ? (weather > 0.5f ? kSpinningWet : kSpinningDry)
                    : std::fabs(m_fSpeed) < 3.0f     ? kSlow
                    : weather < 0.5f                 ? kDry
                                                     : kWet;
  const TerrainTextureEntry& e = Renderer.m_TerrainTextures.rows[surface].kinds[table][variant];
  CopyLeft(name, e.name, sizeof name - 1);
  if (interval) *interval = e.value1 + RandomFloat(e.value2);
}

void EPhysicsVehicle::DrawDebug() {
  if (!m_hObject || !m_hTruck) return;
  const ScreenProjection screen{Camera.m_mView, Camera.m_mProjection, g_D3DMain.ScaleX, g_D3DMain.ScaleY};
  const bool labelled = std::fabs(m_fSpeedKmh) > 1.5f || IsPlayers();
  for (int i = 0; i < m_dwWheels; ++i) {
    // Refreshes the wheel before it is drawn, so turning the overlay on also rewrites vPos and
    // mTransform.
    UpdateWheelTransform(i);
    const WheelState& w = m_wheels[i];
    Orientation o = m_hObject->orientation;
    // Turns a local copy, so the drawn cross shows the steering while the wheel's stored
    // orientation stays the vehicle's.
    if (w.fSteering != 0.0f) o.RotateAboutUp(w.fSteering);
    const float side = w.bRightSide ? w.fWidth : -w.fWidth;
    const float wheel[4] = {0.9f, 0.85f, 0.25f, 0.5f};
    DrawPhysicsLine(w.vPos, w.vPos + o.right * side, wheel[0], wheel[1], wheel[2], wheel[3]);
    DrawPhysicsLine(w.vPos - o.up * w.fRadius, w.vPos + o.up * w.fRadius, wheel[0], wheel[1], wheel[2], wheel[3]);
    DrawPhysicsLine(w.vPos - o.forward * w.fRadius, w.vPos + o.forward * w.fRadius, wheel[0], wheel[1], wheel[2],
                    wheel[3]);
    const char* socket = m_hTruck->szWheelSockets[i];
    math::Float3 at;
    if (Engine.GetObjectSocket(m_hObject, socket, &at, nullptr))
      DrawPhysicsLine(w.vPos, at, 0.2f, 0.7f, 0.8f, 0.4f);
    else
      Console.PrintStr4("FAILED to get socket point ", socket, " from ", m_hObject->szFileName);
    if (!labelled) continue;
    float x = 0.0f, y = 0.0f;
    ProjectToScreen(w.vPos, screen, &x, &y);
    const float spin = std::fabs(w.fSpin);
    // Red starts where the spinning splash sounds do and dark yellow where the spinning effect
    // tables do.
    const uint32_t spinColour = spin > 7.0f ? 0xffff0000 : spin > 4.0f ? 0xffa0a000 : 0xff00ff00;
    const struct {
      const char* format;
      float value;
      uint32_t colour;
    } lines[] = {{"texture softness: %.2f", w.fSoftness, 0xff00ff00},
                 {"friction: %.2f", w.fFrictionSlip, 0xff00ff00},
                 {"force: %.2f", w.fEngineForce, 0xff00ff00},
                 {"spin: %.2f", w.fSpin, spinColour}};
    for (const auto& line : lines) {
      char text[64];
      std::snprintf(text, sizeof text, line.format, line.value);
      Font.DrawText(text, line.colour, 14.0f, 0, false, false, x, y);
      y += 16.0f * g_D3DMain.ScaleY;
    }
  }
}
