#pragma once
// Post-processing, and the deferred lighting's per-frame inputs: the scene's
// light parameters and the point lights nearest the camera.
#include <cstdint>

#include "engine/object.h"
#include "platform/gpu/resources.h"
#include "platform/gpu/states.h"
#include "render/shader_slots.h"

namespace gpu {
class DeviceContext;
class InputLayout;
}
namespace ssao {
class Context;
}

// A target the post-processing renders into and reads from.
struct PostTarget {
  gpu::Texture2D* texture = nullptr;
  gpu::RenderTargetView* rtv = nullptr;
  gpu::ShaderResourceView* srv = nullptr;
};

constexpr int kMaxDeferredLights = 32;
constexpr int kToneMapTextures = 5;  // the luminance chain, 1 x 1 up to 81 x 81
constexpr int kBloomTextures = 2;

// The effects of the "PostProcess" shader file, in the order they are made.
enum PostEffect {
  FX_DownScale2x2_Lum,
  FX_DownScale3x3,
  FX_Copy,
  FX_FinalCombine,
  FX_DownScale3x3_BrightPass,
  FX_Bloom,
  FX_SunFlarePS,
  FX_SunRaysPS,
  FX_DeferredPS,
  FX_DeferredPSFastRender,
  FX_DeferredNNPS,
  FX_HDRPS,
  FX_QuadVS,
  kPostEffects
};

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
  EPostProcess();
  // Reads the tone-map script, then creates the resources.
  void Init(const char* toneMapScript);
  // Sets the tone-map parameters from the lines of the script (in the
  // "GameData" container) that name them; a missing script changes nothing.
  void ReadToneMap(const char* toneMapScript);
  // The buffers, effects, samplers, geometry and targets, sized from the
  // back buffer; only the scene targets in fast render. Stops at the first
  // failure that the chain cannot do without, leaving m_bSetupComplete clear.
  void CreateResources();
  // Releases every resource and clears m_bSetupComplete.
  void Release();
  // Creates the ambient-occlusion context (not in fast render) and registers
  // the black and vignette textures; leaving releases and forgets them.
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
  // The light parameters for this frame.
  void FillLightParams(CBLightParamsData& params) const;

  bool m_bSetupComplete = false;     // gates every pass of the chain and the lighting
  bool m_bAOParamsCurrent = false;  // the ambient-occlusion parameters were handed on
  gpu::Buffer* m_pSunFlare = nullptr;  // sun position and flare parameters
  gpu::Buffer* m_pProjMatrices = nullptr;  // one projector's two matrices
  gpu::Buffer* g_pcbBloom = nullptr;       // 15 offsets and 15 weights of a Gaussian pass
  gpu::Buffer* g_pcbInvView = nullptr;
  gpu::Buffer* m_pDeferredLights = nullptr;
  gpu::Buffer* m_pcbFXAA = nullptr;  // 1 / width, 1 / height
  gpu::Buffer* m_pCubeVB = nullptr;  // 36 vertices of a light volume
  gpu::InputLayout* m_pQuadLayout = nullptr;
  gpu::Buffer* m_pQuadVB = nullptr;  // the screen quad, a strip of 4
  gpu::SamplerState* m_pSamplerLinear = nullptr;
  gpu::SamplerState* m_pSamplerPoint = nullptr;
  PostTarget m_SceneTargets[2];  // scene colour and scene data
  PostTarget m_HDRTarget;
  gpu::Texture2DDesc m_HDRTargetDesc;
  PostTarget m_PostTarget;
  PostTarget m_AOTarget;
  PostTarget m_PostColourTarget;
  PostTarget m_SunRaysTargets[2];  // half the back buffer
  PostTarget g_apTexToneMap11[kToneMapTextures];  // index i is 3^i on each side
  PostTarget g_apTexBloom11[kBloomTextures];      // width / 6 x height / 4
  PostTarget g_pTexBrightPass11;                  // width / 6 x height / 4
  uint32_t m_nEffects[kPostEffects];  // effect ids, kNoEffect when not made
  // The depth of field: focus and range now and where they ease to, the ray
  // countdown of the focus test and the blur deviation.
  float m_fFocus = 0.0f, m_fRange = 0.0f, m_fTargetFocus = 0.0f, m_fTargetRange = 0.0f;
  int m_nFocusRayCountdown = 0;
  float m_fBlurDeviation = 2.0f;
  uint32_t m_nBloomSlot = kSlotCBBloom;  // the constant-buffer slot of g_pcbBloom
  ssao::Context* m_pAOContext = nullptr;  // from world entry to world exit
  int32_t m_nBlackTexture = 0;     // "system_black.dds", 0 outside a world
  int32_t m_nVignetteTexture = 0;  // "hud_vignette.dds", 0 outside a world
  DeferredLight m_DeferredLights[kMaxDeferredLights] = {};
  int m_nDeferredLights = 0;
  float m_fSunRayDensity = 0.4f;  // eased with the player inside a building

 private:
  void MarkCameraInside();
  void CollectLights();
  void EaseSunRays();
};

extern EPostProcess PostProcess;
