/*
 * Brackets a run of see-through draws with the lifetime of one object: the constructor sets the
 * shared pipeline state and mesh buffers once, Draw then changes only the constants, world matrix
 * and textures for each object.
 */
#include "render/ghost_pass.h"

#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"

GhostPass::GhostPass(gpu::DeviceContext* context, const char* label) : m_context(context), m_event(context, label) {
  SetInputLayoutOf(context, Fx::Mesh);
  SetEffect(context, EffectId(Fx::MeshKolorScaffold));
  SetBlendState(context, 2);
  SetDepthStencilState(context, true, false);
  SetRasterizerState(context, true, 0, false);
  Renderer.BindMeshBuffers(context);
}

// Puts back blending and depth writes only; the layout, effect and rasterizer state stay as the
// pass set them.
GhostPass::~GhostPass() {
  SetBlendState(m_context, 0);
  SetDepthStencilState(m_context, true, true);
}

void GhostPass::Draw(HOBJECT object, float tint, float strength) {
  // Set before the upload, which sends x and y as they stand.
  Renderer.m_TempCB.z = tint;
  Renderer.m_TempCB.w = strength;
  Renderer.UploadTempCB(m_context);
  BindCB(m_context, kPixel, kSlotCBTempCB, Renderer.m_pTempCB);
  BindObjectWorld(m_context, object, SubsetDrawRules{});
  for (int32_t subset = 0; subset < object->pStrMesh->dwSubsets; ++subset) {
    Renderer.BindMaterialTextures(m_context, Renderer.GetTexture(object->pStrMesh->hSubsetTexture[subset]), true,
                                  false);
    MeshMgr.DrawSubset(m_context, object->pStrMesh, subset);
  }
}
