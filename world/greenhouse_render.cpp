// The greenhouse plants on screen: the worker's instance tables, their
// take-over and upload, the three draw passes and the planting preview.
#include <cmath>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/math/matrix.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"
#include "world/greenhouse.h"

namespace {

// Turns the planters near the camera into per-mesh tables of world matrices and draws them
// instanced. The worker's ThreadUpdate fills the tables while m_bTablesReady is false and then
// sets it; CheckIfRebuild on the render thread uploads them, copies mesh and count into the render
// fields and clears the flag. The flag thus decides whose turn it is with the worker fields.
// Render draws the uploaded tables in three passes, split by kind of texture, while RenderPreview
// draws the single planter object on its own.
constexpr uint32_t kTableBytes = sizeof(GrhouseInstance) * kGrhouseTableInstances;
static_assert(kTableBytes == 64000);
constexpr uint32_t kFirstWorkerFrame = 40;
constexpr float kRebuildMove = 8.0f;
constexpr float kDrawRangeSq = 40000.0f;    // 200 units
constexpr float kDetailRangeSq = 10000.0f;  // 100 units: seedlings, small plants and fruit
constexpr double kSlowStep = 0.01;           // seconds; slower steps are logged
constexpr uint32_t kMeshVertexBytes = 56;
constexpr uint32_t kAnisotropicSlot = 4;
constexpr float kAnisotropicQuality = 0.66f;
constexpr float kPreviewOpacity = 0.46f;

float HorizontalDistanceSq(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// The fruit object of a health band: below 30, below 70, or higher.
HOBJECT FruitByHealth(const HOBJECT (&objects)[kTreeDefMeshes], uint8_t health) {
  return objects[health < 30 ? 0 : health < 70 ? 1 : 2];
}

// The pass a subset's texture belongs to: 1 plain, 2 the tree shader,
// 3 its camera-facing variant; 0 for none.
int PassOf(const strTexture& t) {
  const TextureDrawFlags& f = t.flags;
  const bool facing = f.rotateToCamera || f.rotateToCameraM;
  if (!f.transparent && !f.translucent && !f.additive && !f.rayOfLight) return 1;
  if (f.transparent && !facing) return 2;
  if (f.transparent && facing) return 3;
  // Translucent, additive or ray-of-light textures that are not also transparent match no pass, so
  // DrawPass skips their subsets.
  return 0;
}

}  // namespace

// Worker and render fields are both cleared, so the worker must not be building while this runs.
// RebuildVB makes the buffers again when a table is next filled.
void CGrhouseMgr::ReleaseTables() {
  for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t) {
    GrhouseInstanceTable& table = m_pTables[t];
    if (table.pBuffer) table.pBuffer->Release();
    table.pBuffer = nullptr;
    table.hWorkerMesh = table.hRenderMesh = nullptr;
    table.dwWorkerCount = table.dwRenderCount = 0;
  }
  m_bTablesReady = false;
  m_bHasInstances = false;
}

// --- worker ---

void CGrhouseMgr::ThreadUpdate() {
  ++m_nThreadTicks;
  // While the flag is set the tables belong to the render thread. The acquire pairs with the
  // release in RebuildVB, so the worker overwrites entries only after the upload has read them.
  if (m_bTablesReady.load(std::memory_order_acquire) || Engine.m_bQuit || MainGame.m_nFrame < kFirstWorkerFrame)
    return;
  const math::Float3 camera = Camera.WorkerPosition();
  const math::Float3 last{m_fLastCamera[0], m_fLastCamera[1], m_fLastCamera[2]};
  // Only camera movement counts here: 5 units along both x and z give 50, under 64, and nothing is
  // rebuilt, while 6 and 6 give 72 and pass. A plant that has grown shows its new stage at the
  // next rebuild.
  if (HorizontalDistanceSq(camera, last) < kRebuildMove * kRebuildMove) return;
  m_fLastCamera[0] = camera.x;
  m_fLastCamera[1] = camera.y;
  m_fLastCamera[2] = camera.z;
  BuildInstanceTables();
  // Set last, so the render thread does not see the flag before the finished entries.
  m_bTablesReady.store(true, std::memory_order_release);
}

void CGrhouseMgr::BuildInstanceTables() {
  // Old entries stay in memory, as a zero count hides them; clearing the mesh frees the table for
  // another one.
  for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t) {
    m_pTables[t].hWorkerMesh = nullptr;
    m_pTables[t].dwWorkerCount = 0;
  }
  const math::Float3 camera = Camera.WorkerPosition();
  const uint32_t planters = m_dwPlanters;
  for (uint32_t i = 0; i < planters; ++i) {
    const GrhousePlanter& p = m_pPlanters[i];
    if (!p.bPlanted) continue;
    const float d = HorizontalDistanceSq(p.vPosition, camera);
    if (d > kDrawRangeSq) continue;
    AddInstance(m_hPlanter, p.vPosition, p.orientation);
    const uint32_t kind = p.Kind();
    if (kind >= m_dwTreeDefs) continue;
    const TreeDef& def = m_TreeDefs[kind];
    const bool near = d < kDetailRangeSq;
    const uint8_t stage = p.stage, health = p.health;
    for (int place = 0; place < 2; ++place) {
      const math::Float3& at = p.vPlace[place];
      const Orientation& turn = p.placeOrientation[place];
      switch (stage) {
        case kStageSeedling:
          if (near) AddInstance(def.seedlings.hObjects[0], at, turn);
          break;
        case kStageSmall:
          if (near) AddInstance(def.small.hObjects[0], at, turn);
          break;
        case kStageGreen:
        case kStageRipe:
          // The grown plant is added out to 200 units but its fruit only within 100: at 150 units
          // d is 22500, so the plant stands without fruit.
          AddInstance(def.grown.hObjects[0], at, turn);
          if (near) AddInstance(FruitByHealth(stage == kStageGreen ? def.hFruitsGreen : def.hFruits, health), at, turn);
          break;
        default:
          break;
      }
    }
  }
}

// Looks for a table of this mesh with room, and failing that claims the first unclaimed one. A
// full table no longer matches, so a mesh with more than kGrhouseTableInstances instances carries
// on in a further table. Null means no table is left.
GrhouseInstanceTable* CGrhouseMgr::TableFor(HOBJECT mesh) {
  GrhouseInstanceTable* free = nullptr;
  for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t) {
    GrhouseInstanceTable& table = m_pTables[t];
    if (table.hWorkerMesh == mesh && table.dwWorkerCount < kGrhouseTableInstances) return &table;
    if (!free && !table.hWorkerMesh) free = &table;
  }
  if (free) free->hWorkerMesh = mesh;
  return free;
}

void CGrhouseMgr::AddInstance(HOBJECT mesh, const math::Float3& position, const Orientation& orientation) {
  // A null mesh marks an unclaimed table, so passing one on would match such a table and fill it
  // without claiming it.
  if (!mesh) return;
  GrhouseInstanceTable* table = TableFor(mesh);
  if (!table) {
    Console.Print("MAX_GRHOUSE_INSTANCE_TABLES EXCEEDED!");
    return;
  }
  // Rotation first, then translation, so a plant turns about its own origin; the other order would
  // swing its position round the world's origin.
  const math::Matrix world = math::MatrixMultiply(math::MatrixRotationQuaternion(orientation.quaternion),
                                                  math::MatrixTranslation(position.x, position.y, position.z));
  const math::Matrix transposed = math::MatrixTranspose(world);
  std::memcpy(table->entries[table->dwWorkerCount++].mWorld, transposed.m, sizeof(GrhouseInstance));
}

// --- render thread ---

void CGrhouseMgr::CheckIfRebuild() {
  const double started = HighResTimer(4);
  if (TablesReady()) RebuildVB(g_D3DMain.g_pImmediateContext);
  const double took = HighResTimer(4) - started;
  if (took >= kSlowStep) Console.PrintStrDouble("Timeof CGrhouse.CheckIfRebuild: ", took);
}

void CGrhouseMgr::RebuildVB(gpu::DeviceContext* context) {
  const double started = HighResTimer(4);
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  bool any = false;
  for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t) {
    GrhouseInstanceTable& table = m_pTables[t];
    table.dwRenderCount = 0;
    table.hRenderMesh = nullptr;
    if (!table.hWorkerMesh || !table.dwWorkerCount) continue;
    if (!table.pBuffer) {
      const gpu::BufferDesc desc{kTableBytes, gpu::Usage::Default, gpu::BIND_VERTEX_BUFFER, 0};
      // A buffer is made when its table is first filled and kept for later rebuilds; after a
      // failure the next rebuild that fills this table tries again.
      if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &table.pBuffer))) {
        table.pBuffer = nullptr;
        Console.Printf("FAILED to create CBWorld for EPGrsMgr instance %u", t);
        continue;
      }
    }
    // No box is given, so the whole buffer is copied whatever the count; entries must be at least
    // kTableBytes long.
    if (context) context->UpdateSubresource(table.pBuffer, 0, nullptr, table.entries, 0, 0);
    // Drawing reads these copies, so the worker can refill its own fields while Render goes on
    // using the last upload.
    table.dwRenderCount = table.dwWorkerCount;
    table.hRenderMesh = table.hWorkerMesh;
    any = true;
  }
  m_bHasInstances = any;
  // Cleared only after the last read of the worker fields, since the worker may start overwriting
  // them at once.
  m_bTablesReady.store(false, std::memory_order_release);
  const double took = HighResTimer(4) - started;
  if (took >= kSlowStep) Console.PrintStrDouble("Timeof CGrhouseMgr::RebuildVB == ", took);
}

void CGrhouseMgr::Render(gpu::DeviceContext* context) {
  if (!context || !m_bHasInstances) return;
  PassEvent event(context, "CGrhouseMgr::Render");
  SetInputLayoutOf(context, Fx::InstancedMesh);
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear},
                {kSamplerSlotAnisotropic, Sampler::Anisotropic},
                {kSamplerSlotShadow, Sampler::ShadowComparison},
                {kAnisotropicSlot, g_D3DMain.m_VideoSettings.QualitySlider > kAnisotropicQuality ? Sampler::Anisotropic
                                                                                                 : Sampler::Linear}});
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  BindSceneConstants(context, kVertexPixel, kPixel);
  for (int pass = 1; pass <= 3; ++pass) DrawPass(context, pass);
  SetInputLayoutOf(context, Fx::Mesh);
}

void CGrhouseMgr::DrawPass(gpu::DeviceContext* context, int pass) {
  static constexpr Fx kEffects[] = {Fx::InstancedMesh, Fx::InstancedMeshTree, Fx::MeshTransparentIRTC};
  SetEffect(context, EffectId(kEffects[pass - 1]));
  SetRasterizerState(context, pass == 1, 0, false);
  if (pass == 2) BindMovementParams(context, {gpu::Stage::Vertex});
  if (pass == 3) {
    BindMovementParams(context, {gpu::Stage::Vertex, gpu::Stage::Geometry});
    BindSceneConstants(context, {gpu::Stage::Geometry}, {gpu::Stage::Geometry});
  }
  // -1 means no filter; a DrawInstances of 2 draws only subset 2 of each mesh.
  float only = -1.0f, debug = 0.0f;
  Console.GetVariable("DrawInstances", only);
  Console.GetVariable("Debug", debug);
  for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t) {
    const GrhouseInstanceTable& table = m_pTables[t];
    if (!table.hRenderMesh || !table.dwRenderCount || !table.pBuffer) continue;
    strMesh* mesh = table.hRenderMesh->pStrMesh;
    if (!mesh) {
      Console.PrintStr2(table.hRenderMesh->szFileName, " - no pMesh!");
      continue;
    }
    for (int32_t subset = 0; subset < mesh->dwSubsets; ++subset) {
      if (only >= 0.0f && subset != static_cast<int32_t>(only)) continue;
      strTexture* texture = Renderer.GetTexture(mesh->hSubsetTexture[subset]);
      if (!texture || PassOf(*texture) != pass) continue;
      Renderer.BindMaterialTextures(context, texture, true, false);
      BindCB(context, kPixel, kSlotCBTextureParams, texture->params);
      gpu::Buffer* buffers[2] = {mesh->pVB, table.pBuffer};
      const uint32_t strides[2] = {kMeshVertexBytes, sizeof(GrhouseInstance)};
      // The subset's first vertex is reached through the byte offset, so its indices count from
      // that vertex and the draw's base vertex stays 0. A start of 100 gives 5600 bytes.
      const uint32_t offsets[2] = {static_cast<uint32_t>(mesh->dwSubsetVertexStart[subset]) * kMeshVertexBytes, 0};
      context->IASetVertexBuffers(0, 2, buffers, strides, offsets);
      // Three 4-byte indices a face: a face start of 10 lies 120 bytes in, and the draw's start
      // index stays 0.
      context->IASetIndexBuffer(mesh->pIB, gpu::Format::R32_UINT,
                                static_cast<uint32_t>(mesh->dwSubsetFaceStart[subset]) * 3 * sizeof(uint32_t));
      if (pass == 3 && debug > 2.0f)
        Console.Printf("%s Render RTC subset #%d, face start == %d, face count == %d", table.hRenderMesh->szFileName,
                       subset, mesh->dwSubsetFaceStart[subset], mesh->dwSubsetFaceCount[subset]);
      context->DrawIndexedInstanced(static_cast<uint32_t>(mesh->dwSubsetFaceCount[subset]) * 3, table.dwRenderCount, 0,
                                    0, 0);
    }
  }
  SetRasterizerState(context, true, 0, false);
}

void CGrhouseMgr::RenderAfterScene() { RenderPreview(g_D3DMain.g_pImmediateContext); }

void CGrhouseMgr::RenderPreview(gpu::DeviceContext* context) {
  if (!context || !m_bPreview || !m_hPlanter || !m_hPlanter->bUsed || !m_hPlanter->pStrMesh) return;
  PassEvent event(context, "CGrhouseMgr::RenderPreview");
  SetInputLayoutOf(context, Fx::Mesh);
  SetEffect(context, EffectId(Fx::MeshMenu1));
  SetBlendState(context, 2);
  SetDepthStencilState(context, true, false);
  SetRasterizerState(context, true, 0, false);
  Renderer.BindMeshBuffers(context);
  Renderer.m_TempCB.z = 0.0f;
  Renderer.m_TempCB.w = kPreviewOpacity;
  Renderer.UploadTempCB(context);
  BindCB(context, kPixel, kSlotCBTempCB, Renderer.m_pTempCB);
  // The preview takes its place from the planter object's own transform; instanced planters use
  // only that object's mesh, so moving it leaves them where they are.
  BindObjectWorld(context, m_hPlanter, SubsetDrawRules{});
  strMesh* mesh = m_hPlanter->pStrMesh;
  for (int32_t subset = 0; subset < mesh->dwSubsets; ++subset) {
    Renderer.BindMaterialTextures(context, Renderer.GetTexture(mesh->hSubsetTexture[subset]), true, false);
    MeshMgr.DrawSubset(context, mesh, subset);
  }
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
}
