// Subset passes for views other than the main scene: water surfaces with
// the water render's effect, the map screen's top-down view, the cab
// mirrors, the environment probe's six faces, and a building part under
// repair dissolving in or out. They share the scene passes' frame; the
// special views take the coarsest detail level and the colour view alone,
// and reject small and far objects before any state is bound.
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "ui/menu.h"

namespace {

constexpr uint32_t kVehicleKind = 0x800;
constexpr uint32_t kVehiclePartKind = 0x2000;
constexpr uint32_t kHiddenPlaceholders = 0x18000000;  // flags2 of world-file placeholders
constexpr int kCoarsest = -2;                         // the second level, else the first, else the base
constexpr int kFirstOrBase = -3;                      // the first level, else the base
constexpr uint32_t kChangeViews = 4;                  // colour, normal, metal and the detail view

float VegetationFactor() { return g_D3DMain.m_VideoSettings.VegetationDetail == 2 ? 2.0f : 1.0f; }

// The level a special view draws: the coarsest the mesh has (or the first
// level), at any distance.
int FixedLevel(const strMesh* mesh, int rule) {
  if (rule == kCoarsest && mesh->pLod2) return 1;
  return mesh->pLod1 ? 0 : -1;
}

// The special views' set-up: the simple camera (written by the map screen,
// a mirror or the probe) and the light parameters, opaque, depth tested and
// written, back faces culled.
void SetUpSimpleView(gpu::DeviceContext* context, Fx effect) {
  context->IASetInputLayout(g_pArVertexLayout);
  SetEffect(context, EffectId(effect));
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison}});
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  SetRasterizerState(context, true, 0, false);
  BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatricesSimple);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
}

// Every opaque or transparent subset of the objects a special view keeps,
// at its fixed level, with the colour view straight to slot 0 (and the
// texture's parameters where the view reads them); not counted.
template <typename Keeps>
void DrawSimpleView(gpu::DeviceContext* context, int levelRule, bool textureParams, Keeps keeps) {
  const SubsetDrawRules rules;
  for (strTexture** t = Renderer.m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    const TextureDrawFlags& f = texture->flags;
    if (f.translucent || f.additive || f.rayOfLight) continue;
    bool bound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || !keeps(*o)) continue;
      strMesh* mesh = nullptr;
      int index = 0;
      if (!MapSubset(user.mesh, FixedLevel(user.mesh, levelRule), static_cast<int>(user.subset), &mesh, &index))
        continue;
      if (!bound) {
        BindShaderResource(context, kTextureSlotDiffuse, texture->view);
        if (textureParams) BindCB(context, kPixel, kSlotCBTextureParams, texture->params);
        bound = true;
      }
      BindObjectWorld(context, o, rules);
      MeshMgr.DrawSubset(context, mesh, index, nullptr);
    }
  }
  SetRasterizerState(context, true, 0, false);
}

}  // namespace

void ERenderer::RenderWaterObjects(gpu::DeviceContext* context) {
  PassEvent event(context, "RenderWaterObjects");
  SetBlendState(context, 2);
  const float factor = VegetationFactor();
  const SubsetDrawRules rules;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    if (texture->flags.additive || texture->flags.rayOfLight) continue;
    for (const TextureMeshUser& user : texture->meshUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh) continue;
      if (texture->flags.fbiam) m_bFbiamTextures = true;
      if (!o->bDrawn || (o->flags & FLAG_NO_SUBSET_PASSES) || o->bRash || !o->bWater) continue;
      strMesh* mesh = nullptr;
      int index = 0;
      const int level = DetailLevelForDistance(user.mesh, o->fCameraDistance, factor);
      if (!MapSubset(user.mesh, level, static_cast<int>(user.subset), &mesh, &index) || SubsetExcluded(index))
        continue;
      BindObjectWorld(context, o, rules);
      DrawCountedSubset(context, mesh, index, nullptr, nullptr);
    }
  }
}

void ERenderer::RenderMeshesMap() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  PassEvent event(context, "RenderMeshesMap");
  SetUpSimpleView(context, Fx::MeshSimple);
  // In the menu the map shows the whole farm: farther, and smaller objects
  // the closer it zooms in.
  const bool menu = Menu.m_bActive;
  const float minRadius = !menu ? 4.0f : m_fMapScreenZoom > 2.0f ? 1.4f : 2.0f;
  const float maxDistance = menu ? 4000.0f : 800.0f;
  DrawSimpleView(context, kCoarsest, true, [&](StrObject& o) {
    return !o.bTree && o.fRadius >= minRadius && o.fCameraDistance - o.fRadius <= maxDistance &&
           !(o.flags3 & (kVehicleKind | kVehiclePartKind)) && !o.bInstance && !o.bHeld && !o.bRash;
  });
}

void ERenderer::RenderMeshesMirror() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  PassEvent event(context, "RenderMeshesMirror");
  SetUpSimpleView(context, Fx::MeshSimple);
  DrawSimpleView(context, kFirstOrBase, true, [](StrObject& o) {
    const float d = o.fCameraDistance, r = o.fRadius;
    if (o.bHeld || (d > 15.0f && r < 1.0f) || d - r > 600.0f || (d > 50.0f && r < 2.0f) || (d > 100.0f && r < 8.0f))
      return false;
    return (o.flags & FLAG_VISIBLE) && !(o.flags2 & kHiddenPlaceholders) && !o.bRash;
  });
}

void ERenderer::RenderMeshesEnvProbe() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  PassEvent event(context, "RenderMeshesEnvProbe");
  SetUpSimpleView(context, Fx::MeshEnvProbe);
  // Only trees and vehicles, large enough for their distance, and never the
  // one the camera is inside of (its walls would hide the whole world).
  DrawSimpleView(context, kCoarsest, false, [](StrObject& o) {
    const float d = o.fCameraDistance, r = o.fRadius;
    if (r < 2.0f || (d > 20.0f && r < 8.0f) || d > 160.0f || (d > 30.0f && r < 10.0f) || (d > 60.0f && r < 16.0f))
      return false;
    if (o.bRoadMesh || !(o.flags & FLAG_VISIBLE) || o.bRash || !(o.bTree || (o.flags3 & kVehicleKind))) return false;
    return !ObjectBoxContainsPoint(Camera.m_vPosition, &o, false) && !o.nScaffoldState;
  });
}

void ERenderer::RenderChangeOpaque(gpu::DeviceContext* context, StrObject* part, StrObject* placement, bool old) {
  RenderChange(context, part, placement, old, ChangeVariant::Opaque);
}

void ERenderer::RenderChangeTransparent(gpu::DeviceContext* context, StrObject* part, StrObject* placement,
                                        bool old) {
  RenderChange(context, part, placement, old, ChangeVariant::Transparent);
}

void ERenderer::RenderChangeTranslucent(gpu::DeviceContext* context, StrObject* part, StrObject* placement,
                                        bool old) {
  RenderChange(context, part, placement, old, ChangeVariant::Translucent);
}

void ERenderer::RenderChange(gpu::DeviceContext* context, StrObject* part, StrObject* placement, bool old,
                             ChangeVariant variant) {
  if (!part || !placement || !context) return;
  PassEvent event(context, "RenderChange");
  const bool opaque = variant == ChangeVariant::Opaque;
  const Fx effects[3][2] = {{Fx::MeshNad, Fx::MeshPod},
                            {Fx::MeshNadTransparent, Fx::MeshPodTransparent},
                            {Fx::MeshNadTranslucent, Fx::MeshPodTranslucent}};
  const int v = static_cast<int>(variant);
  context->IASetInputLayout(g_pArVertexLayout);
  SetEffect(context, EffectId(effects[v][old ? 1 : 0]));
  ForgetLightLevel();
  SetRasterizerState(context, false, variant == ChangeVariant::Transparent ? 1 : 0, false);
  SetBlendState(context, variant == ChangeVariant::Translucent ? 2 : 0);
  BindCB(context, opaque ? kVertexPixel : kPixel, kSlotCBLightParams, g_pCBLightParams);
  if (opaque) BindSamplers(context, kPixel, {{kSamplerSlotPoint, Sampler::Point}});
  BindCB(context, {gpu::Stage::Vertex}, kSlotCBMovementParams, g_pCBMovementParams);
  BindCB(context, kVertexPixel, kSlotCBMatrices, CBMatrices);
  if (m_pNoiseGray) BindShaderResource(context, kTextureSlotNoise, m_pNoiseGray->view);
  if (m_pDissolve) BindShaderResource(context, kTextureSlotDissolve, m_pDissolve->view);
  BindCB(context, kPixel, kSlotCBEditorLightStatic, g_pCBEditorLightStatic);

  const SubsetDrawRules rules;
  for (strTexture** t = m_MeshTextures; *t; ++t) {
    strTexture* texture = *t;
    const TextureDrawFlags& f = texture->flags;
    const bool taken = variant == ChangeVariant::Opaque        ? !SeeThrough(*texture)
                       : variant == ChangeVariant::Transparent ? f.transparent
                                                               : f.translucent;
    if (!taken) continue;
    bool bound = false;
    for (const TextureMeshUser& user : texture->meshUsers) {
      if (user.object != part || !user.mesh || SubsetExcluded(static_cast<int>(user.subset)) || part->bTree ||
          part->bRash)
        continue;
      strMesh* mesh = nullptr;
      int index = 0;
      const int level = DetailLevelForDistance(user.mesh, part->fCameraDistance, 1.0f);
      if (!MapSubset(user.mesh, level, static_cast<int>(user.subset), &mesh, &index)) continue;
      if (!bound) {
        BindMaterialTextures(context, texture, true, true);
        // The opaque part shows its detail too, as a fourth view.
        const bool detail = opaque && texture->detail;
        if (detail) m_CollectedViews[kTextureSlotDetail] = texture->detail->view;
        BindCollectedViews(context, detail ? kChangeViews : kMaterialViews, false);
        BindCB(context, kPixel, kSlotCBTextureParams, texture->params);
        bound = true;
      }
      BindLightLevel(part->fLightLevel);
      BindObjectWorld(context, placement, rules);
      DrawCountedSubset(context, mesh, index, nullptr, nullptr);
    }
  }
  SetRasterizerState(context, true, 0, false);
}
