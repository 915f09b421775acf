/*
 * Makes the renderer's rasterizer, blend and depth-stencil states, its shared constant buffers and
 * its fade-step buffers through the device, and selects among them while drawing. The device must
 * exist before the Create functions run, and the zero-filled buffers also need the immediate
 * context. Once a frame ResetRenderStateCache forgets the bound fade step and effect and has
 * UpdateDetailFades advance the fades stored in the objects. SetObjectFade then reduces an
 * object's fades to one value, and SetFadeStep binds the matching buffer when it differs from the
 * step remembered in g_EffectTable.
 */
#include "render/render_states.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"

gpu::Buffer* CBMatrices = nullptr;
gpu::Buffer* CBMatricesSimple = nullptr;
gpu::Buffer* CBMatricesCube = nullptr;
gpu::Buffer* g_pCBLightParams = nullptr;
gpu::Buffer* CBDirtyWorn = nullptr;
gpu::Buffer* g_pCBEditorLightStatic = nullptr;
gpu::Buffer* g_pCBMovementParams = nullptr;
gpu::Buffer* g_pCBMovementParamsZero = nullptr;
gpu::Buffer* g_TSteps[kFadeSteps] = {};

namespace {

gpu::Device* Device() { return g_D3DMain.g_pd3dDevice; }
RenderStates& States() { return g_EffectTable.m_States; }

// A failure is printed with the caller's message and start-up carries on, so the caller gets no
// result to test.
void MakeRasterizer(gpu::CullMode cull, gpu::FillMode fill, int32_t bias, gpu::RasterizerState** out,
                    const char* failure) {
  gpu::RasterizerDesc desc;
  desc.fillMode = fill;
  desc.cullMode = cull;
  desc.depthBias = bias;
  if (FAILED(Device()->CreateRasterizerState(&desc, out))) Console.Print(failure);
}

void MakeBlend(bool on, gpu::Blend src, gpu::Blend dest, gpu::Blend srcAlpha, gpu::Blend destAlpha,
               gpu::BlendState** out) {
  gpu::BlendDesc desc;
  // The render target entries are filled alike, so the blend is the same whichever target is drawn
  // to.
  for (gpu::RenderTargetBlendDesc& target : desc.renderTarget) {
    target.blendEnable = on;
    target.srcBlend = src;
    target.destBlend = dest;
    target.srcBlendAlpha = srcAlpha;
    target.destBlendAlpha = destAlpha;
  }
  Device()->CreateBlendState(&desc, out);
}

void MakeDepthStencil(bool test, gpu::DepthWriteMask write, gpu::Comparison func, gpu::DepthStencilState** out) {
  gpu::DepthStencilDesc desc;
  desc.depthEnable = test;
  desc.depthWriteMask = write;
  desc.depthFunc = func;
  desc.stencilEnable = true;
  // The stencil test passes whatever is stored there; where the depth test fails, front faces
  // count up and back faces count down.
  desc.frontFace = {gpu::StencilOp::Keep, gpu::StencilOp::Incr, gpu::StencilOp::Keep, gpu::Comparison::Always};
  desc.backFace = {gpu::StencilOp::Keep, gpu::StencilOp::Decr, gpu::StencilOp::Keep, gpu::Comparison::Always};
  Device()->CreateDepthStencilState(&desc, out);
}

// A dynamic constant buffer the CPU rewrites, or (static) a zero-filled one
// of default usage.
void MakeConstantBuffer(uint32_t bytes, bool dynamic, gpu::Buffer** out, const char* failure) {
  gpu::BufferDesc desc;
  // D3D11 takes constant buffer sizes in multiples of 16 bytes, so the data structs passed here by
  // size must keep to that.
  desc.byteWidth = bytes;
  desc.usage = dynamic ? gpu::Usage::Dynamic : gpu::Usage::Default;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  desc.cpuAccessFlags = dynamic ? gpu::CPU_ACCESS_WRITE : 0;
  if (FAILED(Device()->CreateBuffer(&desc, nullptr, out))) {
    Console.Print(failure);
    return;
  }
  if (!dynamic) {
    // The update covers the whole buffer and reads its bytes from this one CBFloat4Data, so a
    // static buffer must not be made larger than that struct.
    const CBFloat4Data zero{};
    g_D3DMain.g_pImmediateContext->UpdateSubresource(*out, 0, nullptr, &zero, 0, 0);
  }
}

}  // namespace

void CreateRenderStates() {
  RenderStates& s = States();
  MakeRasterizer(gpu::CullMode::Back, gpu::FillMode::Solid, 0, &s.cullBack,
                 "Failed to create rasterizer state for culling on!");
  MakeRasterizer(gpu::CullMode::Front, gpu::FillMode::Solid, 0, &s.cullFront,
                 "Failed to create rasterizer state for culling on!");
  MakeRasterizer(gpu::CullMode::None, gpu::FillMode::Solid, 0, &s.cullNone,
                 "Failed to create rasterizer state for culling off!");
  // The negative bias pulls the surface towards the viewer in depth, so it wins the Less test
  // against a coplanar one.
  MakeRasterizer(gpu::CullMode::None, gpu::FillMode::Solid, -60, &s.cullNoneBiased,
                 "Failed to create rasterizer state for culling off with LZB!");
  MakeRasterizer(gpu::CullMode::Back, gpu::FillMode::Wireframe, 0, &s.wireframe,
                 "Failed to create rasterizer state for wireframe!");

  using gpu::Blend;
  MakeBlend(false, Blend::One, Blend::Zero, Blend::One, Blend::Zero, &s.opaque);
  // Source alpha 0.25 gives a quarter of the new colour and three quarters of the old one; modes 1
  // and 2 use the same factors.
  MakeBlend(true, Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::One, Blend::One, &s.alpha);
  MakeBlend(true, Blend::SrcAlpha, Blend::InvSrcAlpha, Blend::One, Blend::One, &s.alpha2);
  // The source is weighted by its own colour, so a channel of 0.5 adds 0.25 to the target and dark
  // pixels add almost nothing.
  MakeBlend(true, Blend::SrcColor, Blend::One, Blend::Zero, Blend::Zero, &s.additive);

  using gpu::Comparison;
  using gpu::DepthWriteMask;
  MakeDepthStencil(true, DepthWriteMask::All, Comparison::Less, &s.testAndWrite);
  MakeDepthStencil(true, DepthWriteMask::Zero, Comparison::Less, &s.testOnly);
  // The test stays enabled with Always because D3D11 writes no depth while the depth test is
  // disabled.
  MakeDepthStencil(true, DepthWriteMask::All, Comparison::Always, &s.writeOnly);
  MakeDepthStencil(false, DepthWriteMask::Zero, Comparison::Always, &s.off);
  MakeDepthStencil(false, DepthWriteMask::Zero, Comparison::Greater, &s.offGreater);
}

void ReleaseRenderStates() {
  RenderStates& s = States();
  // One loop for each kind of state, since a braced list in a range-for must hold pointers of a
  // single type.
  for (auto* state : {&s.cullBack, &s.cullFront, &s.cullNone, &s.cullNoneBiased, &s.wireframe}) SafeRelease(state);
  for (auto* state : {&s.opaque, &s.alpha, &s.alpha2, &s.additive}) SafeRelease(state);
  for (auto* state : {&s.testAndWrite, &s.testOnly, &s.writeOnly, &s.off, &s.offGreater}) SafeRelease(state);
}

// The buffer stays owned by this module: callers bind it but must not release it, and it is null
// until CreateSharedConstantBuffers has run.
gpu::Buffer* SharedSceneBuffer() { return g_pCBLightParams; }

void CreateSharedConstantBuffers() {
  MakeConstantBuffer(sizeof(CBMatricesData), true, &CBMatrices, "FAILED to create CBMatrices");
  MakeConstantBuffer(sizeof(CBMatricesData), true, &CBMatricesSimple, "FAILED to create CBMatricesSimple");
  MakeConstantBuffer(sizeof(CBMatricesCubeData), true, &CBMatricesCube, "FAILED to create CBMatrices");
  MakeConstantBuffer(sizeof(CBLightParamsData), true, &g_pCBLightParams, "FAILED to create CBMatrices");
  MakeConstantBuffer(sizeof(CBDirtyWornData), true, &CBDirtyWorn, "FAILED to create CBDirtyWorn");
  MakeConstantBuffer(sizeof(CBFloat4Data), false, &g_pCBEditorLightStatic, "FAILED to create g_pCBEditorLightStatic");
  MakeConstantBuffer(sizeof(CBFloat4Data), true, &g_pCBMovementParams, "FAILED to create CBMovementParams");
  MakeConstantBuffer(sizeof(CBFloat4Data), false, &g_pCBMovementParamsZero, "FAILED to create CBMovementParams");
}

void ReleaseSharedConstantBuffers() {
  for (gpu::Buffer** buffer : {&CBMatrices, &CBMatricesSimple, &CBMatricesCube, &g_pCBLightParams, &CBDirtyWorn,
                               &g_pCBEditorLightStatic, &g_pCBMovementParams, &g_pCBMovementParamsZero})
    SafeRelease(buffer);
}

void CreateTSteps() {
  for (int i = 0; i < kFadeSteps; ++i) {
    // Step i carries i / 64, so step 32 is 0.5; the last one carries 1.0 instead of 63 / 64, so
    // that a full fade is exactly opaque.
    const CBFloat4Data step{{i == kFadeSteps - 1 ? 1.0f : static_cast<float>(i) / kFadeSteps, 0, 0, 0}};
    gpu::BufferDesc desc;
    desc.byteWidth = sizeof step;
    // An immutable buffer cannot be written later, so its value has to be handed over at creation.
    desc.usage = gpu::Usage::Immutable;
    desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
    const gpu::SubresourceData data{&step, 0, 0};
    if (FAILED(Device()->CreateBuffer(&desc, &data, &g_TSteps[i]))) Console.PrintStrInt("FAILED to create g_TSteps ", i);
  }
}

void ReleaseTSteps() {
  for (gpu::Buffer*& step : g_TSteps) SafeRelease(&step);
}

void SetRasterizerState(gpu::DeviceContext* context, bool cull, int biasMode, bool front) {
  const RenderStates& s = States();
  // `front` matters only when culling and biasMode only when not, so the other argument is ignored
  // in either case.
  context->RSSetState(cull ? (front ? s.cullFront : s.cullBack) : (biasMode == 1 ? s.cullNoneBiased : s.cullNone));
}

void SetRasterizerStateWireframe(gpu::DeviceContext* context, bool wireframe) {
  context->RSSetState(wireframe ? States().wireframe : States().cullBack);
}

void SetBlendState(gpu::DeviceContext* context, int mode) {
  static constexpr float kOnes[4] = {1, 1, 1, 1};
  static constexpr float kZeros[4] = {0, 0, 0, 0};
  const RenderStates& s = States();
  gpu::BlendState* const states[] = {s.opaque, s.alpha, s.alpha2, s.additive};
  // The check must stay ahead of the indexing below, which has just four entries.
  if (mode < 0 || mode > 3) return;
  context->OMSetBlendState(states[mode], mode == 0 ? kOnes : kZeros, 0xFFFFFFFFu);
}

void SetDepthStencilState(gpu::DeviceContext* context, bool test, bool write) {
  const RenderStates& s = States();
  // The stencil reference of 1 has no effect on these states: their comparison is Always and their
  // operations keep, count up or count down.
  context->OMSetDepthStencilState(test ? (write ? s.testAndWrite : s.testOnly) : (write ? s.writeOnly : s.off), 1);
}

int FadeStepOf(float value) {
  // The two ends snap to the first and last step; between them the value is scaled and cut, so 0.5
  // gives step 32 and 0.99 gives 63 (63.36 cut).
  if (value <= 0.001f) return 0;
  if (value >= 0.998f) return kFadeSteps - 1;
  const int step = static_cast<int>(value * kFadeSteps);
  return step > kFadeSteps - 1 ? kFadeSteps - 1 : step;
}

void SetFadeStep(float value) {
  const int step = FadeStepOf(value);
  // Neighbouring draws often share a step, and the comparison spares them the bind. Code that
  // binds this slot by another way must reset the remembered step.
  if (step == g_EffectTable.m_nCurrentFadeStep) return;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // Leaves before the step is remembered, so a call made without a context does not suppress a
  // later bind.
  if (!context) return;
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBTStep, 1, &g_TSteps[step]);
  g_EffectTable.m_nCurrentFadeStep = step;
}

// The base mesh (-1) uses element 2 of the detail-level arrays, after levels 0 and 1; other values
// outside 0 and 1 land there too.
int DetailLevelIndex(int level) { return level == 0 ? 0 : level == 1 ? 1 : 2; }

void SetObjectFade(HOBJECT object, int level) {
  if (!object || !object->bUsed) return;
  // A level outside -1..1 on an object without a running fade or override is drawn fully opaque.
  float fade = 1.0f;
  if (object->bAppearFade)
    fade = object->fAppearFade;
  else if (object->bDisappearFade)
    fade = 1.0f - object->fDisappearFade;
  else if (object->bFadeOverride)
    fade = object->fFadeOverride;
  else if (level >= -1 && level <= 1)
    fade = object->fLodFade[DetailLevelIndex(level)];
  // The clamp is needed because fDisappearFade can run past 1 and a level's fade can end slightly
  // below 0 in UpdateDetailFades.
  SetFadeStep(std::clamp(fade, 0.0f, 1.0f));
}

int DetailLevelForDistance(const strMesh* mesh, float distance, float factor) {
  if (!mesh) return -1;
  // The farther level is tested first, since a distance beyond both would otherwise stop at the
  // first. With switch distances 50 and 100 and factor 2, 120 gives level 0 and 201 gives level 1.
  if (mesh->pLod2 && distance > mesh->fLod2Distance * factor) return 1;
  if (mesh->pLod1 && distance > mesh->fLod1Distance * factor) return 0;
  return -1;
}

// A full fade takes about 0.18 s; the level that takes over fades in, and
// once it is past half the others fade out.
void UpdateDetailFades() {
  // At a frame time of 0.01 the rate is 0.056, so a fade from 0 to 1 takes 18 frames.
  const float rate = Engine.m_fFrameTime * 5.6f;
  const float factor = g_D3DMain.m_VideoSettings.VegetationDetail >= 2 ? 2.0f : 1.0f;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (!o.bUsed) continue;
    if (o.bDisappearFade) {
      // Placed objects disappear at half speed, about 0.36 s, and appear at nearly the full rate.
      o.fDisappearFade += o.bPlaced ? rate * 0.5f : rate;
      // The fade flag is left set here, so SetObjectFade goes on treating the object as faded out
      // after the done flag is raised.
      if (o.fDisappearFade >= 1.0f) o.bDisappearDone = true;
    }
    if (o.bAppearFade) {
      o.fAppearFade += o.bPlaced ? rate * 0.95f : rate;
      if (o.fAppearFade >= 1.0f) {
        o.fAppearFade = 1.0f;
        // Clearing the flag hands the object back to its other fades in SetObjectFade.
        o.bAppearFade = false;
      }
    }
    const int current = DetailLevelIndex(DetailLevelForDistance(o.pStrMesh, o.fCameraDistance, factor));
    o.bLodVisible[current] = true;
    o.fLodFade[current] = std::min(o.fLodFade[current] + rate, 1.0f);
    // The old level stays untouched until the new one is past half, so there is no moment with
    // both nearly invisible.
    if (o.fLodFade[current] <= 0.5f) continue;
    for (const int other : {2, 0, 1}) {
      if (other == current || !o.bLodVisible[other]) continue;
      o.fLodFade[other] -= rate;
      // A level is dropped from view once its fade goes below zero; at exactly zero it stays
      // marked for one more frame.
      if (o.fLodFade[other] < 0.0f) o.bLodVisible[other] = false;
    }
  }
}

void ResetRenderStateCache() {
  // FadeStepOf yields 0 to 63, so -1 matches no step and the first SetFadeStep of the frame binds
  // its buffer.
  g_EffectTable.m_nCurrentFadeStep = -1;
  g_EffectTable.m_dwCurrentEffect = kNoEffect;
  UpdateDetailFades();
}
