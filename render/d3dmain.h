#pragma once
// The Direct3D 11 device and swap chain of the whole program, the video
// settings ("save\video.cfg"), the frame render, and the buffer services
// every renderer part uses.
#include <cstdint>
#include <functional>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/display.h"
#include "platform/os/result.h"
#include "platform/os/thread.h"
#include "platform/os/window.h"

constexpr uint32_t MAX_RESOLUTIONS = 512;
constexpr int32_t kVideoSettingsVersion = 20;
constexpr uint32_t kVideoSettingsBytes = 77;
// Adapters with less dedicated memory run the reduced rendering mode.
constexpr uint32_t kFastRenderBelowMB = 920;

// The video settings, in the order of the file.
struct VideoSettings {
  int32_t ScreenWidth = 1280, ScreenHeight = 720;  // requested mode; 0 x 0 asks for the largest
  int32_t ReservedInt = 0;
  bool DrawNotImportant = false;
  bool HighPresetFlag = false;
  bool ReservedFlag = false;
  int32_t TextureDetailA = 0, ReservedLevelA = 0, TextureDetailB = 0, ReservedLevelB = 0;
  int32_t ObjectDistanceLevel = 0;
  uint8_t DrawShadows = 1;
  bool DrawGrass = true, DrawBirds = true, DrawDust = true;
  uint8_t AOEnable = 1;
  bool SunRays = true, PlayerOptionA = false, DrawBlooms = true, FxaaEnable = true, DrawMirrors = false;
  bool DetailedRain = true;
  int32_t VegetationDetail = 2;
  uint8_t Windowed = 0, PlayerOptionB = 0, Autosave = 0;
  int32_t TerrainDetail = 0, EnvProbeQuality = 0;
  float QualitySlider = -1.0f;
  bool InvertMouse = false, VSync = true, DepthOfField = false;
  int32_t VegetationDetail2 = 2;  // set by the presets, not stored
};

struct DisplayMode {
  uint32_t width = 0, height = 0;
  char text[32] = {};  // "%ux%u"
};

// The shared samplers, in creation order.
enum class Sampler { Point, Linear, LinearClamp, Anisotropic, ShadowComparison, AnisotropicSharp, Count };

// A worker's rebuilt data taken over by the frame: when `pending` says a
// result is ready and `mutex` can be had within 1 ms, `upload` runs under it.
// The workers' managers fill these in when their threads start.
struct WorkerHandOver {
  os::Mutex* mutex = nullptr;
  std::function<bool()> pending;
  std::function<void()> upload;
};

class D3DMain {
 public:
  // --- video settings ---
  // True when the file was read; otherwise the defaults are applied and
  // written, and false is returned.
  bool LoadVideoSettings();
  void SaveVideoSettings();
  // Fills the detail fields from one slider value 0..1; nothing outside it.
  void ApplyQualityPreset(float q);

  // --- device ---
  // Adapter, modes, device, swap chain, back-buffer view, depth buffer and
  // samplers; negative when the program cannot go on.
  HRESULT InitDevice();
  void ReleaseDevice();
  // Every window message comes here first: keys go to the engine, the
  // window timer polls the input devices.
  void HandleWindowMessage(os::WindowHandle window, uint32_t message, os::WPARAM wParam, os::LPARAM lParam);
  void OnResize();
  void OnSetFocus();

  // --- frame ---
  // The frame render, the application frame's (engine/frame/frame_render.cpp).
  void Render();
  // Once per accepted frame: counts the engine's frame number and starts
  // the frame's map count.
  void ResetFrameCounters();

  // --- buffers ---
  // Fills a dynamic buffer whole with a write-discard map and counts it;
  // nothing for a null buffer or no bytes.
  void MapAndCopy(gpu::DeviceContext* context, gpu::Buffer* buffer, const void* source, uint32_t bytes,
                  const char* label);
  // -1 for a null buffer or out; else the map's result, with *data null on failure.
  int MapDiscard(gpu::DeviceContext* context, gpu::Buffer* buffer, void** data);
  void Unmap(gpu::DeviceContext* context, gpu::Buffer* buffer);
  HRESULT CreateVertexBuffer(uint32_t bytes, gpu::Buffer** buffer, gpu::Usage usage, uint32_t cpuAccess);
  HRESULT CreateIndexBuffer(uint32_t bytes, gpu::Buffer** buffer, gpu::Usage usage, uint32_t cpuAccess);
  // A dynamic constant buffer the CPU writes (an object's `CBRash`).
  HRESULT CreateDynamicConstantBuffer(uint32_t bytes, gpu::Buffer** buffer);

  VideoSettings m_VideoSettings;

  // The device and what was made with it.
  gpu::Adapter* pAdapter = nullptr;
  gpu::Device* g_pd3dDevice = nullptr;
  gpu::DeviceContext* g_pImmediateContext = nullptr;
  gpu::SwapChain* g_pSwapChain = nullptr;
  gpu::FeatureLevel m_FeatureLevel = gpu::FeatureLevel::Level_11_0;
  gpu::RenderTargetView* g_pRenderTargetView = nullptr;
  gpu::Texture2D* g_pDepthStencil = nullptr;
  gpu::DepthStencilView* g_pDepthStencilView = nullptr;
  gpu::ShaderResourceView* g_pSRView = nullptr;  // the depth buffer, for post-processing
  gpu::SamplerState* m_pSamplers[static_cast<int>(Sampler::Count)] = {};
  gpu::SamplerState* GetSampler(Sampler s) const { return m_pSamplers[static_cast<int>(s)]; }

  // The back buffer and the 2D scale of the 1024 x 768 virtual screen.
  int32_t ScreenWidth = 1280, ScreenHeight = 720;
  float ScaleX = 1280.0f / 1024.0f, ScaleY = 720.0f / 768.0f;

  // The display modes of the adapter's first output and the one in use.
  DisplayMode m_Modes[MAX_RESOLUTIONS];
  uint32_t m_nModes = 0;
  int32_t m_nCurrentMode = -1;
  // The mode the video page shows and the settings file keeps.
  int32_t m_nSelectedWidth = 0, m_nSelectedHeight = 0;

  char m_szAdapterDescription[256] = {};
  char m_szLargestAdapterDescription[256] = {};
  uint32_t m_nDedicatedMemoryMB = 0;
  bool FastRender = false;
  bool BetterAdapterIdle = false;

  uint32_t NumMapAndCopyThisFrame = 0;

  // The three worker results the frame takes over.
  WorkerHandOver m_TerrainHandOver, m_GrassHandOver, m_GreenhouseHandOver;

 private:
  bool SelectAdapter();
  void ListModes();
  HRESULT CreateDeviceAndSwapChain(const gpu::SwapChainDesc& desc);
  HRESULT CreateTargets();
  void CreateSamplers();
  void ApplyVideoDefaults();
  HRESULT CreateBuffer(uint32_t bytes, uint32_t bind, gpu::Buffer** buffer, gpu::Usage usage, uint32_t cpuAccess);
};

extern D3DMain g_D3DMain;

// Releases a held object and nulls the pointer; the references left, or 0.
template <typename T>
uint32_t SafeRelease(T** object) {
  if (!object || !*object) return 0;
  const uint32_t left = (*object)->Release();
  *object = nullptr;
  return left;
}
