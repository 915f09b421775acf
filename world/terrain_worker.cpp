// The terrain's mesh buffers and its worker: the main thread asks for a
// rebuild, the worker builds the CPU arrays under the terrain mutex, and
// the render step takes the result over under the same mutex. The request
// and result words are the only coordination besides that mutex.
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/sky_projector.h"
#include "world/terrain.h"

namespace {

constexpr uint32_t kRenderParamsBytes = 96;
constexpr uint32_t kAlbedoParamsBytes = 48;
constexpr int32_t kFullRebuild = 1, kNearRebuild = 2;

// A default-usage buffer bound as `bind`, holding `data` from the start
// when it is given; null on failure.
gpu::Buffer* CreateBuffer(uint32_t bytes, uint32_t bind, const void* data, gpu::Usage usage = gpu::Usage::Default,
                          uint32_t cpuAccess = 0) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device) return nullptr;
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.usage = usage;
  desc.bindFlags = bind;
  desc.cpuAccessFlags = cpuAccess;
  gpu::SubresourceData initial;
  initial.sysMem = data;
  gpu::Buffer* buffer = nullptr;
  if (FAILED(device->CreateBuffer(&desc, data ? &initial : nullptr, &buffer))) return nullptr;
  return buffer;
}

}  // namespace

void TerrainViewSnapshot::Publish(const TerrainView& view) {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_View = view;
}

TerrainView TerrainViewSnapshot::Read() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_View;
}

TerrainView ETerrain::CurrentView() const {
  TerrainView view;
  view.vCamera = Camera.m_vPosition;
  view.fFar = Camera.m_fFar;
  view.vPlayer = Player.m_vPosition;
  view.fQualitySlider = g_D3DMain.m_VideoSettings.QualitySlider;
  view.bFastRender = g_D3DMain.FastRender;
  view.bQuit = Engine.m_bQuit;
  return view;
}

void ETerrain::AllocateMeshes() {
  for (TerrainMesh* mesh : {&m_FarMesh, &m_EnvMesh, &m_InnerMesh, &m_DetailMesh, &m_ZMesh}) {
    if (mesh->pVertices) continue;
    mesh->pVertices = std::make_unique<TerrainVertex[]>(mesh->dwVertexCapacity);
    mesh->pIndices = std::make_unique<uint32_t[]>(mesh->dwIndexCapacity);
  }
}

void ETerrain::CreateBuffers() {
  if (!m_dwLength || !m_dwWidth) return;
  AllocateMeshes();
  struct Made {
    gpu::Buffer** buffer;
    uint32_t bytes, bind;
    const void* data;
    const char* failure;
  };
  const Made meshes[] = {
      {&m_pVertexBuffer, m_FarMesh.VertexBytes(), gpu::BIND_VERTEX_BUFFER, m_FarMesh.pVertices.get(),
       "FAILED  to create ETerrain vertex buffer!"},
      {&m_pIndexBuffer, m_FarMesh.IndexBytes(), gpu::BIND_INDEX_BUFFER, m_FarMesh.pIndices.get(),
       "FAILED  to create ETerrain index buffer!"},
      {&m_pVertexBufferE, m_EnvMesh.VertexBytes(), gpu::BIND_VERTEX_BUFFER, m_EnvMesh.pVertices.get(),
       "FAILED  to create ETerrain vertexE buffer!"},
      {&m_pIndexBufferE, m_EnvMesh.IndexBytes(), gpu::BIND_INDEX_BUFFER, m_EnvMesh.pIndices.get(),
       "FAILED  to create ETerrain indexE buffer!"},
  };
  // The fast render mode draws no environment mesh.
  const size_t made = g_D3DMain.FastRender ? 2 : 4;
  for (size_t i = 0; i < made; ++i) {
    *meshes[i].buffer = CreateBuffer(meshes[i].bytes, meshes[i].bind, meshes[i].data);
    if (!*meshes[i].buffer) {
      Console.Print(meshes[i].failure);
      return;
    }
  }
  m_pRenderParams = CreateBuffer(kRenderParamsBytes, gpu::BIND_CONSTANT_BUFFER, nullptr, gpu::Usage::Dynamic,
                                 gpu::CPU_ACCESS_WRITE);
  if (!m_pRenderParams) {
    Console.Print("FAILED  to create ETerrain RenderParams buffer!");
    return;
  }
  m_pCPAlbedoParams = CreateBuffer(kAlbedoParamsBytes, gpu::BIND_CONSTANT_BUFFER, nullptr);
  if (!m_pCPAlbedoParams) {
    Console.Print("FAILED  to create ETerrain m_pCPAlbedoParams buffer!");
    return;
  }
  UpdateAlbedoParams();
}

void ETerrain::ReleaseBuffers() {
  for (gpu::Buffer** buffer :
       {&m_pVertexBuffer, &m_pIndexBuffer, &m_pVertexBufferE, &m_pIndexBufferE, &m_pRenderParams, &m_pCPAlbedoParams})
    SafeRelease(buffer);
}

void ETerrain::CreateNearBuffers() {
  AllocateMeshes();
  struct Near {
    gpu::Buffer** buffer;
    const TerrainMesh& mesh;
    bool vertices;
    const char* failure;
  };
  const Near buffers[] = {
      {&m_pVBIn, m_InnerMesh, true, "Failed to create ETerrain m_pVBIn "},
      {&m_pIBIn, m_InnerMesh, false, "Failed to create ETerrain m_pIBIn "},
      {&m_pVB, m_DetailMesh, true, "Failed to create ETerrain m_pVB "},
      {&m_pIB, m_DetailMesh, false, "Failed to create ETerrain m_pIB "},
      {&m_pVBZ, m_ZMesh, true, "Failed to create ETerrain m_pVBZ "},
      {&m_pIBZ, m_ZMesh, false, "Failed to create ETerrain m_pIBZ "},
  };
  for (const Near& n : buffers) {
    if (*n.buffer) continue;
    const HRESULT hr = n.vertices
                           ? g_D3DMain.CreateVertexBuffer(n.mesh.VertexBytes(), n.buffer, gpu::Usage::Default, 0)
                           : g_D3DMain.CreateIndexBuffer(n.mesh.IndexBytes(), n.buffer, gpu::Usage::Default, 0);
    if (FAILED(hr)) Console.PrintStrUint(n.failure, n.vertices ? n.mesh.dwVertexCapacity : n.mesh.dwIndexCapacity);
  }
  CreateDeformationTarget();
  m_dwCurrentSectorX = 9999;  // the detailed sectors are chosen afresh
  // And no window was taken over yet: the last world's would shift the fresh
  // target's flat ground over the loaded image as if the player had moved.
  m_dwLastWindowX = m_dwLastWindowZ = 9999;
}

void ETerrain::ThreadUpdate() {
  ++m_nThreadTicks;
  m_BuildView = m_View.Read();
  if (m_BuildView.bQuit || !m_pVertexBuffer || !m_pIndexBuffer || !m_dwWidth || !m_dwLength) return;
  const int32_t request = m_iRebuildRequest;
  if (request == 0 || m_iRebuildResult != 0) return;
  uint32_t column = 0, row = 0;
  GetSector(&m_BuildView.vPlayer, &column, &row);
  if (request == kNearRebuild) {
    BuildNearMeshes();
    m_iRebuildResult = kNearRebuild;
  } else if (column > 1 && row > 1 && column + 1 < m_dwTerrainPhysicsW && row + 1 < m_dwTerrainPhysicsL) {
    BuildFarMesh();
    BuildEnvMesh();
    BuildNearMeshes();
    BuildDeformationImage();
    m_iRebuildResult = kFullRebuild;
  }
  m_iRebuildRequest = 0;
}

void ETerrain::UploadMesh(gpu::DeviceContext* context, const TerrainMesh& mesh, gpu::Buffer* vb,
                          gpu::Buffer* ib) const {
  if (!mesh.pVertices) return;
  // A buffer whose creation failed is passed over rather than written through.
  if (vb) context->UpdateSubresource(vb, 0, nullptr, mesh.pVertices.get(), 0, 0);
  if (ib) context->UpdateSubresource(ib, 0, nullptr, mesh.pIndices.get(), 0, 0);
}

void ETerrain::CheckIfRebuild(gpu::DeviceContext* context) {
  const int32_t result = m_iRebuildResult;
  if (result == 0 || !context) return;
  Debug.StartTimeMeasure();
  const auto uploadNear = [&] {
    UploadMesh(context, m_InnerMesh, m_pVBIn, m_pIBIn);
    UploadMesh(context, m_DetailMesh, m_pVB, m_pIB);
    UploadMesh(context, m_ZMesh, m_pVBZ, m_pIBZ);
  };
  if (result == kNearRebuild) {
    for (TerrainMesh* mesh : {&m_InnerMesh, &m_DetailMesh, &m_ZMesh}) mesh->Render = mesh->Build;
    uploadNear();
    m_iRebuildResult = 0;
    Debug.LogTimeMeasure("Timeof Terrain CheckIfRebuild D/DZ: ");
    return;
  }
  UploadMesh(context, m_FarMesh, m_pVertexBuffer, m_pIndexBuffer);
  if (m_pVertexBufferE && m_pIndexBufferE) UploadMesh(context, m_EnvMesh, m_pVertexBufferE, m_pIndexBufferE);
  uploadNear();
  // The marks already drawn are kept in the backup before the worker's
  // image replaces the target.
  if (m_pDefTarget && m_pDefTargetBackup) {
    context->CopyResource(m_pDefTargetBackup, m_pDefTarget);
    if (m_pDeformationImage)
      context->UpdateSubresource(m_pDefTarget, 0, nullptr, m_pDeformationImage.get(), kDeformationSide, 0);
    ShiftDeformationTarget(context);
  }
  // Copied here, under the mutex: the worker's next full build rewrites the
  // window while the stamps are drawn, and the target holds this one.
  m_vTargetWindowCentre = m_vWindowCentre;
  m_dwLastWindowX = m_dwCurrentSectorX;
  m_dwLastWindowZ = m_dwCurrentSectorZ;
  for (TerrainMesh* mesh : {&m_FarMesh, &m_EnvMesh, &m_InnerMesh, &m_DetailMesh, &m_ZMesh})
    mesh->Render = mesh->Build;
  m_iRebuildResult = 0;
  SkyProjector.m_bUpdateFar = true;  // the terrain's shadows are drawn again
  if (g_Settings.Debug) Console.Print("exit Terrain Rebuild");
  Debug.LogTimeMeasure("Timeof Terrain CheckIfRebuild: ");
}
