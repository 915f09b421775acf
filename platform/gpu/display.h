#pragma once
// The display side, in the image of DXGI 1.1: a factory lists the adapters,
// an adapter describes itself and lists its outputs, an output lists its
// display modes, and a swap chain owns the back buffer that Present shows.
// Adapters and outputs come from a configuration that tests can set, so
// that any machine (several cards, a card without outputs, little memory,
// few modes) can be stood in for.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/formats.h"
#include "platform/gpu/object.h"
#include "platform/gpu/resources.h"
#include "platform/os/result.h"
#include "platform/os/window.h"

namespace gpu {

struct Rational {
  uint32_t numerator = 0, denominator = 0;
};

struct ModeDesc {
  uint32_t width = 0, height = 0;
  Rational refreshRate;
  Format format = Format::UNKNOWN;
  uint32_t scanlineOrdering = 0, scaling = 0;
};

// --- the configuration ---
struct OutputConfig {
  std::string deviceName = "\\\\.\\DISPLAY1";
  std::vector<ModeDesc> modes;  // in the order the output reports them; their format is ignored
};

struct AdapterConfig {
  std::string description;
  uint32_t vendorId = 0, deviceId = 0;
  uint64_t dedicatedVideoMemory = 0;  // bytes
  FeatureLevel maxFeatureLevel = FeatureLevel::Level_11_1;
  std::vector<OutputConfig> outputs;
};

struct PlatformConfig {
  std::vector<AdapterConfig> adapters;
  // A runtime before Direct3D 11.1 refuses a feature-level list that names
  // 11_1 with E_INVALIDARG.
  bool runtimeKnowsLevel11_1 = true;
};

// One adapter of 2048 MB at feature level 11_1 with one output and the
// modes of a common monitor (1024 x 768 up to 1920 x 1080).
PlatformConfig DefaultPlatform();
// The default adapter with the modes of the desktop's first display
// (platform/os/desktop.h), smallest first as an output lists them; the
// default platform when no desktop is open.
PlatformConfig DesktopPlatform();
// The configuration that factories created from now on see.
void ConfigurePlatform(const PlatformConfig& config);

// --- the objects ---
struct OutputDesc {
  std::string deviceName;
  bool attachedToDesktop = true;
};

// The formats whose modes an output lists.
bool IsDisplayFormat(Format format);

class Output : public Object {
 public:
  void GetDesc(OutputDesc* desc) const;
  // With `modes` null: the number of modes in *count. Otherwise fills up to
  // *count modes and sets *count to the number written; DXGI_ERROR_MORE_DATA
  // when there were more. Formats that cannot be shown list no modes.
  HRESULT GetDisplayModeList(Format format, uint32_t flags, uint32_t* count, ModeDesc* modes) const;

 private:
  friend class Adapter;
  explicit Output(OutputConfig config);
  OutputConfig config_;
};

struct AdapterDesc {
  std::string description;
  uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
  uint64_t dedicatedVideoMemory = 0, dedicatedSystemMemory = 0, sharedSystemMemory = 0;
};

class Adapter : public Object {
 public:
  void GetDesc(AdapterDesc* desc) const;
  HRESULT EnumOutputs(uint32_t index, Output** output);  // DXGI_ERROR_NOT_FOUND past the last
  const AdapterConfig& config() const { return config_; }

 private:
  friend class Factory;
  explicit Adapter(AdapterConfig config);
  AdapterConfig config_;
};

class Factory : public Object {
 public:
  HRESULT EnumAdapters(uint32_t index, Adapter** adapter);  // DXGI_ERROR_NOT_FOUND past the last
  bool runtimeKnowsLevel11_1() const { return config_.runtimeKnowsLevel11_1; }

 private:
  friend HRESULT CreateDXGIFactory1(Factory** factory);
  explicit Factory(PlatformConfig config);
  PlatformConfig config_;
};

// E_FAIL when told to fail (Fault::Factory), E_INVALIDARG without an out.
HRESULT CreateDXGIFactory1(Factory** factory);

// --- the swap chain ---
constexpr uint32_t USAGE_SHADER_INPUT = 0x10;
constexpr uint32_t USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr uint32_t SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 0x2;
constexpr uint32_t PRESENT_TEST = 0x1;

enum class SwapEffect : uint32_t { Discard = 0, Sequential = 1 };

struct SwapChainDesc {
  ModeDesc bufferDesc;  // width or height 0: the window's client size
  SampleDesc sampleDesc;
  uint32_t bufferUsage = 0;
  uint32_t bufferCount = 0;
  os::WindowHandle outputWindow = nullptr;
  bool windowed = true;
  SwapEffect swapEffect = SwapEffect::Discard;
  uint32_t flags = 0;
};

// The picture the last Present showed, as RGBA with 8 bits a channel, row
// by row from the top, opaque as a screen shows it (the back buffer's alpha
// is not shown): read back from the GPU in execute mode, from the
// back buffer's memory (its clears) in record-only mode. False before the
// first Present, or once its swap chain is gone.
bool ReadPresentedFrame(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);

// On a desktop (platform/os/desktop.h) an execute-mode swap chain shows
// every presented frame in its window, the back buffer stretched to the
// window's size (the back buffer keeps its own size); full screen covers the
// window's display. As DXGI watches the window of its swap chains, Alt+Enter
// switches between full screen and windowed.
class SwapChain : public DeviceChild {
 public:
  // Buffer 0 only: with the discard effect the other buffers cannot be
  // reached (DXGI_ERROR_INVALID_CALL).
  HRESULT GetBuffer(uint32_t index, Texture2D** buffer);
  // Ends the frame of the record. Sync intervals above 4 are
  // DXGI_ERROR_INVALID_CALL; PRESENT_TEST presents nothing.
  HRESULT Present(uint32_t syncInterval, uint32_t flags);
  // Full screen needs an output: DXGI_ERROR_NOT_CURRENTLY_AVAILABLE when the
  // adapter has none.
  HRESULT SetFullscreenState(bool fullscreen, Output* target);
  HRESULT GetFullscreenState(bool* fullscreen, Output** target);
  void GetDesc(SwapChainDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  friend bool ReadPresentedFrame(std::vector<uint8_t>&, uint32_t&, uint32_t&);
  SwapChain(Device* device, const SwapChainDesc& desc, Texture2D* backBuffer);
  ~SwapChain() override;
  void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void ReleaseSurface();
  SwapChainDesc desc_;
  Texture2D* backBuffer_;
  bool fullscreen_;
  uint32_t surface_ = 0;  // the executor's window surface; 0 when nothing is shown
  int hook_ = 0;          // the watch on the window's messages
};

}  // namespace gpu
