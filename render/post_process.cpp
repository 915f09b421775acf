#include "render/post_process.h"

#include <array>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "render/d3dmain.h"
#include "render/shader_effects.h"
#include "world/water.h"

EPostProcess PostProcess;

namespace {

// The vertex of the screen quad and the light volumes: a position and a
// texture coordinate.
struct QuadVertex {
  float position[4];
  float uv[2];
};
static_assert(sizeof(QuadVertex) == 24);

gpu::Buffer* CreateBuffer(uint32_t bytes, uint32_t bind, const void* initial, const char* failure) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.usage = initial ? gpu::Usage::Immutable : gpu::Usage::Dynamic;
  desc.bindFlags = bind;
  desc.cpuAccessFlags = initial ? 0 : gpu::CPU_ACCESS_WRITE;
  gpu::SubresourceData data;
  data.sysMem = initial;
  gpu::Buffer* buffer = nullptr;
  if (!device || FAILED(device->CreateBuffer(&desc, initial ? &data : nullptr, &buffer))) {
    Console.Print(failure);
    return nullptr;
  }
  return buffer;
}

// The 36 corners of the twelve triangles of the cube from -1 to 1,
// clockwise seen from outside.
std::array<QuadVertex, 36> CubeVertices() {
  static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {5, 4, 6, 7}, {4, 0, 2, 6}, {1, 5, 7, 3}, {2, 3, 7, 6}, {4, 5, 1, 0}};
  std::array<QuadVertex, 36> out{};
  int n = 0;
  for (const auto& face : kFaces)
    for (int corner : {face[0], face[1], face[2], face[0], face[2], face[3]}) {
      out[n].position[0] = corner & 1 ? 1.0f : -1.0f;
      out[n].position[1] = corner & 2 ? -1.0f : 1.0f;
      out[n].position[2] = corner & 4 ? 1.0f : -1.0f;
      out[n].position[3] = 1.0f;
      ++n;
    }
  return out;
}

// A back-buffer-sized target with its two views; false after logging the
// texture or view that failed.
bool CreateTarget(PostTarget* target, gpu::Format format, const char* const failures[3]) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(g_D3DMain.ScreenWidth);
  desc.height = static_cast<uint32_t>(g_D3DMain.ScreenHeight);
  desc.format = format;
  desc.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  const char* failure = nullptr;
  if (!device || FAILED(device->CreateTexture2D(&desc, nullptr, &target->texture)))
    failure = failures[0];
  else if (FAILED(device->CreateRenderTargetView(target->texture, nullptr, &target->rtv)))
    failure = failures[1];
  else if (FAILED(device->CreateShaderResourceView(target->texture, nullptr, &target->srv)))
    failure = failures[2];
  if (!failure) return true;
  Console.Print(failure);
  return false;
}

void ReleaseTarget(PostTarget* target) {
  SafeRelease(&target->srv);
  SafeRelease(&target->rtv);
  SafeRelease(&target->texture);
}

constexpr QuadVertex kScreenQuad[4] = {
    {{-1, 1, 0, 1}, {0, 0}}, {{1, 1, 0, 1}, {1, 0}}, {{-1, -1, 0, 1}, {0, 1}}, {{1, -1, 0, 1}, {1, 1}}};

}  // namespace

// Of the post-processing resources only those of the deferred lighting are
// made so far: its effects, the light list's buffer, the inverse view, a
// projector's matrices, the screen quad and the light volume with their
// layout, the two scene targets and the HDR target; the chain's own targets
// and buffers follow with the chain.
void EPostProcess::Init(const char*) {
  m_nDeferredPS = LoadEffect("DeferredPS", "PostProcess", nullptr, "DeferredPS", nullptr, nullptr, nullptr);
  m_nDeferredNNPS = LoadEffect("DeferredNNPS", "PostProcess", nullptr, "DeferredNNPS", nullptr, nullptr, nullptr);
  m_nQuadVS = LoadEffect("QuadVS", "PostProcess", "QuadVS", nullptr, nullptr, nullptr, nullptr);
  m_pProjMatrices = CreateBuffer(128, gpu::BIND_CONSTANT_BUFFER, nullptr, "FAILED to create PostProcess::m_pProjMatrices");
  g_pcbInvView = CreateBuffer(112, gpu::BIND_CONSTANT_BUFFER, nullptr, "FAILED to create HDR g_pcbInvView");
  m_pDeferredLights =
      CreateBuffer(sizeof m_DeferredLights, gpu::BIND_CONSTANT_BUFFER, nullptr, "FAILED to create HDR m_pDeferredLights");
  const std::array<QuadVertex, 36> cube = CubeVertices();
  m_pCubeVB = CreateBuffer(sizeof cube, gpu::BIND_VERTEX_BUFFER, cube.data(), "FAILED to create HDR g_pCubeVB");
  m_pQuadVB = CreateBuffer(sizeof kScreenQuad, gpu::BIND_VERTEX_BUFFER, kScreenQuad, "FAILED to create HDR Screen Quad");
  shader::Blob* vs = m_nQuadVS < g_EffectTable.m_dwNumEffects ? g_EffectTable.m_Effects[m_nQuadVS].blobs[0] : nullptr;
  const gpu::InputElementDesc elements[] = {{"POSITION", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 0},
                                            {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 0, 16}};
  if (!vs || !g_D3DMain.g_pd3dDevice ||
      FAILED(g_D3DMain.g_pd3dDevice->CreateInputLayout(elements, 2, vs->GetBufferPointer(), vs->GetBufferSize(),
                                                       &m_pQuadLayout))) {
    m_pQuadLayout = nullptr;
    Console.Print("FAILED to create PostProcess Quad layout");
  }
  static constexpr const char* kSceneFailures[3] = {"FAILED to create PostProcess def target texture2D!",
                                                    "FAILED to create PostProcess def target RTV texture2D!",
                                                    "FAILED to create PostProcess def target RV texture2D!"};
  static constexpr const char* kHDRFailures[3] = {"FAILED to create HDR target texture2D!",
                                                  "FAILED to create HDR target RTV texture2D!",
                                                  "FAILED to create HDR target RV texture2D!"};
  for (PostTarget& target : m_SceneTargets)
    if (!CreateTarget(&target, gpu::Format::R8G8B8A8_UNORM, kSceneFailures)) return;
  if (!g_D3DMain.FastRender) CreateTarget(&m_HDRTarget, gpu::Format::R16G16B16A16_FLOAT, kHDRFailures);
}

void EPostProcess::Release() {
  for (gpu::Buffer** buffer : {&m_pDeferredLights, &m_pProjMatrices, &g_pcbInvView, &m_pCubeVB, &m_pQuadVB})
    SafeRelease(buffer);
  SafeRelease(&m_pQuadLayout);
  for (PostTarget& target : m_SceneTargets) ReleaseTarget(&target);
  ReleaseTarget(&m_HDRTarget);
  m_nQuadVS = m_nDeferredPS = m_nDeferredNNPS = kNoEffect;
}

void EPostProcess::OnEnterWorld() {}
void EPostProcess::OnLeaveWorld() {}
void EPostProcess::UpdateSunFlare() {}
void EPostProcess::RenderAO(gpu::DeviceContext*) {}

// The scene is still drawn straight into the back buffer, so the chain's
// end is that of the reduced path: over the back buffer and its depth, the
// water, the sky pass and the effects pass.
void EPostProcess::Render(gpu::DeviceContext* context) {
  Water.Render(context);
  Engine.RenderSkyPass(context);
  Engine.RenderEffectsPass(context);
}
