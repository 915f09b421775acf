// Subset passes over the finished scene, called by the engine's sky and
// effects passes: the load overlays of vehicles after the sky, an object in
// a flat colour, translucent surfaces and the glow of lamp textures. They
// share the scene passes' frame (texture selection, object tests, material
// cache, detail levels, world matrix, statistics).
#include "engine/action_params.h"
#include "engine/core/settings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/env.h"

namespace {

constexpr float kSharpSamplerQuality = 0.66f;
constexpr float kColourAlpha = 0.42f;  // how strongly the flat colour covers the object
// Lamps without a vehicle or a switched light glow before 5 and after 20.
constexpr float kGlowUntilHour = 5.0f;
constexpr float kGlowFromHour = 20.0f;

// An object left to a pass of its own: not drawn, drawn by its owner, a
// load, a water surface (which asks for the water render) or a load
// overlay (which asks for the overlay pass when it shows).
bool LeftToOthers(StrObject& o, ERenderer& renderer) {
  if (!o.bDrawn || (o.flags & FLAG_NO_SUBSET_PASSES) || o.bRash) return true;
  if (o.bWater) {
    renderer.m_bWaterObjects = true;
    return true;
  }
  if (o.bHeld) return true;
  if (o.bRashOverlay) {
    if (o.fRashOverlayAmount > 0.0f) renderer.m_bRashOverlayObjects = true;
    return true;
  }
  return false;
}

// A lamp texture glows while its lamp is lit: a usable vehicle whose lamps
// need the engine only while the engine runs, a switched light only while
// it is on, an object with neither a vehicle nor an action record only at
// night (an action record without a switched light glows always).
bool LampLit(const StrObject& o) {
  const HTRUCK* truck = o.hTruck;
  if (truck && truck->bUsable && truck->bLampsNeedEngine && !truck->bEngineOn) return false;
  if (o.pActionParams && o.pActionParams->nSwitchLight != 0 && !o.bLightOn) return false;
  if (truck || o.pActionParams) return true;
  return Env.m_fHour < kGlowUntilHour || Env.m_fHour > kGlowFromHour;
}

}  // namespace

bool ERenderer::RenderMeshesRashOverlay(gpu::DeviceContext* context) {
  PassEvent event(context, "RenderMeshesRashOverlay");
  SetEffect(context, EffectId(Fx::MeshRash));
  SetRasterizerState(context, false, 0, false);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  SetBlendState(context, 2);
  SetDepthStencilState(context, true, false);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMovementParams, g_pCBMovementParams);
  BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatrices);
  const SubsetDrawRules rules;
  SubsetPassCache cache;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || o->bHeld || !o->bRashOverlay || !o->pCBRash || o->fRashOverlayAmount <= 0.0f) continue;
      if (user.subset >= static_cast<uint32_t>(kMaxSubsets)) continue;
      BindPassMaterial(context, o, texture, static_cast<int>(user.subset), rules, cache);
      BindObjectWorld(context, o, rules);
      BindCB(context, kVertexPixel, kSlotCBRash, o->pCBRash);
      DrawCountedSubset(context, user.mesh, static_cast<int>(user.subset), nullptr, nullptr);
    }
  }
  SetRasterizerState(context, true, 0, false);
  SetBlendState(context, 0);
  return false;
}

void ERenderer::RenderObjectColor(StrObject* object, const Orientation* orientation, const math::Float3* position) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context || !object || !orientation || !position || !object->bUsed) return;
  PassEvent event(context, "RenderObjectColor");
  context->IASetInputLayout(g_pArVertexLayout);
  SetEffect(context, EffectId(Fx::MeshKolor));
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison},
                {kSamplerSlotLinear2, Sampler::Linear}});
  SetBlendState(context, 2);
  SetDepthStencilState(context, true, false);
  SetRasterizerState(context, true, 0, false);
  BindMeshBuffers(context);
  m_TempCB.z = 0.0f;
  m_TempCB.w = kColourAlpha;
  UploadTempCB(context);
  BindCB(context, kPixel, kSlotCBTempCB, m_pTempCB);
  Engine.UploadWorldCBFromOrientation(object, *orientation, *position);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBWorld, CBWorld);
  if (strMesh* mesh = object->pStrMesh)
    for (int subset = 0; subset < mesh->dwSubsets; ++subset) DrawCountedSubset(context, mesh, subset, nullptr, nullptr);
  SetRasterizerState(context, true, 0, false);
  SetDepthStencilState(context, true, true);
}

bool ERenderer::RenderTranslucentSubsets(gpu::DeviceContext* context, bool baleWrap) {
  PassEvent event(context, baleWrap ? "RenderTranslucentSubsets bale wrap" : "RenderTranslucentSubsets");
  context->IASetInputLayout(g_pArVertexLayout);
  SetEffect(context, EffectId(baleWrap ? Fx::MeshTranslucentBaleWrap : Fx::MeshTranslucent));
  SetRasterizerState(context, false, 0, false);
  SetDepthStencilState(context, true, false);
  BindSamplers(context, {gpu::Stage::Pixel, gpu::Stage::Domain},
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison}});
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMovementParams, g_pCBMovementParams);
  BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatrices);
  SetBlendState(context, 2);
  m_TempCB.y = 0.0f;
  UploadTempCB(context);
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBTempCB, m_pTempCB);
  BindShaderResource(context, kTextureSlotSky, Env.SkyView());
  BindCB(context, kPixel, kSlotCBEditorLightStatic, g_pCBEditorLightStatic);

  const SubsetDrawRules rules;
  SubsetPassCache cache;
  bool baleMet = false;
  float shaderValue = 0.0f;  // the wrap's value last uploaded
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    const TextureDrawFlags& f = texture->flags;
    if (!f.translucent || f.transparent || f.additive || f.rayOfLight) continue;
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || SubsetExcluded(static_cast<int>(user.subset))) continue;
      if (o->bBale) baleMet = true;
      if (o->bBale != baleWrap || o->nScaffoldState || !o->bDrawn || o->bHeld || o->bRash) continue;
      if (o->bRashOverlay) {
        if (o->fRashOverlayAmount > 0.0f) m_bRashOverlayObjects = true;
        continue;
      }
      if (o->bTree) continue;
      const int level = DetailLevelForDistance(user.mesh, o->fCameraDistance, 1.0f);
      strMesh* mesh = nullptr;
      int index = 0;
      if (!MapSubset(user.mesh, level, static_cast<int>(user.subset), &mesh, &index)) continue;
      BindPassMaterial(context, o, texture, static_cast<int>(user.subset), rules, cache);
      if (baleWrap && o->fShaderValue != shaderValue) {
        shaderValue = m_TempCB.y = o->fShaderValue;
        UploadTempCB(context);
        BindCB(context, {gpu::Stage::Vertex}, kSlotCBTempCB, m_pTempCB);
      }
      BindLightLevel(o->fLightLevel);
      BindObjectWorld(context, o, rules);
      // Translucent subsets add their triangles to the statistics but are
      // not counted as drawn subsets.
      const int triangles = MeshMgr.DrawSubset(context, mesh, index, nullptr);
      if (triangles > 0) Debug.m_nMeshPolygons += static_cast<uint32_t>(triangles);
    }
  }
  SetBlendState(context, 0);
  SetRasterizerState(context, true, 0, false);
  return baleMet;
}

void ERenderer::RenderMeshesFbiam(gpu::DeviceContext* context) {
  PassEvent event(context, "RenderMeshesFbiam");
  context->IASetInputLayout(g_pArVertexLayout);
  SetEffect(context, EffectId(Fx::MeshFBIAM));
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison},
                {kSamplerSlotLinear2, g_D3DMain.m_VideoSettings.QualitySlider > kSharpSamplerQuality
                                          ? Sampler::AnisotropicSharp
                                          : Sampler::Linear}});
  SetBlendState(context, 2);
  SetDepthStencilState(context, true, false);
  SetRasterizerState(context, true, 0, false);
  BindMeshBuffers(context);
  if (m_pDirty) {
    BindShaderResource(context, kTextureSlotDirtSystem, m_pDirty->view);
    if (m_pDirty->normal) BindShaderResource(context, kTextureSlotDirtSystemNormal, m_pDirty->normal->view);
  }

  const SubsetDrawRules rules{.detailView = true,
                              .overrideAndTwoSided = true,
                              .filterMappedSubset = true,
                              .distanceFactor = g_D3DMain.m_VideoSettings.VegetationDetail == 2 ? 2.0f : 1.0f};
  SubsetPassCache cache;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    if (!texture->flags.fbiam || SeeThrough(*texture)) continue;
    cache.materialBound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || LeftToOthers(*o, *this) || !LampLit(*o)) continue;
      DrawAtDistance(context, o, user, texture, rules, cache, nullptr);
    }
  }
  SetBlendState(context, 0);
  SetRasterizerState(context, true, 0, false);
}
