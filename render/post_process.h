#pragma once
// Post-processing, and the deferred lighting's per-frame inputs: the scene's
// light parameters and the point lights nearest the camera.
#include <cstdint>
#include <initializer_list>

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
  // Once per frame from the renderer's update: the depth of field's focus
  // and range targets (a focus ray every 0.35 s), and their easing.
  void DetermineFocalRange();
  // Before the scene: the inverse view and tone-map constants, and the two
  // scene targets with the shared depth as the targets the scene draws into.
  void BeginScene(gpu::DeviceContext* context);
  // Ambient occlusion over the opaque scene's depth into the occlusion
  // target, from the 20th rendered frame on while `AOEnable` is set.
  void RenderAO(gpu::DeviceContext* context);
  // After the scene: the chain from the scene to the finished picture, with
  // the sky, the water and the effects passes on the way; the reduced path
  // in fast render. Ends with the back buffer and the depth bound.
  void Render(gpu::DeviceContext* context);
  // The menu, the Tab screen or sleep: the picture behind is blurred and
  // bloomed whatever the settings.
  static bool OverlayCondition();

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
  // The depth of field: focus and range now and where they ease to (metres),
  // the countdown to the next focus ray (seconds) and the blur deviation.
  float m_fFocus = 0.0f, m_fRange = 0.0f, m_fTargetFocus = 0.0f, m_fTargetRange = 0.0f;
  float m_fFocusRayCountdown = 0.0f;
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
  void CastFocusRay();
  void EaseFocus(float dt);

  // The chain's steps, in their order.
  void RenderSunRays(gpu::DeviceContext* context);
  void MeasureLuminance(gpu::DeviceContext* context);
  void ToneMap(gpu::DeviceContext* context);
  void CopyToSceneTargets(gpu::DeviceContext* context);
  void BlurOutOfFocus(gpu::DeviceContext* context);
  void RenderBlooms(gpu::DeviceContext* context);
  void CombineAndAntiAlias(gpu::DeviceContext* context);
  void RenderReduced(gpu::DeviceContext* context);
  // One pass over the screen quad: the pixel shader of `effect` into the
  // targets at their size, reading `inputs` from slot 0 on; the inputs are
  // unbound again after the draw.
  void DrawQuad(gpu::DeviceContext* context, PostEffect effect, std::initializer_list<gpu::RenderTargetView*> targets,
                uint32_t width, uint32_t height, std::initializer_list<gpu::ShaderResourceView*> inputs);
  // One Gaussian pass of the "Bloom" shader from `source` into `target`
  // (each `width` x `height`) along x or y, its taps in g_pcbBloom.
  void Blur(gpu::DeviceContext* context, const PostTarget& source, const PostTarget& target, uint32_t width,
            uint32_t height, bool horizontal, float deviation, float multiplier);
  void BindQuad(gpu::DeviceContext* context);
  // The white texture the environment holds, else the renderer's.
  static gpu::ShaderResourceView* WhiteView();
};


extern EPostProcess PostProcess;
