#pragma once
// The cab mirrors of the driven vehicle: three small views of the world
// from the vehicle's sockets (left mirror, rear camera, right mirror) in one
// 1024 x 512 target that takes the place of "system_mirrors.tga" while the
// player drives with the mirrors setting on.
#include <cstdint>

#include "engine/object.h"
#include "physics/cab_targets.h"
#include "render/rect.h"

struct strTexture;
namespace gpu {
class DepthStencilView;
}

class EPhysicsMirror {
 public:
  static constexpr int32_t kWidth = 1024, kHeight = 512;
  static constexpr int kViews = 3;  // 0 rear camera, 1 left mirror, 2 right mirror

  // The overlay rectangle and textures, the targets, the rear camera ahead.
  void OnEnterWorld();
  void OnLeaveWorld();
  // The mirror texture samples the target; nothing unless the object is a
  // vehicle with a definition, the texture exists and the target was made.
  void Enable(HOBJECT vehicle);
  // The mirror texture gets its own view back.
  void Disable();
  // The colour target and its depth; nothing in fast-render mode.
  void CreateTargets();
  void ReleaseTargets();
  // Every frame before the scene: enables or disables by the mirrors
  // setting, or draws the three views.
  void Render();
  // One view into its part of the target; a missing socket draws nothing.
  void RenderView(int view);
  bool IsEnabled() const { return m_bEnabled; }

  strTexture* m_pMirrorTexture = nullptr;
  CabColourTarget m_Target;
  gpu::Texture2D* m_pRTZ = nullptr;
  gpu::DepthStencilView* m_pZView = nullptr;
  HOBJECT m_hVehicle = nullptr;
  int32_t m_nWidth = kWidth, m_nHeight = kHeight;
  bool m_bEnabled = false;
  ERect m_Rect;
  float m_fRearCamBlend = 1.0f;  // 0 looks at "cam1target", 1 at "cam2target"
  int32_t m_hBackCamUp = 0, m_hBackCamDown = 0;

 private:
  void DrawRearCamOverlay(bool reverse);
};

extern EPhysicsMirror PhMirror;
