// The adapter, the display modes, the device and swap chain, the shared
// depth buffer and samplers, and the window-message hook.
#include "render/d3dmain.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/program.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/input_devices.h"
#include "ui/menu.h"

D3DMain g_D3DMain;

namespace {

#define HARDWARE_HINT "\n Make sure you have proper video hardware, Windows 7/8 or better\n and latest drivers and DirectX installed!"
constexpr const char* kNoAdapter =
    "Failed to properly select video adapter.\nCheck if your system and hardware properly support DirectX11,\n and "
    "if they do - install latest drivers.";
constexpr const char* kNoDevice = "Failed to create DirectX11 g_pd3dDevice!" HARDWARE_HINT;
constexpr const char* kNoBackBuffer = "Failed to create DirectX11 device back buffer!" HARDWARE_HINT;
constexpr const char* kNoRenderTarget = "Failed to create DirectX11 render target view!" HARDWARE_HINT;
constexpr const char* kNoDepthStencil = "Failed to create DirectX11 Depth Stencil!" HARDWARE_HINT;
constexpr const char* kNoDepthStencilView = "Failed to create DirectX11 Depth Stencil view!" HARDWARE_HINT;
#undef HARDWARE_HINT

constexpr int kDeviceAttempts = 3;
constexpr uint32_t kMinModeWidth = 1024, kMinModeHeight = 720;
constexpr uint32_t kMaxDescriptionChars = 128;  // of the adapter's wide description
constexpr float kMaxLod = 3.402823466e+38f;

// One row per shared sampler, copied into a SamplerDesc by CreateSamplers. A maxLod of 1.0, as
// LinearClamp has, limits sampling to mip levels 0 to 1, while kMaxLod leaves the whole chain
// open. The comparison counts only for the comparison filter, and the anisotropy only for the
// anisotropic ones.
struct SamplerRow {
  gpu::Filter filter;
  gpu::AddressMode address;
  float mipBias;
  uint32_t anisotropy;
  gpu::Comparison compare;
  float maxLod;
  const char* failure;
};
// In the order of `Sampler`.
constexpr SamplerRow kSamplers[] = {
    {gpu::Filter::MinMagMipPoint, gpu::AddressMode::Wrap, 0.0f, 0, gpu::Comparison::Never, kMaxLod,
     "Failed to create Point Sampler"},
    {gpu::Filter::MinMagMipLinear, gpu::AddressMode::Wrap, -0.4f, 0, gpu::Comparison::Never, kMaxLod,
     "Failed to create Linear Sampler"},
    {gpu::Filter::MinMagMipLinear, gpu::AddressMode::Clamp, -0.4f, 0, gpu::Comparison::Never, 1.0f,
     "Failed to create Linear Sampler"},
    {gpu::Filter::Anisotropic, gpu::AddressMode::Wrap, -0.4f, 4, gpu::Comparison::Never, kMaxLod,
     "Failed to create Anisotropic Sampler"},
    {gpu::Filter::ComparisonMinMagLinearMipPoint, gpu::AddressMode::Wrap, 0.0f, 0, gpu::Comparison::LessEqual,
     kMaxLod, "Failed to create Linear Sampler"},
    {gpu::Filter::Anisotropic, gpu::AddressMode::Wrap, -0.96f, 6, gpu::Comparison::Never, kMaxLod,
     "Failed to create Anisotropic Sampler"},
};
// GetSampler indexes by the enum, so a new sampler needs its row at the same place. This catches a
// wrong number of rows, not a wrong order.
static_assert(std::size(kSamplers) == static_cast<size_t>(Sampler::Count));

// The precision stops the copy after 128 bytes, so the text and its terminator fit the 256-byte
// buffer.
void CopyDescription(char (&destination)[256], const std::string& description) {
  std::snprintf(destination, sizeof destination, "%.*s", static_cast<int>(kMaxDescriptionChars),
                description.c_str());
}

}  // namespace

// Picks the adapter with the most dedicated memory among those that have an output; on a tie the
// earlier one stays. The largest adapter of all is tracked apart. With 512 MB on adapter 0, which
// drives a display, and 4096 MB on adapter 1, which drives none, adapter 0 is selected, FastRender
// is set because 512 is below 920, and BetterAdapterIdle is set because 4096 exceeds 512.
bool D3DMain::SelectAdapter() {
  gpu::Factory* factory = nullptr;
  uint32_t candidate = 0, candidateMB = 0, largestMB = 0;
  if (FAILED(gpu::CreateDXGIFactory1(&factory))) {
    Console.Print("FAILED to CreateDXGIFactory1");
  } else {
    Console.Print("Scanning adapters.");
    gpu::Adapter* adapter = nullptr;
    for (uint32_t i = 0; SUCCEEDED(factory->EnumAdapters(i, &adapter)); ++i) {
      if (!adapter) {
        Console.PrintStrUint("  !pAdapter #", i);
        continue;
      }
      gpu::AdapterDesc desc;
      adapter->GetDesc(&desc);
      char description[256];
      CopyDescription(description, desc.description);
      // Bytes to whole megabytes: 8589934592 >> 20 is 8192.
      const auto mb = static_cast<uint32_t>(desc.dedicatedVideoMemory >> 20);
      Console.Printf("  Available adapter: %s, dedicated memory: %u MB.", description, mb);
      if (mb > largestMB) {
        largestMB = mb;
        std::memcpy(m_szLargestAdapterDescription, description, sizeof description);
      }
      gpu::Output* output = nullptr;
      if (adapter->EnumOutputs(0, &output) != DXGI_ERROR_NOT_FOUND) {
        Console.Print("  EnumOutputs OK");
        // An adapter reporting 0 MB never passes this test; if no other does, index 0 is still the
        // one taken below.
        if (mb > candidateMB) {
          Console.Print("  * Setting as a candidate!");
          candidate = i;
          candidateMB = mb;
        }
      }
      gpu::ReleaseAndNull(output);
      // EnumAdapters hands out a reference each time, so it is given back before the next round
      // overwrites the pointer.
      gpu::ReleaseAndNull(adapter);
    }
  }
  // The scan released its references, so the winner is fetched again by index; this reference is
  // kept until ReleaseDevice. If the factory could not be made, pAdapter stays null and the quit
  // below follows.
  if (factory) factory->EnumAdapters(candidate, &pAdapter);
  gpu::ReleaseAndNull(factory);
  if (!pAdapter) {
    Engine.QuitWithMessage(kNoAdapter);
    return false;
  }
  gpu::AdapterDesc desc;
  pAdapter->GetDesc(&desc);
  CopyDescription(m_szAdapterDescription, desc.description);
  Console.Printf("Selected adapter #%u: %s", candidate, m_szAdapterDescription);

  m_nDedicatedMemoryMB = candidateMB;
  if (candidateMB < kFastRenderBelowMB) {
    Console.Print("Switching to fast render");
    FastRender = true;
    BetterAdapterIdle = largestMB > candidateMB;
  }
  ListModes();
  return true;
}

// Collects the distinct sizes of the first output into m_Modes, then points m_nCurrentMode at the
// requested size, or at the last size kept when there is no exact match. When nothing is kept the
// index is not touched, and InitDevice takes a negative one as "use the window's size".
void D3DMain::ListModes() {
  gpu::Output* output = nullptr;
  if (FAILED(pAdapter->EnumOutputs(0, &output))) {
    Console.PrintStrUint("  Failed to pAdapter->EnumOutputs", 0);
    return;
  }
  uint32_t count = 0;
  // The usual DXGI pair of calls: with a null array it only reports the count, and the second call
  // fills the array.
  output->GetDisplayModeList(gpu::Format::R8G8B8A8_UNORM, 0, &count, nullptr);
  std::vector<gpu::ModeDesc> modes(count);
  output->GetDisplayModeList(gpu::Format::R8G8B8A8_UNORM, 0, &count, modes.data());
  output->Release();
  // The second call writes back how many entries it filled; trimming to that keeps blank ones out
  // of the loop.
  modes.resize(count);
  Console.PrintStrUint("  Available modes: ", count);

  for (const gpu::ModeDesc& mode : modes) {
    if (m_nModes >= MAX_RESOLUTIONS) {
      Console.Print("MAX_RESOLUTIONS exceeded!");
      break;
    }
    // Either side being too small drops the mode: 1280x700 goes, 1024x768 stays.
    if (mode.width < kMinModeWidth || mode.height < kMinModeHeight) continue;
    // DXGI lists a size once for each refresh rate and scaling, so the same width and height comes
    // up repeatedly; only the first is kept.
    bool known = false;
    for (uint32_t i = 0; i < m_nModes && !known; ++i)
      known = m_Modes[i].width == mode.width && m_Modes[i].height == mode.height;
    if (known) continue;
    DisplayMode& kept = m_Modes[m_nModes++];
    kept.width = mode.width;
    kept.height = mode.height;
    std::snprintf(kept.text, sizeof kept.text, "%ux%u", mode.width, mode.height);
  }
  if (m_nModes == 0) return;
  m_nCurrentMode = static_cast<int32_t>(m_nModes) - 1;
  for (uint32_t i = 0; i < m_nModes; ++i) {
    if (static_cast<int32_t>(m_Modes[i].width) == m_VideoSettings.ScreenWidth &&
        static_cast<int32_t>(m_Modes[i].height) == m_VideoSettings.ScreenHeight) {
      m_nCurrentMode = static_cast<int32_t>(i);
      break;
    }
  }
}

// Tries up to three times and returns the last result. After a failure the engine has already been
// told to quit, so the caller only has to stop.
HRESULT D3DMain::CreateDeviceAndSwapChain(const gpu::SwapChainDesc& desc) {
  static constexpr gpu::FeatureLevel kLevels[] = {gpu::FeatureLevel::Level_11_1, gpu::FeatureLevel::Level_11_0};
  auto create = [&](const gpu::FeatureLevel* levels, uint32_t count) {
    // Direct3D 11 demands the Unknown driver type whenever an explicit adapter is passed; a
    // hardware type would be refused.
    return gpu::CreateDeviceAndSwapChain(pAdapter, gpu::DriverType::Unknown, 0, levels, count, &desc,
                                         &g_pSwapChain, &g_pd3dDevice, &m_FeatureLevel, &g_pImmediateContext);
  };
  HRESULT hr = E_FAIL;
  for (int attempt = 0; attempt < kDeviceAttempts; ++attempt) {
    hr = create(kLevels, 2);
    // A runtime before 11.1 refuses a list that names 11_1.
    if (hr == E_INVALIDARG) hr = create(kLevels + 1, 1);
    if (SUCCEEDED(hr)) {
      // The result of the switch is not looked at: a device that was created counts as a success
      // even if full screen is denied.
      if (!m_VideoSettings.Windowed) g_pSwapChain->SetFullscreenState(true, nullptr);
      return hr;
    }
    Console.PrintStrInt("FAILED device for driver type ", attempt);
  }
  Engine.QuitWithMessage(kNoDevice);
  return hr;
}

// Needs the device, the swap chain and ScreenWidth x ScreenHeight already set. The depth buffer
// takes its size from those two, and it must match the back buffer to be bound together with it.
HRESULT D3DMain::CreateTargets() {
  gpu::Texture2D* backBuffer = nullptr;
  HRESULT hr = g_pSwapChain->GetBuffer(0, &backBuffer);
  if (FAILED(hr)) {
    Engine.QuitWithMessage(kNoBackBuffer);
    return hr;
  }
  hr = g_pd3dDevice->CreateRenderTargetView(backBuffer, nullptr, &g_pRenderTargetView);
  // The view holds its own reference to the back buffer, so the one from GetBuffer can go at once,
  // whether or not the view was made.
  backBuffer->Release();
  if (FAILED(hr)) {
    Engine.QuitWithMessage(kNoRenderTarget);
    return hr;
  }

  gpu::Texture2DDesc depth;
  depth.width = static_cast<uint32_t>(ScreenWidth);
  depth.height = static_cast<uint32_t>(ScreenHeight);
  // Typeless, because two views read the same bits differently: D24_UNORM_S8_UINT for depth
  // testing and R24_UNORM_X8_TYPELESS for shaders. A typed depth format would not allow the shader
  // view.
  depth.format = gpu::Format::R24G8_TYPELESS;
  depth.bindFlags = gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE;
  hr = g_pd3dDevice->CreateTexture2D(&depth, nullptr, &g_pDepthStencil);
  if (FAILED(hr)) {
    Engine.QuitWithMessage(kNoDepthStencil);
    return hr;
  }
  gpu::DepthStencilViewDesc dsv;
  dsv.format = gpu::Format::D24_UNORM_S8_UINT;
  dsv.viewDimension = gpu::ViewDimension::Texture2D;
  hr = g_pd3dDevice->CreateDepthStencilView(g_pDepthStencil, &dsv, &g_pDepthStencilView);
  if (FAILED(hr)) {
    Engine.QuitWithMessage(kNoDepthStencilView);
    return hr;
  }
  gpu::ShaderResourceViewDesc srv;
  srv.format = gpu::Format::R24_UNORM_X8_TYPELESS;
  srv.viewDimension = gpu::ViewDimension::Texture2D;
  srv.mipLevels = 1;
  hr = g_pd3dDevice->CreateShaderResourceView(g_pDepthStencil, &srv, &g_pSRView);
  if (FAILED(hr)) Console.Print("Failed to create D3DMain g_pSRView!");
  return hr;
}

// A sampler that cannot be made is only logged; its slot stays null and the start goes on.
void D3DMain::CreateSamplers() {
  for (size_t i = 0; i < std::size(kSamplers); ++i) {
    const SamplerRow& row = kSamplers[i];
    gpu::SamplerDesc desc;
    desc.filter = row.filter;
    desc.addressU = desc.addressV = desc.addressW = row.address;
    desc.mipLODBias = row.mipBias;
    desc.maxAnisotropy = row.anisotropy;
    desc.comparisonFunc = row.compare;
    desc.minLOD = 0.0f;
    desc.maxLOD = row.maxLod;
    if (FAILED(g_pd3dDevice->CreateSamplerState(&desc, &m_pSamplers[i]))) Console.Print(row.failure);
  }
}

// The order matters: the adapter and mode list decide the size, the size goes into the swap chain
// and depth buffer, and binding and samplers need the finished device. The first failing step ends
// it, leaving what was made so far for ReleaseDevice.
HRESULT D3DMain::InitDevice() {
  Debug.GetMeasuredTime();
  os::Rect client{};
  os::GetClientRect(g_hWnd, client);
  int32_t width = client.right - client.left, height = client.bottom - client.top;
  Console.Print(m_VideoSettings.Windowed ? "WINDOWED" : "FULL SCREEN");
  if (!SelectAdapter()) return E_FAIL;
  if (m_VideoSettings.Windowed) {
    // In a window the back buffer follows the client area, while the selected size stays what the
    // settings asked for, so the two may differ.
    m_nSelectedWidth = m_VideoSettings.ScreenWidth;
    m_nSelectedHeight = m_VideoSettings.ScreenHeight;
  } else {
    if (m_nCurrentMode >= 0) {
      width = static_cast<int32_t>(m_Modes[m_nCurrentMode].width);
      height = static_cast<int32_t>(m_Modes[m_nCurrentMode].height);
    }
    m_nSelectedWidth = width;
    m_nSelectedHeight = height;
  }
  ScreenWidth = width;
  ScreenHeight = height;
  // For 1920 x 1080 the scales are 1.875 and 1.40625; they differ whenever the screen is not 4:3.
  ScaleX = static_cast<float>(width) * (1.0f / 1024.0f);
  ScaleY = static_cast<float>(height) * (1.0f / 768.0f);

  gpu::SwapChainDesc desc;
  desc.bufferDesc.width = static_cast<uint32_t>(width);
  desc.bufferDesc.height = static_cast<uint32_t>(height);
  // 0/1 leaves the refresh rate unspecified, so DXGI chooses it.
  desc.bufferDesc.refreshRate = {0, 1};
  desc.bufferDesc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bufferUsage = gpu::USAGE_RENDER_TARGET_OUTPUT;
  desc.bufferCount = 2;
  desc.outputWindow = g_hWnd;
  desc.windowed = m_VideoSettings.Windowed != 0;
  desc.swapEffect = gpu::SwapEffect::Discard;
  // Lets DXGI change the display mode to the back buffer's size on going full screen; without the
  // flag the desktop's mode would stay.
  desc.flags = m_VideoSettings.Windowed ? 0 : gpu::SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;

  Console.Print("B4 D3D11CreateDeviceAndSwapChain");
  if (HRESULT hr = CreateDeviceAndSwapChain(desc); FAILED(hr)) return hr;
  Console.Print("Device created OK");
  if (HRESULT hr = CreateTargets(); FAILED(hr)) return hr;

  g_pImmediateContext->OMSetRenderTargets(1, &g_pRenderTargetView, g_pDepthStencilView);
  const gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
  g_pImmediateContext->RSSetViewports(1, &viewport);
  g_pImmediateContext->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  CreateSamplers();
  Console.PrintStrDouble("D3DMain Init Device time == ", Debug.GetMeasuredTime());
  return S_OK;
}

// ClearState comes first because the context holds references to whatever is bound, which would
// keep the views alive past their release. The device goes last, after what was made from it.
// SafeRelease skips null pointers and nulls the others, so this also suits a half-finished
// InitDevice or a second call.
void D3DMain::ReleaseDevice() {
  for (gpu::SamplerState*& sampler : m_pSamplers) SafeRelease(&sampler);
  if (g_pImmediateContext) g_pImmediateContext->ClearState();
  SafeRelease(&g_pSRView);
  SafeRelease(&g_pDepthStencilView);
  SafeRelease(&g_pDepthStencil);
  SafeRelease(&g_pRenderTargetView);
  SafeRelease(&g_pSwapChain);
  SafeRelease(&pAdapter);
  SafeRelease(&g_pImmediateContext);
  SafeRelease(&g_pd3dDevice);
}

void D3DMain::HandleWindowMessage(os::WindowHandle, uint32_t message, os::WPARAM wParam, os::LPARAM) {
  switch (message) {
    case os::WM_KEYDOWN:
      Engine.OnKeyDown(static_cast<uint32_t>(wParam));
      break;
    case os::WM_KEYUP:
      Engine.OnKeyUp(static_cast<uint32_t>(wParam));
      break;
    case os::WM_TIMER:
      OnWindowTimer();
      break;
    case os::WM_DEVICECHANGE:
      // Any of the three may mean that an input device came or went; other device events are
      // ignored.
      if (wParam == os::DBT_DEVNODES_CHANGED || wParam == os::DBT_DEVICEARRIVAL ||
          wParam == os::DBT_DEVICEREMOVECOMPLETE)
        OnInputDeviceChange();
      break;
    default:
      break;
  }
}

// Does not resize buffers: it either lets the active menu react or switches the direct keyboard
// off and on again.
void D3DMain::OnResize() {
  if (Menu.m_bActive) return Menu.OnWindowActivate();
  Engine.DisableDirectKeyboard();
  Engine.EnableDirectKeyboard();
}

void D3DMain::OnSetFocus() {
  OnResize();
  // Windows takes a program out of exclusive full screen when it loses focus, so it is asked for
  // again here. Focus can arrive before InitDevice has made the swap chain, hence the null test.
  if (!m_VideoSettings.Windowed && g_pSwapChain) g_pSwapChain->SetFullscreenState(true, nullptr);
}
