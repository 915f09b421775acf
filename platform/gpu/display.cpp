/*
 * Serves a DXGI-style display layer from configuration data instead of real hardware. A factory
 * copies the process-wide platform configuration, hands out adapters built from its entries, and
 * those hand out outputs with their mode lists. A swap chain holds one back buffer, hooks its
 * window's messages and, when there is both an executor and a desktop window, tries to attach a
 * Vulkan surface to show frames on. Present marks the chain as the last one presented, which is
 * where ReadPresentedFrame later takes its picture from. Two mutexes guard the shared state, one
 * for the configuration and one for that last-presented pointer.
 */
#include "platform/gpu/display.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/exec.h"
#include "platform/gpu/faults.h"
#include "platform/gpu/recorder.h"
#include "platform/os/desktop.h"

namespace gpu {
namespace {

// Guards g_config, which ConfigurePlatform replaces and CreateDXGIFactory1 copies.
std::mutex g_configMutex;
PlatformConfig g_config = DefaultPlatform();

// Takes no reference of its own, so the caller passes on one it already holds; GetBuffer therefore
// calls AddRef first.
template <typename T>
HRESULT Hand(T* object, T** out) {
  *out = object;
  return S_OK;
}

}  // namespace

PlatformConfig DefaultPlatform() {
  OutputConfig output;
  // Each size is listed at 60000/1001 (about 59.94 Hz) and at 60/1, so the five sizes give ten
  // modes, in ascending size.
  for (auto [w, h] : {std::pair{1024u, 768u}, {1280u, 720u}, {1280u, 1024u}, {1600u, 900u}, {1920u, 1080u}}) {
    output.modes.push_back({w, h, {60000, 1001}, Format::R8G8B8A8_UNORM});
    output.modes.push_back({w, h, {60, 1}, Format::R8G8B8A8_UNORM});
  }
  AdapterConfig adapter;
  adapter.description = "Tillholm Headless Adapter";
  adapter.vendorId = 0x1414;
  // A modest card: below 1536 MB the renderer takes its smaller texture
  // paths (the terrain's 256-texel array), which the sample game ships.
  adapter.dedicatedVideoMemory = uint64_t{1024} << 20;
  adapter.outputs.push_back(output);
  PlatformConfig config;
  config.adapters.push_back(adapter);
  return config;
}

// Starts from the default platform and swaps in the real modes of the first display. Without an
// open desktop, or when SDL reports no usable mode, the default list stays, so the output is not
// left without modes.
PlatformConfig DesktopPlatform() {
  PlatformConfig config = DefaultPlatform();
  if (!os::DesktopOpen()) return config;
  std::vector<ModeDesc> modes;
  for (int i = SDL_GetNumDisplayModes(0) - 1; i >= 0; --i) {  // SDL lists the largest first
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) == 0)
      modes.push_back({static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h),
                       {static_cast<uint32_t>(m.refresh_rate), 1}, Format::R8G8B8A8_UNORM});
  }
  if (!modes.empty()) config.adapters[0].outputs[0].modes = modes;
  return config;
}

// Affects only factories created afterwards, since existing ones work from their own copy.
void ConfigurePlatform(const PlatformConfig& config) {
  std::lock_guard lock(g_configMutex);
  g_config = config;
}

bool IsDisplayFormat(Format f) {
  return f == Format::R8G8B8A8_UNORM || f == Format::R8G8B8A8_UNORM_SRGB || f == Format::B8G8R8A8_UNORM ||
         f == Format::B8G8R8A8_UNORM_SRGB || f == Format::R10G10B10A2_UNORM || f == Format::R16G16B16A16_FLOAT;
}

// --- outputs ---
Output::Output(OutputConfig config) : Object(ObjectKind::Output), config_(std::move(config)) {}

void Output::GetDesc(OutputDesc* desc) const { *desc = {config_.deviceName, true}; }

// Supports the usual two calls: with null modes it only reports how many there are, and with an
// array the count goes in as capacity and comes out as the number written. With the ten default
// modes and a count of 4, it writes 4 and returns DXGI_ERROR_MORE_DATA.
HRESULT Output::GetDisplayModeList(Format format, uint32_t, uint32_t* count, ModeDesc* modes) const {
  if (!count) return recorder::Refuse("GetDisplayModeList", "no count", DXGI_ERROR_INVALID_CALL);
  // A format that cannot be displayed is not an error; it has zero modes.
  const uint32_t available = IsDisplayFormat(format) ? static_cast<uint32_t>(config_.modes.size()) : 0;
  if (!modes) {
    *count = available;
    return S_OK;
  }
  const uint32_t written = std::min(*count, available);
  for (uint32_t i = 0; i < written; ++i) {
    modes[i] = config_.modes[i];
    // The configured format is replaced by the requested one, so the same sizes and rates are
    // offered for every display format.
    modes[i].format = format;
  }
  *count = written;
  return written < available ? DXGI_ERROR_MORE_DATA : S_OK;
}

// --- adapters ---
Adapter::Adapter(AdapterConfig config) : Object(ObjectKind::Adapter), config_(std::move(config)) {}

void Adapter::GetDesc(AdapterDesc* desc) const {
  *desc = AdapterDesc{};
  desc->description = config_.description;
  desc->vendorId = config_.vendorId;
  desc->deviceId = config_.deviceId;
  desc->dedicatedVideoMemory = config_.dedicatedVideoMemory;
}

HRESULT Adapter::EnumOutputs(uint32_t index, Output** output) {
  if (!output) return recorder::Refuse("EnumOutputs", "no out", E_INVALIDARG);
  *output = nullptr;
  // Running past the end is how callers finish enumerating, so it is not noted as a refusal.
  if (index >= config_.outputs.size()) return DXGI_ERROR_NOT_FOUND;
  return Hand(new Output(config_.outputs[index]), output);
}

// --- the factory ---
Factory::Factory(PlatformConfig config) : Object(ObjectKind::Factory), config_(std::move(config)) {}

HRESULT Factory::EnumAdapters(uint32_t index, Adapter** adapter) {
  if (!adapter) return recorder::Refuse("EnumAdapters", "no out", E_INVALIDARG);
  *adapter = nullptr;
  if (index >= config_.adapters.size()) return DXGI_ERROR_NOT_FOUND;
  return Hand(new Adapter(config_.adapters[index]), adapter);
}

HRESULT CreateDXGIFactory1(Factory** factory) {
  if (!factory) return recorder::Refuse("CreateDXGIFactory1", "no out", E_INVALIDARG);
  *factory = nullptr;
  if (ShouldFail(Fault::Factory)) return recorder::Refuse("CreateDXGIFactory1", "failure injected", E_FAIL);
  std::lock_guard lock(g_configMutex);
  return Hand(new Factory(g_config), factory);
}

// --- the swap chain ---
SwapChain::SwapChain(Device* device, const SwapChainDesc& desc, Texture2D* backBuffer)
    : DeviceChild(ObjectKind::SwapChain, device), desc_(desc), backBuffer_(backBuffer), fullscreen_(!desc.windowed) {
  // The callback captures this, so the destructor must remove the hook before the object goes
  // away.
  hook_ = os::AddMessageHook(desc.outputWindow, [this](os::WindowHandle, uint32_t message, os::WPARAM wp,
                                                        os::LPARAM lp) { OnWindowMessage(message, wp, lp); });
  exec::Executor* e = executor();
  SDL_Window* window = os::DesktopWindow(desc.outputWindow);
  // Without an executor or a desktop window the chain still works, just with no surface; the same
  // holds when creating the surface fails below, which is only reported on stderr.
  if (!e || !window) return;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  std::string why;
  if (!SDL_Vulkan_CreateSurface(window, e->Instance(), &surface))
    why = SDL_GetError();
  else
    surface_ = e->AttachSurface(surface, why);
  if (!surface_) std::fprintf(stderr, "gpu: the window shows nothing: %s\n", why.c_str());
}

namespace {
std::mutex g_presentedMutex;
SwapChain* g_presented = nullptr;  // the swap chain of the last Present
constexpr uintptr_t kReturnKey = 0x0D;
constexpr intptr_t kAltHeld = 1 << 29, kRepeated = 1 << 30;
}  // namespace

SwapChain::~SwapChain() {
  {
    // Done first, so that ReadPresentedFrame, which holds this mutex for its whole run, cannot be
    // using the back buffer when it is released below.
    std::lock_guard lock(g_presentedMutex);
    if (g_presented == this) g_presented = nullptr;
  }
  os::RemoveMessageHook(desc_.outputWindow, hook_);
  ReleaseSurface();
  // Gives up the reference taken over in the constructor, which stores the back buffer without an
  // AddRef.
  backBuffer_->Release();
}

// Can be called repeatedly: zero means no surface, so the destructor does nothing more here after
// WM_DESTROY has already detached it.
void SwapChain::ReleaseSurface() {
  if (exec::Executor* e = executor(); e && surface_) e->DetachSurface(surface_);
  surface_ = 0;
}

void SwapChain::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The surface must not outlive its window.
  if (message == os::WM_DESTROY) ReleaseSurface();
  // Alt+Enter toggles full screen. Bit 29 of lParam says Alt is down and bit 30 that the key was
  // down already, so holding the keys toggles once rather than on every auto-repeat.
  if (message == os::WM_SYSKEYDOWN && wParam == kReturnKey && (lParam & kAltHeld) && !(lParam & kRepeated))
    SetFullscreenState(!fullscreen_, nullptr);
}

// Yields tightly packed 8-bit RGBA of the last presented chain, or false when there is none.
bool ReadPresentedFrame(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height) {
  std::lock_guard lock(g_presentedMutex);
  if (!g_presented) return false;
  // When an executor is running, the frame has to come from it, because textures without CPU
  // access then keep no CPU memory to read.
  if (exec::Executor* executor = g_presented->executor()) return executor->ReadPresented(rgba, width, height);
  Texture2DDesc desc;
  g_presented->backBuffer_->GetDesc(&desc);
  width = desc.width;
  height = desc.height;
  rgba.resize(size_t{width} * height * 4);
  const Bytes& texels = g_presented->backBuffer_->subresources_[0].Texels();
  const size_t bytes = BitsPerPixel(desc.format) / 8;
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    float c[4] = {};
    DecodeColor(desc.format, texels.data() + i * bytes, c);
    // Clamping keeps float formats in range, and adding 0.5 rounds to nearest: 0.5 becomes 127.5 +
    // 0.5 = 128, and 2.0 becomes 255. Alpha is written as opaque whatever the buffer holds.
    for (int k = 0; k < 3; ++k) rgba[i * 4 + k] = static_cast<uint8_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f);
    rgba[i * 4 + 3] = 255;
  }
  return true;
}

HRESULT SwapChain::GetBuffer(uint32_t index, Texture2D** buffer) {
  if (!buffer) return recorder::Refuse("GetBuffer", "no out", E_INVALIDARG);
  *buffer = nullptr;
  if (index != 0) return recorder::Refuse("GetBuffer", "only buffer 0 of a discard swap chain", DXGI_ERROR_INVALID_CALL);
  backBuffer_->AddRef();
  return Hand(backBuffer_, buffer);
}

HRESULT SwapChain::Present(uint32_t syncInterval, uint32_t flags) {
  if (syncInterval > 4) return recorder::Refuse("Present", "sync interval above 4", DXGI_ERROR_INVALID_CALL);
  // A test present neither shows nor records a frame, and leaves the last-presented chain as it
  // was.
  if (flags & PRESENT_TEST) return S_OK;
  if (exec::Executor* e = executor()) {
    // The extent stays 0 by 0 while the window is minimized; otherwise it is the drawable size in
    // pixels, which can differ from the window size on high-DPI displays.
    exec::Executor::PresentTarget target{surface_, {}, syncInterval > 0};
    if (SDL_Window* window = surface_ ? os::DesktopWindow(desc_.outputWindow) : nullptr;
        window && !(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED)) {
      int width = 0, height = 0;
      SDL_Vulkan_GetDrawableSize(window, &width, &height);
      target.extent = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    }
    e->Present(*backBuffer_, surface_ ? &target : nullptr);
  }
  {
    std::lock_guard lock(g_presentedMutex);
    g_presented = this;
  }
  // Closes the recorded frame whether or not an executor drew it.
  recorder::EndFrame({syncInterval, flags, fullscreen_});
  return S_OK;
}

// Only entering full screen needs an output; leaving it skips that check. A refusal returns before
// fullscreen_ changes, and with no desktop window only the flag is switched.
HRESULT SwapChain::SetFullscreenState(bool fullscreen, Output*) {
  if (fullscreen) {
    Device* device = nullptr;
    GetDevice(&device);
    const bool hasOutput = device && !device->adapter()->config().outputs.empty();
    // GetDevice added a reference, which must be dropped on both paths, hence before the check.
    if (device) device->Release();
    if (!hasOutput)
      return recorder::Refuse("SetFullscreenState", "the adapter has no output", DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  }
  if (os::DesktopWindow(desc_.outputWindow) && !os::SetWindowFullscreen(desc_.outputWindow, fullscreen))
    return recorder::Refuse("SetFullscreenState", "the window's display refused", DXGI_ERROR_NOT_CURRENTLY_AVAILABLE);
  fullscreen_ = fullscreen;
  return S_OK;
}

HRESULT SwapChain::GetFullscreenState(bool* fullscreen, Output** target) {
  if (fullscreen) *fullscreen = fullscreen_;
  if (target) *target = nullptr;
  return S_OK;
}

}  // namespace gpu
