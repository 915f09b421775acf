/*
 * Sets up and frees the GPU objects of the screen effects, reads the tone-map parameters from a
 * script and computes the sun's constants for each frame. Init reads the script into g_Settings
 * and then creates the effects, buffers and targets; m_bSetupComplete turns true only when that
 * runs to its end, which comes earlier in fast render. Release undoes it and copes with a setup
 * that stopped halfway. Between the two, OnEnterWorld and OnLeaveWorld bracket each world with the
 * occlusion context and two texture numbers.
 */
#include "render/post_process.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/settings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "engine/world_mgr.h"
#include "platform/ssao/ssao.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "world/env.h"
#include "world/water.h"

EPostProcess PostProcess;

namespace {

// The vertex of the screen quad and the light volumes: a position and a
// texture coordinate.
struct QuadVertex {
  float position[4];
  float uv[2];
};
// The input layout puts the texture coordinate at byte 16, after four floats, and 24 is the
// stride; padding or a reordered member would break both.
static_assert(sizeof(QuadVertex) == 24);

// The initial data decides the kind: with it the buffer is immutable, without it dynamic and
// written by the CPU later. The caller owns the result, or gets null after the failure is logged.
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
  // A corner number is three bits: 1 means x is 1, 2 means y is -1, 4 means z is 1. Corner 5 is
  // thus (1, 1, 1), and the first face, 0, 1, 3, 2, is the one at z -1.
  static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {5, 4, 6, 7}, {4, 0, 2, 6}, {1, 5, 7, 3}, {2, 3, 7, 6}, {4, 5, 1, 0}};
  std::array<QuadVertex, 36> out{};
  int n = 0;
  // Splits each face along the diagonal from its first to its third corner; both triangles keep
  // the face's winding. The texture coordinates stay zero.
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

// A target with its two views; false after logging the texture or view
// that failed (`index` >= 0 is added to the line).
bool CreateTarget(PostTarget* target, uint32_t width, uint32_t height, gpu::Format format,
                  const char* const failures[3], int index = -1) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = format;
  desc.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
  // Each step needs the texture made by the first, and the messages are in the order of the steps.
  // On a failure the finished pieces stay in the target until ReleaseTarget frees them.
  const char* failure = nullptr;
  if (!device || FAILED(device->CreateTexture2D(&desc, nullptr, &target->texture)))
    failure = failures[0];
  else if (FAILED(device->CreateRenderTargetView(target->texture, nullptr, &target->rtv)))
    failure = failures[1];
  else if (FAILED(device->CreateShaderResourceView(target->texture, nullptr, &target->srv)))
    failure = failures[2];
  if (!failure) return true;
  if (index < 0) {
    Console.Print(failure);
  } else {
    // For numbered targets, so the fourth tone-map texture logs its message followed by 3.
    Console.Printf("%s %d", failure, index);
  }
  return false;
}

// The screen size is read at this moment; after a change of size the targets must be released and
// created again.
bool CreateScreenTarget(PostTarget* target, gpu::Format format, const char* const failures[3]) {
  return CreateTarget(target, static_cast<uint32_t>(g_D3DMain.ScreenWidth),
                      static_cast<uint32_t>(g_D3DMain.ScreenHeight), format, failures);
}

void ReleaseTarget(PostTarget* target) {
  SafeRelease(&target->srv);
  SafeRelease(&target->rtv);
  SafeRelease(&target->texture);
}

bool CreateSampler(gpu::Filter filter, gpu::SamplerState** sampler, const char* failure) {
  gpu::SamplerDesc desc;
  desc.filter = filter;
  // Clamping makes a filter that reaches past the border repeat the edge texel, where wrapping
  // would bring in the opposite side of the screen.
  desc.addressU = desc.addressV = desc.addressW = gpu::AddressMode::Clamp;
  if (g_D3DMain.g_pd3dDevice && SUCCEEDED(g_D3DMain.g_pd3dDevice->CreateSamplerState(&desc, sampler))) return true;
  *sampler = nullptr;
  Console.Print(failure);
  return false;
}

// Already in clip space, so no matrix is needed. The corners run in triangle-strip order, and v
// grows downwards while y grows upwards.
constexpr QuadVertex kScreenQuad[4] = {
    {{-1, 1, 0, 1}, {0, 0}}, {{1, 1, 0, 1}, {1, 0}}, {{-1, -1, 0, 1}, {0, 1}}, {{1, -1, 0, 1}, {1, 1}}};

// The position in this list is the effect's number: CreateResources loads entry i into
// m_nEffects[i], so the order must follow the FX_ constants, with QuadVS at FX_QuadVS.
constexpr const char* kEffectNames[kPostEffects] = {
    "DownScale2x2_Lum", "DownScale3x3", "Copy",         "FinalCombine",         "DownScale3x3_BrightPass",
    "Bloom",            "SunFlarePS",   "SunRaysPS",    "DeferredPS",           "DeferredPSFastRender",
    "DeferredNNPS",     "HDRPS",        "QuadVS"};

// The script lines that set a tone-map parameter.
struct ToneMapKey {
  const char* keyword;
  // A pointer to the member lets one loop store any of the parameters, so a new one needs only a
  // row in the table.
  float EngineSettings::* value;
};
constexpr ToneMapKey kToneMapKeys[] = {
    {"CineLinearWhite", &EngineSettings::CineLinearWhite}, {"CineA", &EngineSettings::CineA},
    {"CineB", &EngineSettings::CineB}, {"CineC", &EngineSettings::CineC}, {"CineD", &EngineSettings::CineD},
    {"CineE", &EngineSettings::CineE}, {"CineF", &EngineSettings::CineF}};

constexpr size_t kToneMapLine = 512;

}  // namespace

// Marks each effect as not loaded, the same state Release leaves behind.
EPostProcess::EPostProcess() {
  for (uint32_t& effect : m_nEffects) effect = kNoEffect;
}

// A script that cannot be opened does not stop the setup: ReadToneMap just returns, and the
// resources are still created.
void EPostProcess::Init(const char* toneMapScript) {
  ReadToneMap(toneMapScript);
  CreateResources();
}

void EPostProcess::ReadToneMap(const char* toneMapScript) {
  // Without the script the parameters keep the values g_Settings already had.
  if (!FileMgr.OpenTextFile("GameData", toneMapScript)) return;
  char line[kToneMapLine + 1];
  while (!FileMgr.TextFileEof()) {
    // Emptied first, so a read that delivers nothing is parsed as a blank line and not as the
    // previous one.
    line[0] = 0;
    FileMgr.ReadTextLine(line, kToneMapLine);
    // The word after the keyword: a line "CineB 0.3" sets CineB to 0.3. If a keyword comes twice,
    // the later line wins.
    const std::string value = GetWord(line, 1);
    for (const ToneMapKey& key : kToneMapKeys)  // a keyword without its value changes nothing
      if (!value.empty() && IsKeyword(line, key.keyword)) g_Settings.*key.value = ReadFloat(value);
  }
  FileMgr.CloseTextFile();
}

// Creates everything in order and returns at the first failure of an effect, layout, sampler,
// target or buffer of the checked table. It does not free what an earlier call made, so Release
// must come before a second call.
void EPostProcess::CreateResources() {
  // Cleared first, so each early return below leaves the setup marked as incomplete.
  m_bSetupComplete = false;
  // UpdateSunFlare copies a whole CBSunFlareData into this buffer, so the 64 bytes must cover that
  // struct.
  m_pSunFlare = CreateBuffer(64, gpu::BIND_CONSTANT_BUFFER, nullptr, "FAILED to create PostProcess::m_pSunFlare");
  m_pProjMatrices = CreateBuffer(128, gpu::BIND_CONSTANT_BUFFER, nullptr, "FAILED to create PostProcess::m_pProjMatrices");

  for (int i = 0; i < kPostEffects; ++i) {
    // QuadVS is the one vertex shader in the list; the others pass their name as the pixel entry
    // instead.
    const bool vertex = i == FX_QuadVS;
    m_nEffects[i] = LoadEffect(kEffectNames[i], "PostProcess", vertex ? kEffectNames[i] : nullptr,
                               vertex ? nullptr : kEffectNames[i], nullptr, nullptr, nullptr);
    if (m_nEffects[i] == kNoEffect) return;
  }
  // An input layout is checked against the compiled vertex shader's inputs, so QuadVS has to be
  // loaded before this point.
  shader::Blob* vs = g_EffectTable.m_Effects[m_nEffects[FX_QuadVS]].blobs[0];
  const gpu::InputElementDesc elements[] = {{"POSITION", 0, gpu::Format::R32G32B32A32_FLOAT, 0, 0},
                                            {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 0, 16}};
  if (!vs || !g_D3DMain.g_pd3dDevice ||
      FAILED(g_D3DMain.g_pd3dDevice->CreateInputLayout(elements, 2, vs->GetBufferPointer(), vs->GetBufferSize(),
                                                       &m_pQuadLayout))) {
    m_pQuadLayout = nullptr;
    Console.Print("FAILED to create PostProcess Quad layout");
    return;
  }

  if (!CreateSampler(gpu::Filter::MinMagMipLinear, &m_pSamplerLinear, "FAILED to create HDR sampler linear") ||
      !CreateSampler(gpu::Filter::MinMagMipPoint, &m_pSamplerPoint, "FAILED to create HDR sampler point"))
    return;

  struct ConstantBuffer {
    gpu::Buffer** buffer;
    uint32_t bytes;
    const char* failure;
  };
  // D3D11 takes constant buffers only in multiples of 16 bytes, so a change to m_DeferredLights
  // must keep its size to that.
  const ConstantBuffer constants[] = {
      {&g_pcbBloom, 480, "FAILED to create HDR g_pcbBloom"},
      {&g_pcbInvView, 112, "FAILED to create HDR g_pcbInvView"},
      {&m_pDeferredLights, sizeof m_DeferredLights, "FAILED to create HDR m_pDeferredLights"},
      {&m_pcbFXAA, 16, "FAILED to create PostProcess m_pcbFXAA"}};
  for (const ConstantBuffer& c : constants)
    if (!(*c.buffer = CreateBuffer(c.bytes, gpu::BIND_CONSTANT_BUFFER, nullptr, c.failure))) return;

  m_pQuadVB = CreateBuffer(sizeof kScreenQuad, gpu::BIND_VERTEX_BUFFER, kScreenQuad, "FAILED to create HDR Screen Quad");
  const std::array<QuadVertex, 36> cube = CubeVertices();
  // The vertices are copied while the buffer is created, so the local array need not outlive the
  // call.
  m_pCubeVB = CreateBuffer(sizeof cube, gpu::BIND_VERTEX_BUFFER, cube.data(), "FAILED to create HDR g_pCubeVB");

  static constexpr const char* kSceneFailures[3] = {"FAILED to create PostProcess def target texture2D!",
                                                    "FAILED to create PostProcess def target RTV texture2D!",
                                                    "FAILED to create PostProcess def target RV texture2D!"};
  for (PostTarget& target : m_SceneTargets)
    if (!CreateScreenTarget(&target, gpu::Format::R8G8B8A8_UNORM, kSceneFailures)) return;
  // Fast render is complete with the scene targets. The HDR, occlusion, bloom and tone-map targets
  // below then stay uncreated, and code that uses them must not run in this mode.
  if (g_D3DMain.FastRender) {
    m_bSetupComplete = true;
    return;
  }

  static constexpr const char* kHDRFailures[3] = {"FAILED to create HDR target texture2D!",
                                                  "FAILED to create HDR target RTV texture2D!",
                                                  "FAILED to create HDR target RV texture2D!"};
  static constexpr const char* kPostFailures[3] = {"FAILED to create PostProcess target texture2D!",
                                                   "FAILED to create PostProcess target RTV texture2D!",
                                                   "FAILED to create PostProcess target RV texture2D!"};
  static constexpr const char* kColourFailures[3] = {"FAILED to create PostProcess color texture2D 0!",
                                                     "FAILED to create PostProcess color RTV texture2D!",
                                                     "FAILED to create PostProcess color RV texture2D!"};
  if (!CreateScreenTarget(&m_HDRTarget, gpu::Format::R16G16B16A16_FLOAT, kHDRFailures)) return;
  m_HDRTarget.texture->GetDesc(&m_HDRTargetDesc);
  if (!CreateScreenTarget(&m_PostTarget, gpu::Format::R8G8B8A8_UNORM, kPostFailures) ||
      !CreateScreenTarget(&m_AOTarget, gpu::Format::R8_UNORM, kPostFailures) ||
      !CreateScreenTarget(&m_PostColourTarget, gpu::Format::R8G8B8A8_UNORM, kColourFailures))
    return;
  // No occlusion until the first ambient-occlusion pass.
  constexpr float kUnoccluded[4] = {1, 1, 1, 1};
  // A new texture has no defined contents; white, which reads as 1, stands for no darkening.
  if (g_D3DMain.g_pImmediateContext) g_D3DMain.g_pImmediateContext->ClearRenderTargetView(m_AOTarget.rtv, kUnoccluded);
  const uint32_t width = static_cast<uint32_t>(g_D3DMain.ScreenWidth);
  const uint32_t height = static_cast<uint32_t>(g_D3DMain.ScreenHeight);
  // Half the screen in both directions, rounded down: 960 by 540 for a screen of 1920 by 1080.
  for (PostTarget& target : m_SunRaysTargets)
    if (!CreateTarget(&target, width / 2, height / 2, gpu::Format::R8G8B8A8_UNORM, kColourFailures)) return;

  static constexpr const char* kToneMapFailures[3] = {"Failed to create g_apTexToneMap11",
                                                      "Failed to create g_apTexToneMapRTV11",
                                                      "Failed to create g_apTexToneMapRV11"};
  static constexpr const char* kBloomFailures[3] = {"Failed to create g_apTexBloom11", "Failed to create g_apTexBloomRTV11",
                                                    "Failed to create g_apTexBloomRV11"};
  static constexpr const char* kBrightFailures[3] = {"Failed to create g_pTexBrightPass11",
                                                     "Failed to create g_pTexBrightPassRTV11",
                                                     "Failed to create g_pTexBrightPassRV11"};
  // The sides go 1, 3, 9, 27 and so on, so each texture has a third of the next one's side, and
  // texture 0 is a single texel.
  uint32_t side = 1;
  for (int i = 0; i < kToneMapTextures; ++i, side *= 3)
    if (!CreateTarget(&g_apTexToneMap11[i], side, side, gpu::Format::R32_FLOAT, kToneMapFailures, i)) return;
  // A sixth of the width and a quarter of the height, as for the bright-pass target below: 320 by
  // 270 at 1920 by 1080.
  for (int i = 0; i < kBloomTextures; ++i)
    if (!CreateTarget(&g_apTexBloom11[i], width / 6, height / 4, gpu::Format::R8G8B8A8_UNORM, kBloomFailures, i))
      return;
  if (!CreateTarget(&g_pTexBrightPass11, width / 6, height / 4, gpu::Format::R8G8B8A8_UNORM, kBrightFailures)) return;
  m_bSetupComplete = true;
}

void EPostProcess::Release() {
  // A program that ends inside a world never leaves it: without this the
  // occlusion passes' GPU objects would outlive the device.
  if (m_pAOContext) m_pAOContext->Release();
  // Nulled so that a later OnLeaveWorld or Release does not release the context twice.
  m_pAOContext = nullptr;
  for (gpu::Buffer** buffer : {&m_pSunFlare, &m_pProjMatrices, &g_pcbBloom, &g_pcbInvView, &m_pDeferredLights,
                               &m_pcbFXAA, &m_pCubeVB, &m_pQuadVB})
    SafeRelease(buffer);
  SafeRelease(&m_pQuadLayout);
  SafeRelease(&m_pSamplerLinear);
  SafeRelease(&m_pSamplerPoint);
  for (PostTarget* target : {&m_SceneTargets[0], &m_SceneTargets[1], &m_HDRTarget, &m_PostTarget, &m_AOTarget,
                             &m_PostColourTarget, &m_SunRaysTargets[0], &m_SunRaysTargets[1], &g_pTexBrightPass11})
    ReleaseTarget(target);
  for (PostTarget& target : g_apTexToneMap11) ReleaseTarget(&target);
  for (PostTarget& target : g_apTexBloom11) ReleaseTarget(&target);
  m_HDRTargetDesc = {};
  // Only the numbers are forgotten here; the effects themselves stay in g_EffectTable.
  for (uint32_t& effect : m_nEffects) effect = kNoEffect;
  m_bSetupComplete = false;
}

// The ambient-occlusion context (not in fast render), and the textures the
// chain reads in place of inputs that are off (black) and for the final
// combine (the vignette).
void EPostProcess::OnEnterWorld() {
  if (!g_D3DMain.FastRender) {
    // The library allocates through these callbacks. The nothrow form hands it null when memory
    // runs out, so no exception passes through its code.
    const ssao::CustomHeap heap{[](size_t bytes) { return ::operator new(bytes, std::nothrow); },
                                [](void* memory) { ::operator delete(memory); }};
    if (ssao::GFSDK_SSAO_CreateContext_D3D11(g_D3DMain.g_pd3dDevice, &m_pAOContext, &heap, ssao::kInterfaceVersion) !=
        ssao::Status::Ok)
      m_pAOContext = nullptr;
  }
  m_nBlackTexture = Renderer.AddTexture("system_black.dds", false);
  m_nVignetteTexture = Renderer.AddTexture("hud_vignette.dds", false);
}

void EPostProcess::OnLeaveWorld() {
  if (m_pAOContext) m_pAOContext->Release();
  m_pAOContext = nullptr;
  // The textures were added to the Renderer, so just their numbers are dropped here and
  // OnEnterWorld asks for them again.
  m_nBlackTexture = m_nVignetteTexture = 0;
}
// The sun's place on the screen (10, 10 while it is behind the camera) and
// the flare and sun-ray constants, once a frame.
void EPostProcess::UpdateSunFlare() {
  const math::Float3 camera = Camera.m_vPosition;
  // The light direction points away from the sun, so going against it from the camera gives a
  // point towards the sun. As the point moves with the camera, its place on the screen depends on
  // the view direction alone.
  const math::Float3 sun = camera - Env.m_vSkyLightDir;
  CBSunFlareData flare{};
  // Screen positions run from 0 to 1, so 10 lies far off the screen.
  flare.vSunPosition[0] = flare.vSunPosition[1] = 10.0f;
  const math::Float4 p = math::Vector4Transform({sun.x, sun.y, sun.z, 1.0f},
                                                math::MatrixMultiply(Camera.m_mView, Camera.m_mProjection));
  // The sun counts as behind when a step along the view direction leads away from it. If both
  // vectors have length 1, that holds from more than 60 degrees off the view axis.
  const bool behind = math::Length(camera + Camera.m_vForward - sun) > math::Length(camera - sun);
  // The projection divides by w, so a zero w also leaves the sun at 10, 10.
  if (!behind && p.w != 0.0f) {
    // Maps the range -1 to 1 onto 0 to 1, with y turned over because screen coordinates grow
    // downwards: 0.5 on both axes becomes 0.75 and 0.25.
    flare.vSunPosition[0] = 0.5f + 0.5f * p.x / p.w;
    flare.vSunPosition[1] = 0.5f - 0.5f * p.y / p.w;
  }
  flare.fSunOne = 1.0f;
  flare.vSkyLight[0] = Env.m_vSkyLightColor.x;
  flare.vSkyLight[1] = Env.m_vSkyLightColor.y;
  flare.vSkyLight[2] = Env.m_vSkyLightColor.z;
  flare.fSampleCount = 30.0f;
  flare.fExposure = 1.0f;
  flare.fSunDistance = 4700.0f;
  flare.fDecay = 0.986f;
  flare.fWeight = 0.009f;
  // Worse weather fades the flare: at 0.25 three quarters of the setting remain, at 1 nothing. The
  // clamp keeps values outside 0 to 1 from making it negative or stronger than the setting.
  flare.fFlare = g_Settings.SunFlareMultiplier * (1.0f - std::clamp(Env.m_fWeather, 0.0f, 1.0f));
  // One divided by the sample count above; the two must be changed together.
  flare.fSampleStep = 1.0f / 30.0f;
  flare.fGamma = g_Settings.gamma + 0.5f;
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, m_pSunFlare, &flare, sizeof flare, "m_pSunFlare");
}
