// The post-processing chain: the scene targets lit into the HDR target,
// the sky, sun rays, the luminance measured and the picture tone-mapped,
// the water and effects drawn over it, depth of field, bloom, and the final
// combine with the vignette and anti-aliasing; or, in fast render, the
// reduced path straight into the back buffer.
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/core/settings.h"
#include "platform/math/matrix.h"
#include "platform/ssao/ssao.h"
#include "player/buildings.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/env_probe.h"
#include "render/fx.h"
#include "render/gpu_objects.h"
#include "render/post_process.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/sky_projector.h"
#include "render/subset_pass.h"
#include "ui/menu.h"
#include "world/env.h"
#include "world/water.h"

namespace {

// Byte step from one quad vertex to the next in m_pQuadVB; BindQuad passes it on, so it has to
// change together with that buffer's vertices and m_pQuadLayout.
constexpr uint32_t kQuadStride = 24;
// Together with the centre this makes 1 + 2 x 7 = 15 taps, as many as g_pcbBloom holds; a larger
// value would write past its arrays.
constexpr int kGaussianSide = 7;  // taps on each side of the centre
constexpr uint32_t kLuminanceTop = kToneMapTextures - 1;  // the 81 x 81 level
// The sun rays' blur, the depth of field's and the blooms'.
constexpr float kSunRaysDeviation = 6.0f, kSunRaysMultiplier = 1.125f;
// At 1 the 15 weights sum to about 1.0 for the resting deviation of 2, but to about 0.87 for the
// overlay's 5, whose tails reach beyond 7 texels.
constexpr float kFocusMultiplier = 1.0f;
// The weights of one bloom pass sum to about 1.5 x 0.94 = 1.41, so a pass brightens as well as
// blurs.
constexpr float kBloomDeviation = 4.0f, kBloomMultiplier = 1.5f;
constexpr float kOverlayDeviation = 5.0f, kRestingDeviation = 2.0f;
constexpr float kBlack[4] = {0, 0, 0, 0};
constexpr uint32_t kFirstOcclusionFrame = 20;  // rendered frames
// The chain's samplers: point, HDR linear and the scene's anisotropic.
constexpr uint32_t kSamplerSlotHDRPoint = 0, kSamplerSlotHDRLinear = 1, kSamplerSlotChainAnisotropic = 2;

// Returns a reference, so a changed setting shows at the next read; steps that depend on each
// other's output read the same flags within one frame.
const VideoSettings& Video() { return g_D3DMain.m_VideoSettings; }

// A missing texture gives a null view instead of a crash, which is what lets WhiteView and
// RenderReduced test for it and fall back.
gpu::ShaderResourceView* ViewOf(const strTexture* texture) { return texture ? texture->view : nullptr; }

gpu::ShaderResourceView* TextureView(int32_t handle) { return ViewOf(Renderer.GetTexture(handle)); }

uint32_t ScreenWidth() { return static_cast<uint32_t>(g_D3DMain.ScreenWidth); }
uint32_t ScreenHeight() { return static_cast<uint32_t>(g_D3DMain.ScreenHeight); }

// The normal density: for deviation 2 it gives about 0.199 at x = 0 and 0.0004 at x = 7. The
// deviation must not be zero, as it divides twice.
float Gaussian(float x, float deviation) {
  return std::exp(-x * x / (2.0f * deviation * deviation)) /
         std::sqrt(2.0f * std::numbers::pi_v<float> * deviation * deviation);
}

// The 15 taps of a Gaussian pass over `size` texels along its direction:
// tap 0 at the centre, taps 1..7 at +i texels and 8..14 mirroring them.
CBBloomData GaussianTaps(float size, float deviation, float multiplier, bool horizontal) {
  // Zeroed first, because put writes one axis of an offset; the other axis has to stay 0 for the
  // blur to run in a single direction.
  CBBloomData taps{};
  // Offsets are in texture coordinates: 3 texels across a width of 1920 give 3 / 1920 = 0.0015625.
  // The three colour channels share one weight, while the fourth component stays 1 whatever the
  // multiplier.
  auto put = [&](int tap, float texels) {
    const float w = multiplier * Gaussian(texels, deviation);
    taps.vBloomOffsets[tap][horizontal ? 0 : 1] = texels / size;
    for (int c = 0; c < 3; ++c) taps.vBloomWeights[tap][c] = w;
    taps.vBloomWeights[tap][3] = 1.0f;
  };
  // The centre is put once, outside the loop, since mirroring it would count it twice.
  put(0, 0.0f);
  // For i = 3 this fills tap 3 at +3 texels and tap 10 at -3; the last round, i = 7, fills taps 7
  // and 14.
  for (int i = 1; i <= kGaussianSide; ++i) {
    put(i, static_cast<float>(i));
    put(i + kGaussianSide, -static_cast<float>(i));
  }
  return taps;
}

void SetPixelSampler(gpu::DeviceContext* context, uint32_t slot, gpu::SamplerState* sampler) {
  context->SetSamplers(gpu::Stage::Pixel, slot, 1, &sampler);
}

void SetPixelCB(gpu::DeviceContext* context, uint32_t slot, gpu::Buffer* buffer) {
  context->SetConstantBuffers(gpu::Stage::Pixel, slot, 1, &buffer);
}

}  // namespace

// Falls back when the environment's texture is absent or has no view; the result can still be null
// if the renderer's is missing too.
gpu::ShaderResourceView* EPostProcess::WhiteView() {
  if (gpu::ShaderResourceView* white = ViewOf(Env.m_pSkyTextures[EEnv::kWhite])) return white;
  return ViewOf(Renderer.m_pWhite);
}

// Frames 0 to 19 return at the first test, before any state is touched, so the restoring at the
// end is needed only once the library has run.
void EPostProcess::RenderAO(gpu::DeviceContext* context) {
  if (g_D3DMain.FastRender || !m_pAOContext || !context || Engine.m_nFrame < kFirstOcclusionFrame ||
      !Video().AOEnable)
    return;
  ssao::InputData input;
  input.depth = g_D3DMain.g_pSRView;
  // Copies as many bytes as the library's matrix has, so Camera's matrix must be at least that
  // large and laid out the same way.
  std::memcpy(input.projection, Camera.m_mProjection.m, sizeof input.projection);
  input.metersToViewSpaceUnits = 1.0f;
  input.viewport = {0, 0, static_cast<float>(ScreenWidth()), static_cast<float>(ScreenHeight()), 0, 1};
  ssao::Parameters parameters;
  parameters.radius = 1.4f;
  parameters.bias = 0.1f;
  parameters.detailAO = 0.0f;
  parameters.coarseAO = 1.0f;
  parameters.powerExponent = 2.0f;
  parameters.depthStorage = ssao::DepthStorage::FP16;
  parameters.depthClampMode = ssao::DepthClampMode::ClampToEdge;
  parameters.depthThreshold = {false, 0.0f, 100.0f};
  parameters.blur.enable = true;
  parameters.blur.radius = ssao::BlurRadius::Radius2;
  parameters.blur.sharpness = 4.0f;
  parameters.blur.sharpnessProfile = {false, 4.0f, 0.0f, 1.0f};
  // A failure is just printed, again in each frame that fails; the states below are restored
  // either way, so the scene's later passes don't depend on the outcome.
  if (m_pAOContext->RenderAO(context, input, parameters, {m_AOTarget.rtv}, ssao::kRenderAO) != ssao::Status::Ok)
    Console.Print("RenderAO FAILED");
  // The passes leave their own states, samplers and constants: the scene's
  // come back for the passes that follow.
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  SetRasterizerState(context, true, 0, false);
  // The array order matters: the linear sampler goes to kSamplerSlotLinear and the anisotropic one
  // to the slot right after it.
  gpu::SamplerState* samplers[2] = {g_D3DMain.GetSampler(Sampler::Linear), g_D3DMain.GetSampler(Sampler::Anisotropic)};
  context->SetSamplers(gpu::Stage::Pixel, kSamplerSlotLinear, 2, samplers);
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBMatrices, 1, &CBMatrices);
}

// BlurOutOfFocus, RenderBlooms and CombineAndAntiAlias each ask this for themselves. The answer
// must not change between them, or the combine would read a target that was not filled in this
// frame.
bool EPostProcess::OverlayCondition() { return Menu.m_bActive || Player.m_bCursorMode || Player.m_bSleeping; }

// The buffer filled here is bound later by the sun rays, the final combine and the reduced path,
// so this has to run before Render in the same frame.
void EPostProcess::BeginScene(gpu::DeviceContext* context) {
  if (!m_bSetupComplete || !context) return;
  CBInvViewData data{};
  // View times projection leads from world to clip space, so the inverse leads from a pixel and
  // its depth back to a world position. The transpose turns the matrix into the layout the shader
  // reads.
  data.mInvViewProjection =
      math::MatrixTranspose(math::MatrixInverse(math::MatrixMultiply(Camera.m_mView, Camera.m_mProjection)));
  data.fDesaturation = g_Settings.desaturate;
  // These are the eased values, not the targets they move towards, so the focus glides instead of
  // jumping when a focus ray hits something new.
  data.fFocus = m_fFocus;
  data.fRange = m_fRange;
  // Held to 0..1: a setting of 1.7 becomes 1 and -0.2 becomes 0. The fmax also turns a NaN into 0.
  data.fCinematicFilter = std::fmin(std::fmax(g_Settings.CinematicFilter, 0.0f), 1.0f);
  data.fCineA = g_Settings.CineA;
  data.fCineB = g_Settings.CineB;
  data.fCineC = g_Settings.CineC;
  data.fCineD = g_Settings.CineD;
  data.fCineE = g_Settings.CineE;
  data.fCineF = g_Settings.CineF;
  data.fCineLinearWhite = g_Settings.CineLinearWhite;
  data.fFogDist = g_Settings.FogDist;
  g_D3DMain.MapAndCopy(context, g_pcbInvView, &data, sizeof data, "g_pcbInvView");
  gpu::RenderTargetView* targets[2] = {m_SceneTargets[0].rtv, m_SceneTargets[1].rtv};
  context->OMSetRenderTargets(2, targets, g_D3DMain.g_pDepthStencilView);
}

// DrawQuad relies on this having been called, and it has to be called again after anything that
// binds its own geometry, such as the sky, the water or the effects.
void EPostProcess::BindQuad(gpu::DeviceContext* context) {
  context->IASetInputLayout(m_pQuadLayout);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleStrip);
  const uint32_t offset = 0;
  context->IASetVertexBuffers(0, 1, &m_pQuadVB, &kQuadStride, &offset);
}

// The caller binds the quad, samplers, constants and render states beforehand. The order of
// `inputs` is the slot order the shader expects, and a null entry keeps its slot empty without
// shifting the ones behind it.
void EPostProcess::DrawQuad(gpu::DeviceContext* context, PostEffect effect,
                            std::initializer_list<gpu::RenderTargetView*> targets, uint32_t width, uint32_t height,
                            std::initializer_list<gpu::ShaderResourceView*> inputs) {
  SetEffect(context, m_nEffects[effect]);
  // The shared quad vertex shader replaces the one SetEffect chose; if it was not made, its id
  // lies outside the table and the effect's own stays.
  if (m_nEffects[FX_QuadVS] < g_EffectTable.m_dwNumEffects)
    context->VSSetShader(g_EffectTable.m_Effects[m_nEffects[FX_QuadVS]].vertexShader);
  // Targets are bound before inputs, because Direct3D won't take a texture as input while it is
  // still an output, and the previous pass's target is often this pass's source. No depth view is
  // bound, so the scene depth can be read as an input.
  context->OMSetRenderTargets(static_cast<uint32_t>(targets.size()), targets.begin(), nullptr);
  const gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  context->RSSetViewports(1, &viewport);
  const uint32_t count = static_cast<uint32_t>(inputs.size());
  context->SetShaderResources(gpu::Stage::Pixel, 0, count, inputs.begin());
  context->Draw(4, 0);
  // Emptying the slots lets the next pass render into a texture this one has read, as the blurs do
  // when they go from A to B and back to A.
  gpu::ShaderResourceView* none[gpu::kResourceSlots] = {};
  context->SetShaderResources(gpu::Stage::Pixel, 0, count, none);
}

// `source` and `target` must be different textures, since a pass can't read what it is writing. A
// full blur takes two calls, one along each axis.
void EPostProcess::Blur(gpu::DeviceContext* context, const PostTarget& source, const PostTarget& target,
                        uint32_t width, uint32_t height, bool horizontal, float deviation, float multiplier) {
  const CBBloomData taps =
      GaussianTaps(static_cast<float>(horizontal ? width : height), deviation, multiplier, horizontal);
  // All blurs share this one buffer, so the taps must be written again before each draw.
  g_D3DMain.MapAndCopy(context, g_pcbBloom, &taps, sizeof taps, "g_pcbBloom");
  SetPixelCB(context, m_nBloomSlot, g_pcbBloom);
  DrawQuad(context, FX_Bloom, {target.rtv}, width, height, {source.srv});
}

// Later steps feed on earlier ones: the sun rays go into the luminance, the tone mapping and the
// combine, and the 1 x 1 luminance into the tone mapping and the bright pass. Reordering them
// would make a step read the previous frame's picture.
void EPostProcess::Render(gpu::DeviceContext* context) {
  if (!m_bSetupComplete || !context || !g_Settings.DrawPostprocess) return;
  PassEvent event(context, "PostProcess");
  gpu::Viewport kept[gpu::kViewportSlots];
  // Goes in as the room in `kept` and comes back as the number of viewports bound, which the last
  // line uses to restore them after the passes have set their own sizes.
  uint32_t viewports = gpu::kViewportSlots;
  context->RSGetViewports(&viewports, kept);
  if (g_D3DMain.FastRender) {
    RenderReduced(context);
  } else {
    BindQuad(context);
    if (m_pSunFlare) SetPixelCB(context, kSlotCBSunFlare, m_pSunFlare);
    RenderDeferred(context);
    // The sky is drawn before the luminance is measured, so its brightness counts in the exposure
    // and it is tone-mapped with the rest.
    Engine.RenderSkyPass(context);
    // The sky pass sets up its own states and geometry, so those of the full-screen passes are set
    // again before the next quad.
    SetRasterizerState(context, false, 0, false);
    SetBlendState(context, 0);
    SetDepthStencilState(context, false, false);
    BindQuad(context);
    RenderSunRays(context);
    MeasureLuminance(context);
    ToneMap(context);
    CopyToSceneTargets(context);
    // The water and effects passes ran inside the copy step, so the full-screen states are needed
    // once more; that step has already bound the quad again.
    SetRasterizerState(context, false, 0, false);
    SetBlendState(context, 0);
    SetDepthStencilState(context, false, false);
    BlurOutOfFocus(context);
    RenderBlooms(context);
    CombineAndAntiAlias(context);
    SetRasterizerState(context, true, 0, false);
    SetDepthStencilState(context, true, true);
  }
  context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
  context->RSSetViewports(viewports, kept);
}

// Half size: the sun's glow and rays (inside a building, the light of its
// openings), blurred across and down.
void EPostProcess::RenderSunRays(gpu::DeviceContext* context) {
  PassEvent event(context, "EPostProcess::RenderSunRays");
  // When off, the ray targets keep old contents; the later readers therefore test the same setting
  // and take the black texture instead.
  if (!Video().SunRays) {
    if (m_pSunFlare) SetPixelCB(context, kSlotCBSunFlare, m_pSunFlare);
    return;
  }
  // Whole-number halves: a height of 1081 gives 540.
  const uint32_t width = ScreenWidth() / 2, height = ScreenHeight() / 2;
  SetPixelSampler(context, kSamplerSlotHDRPoint, m_pSamplerPoint);
  SetPixelSampler(context, kSamplerSlotHDRLinear, m_pSamplerLinear);
  SetPixelSampler(context, kSamplerSlotShadow, g_D3DMain.GetSampler(Sampler::ShadowComparison));
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBMatrices, 1, &CBMatrices);
  SetPixelCB(context, kSlotCBLightParams, g_pCBLightParams);
  SetPixelCB(context, kSlotCBSunFlare, m_pSunFlare);
  SetPixelCB(context, kSlotCBInvView, g_pcbInvView);
  gpu::ShaderResourceView* white = WhiteView();
  // Reads the unlit scene targets, so it has to come before CopyToSceneTargets overwrites them.
  DrawQuad(context, BuildingMgr.m_bInside ? FX_SunRaysPS : FX_SunFlarePS, {m_SunRaysTargets[0].rtv}, width, height,
           {m_SceneTargets[0].srv, m_SceneTargets[1].srv, g_D3DMain.g_pSRView, white, SkyProjector.m_pSRView[0],
            SkyProjector.m_pSRView[1], EnvProbe.m_pRV, white});
  // Across from target 0 into 1, then down from 1 into 0, so the finished rays end in target 0,
  // where the later steps look for them.
  Blur(context, m_SunRaysTargets[0], m_SunRaysTargets[1], width, height, true, kSunRaysDeviation, kSunRaysMultiplier);
  Blur(context, m_SunRaysTargets[1], m_SunRaysTargets[0], width, height, false, kSunRaysDeviation,
       kSunRaysMultiplier);
}

// The average log luminance of the HDR picture, down the 81-27-9-3-1 chain.
void EPostProcess::MeasureLuminance(gpu::DeviceContext* context) {
  PassEvent event(context, "EPostProcess::MeasureLuminance");
  SetPixelSampler(context, kSamplerSlotHDRPoint, m_pSamplerPoint);
  SetPixelSampler(context, kSamplerSlotHDRLinear, m_pSamplerLinear);
  gpu::ShaderResourceView* rays = Video().SunRays ? m_SunRaysTargets[0].srv : TextureView(m_nBlackTexture);
  uint32_t side = 1;
  // Four rounds of tripling, 1, 3, 9, 27, 81, give the side of the top level.
  for (uint32_t i = 0; i < kLuminanceTop; ++i) side *= 3;
  DrawQuad(context, FX_DownScale2x2_Lum, {g_apTexToneMap11[kLuminanceTop].rtv}, side, side, {m_HDRTarget.srv, rays});
  // Level 3 is drawn at 27 x 27 from level 4, and so on until level 0 at 1 x 1 from level 1. The
  // index is signed because the loop ends by going below zero.
  for (int i = kLuminanceTop - 1; i >= 0; --i) {
    side /= 3;
    DrawQuad(context, FX_DownScale3x3, {g_apTexToneMap11[i].rtv}, side, side, {g_apTexToneMap11[i + 1].srv});
  }
}

void EPostProcess::ToneMap(gpu::DeviceContext* context) {
  PassEvent event(context, "EPostProcess::ToneMap");
  if (m_pSunFlare) SetPixelCB(context, kSlotCBSunFlare, m_pSunFlare);
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBMatrices, 1, &CBMatrices);
  SetPixelCB(context, kSlotCBLightParams, g_pCBLightParams);
  gpu::ShaderResourceView* rays = Video().SunRays ? m_SunRaysTargets[0].srv : TextureView(m_nBlackTexture);
  // Needs the 1 x 1 level from MeasureLuminance. The result goes to a separate target because the
  // HDR picture is being read.
  DrawQuad(context, FX_HDRPS, {m_PostTarget.rtv}, ScreenWidth(), ScreenHeight(),
           {m_HDRTarget.srv, g_apTexToneMap11[0].srv, rays});
}

// The tone-mapped picture back into both scene targets, where the water
// and the effects are drawn over it with the scene's depth.
void EPostProcess::CopyToSceneTargets(gpu::DeviceContext* context) {
  PassEvent event(context, "EPostProcess::CopyToSceneTargets");
  const CBFXAAData texel{{1.0f / static_cast<float>(ScreenWidth()), 1.0f / static_cast<float>(ScreenHeight())}, {}};
  g_D3DMain.MapAndCopy(context, m_pcbFXAA, &texel, sizeof texel, "m_pcbFXAA");
  for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel})
    context->SetConstantBuffers(stage, kSlotCBFXAA, 1, &m_pcbFXAA);
  SetPixelSampler(context, kSamplerSlotHDRPoint, m_pSamplerPoint);
  SetPixelSampler(context, kSamplerSlotHDRLinear, m_pSamplerLinear);
  SetPixelSampler(context, kSamplerSlotChainAnisotropic, g_D3DMain.GetSampler(Sampler::Anisotropic));
  // This overwrites the scene data in target 1 as well as the colour, so any pass that needs the
  // lighting inputs must have run by now.
  DrawQuad(context, FX_Copy, {m_SceneTargets[0].rtv, m_SceneTargets[1].rtv}, ScreenWidth(), ScreenHeight(),
           {m_PostTarget.srv});

  Water.Render(context);
  gpu::RenderTargetView* targets[2] = {m_SceneTargets[0].rtv, m_SceneTargets[1].rtv};
  // Set again along with the viewport, so the effects pass doesn't depend on what the water left
  // bound.
  context->OMSetRenderTargets(2, targets, g_D3DMain.g_pDepthStencilView);
  const gpu::Viewport screen{0, 0, static_cast<float>(ScreenWidth()), static_cast<float>(ScreenHeight()), 0, 1};
  context->RSSetViewports(1, &screen);
  Engine.RenderEffectsPass(context);
  BindQuad(context);
}

// The picture blurred for the depth of field (and behind the menu or the
// Tab screen, harder, easing back afterwards).
void EPostProcess::BlurOutOfFocus(gpu::DeviceContext* context) {
  // The blurred picture ends in m_PostColourTarget while scene target 0 stays sharp; the final
  // combine is given both, together with the depth.
  PassEvent event(context, "EPostProcess::BlurOutOfFocus");
  const bool overlay = OverlayCondition();
  if (!Video().DepthOfField && !overlay) return;
  SetPixelSampler(context, kSamplerSlotHDRPoint, m_pSamplerPoint);
  SetPixelSampler(context, kSamplerSlotHDRLinear, m_pSamplerLinear);
  DrawQuad(context, FX_Copy, {m_PostColourTarget.rtv}, ScreenWidth(), ScreenHeight(),
           {m_SceneTargets[0].srv, g_D3DMain.g_pSRView});
  // An overlay sets 5 at once. After it closes, each frame takes off its frame time, so 5 becomes
  // 4.984 after a frame of 0.016, and fmax stops the fall at 2.
  if (overlay)
    m_fBlurDeviation = kOverlayDeviation;
  else
    m_fBlurDeviation = std::fmax(m_fBlurDeviation - Engine.m_fFrameTime, kRestingDeviation);
  // Scene target 1 serves as scratch space here: after the effects pass nothing later in the chain
  // reads its contents.
  Blur(context, m_PostColourTarget, m_SceneTargets[1], ScreenWidth(), ScreenHeight(), true, m_fBlurDeviation,
       kFocusMultiplier);
  Blur(context, m_SceneTargets[1], m_PostColourTarget, ScreenWidth(), ScreenHeight(), false, m_fBlurDeviation,
       kFocusMultiplier);
}

// What is bright, at a sixth by a quarter of the screen, blurred three times.
void EPostProcess::RenderBlooms(gpu::DeviceContext* context) {
  PassEvent event(context, "EPostProcess::RenderBlooms");
  // Cleared ahead of the early return, so no bloom from an earlier frame stays in the targets when
  // blooms are off.
  for (const PostTarget& bloom : g_apTexBloom11)
    if (bloom.rtv) context->ClearRenderTargetView(bloom.rtv, kBlack);
  if (!Video().DrawBlooms && !OverlayCondition()) return;
  // A 1920 x 1080 screen gives 320 x 270; these sizes must match those the bright-pass and bloom
  // targets were created with.
  const uint32_t width = ScreenWidth() / 6, height = ScreenHeight() / 4;
  SetPixelSampler(context, kSamplerSlotHDRPoint, m_pSamplerPoint);
  DrawQuad(context, FX_DownScale3x3_BrightPass, {g_pTexBrightPass11.rtv}, width, height,
           {m_SceneTargets[0].srv, g_apTexToneMap11[0].srv});
  SetPixelSampler(context, kSamplerSlotHDRLinear, m_pSamplerLinear);
  // Two passes across and one down leave the result in target 0, which the combine reads. Across,
  // the deviations add up to about 5.7 texels of 6 pixels each, against 4 texels of 4 pixels down,
  // so the glow stretches sideways.
  Blur(context, g_pTexBrightPass11, g_apTexBloom11[0], width, height, true, kBloomDeviation, kBloomMultiplier);
  Blur(context, g_apTexBloom11[0], g_apTexBloom11[1], width, height, false, kBloomDeviation, kBloomMultiplier);
  Blur(context, g_apTexBloom11[1], g_apTexBloom11[0], width, height, true, kBloomDeviation, kBloomMultiplier);
}

// The final combine into the back buffer, or through the post target and
// the anti-aliasing pass into it.
void EPostProcess::CombineAndAntiAlias(gpu::DeviceContext* context) {
  PassEvent event(context, "EPostProcess::CombineAndAntiAlias");
  const bool overlay = OverlayCondition();
  const bool fxaa = Video().FxaaEnable;
  gpu::ShaderResourceView* black = TextureView(m_nBlackTexture);
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBMatrices, 1, &CBMatrices);
  SetPixelCB(context, kSlotCBLightParams, g_pCBLightParams);
  if (m_pSunFlare) SetPixelCB(context, kSlotCBSunFlare, m_pSunFlare);
  SetPixelCB(context, kSlotCBInvView, g_pcbInvView);
  SetPixelSampler(context, kSamplerSlotHDRPoint, m_pSamplerPoint);
  SetPixelSampler(context, kSamplerSlotHDRLinear, m_pSamplerLinear);
  // Anti-aliasing has to read the finished picture, so it goes to m_PostTarget first, which is
  // free since its contents were copied out. Where a setting is off, black replaces the bloom or
  // rays and the sharp picture the blurred one. The null holds slot 6 empty so that the distortion
  // lands in slot 7.
  DrawQuad(context, FX_FinalCombine, {fxaa ? m_PostTarget.rtv : g_D3DMain.g_pRenderTargetView}, ScreenWidth(),
           ScreenHeight(),
           {m_SceneTargets[0].srv, Video().DrawBlooms || overlay ? g_apTexBloom11[0].srv : black,
            TextureView(m_nVignetteTexture), Video().SunRays ? m_SunRaysTargets[0].srv : black, g_D3DMain.g_pSRView,
            Video().DepthOfField || overlay ? m_PostColourTarget.srv : m_SceneTargets[0].srv, nullptr,
            FX.m_DistortionTarget.pSRV});
  gpu::ShaderResourceView* white = WhiteView();
  // DrawQuad has just emptied slot 4, which held the depth; white is left there for whatever draws
  // next.
  context->SetShaderResources(gpu::Stage::Pixel, 4, 1, &white);
  if (!fxaa) return;

  const CBFXAAData texel{{1.0f / static_cast<float>(ScreenWidth()), 1.0f / static_cast<float>(ScreenHeight())}, {}};
  g_D3DMain.MapAndCopy(context, m_pcbFXAA, &texel, sizeof texel, "m_pcbFXAA");
  for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel})
    context->SetConstantBuffers(stage, kSlotCBFXAA, 1, &m_pcbFXAA);
  SetPixelSampler(context, kSamplerSlotChainAnisotropic, g_D3DMain.GetSampler(Sampler::Anisotropic));
  // Drawn without DrawQuad, as this effect brings its own vertex shader and needs no quad. The
  // full-screen viewport is still the one set by the combine.
  SetEffect(context, EffectId(Fx::PostProcessAA));
  // Moves the output to the back buffer before m_PostTarget is bound as input, since it was the
  // combine's target.
  context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, nullptr);
  context->SetShaderResources(gpu::Stage::Pixel, 0, 1, &m_PostTarget.srv);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  context->Draw(3, 0);  // one triangle over the screen, from the vertex ids
  gpu::ShaderResourceView* none = nullptr;
  context->SetShaderResources(gpu::Stage::Pixel, 0, 1, &none);
}

// Fast render: the scene lit straight into the back buffer, the projectors
// over it, then the water, the sky and the effects.
void EPostProcess::RenderReduced(gpu::DeviceContext* context) {
  BindQuad(context);
  if (m_pSunFlare) SetPixelCB(context, kSlotCBSunFlare, m_pSunFlare);
  for (gpu::Stage stage : {gpu::Stage::Vertex, gpu::Stage::Pixel})
    context->SetConstantBuffers(stage, kSlotCBMatrices, 1, &CBMatrices);
  SetPixelCB(context, kSlotCBLightParams, g_pCBLightParams);
  SetPixelCB(context, kSlotCBInvView, g_pcbInvView);
  SetPixelCB(context, kSlotCBDeferredLights, m_pDeferredLights);
  SetPixelSampler(context, kSamplerSlotShadow, g_D3DMain.GetSampler(Sampler::ShadowComparison));
  SetRasterizerState(context, false, 0, false);
  SetDepthStencilState(context, false, false);
  gpu::ShaderResourceView* white = WhiteView();
  gpu::ShaderResourceView* clouds = ViewOf(Renderer.m_pSkyClouds);
  DrawQuad(context, FX_DeferredPSFastRender, {g_D3DMain.g_pRenderTargetView}, ScreenWidth(), ScreenHeight(),
           {m_SceneTargets[0].srv, m_SceneTargets[1].srv, g_D3DMain.g_pSRView, white, SkyProjector.m_pSRView[0],
            SkyProjector.m_pSRView[1], EnvProbe.m_pRV, clouds ? clouds : white});
  // The quad was a strip, while the projectors' light volumes are 36-vertex triangle lists.
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  RenderProjectors(context);
  SetRasterizerState(context, true, 0, false);
  SetDepthStencilState(context, true, true);
  // The depth can be bound for output again now that DrawQuad has released it as an input; the
  // water, sky and effects are drawn against it.
  context->OMSetRenderTargets(1, &g_D3DMain.g_pRenderTargetView, g_D3DMain.g_pDepthStencilView);
  Water.RenderFastRender(context);
  Engine.RenderSkyPass(context);
  Engine.RenderEffectsPass(context);
}
