// The grass and crop tables on the render side: the take-over, the upload,
// the scene and mirror draws, and the bending queue.
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/timer.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/grass.h"

namespace {

// Moves the grass instance tables from their worker-side fields to the render side and draws each
// filled table with one instanced call. CheckIfRebuild runs rebuildGrassVB once the tables are
// ready; that uploads the instances and copies mesh and count into the render fields, the only
// ones DrawTables looks at. Render and RenderMirror share DrawTables, the mirror with a simpler
// effect and without the bending buffer. Points queued by AddBend reach the shader only when
// Render copies the queue, so they have to be added before it.
constexpr uint32_t kTableBytes = sizeof(GrassInstance) * kTableInstances;
// Buffer size and instance stride both follow from GrassInstance, so a change to its layout stops
// the build here.
static_assert(kTableBytes == 64000);
constexpr uint32_t kSlotCBWaveCue = 9;
constexpr uint32_t kGrassSamplerSlot = 4;
constexpr float kAnisotropicQuality = 0.66f;
constexpr double kSlowStep = 0.01;  // seconds; slower steps are logged
constexpr uint32_t kMeshVertexBytes = 56;


}  // namespace

void EPGrsMgr::CheckIfRebuild() {
  const double started = HighResTimer(4);
  if (TablesReady()) rebuildGrassVB(g_D3DMain.g_pImmediateContext);
  const double took = HighResTimer(4) - started;
  if (took >= kSlowStep) Console.PrintStrDouble("Timeof FieldMgr.CheckIfRebuild: ", took);
}

void EPGrsMgr::rebuildGrassVB(gpu::DeviceContext* context) {
  const double started = HighResTimer(4);
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) {
    GrassInstanceTable& table = m_pTables[t];
    // The render fields are cleared before any check, so a table that is empty or gets no buffer
    // is passed over by DrawTables instead of drawing its old contents.
    table.dwRenderCount = 0;
    table.hRenderMesh = nullptr;
    if (!table.hWorkerMesh || !table.dwWorkerCount) continue;
    if (!table.pBuffer) {
      const gpu::BufferDesc desc{kTableBytes, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0};
      if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &table.pBuffer))) {
        table.pBuffer = nullptr;
        Console.Printf("FAILED to create CBWorld for EPGrsMgr instance %u", t);
        continue;
      }
    }
    // Without a box the call copies the full 64000 bytes, however few instances are in use;
    // dwRenderCount limits what is drawn.
    if (context) context->UpdateSubresource(table.pBuffer, 0, nullptr, table.entries, 0, 0);
    table.dwRenderCount = table.dwWorkerCount;
    table.hRenderMesh = table.hWorkerMesh;
  }
  // Cleared only after the last table is copied: release order lets a thread that reads false with
  // an acquire load count on the copies being finished.
  m_bReady.store(false, std::memory_order_release);
  const double took = HighResTimer(4) - started;
  if (took >= kSlowStep) Console.PrintStrDouble("Time EPGrsMgr::rebuildGrassVB == ", took);
}

void EPGrsMgr::ClearBendQueue() { m_Bends.count = 0; }

void EPGrsMgr::AddBend(const math::Float3& point) {
  // A full queue drops the new point and keeps the earlier ones.
  if (m_Bends.count >= static_cast<int32_t>(kBendPoints)) return;
  float* slot = m_Bends.points[m_Bends.count++];
  slot[0] = point.x;
  slot[1] = point.y;
  slot[2] = point.z;
  slot[3] = 0.0f;
}

void EPGrsMgr::ApplyQualitySetting() {
  if (g_D3DMain.FastRender) g_D3DMain.m_VideoSettings.VegetationDetail = 0;
}

void EPGrsMgr::Render(gpu::DeviceContext* context) {
  if (!context) return;
  if (!g_D3DMain.m_VideoSettings.DrawGrass) {
    Console.SetVariable("NumRenderedGrassMeshes", 0.0f);
    return;
  }
  // The whole queue goes up with its count, so slots past the count may still hold old points.
  g_D3DMain.MapAndCopy(context, m_pCBWaveCue, &m_Bends, sizeof m_Bends, "EPlantGrassMgr::strKolejkaOdchylow");
  gpu::SamplerState* sampler = g_D3DMain.GetSampler(
      g_D3DMain.m_VideoSettings.QualitySlider >= kAnisotropicQuality ? Sampler::Anisotropic : Sampler::Linear);
  context->SetSamplers(gpu::Stage::Pixel, kGrassSamplerSlot, 1, &sampler);
  DrawTables(context, false);
}

void EPGrsMgr::RenderMirror() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  if (!g_D3DMain.m_VideoSettings.DrawGrass) {
    Console.SetVariable("NumRenderedGrassMeshes", 0.0f);
    return;
  }
  DrawTables(context, true);
}

void EPGrsMgr::DrawTables(gpu::DeviceContext* context, bool mirror) {
  PassEvent event(context, mirror ? "EPGrsMgr::RenderMirror" : "EPGrsMgr::Render");
  SetInputLayoutOf(context, Fx::MeshPGrass);
  SetDepthStencilState(context, true, true);
  SetEffect(context, EffectId(mirror ? Fx::MeshPGrassSimple : Fx::MeshPGrass));
  SetRasterizerState(context, false, 0, false);
  SetBlendState(context, 0);
  // The mirror draw keeps the matrices its caller bound (the mirror's
  // CBMatricesSimple); the scene's are bound here.
  if (!mirror) BindSceneConstants(context, kVertexPixel, kVertexPixel);
  BindMovementParams(context, {gpu::Stage::Vertex});
  if (!mirror) BindCB(context, {gpu::Stage::Vertex}, kSlotCBWaveCue, m_pCBWaveCue);
  strTexture* bound = nullptr;
  uint32_t draws = 0;
  for (uint32_t t = 0; t < MAX_FIELDS_INSTANCE_TABLES; ++t) {
    const GrassInstanceTable& table = m_pTables[t];
    if (!table.hRenderMesh || !table.dwRenderCount || !table.pBuffer) continue;
    strMesh* mesh = table.hRenderMesh->pStrMesh;
    if (!mesh) {
      Console.Printf("%s - NO pMesh!", table.hRenderMesh->szName);
      continue;
    }
    if (mesh->dwSubsets < 1) continue;
    strTexture* texture = Renderer.GetTexture(mesh->hSubsetTexture[0]);
    // bound starts as null, which is also what a missing texture gives; testing draws as well
    // makes the first drawn mesh bind its textures in either case.
    if (texture != bound || !draws) {
      Renderer.BindMaterialTextures(context, texture, true, false);
      if (texture) BindCB(context, kPixel, kSlotCBTextureParams, texture->params);
      bound = texture;
    }
    gpu::Buffer* buffers[2] = {mesh->pVB, table.pBuffer};
    const uint32_t strides[2] = {kMeshVertexBytes, sizeof(GrassInstance)};
    // The subset's start is applied here in bytes, so the draw call passes 0 as base vertex and
    // first index. A vertex start of 100 gives 100 * 56 = 5600 bytes, and a face start of 50 gives
    // 50 * 3 * 4 = 600 bytes into the index buffer.
    const uint32_t offsets[2] = {static_cast<uint32_t>(mesh->dwSubsetVertexStart[0]) * kMeshVertexBytes, 0};
    context->IASetVertexBuffers(0, 2, buffers, strides, offsets);
    context->IASetIndexBuffer(mesh->pIB, gpu::Format::R32_UINT,
                              static_cast<uint32_t>(mesh->dwSubsetFaceStart[0]) * 3 * sizeof(uint32_t));
    context->DrawIndexedInstanced(static_cast<uint32_t>(mesh->dwSubsetFaceCount[0]) * 3, table.dwRenderCount, 0, 0,
                                  0);
    ++draws;
  }
  SetRasterizerState(context, true, 0, false);
  SetInputLayoutOf(context, Fx::Mesh);
  if (mirror) Console.SetVariable("NumRenderedGrassDrawCalls", static_cast<float>(draws));
}
