#include "render/camera.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/dialog.h"
#include "physics/physics.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/sky_projector.h"
#include "render/render_states.h"
#include "render/shader_slots.h"
#include "ui/menu.h"

ECamera Camera;

namespace {

constexpr float kZoomRate = 0.9f;  // field-of-view units per second
constexpr float kWidestView = 1.35f;
constexpr int32_t kFovResetFrames = 30;
constexpr float kNarrowestView = 0.01f;
constexpr float kNearPlane = 0.17f;
constexpr float kCabNearPlane = 0.2f;
constexpr float kCloseCabNearPlane = 0.09f;
constexpr float kPiOver8 = 0.3926991f;
constexpr float kListenerInterval = 0.125f;

bool InCabCamera() { return Player.m_bDrive && (Player.m_iCameraMode == 0 || Player.m_iCameraMode == 1); }

}  // namespace

void ECamera::SetPosition(const math::Float3& position) {
  PublishPosition(position);
  BuildView();
}

// The workers read the published copy: reading m_vPosition itself while the
// main thread moves the camera would be a data race.
void ECamera::PublishPosition(const math::Float3& position) {
  m_vPosition = position;
  m_afWorkerPosition[0] = position.x;
  m_afWorkerPosition[1] = position.y;
  m_afWorkerPosition[2] = position.z;
}

math::Float3 ECamera::WorkerPosition() const {
  return {m_afWorkerPosition[0], m_afWorkerPosition[1], m_afWorkerPosition[2]};
}

void ECamera::SetTransform(const Orientation& orientation) {
  m_Orientation = orientation;
  m_Orientation.Rebuild();
  m_vForward = m_Orientation.forward;
  m_vRight = m_Orientation.right;
  m_vUp = m_Orientation.up;
  BuildView();
}

void ECamera::SaveState() { m_SavedOrientation = m_Orientation; }

void ECamera::RestoreState() { m_Orientation = m_SavedOrientation; }

void ECamera::UpdateProjection() {
  ComputeFieldOfView();
  BuildProjection();
}

// The menu and hero dialogs have fixed views; the near vehicle cameras a
// wide one; a zoom eases towards its limit; on foot the player's own
// setting widens or narrows the base view by up to 0.2.
void ECamera::ComputeFieldOfView() {
  const float base = g_Settings.FOV;
  const float step = Engine.m_fFrameTime * kZoomRate;
  if (MainGame.m_nFrame < kFovResetFrames) m_fFieldOfView = base;
  if (Menu.m_bActive) {
    m_fFieldOfView = 1.3f;
    return;
  }
  if (Dialog.IsHeroDialogActive()) {
    m_fFieldOfView = 0.56f;
    return;
  }
  const bool zoom = Player.m_bZoom;
  if (Player.m_bDrive && !zoom) {
    switch (Player.m_iCameraMode) {
      case 0:
      case 1: m_fFieldOfView = kWidestView; break;
      case 2: m_fFieldOfView = 1.01f; break;
      case 3: m_fFieldOfView = 0.9f; break;
      default: m_fFieldOfView = base; break;
    }
  } else if (zoom) {
    if (Player.m_bZoomWiden) {
      if (m_fFieldOfView < kWidestView) m_fFieldOfView = std::min(m_fFieldOfView + step, kWidestView);
    } else if (m_fFieldOfView > base) {
      m_fFieldOfView = std::max(m_fFieldOfView - step, base);
    }
  } else {
    m_fFieldOfView = base + g_KeySettings.FieldOfView * 0.4f - 0.2f;
  }
  m_fFieldOfView -= g_PlayerData.highlight * 0.15f;
}

void ECamera::BuildView() {
  m_mView = math::MatrixLookToLH(m_vPosition, m_Orientation.forward, m_Orientation.up);
  BuildProjection();
}

void ECamera::BuildProjection() {
  const float f = std::max(m_fFieldOfView, kNarrowestView);
  m_fNear = kNearPlane;
  if (InCabCamera()) m_fNear = Player.DrivenTruck() && !Player.DrivenTruck()->bCabNearPlane ? kCloseCabNearPlane : kCabNearPlane;
  const float a = f * kPiOver8;
  const float cot = std::cos(a) / std::sin(a);
  const float depth = m_fFar - m_fNear;
  math::Matrix p{};
  p.m[1][1] = cot;
  p.m[0][0] = cot * static_cast<float>(g_D3DMain.ScreenHeight) / static_cast<float>(g_D3DMain.ScreenWidth);
  // A far plane on the near one would divide by zero: the depth then stays 0.
  if (depth != 0.0f) {
    p.m[2][2] = m_fFar / depth;
    p.m[3][2] = -m_fNear * m_fFar / depth;
  }
  p.m[2][3] = 1.0f;
  m_mProjection = p;
  m_mProjectionCopy = p;
}

// The camera's view x projection, the light matrices of the two sun-shadow
// cascades and the up axis, transposed for the shaders.
void ECamera::UploadCBMatrices() {
  CBMatricesData data{};
  data.camera = math::MatrixTranspose(math::MatrixMultiply(m_mView, m_mProjection));
  data.lightNear = math::MatrixTranspose(SkyProjector.m_Cascades[0].light);
  data.lightFar = math::MatrixTranspose(SkyProjector.m_Cascades[1].light);
  data.up[0] = m_vUp.x;
  data.up[1] = m_vUp.y;
  data.up[2] = m_vUp.z;
  data.zero = 0.0f;
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, CBMatrices, &data, sizeof data, "Camera CBMatrices");
}

float ECamera::FacingFactor(const math::Float3* point) const {
  if (!point) return -1.0f;
  const math::Float3 d = *point - m_vPosition;
  float length = math::Length(d);
  if (length == 0.0f) length = 1.0f;
  return math::Dot(d * (1.0f / length), m_vForward);
}

void ECamera::UpdateListener() {
  if (!g_KeySettings.SoundOn) return;
  m_fListenerTimer -= Engine.m_fFrameTime;
  if (m_fListenerTimer > 0.0f) return;
  m_fListenerTimer = kListenerInterval + RandomFloat(kListenerInterval);
  SoundMgr.SetListenerPosition(m_vPosition);
  SoundMgr.SetListenerOrientation(m_vForward, math::Float3{0.0f, 1.0f, 0.0f});
  SoundMgr.CommitDeferred();
}
