#pragma once
// Post-processing, and the deferred lighting's per-frame inputs: the scene's
// light parameters and the point lights nearest the camera.
#include <cstdint>

#include "engine/object.h"

namespace gpu {
class Buffer;
class DeviceContext;
class InputLayout;
class RenderTargetView;
class ShaderResourceView;
class Texture2D;
}

// A target the post-processing renders into and reads from.
struct PostTarget {
  gpu::Texture2D* texture = nullptr;
  gpu::RenderTargetView* rtv = nullptr;
  gpu::ShaderResourceView* srv = nullptr;
};

constexpr int kMaxDeferredLights = 32;

// One point light as the deferred lighting reads it (32 bytes).
struct DeferredLight {
  float position[3];
  float range;  // the object's radius
  float colour[3];
  float power;  // the object's power x 4
};
static_assert(sizeof(DeferredLight) == 32);

class EPostProcess {
 public:
  // Creates the targets and reads the tone-map script.
  void Init(const char* toneMapScript);
  void Release();
  void OnEnterWorld();
  void OnLeaveWorld();
  void UpdateSunFlare();
  // Ambient occlusion over the opaque scene.
  void RenderAO(gpu::DeviceContext* context);
  // After the scene: the chain from the scene to the finished picture, with
  // the water, the sky pass and the effects pass on the way.
  void Render(gpu::DeviceContext* context);

  // Once per frame before the scene: which lights and projectors hold the
  // camera, the nearest point lights into "m_DeferredLights", then the light
  // parameters into "Renderer g_pCBLightParams".
  void UpdateLights();
  // The scene targets lit into the HDR target, then the projectors over
  // it; the depth view is bound again for the sky that follows.
  void RenderDeferred(gpu::DeviceContext* context);
  // The projector lights as lit volumes over the scene, while
  // `DrawProjectors` is set and a projector shines.
  void RenderProjectors(gpu::DeviceContext* context);
  // Writes entry `index` of the light list; nothing for 32 or more.
  void AddDeferredLight(HOBJECT light, int index);
  // The 44 floats of the light parameters for this frame.
  void FillLightParams(float params[44]) const;

  bool m_bAOParamsCurrent = false;  // the ambient-occlusion parameters were handed on
  gpu::Buffer* m_pDeferredLights = nullptr;
  gpu::Buffer* m_pProjMatrices = nullptr;  // one projector's two matrices
  gpu::Buffer* g_pcbInvView = nullptr;
  gpu::Buffer* m_pCubeVB = nullptr;  // 36 vertices of a light volume
  gpu::InputLayout* m_pQuadLayout = nullptr;
  gpu::Buffer* m_pQuadVB = nullptr;  // the screen quad, a strip of 4
  PostTarget m_SceneTargets[2];      // scene colour and scene data
  PostTarget m_HDRTarget;
  uint32_t m_nQuadVS = 0xFFFFFFFFu, m_nDeferredPS = 0xFFFFFFFFu, m_nDeferredNNPS = 0xFFFFFFFFu;
  DeferredLight m_DeferredLights[kMaxDeferredLights] = {};
  int m_nDeferredLights = 0;
  float m_fSunRayDensity = 0.4f;  // eased with the player inside a building

 private:
  void MarkCameraInside();
  void CollectLights();
  void EaseSunRays();
};

extern EPostProcess PostProcess;
