// The skinned models drawn for other views than the scene: into the sun's
// shadow maps and into a cab mirror. Both take the frame's opaque skinned
// textures and their visible users, as the scene's skinned pass does.
#include "engine/core/console.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/skin_mesh.h"
#include "render/sky_projector.h"
#include "render/subset_pass.h"

namespace {

constexpr float kMirrorDistance = 200.0f;

// Every user of the frame's opaque skinned textures whose object is there
// and visible, with a part inside the tables that `DrawSubset` keeps;
// `accepts` has the pass's own say. `beginTexture` runs before the users
// of each texture.
template <typename Accepts, typename BeginTexture, typename Draw>
void ForEachOpaqueSkinUser(strTexture** list, Accepts accepts, BeginTexture beginTexture, Draw draw) {
  for (strTexture** t = list; *t; ++t) {
    strTexture* texture = *t;
    if (SeeThrough(*texture)) continue;
    beginTexture();
    for (const TextureSkinUser& user : texture->skinUsers) {
      StrObject* o = user.object;
      if (!o || !user.mesh || !(o->flags & FLAG_VISIBLE) || !accepts(*o)) continue;
      if (user.part < 0 || user.part >= kMaxSubsets || SubsetExcluded(user.part)) continue;
      draw(texture, user);
    }
  }
}

void BeginSkinPass(gpu::DeviceContext* context, Fx effect, gpu::Buffer* matrices) {
  context->IASetInputLayout(g_pSkinmeshVertexLayout);
  SetEffect(context, EffectId(effect));
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison}});
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  SetRasterizerState(context, false, 0, false);
  BindCB(context, kVertexPixel, kSlotCBMatrices, matrices);
  BindCB(context, kPixel, kSlotCBLightParams, g_pCBLightParams);
}

}  // namespace

void ERenderer::RenderSkinMeshesShadow(gpu::DeviceContext* context, int cascade) {
  if (!context) return;
  PassEvent event(context, "RenderSkinMeshesShadow");
  BeginSkinPass(context, Fx::SkinmeshShadow, CBMatrices);
  // The bone palette is in world space already: the cascade's light matrix
  // alone takes the model into the map. It is the matrix of the cascade
  // drawn: with the near one's, shadows in the far map would fall elsewhere.
  const int c = cascade > 0 ? 1 : 0;
  const ShadowCascadeShape& shape = kShadowCascadeShapes[c];
  ForEachOpaqueSkinUser(
      m_SkinTextures,
      [&](const StrObject& o) {
        return o.bDrawn && (c == 0 || (o.fCameraDistance >= shape.nearest && o.fCameraDistance <= shape.farthest));
      },
      [] {},
      [&](strTexture*, const TextureSkinUser& user) {
        if (!SkyProjector.SetObjectShadowWorld(user.object, c)) return;
        context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBMatrices, 1, &m_pCBSkyShadowWorldView);
        const int triangles = user.mesh->RenderSubset(context, user.part);
        if (triangles <= 0) return;
        ++Debug.m_nSwitchedShadowSubsets;
        Debug.m_nShadowPolygons += static_cast<uint32_t>(triangles);
      });
  SetRasterizerState(context, true, 0, false);
}

void ERenderer::RenderSkinMeshesMirror() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  PassEvent event(context, "RenderSkinMeshesMirror");
  BeginSkinPass(context, Fx::SkinmeshMirror, CBMatricesSimple);
  const SubsetDrawRules rules;
  SubsetPassCache cache;
  uint32_t drawn = 0;
  ForEachOpaqueSkinUser(
      m_SkinTextures, [](const StrObject& o) { return o.fCameraDistance <= kMirrorDistance; },
      [&] { cache.materialBound = false; },
      [&](strTexture* texture, const TextureSkinUser& user) {
        BindPassMaterial(context, user.object, texture, user.part, rules, cache);
        BindObjectWorld(context, user.object, rules);
        CountDrawnSubset(user.mesh->RenderSubset(context, user.part), &drawn);
      });
  SetRasterizerState(context, true, 0, false);
  static KeptConsoleVar kNumRenderedSubsets{"NumRenderedSubsets"};
  Console.SetVariable(kNumRenderedSubsets, static_cast<float>(drawn));
}
