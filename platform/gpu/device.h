#pragma once
// The headless Direct3D 11 device: it creates resources, views, states,
// input layouts and shaders, validating their descriptions as the runtime
// does (bad descriptions and the feature level's limits are E_INVALIDARG),
// and keeps an immediate context. Every refusal is noted in the record.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/gpu/display.h"
#include "platform/gpu/resources.h"
#include "platform/gpu/states.h"
#include "platform/os/result.h"

namespace gpu {

class DeviceContext;
struct DeviceCore;

enum class DriverType : uint32_t { Unknown = 0, Hardware = 1, Reference = 2, Null = 3, Software = 4, Warp = 5 };

// The largest texture side of a feature level (1D and 2D; cubes the same),
// the largest 3D side, and the largest array size.
uint32_t MaxTextureDimension(FeatureLevel level);
uint32_t MaxTexture3DDimension(FeatureLevel level);
uint32_t MaxTextureArraySize(FeatureLevel level);

class Device : public Object {
 public:
  // Initial data: one entry per subresource for textures (required for
  // immutable resources), one for buffers; null for none.
  HRESULT CreateBuffer(const BufferDesc* desc, const SubresourceData* initial, Buffer** buffer);
  HRESULT CreateTexture1D(const Texture1DDesc* desc, const SubresourceData* initial, Texture1D** texture);
  HRESULT CreateTexture2D(const Texture2DDesc* desc, const SubresourceData* initial, Texture2D** texture);
  HRESULT CreateTexture3D(const Texture3DDesc* desc, const SubresourceData* initial, Texture3D** texture);

  // A null desc views the whole resource in its own format (a typeless
  // resource then needs a desc).
  HRESULT CreateShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc, ShaderResourceView** view);
  HRESULT CreateRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** view);
  HRESULT CreateDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** view);

  HRESULT CreateSamplerState(const SamplerDesc* desc, SamplerState** state);
  HRESULT CreateRasterizerState(const RasterizerDesc* desc, RasterizerState** state);
  HRESULT CreateBlendState(const BlendDesc* desc, BlendState** state);
  HRESULT CreateDepthStencilState(const DepthStencilDesc* desc, DepthStencilState** state);

  // Checked against the inputs of the vertex shader in `bytecode`: each
  // input it reads must have an element.
  HRESULT CreateInputLayout(const InputElementDesc* elements, uint32_t count, const void* bytecode, size_t size,
                            InputLayout** layout);

  // Only our bytecode of the matching stage is accepted; class linkage is
  // not offered and must be null.
  HRESULT CreateVertexShader(const void* bytecode, size_t size, void* classLinkage, VertexShader** shader);
  HRESULT CreatePixelShader(const void* bytecode, size_t size, void* classLinkage, PixelShader** shader);
  HRESULT CreateHullShader(const void* bytecode, size_t size, void* classLinkage, HullShader** shader);
  HRESULT CreateDomainShader(const void* bytecode, size_t size, void* classLinkage, DomainShader** shader);
  HRESULT CreateGeometryShader(const void* bytecode, size_t size, void* classLinkage, GeometryShader** shader);

  FeatureLevel GetFeatureLevel() const { return level_; }
  void GetImmediateContext(DeviceContext** context);  // adds a reference to the device
  HRESULT GetDeviceRemovedReason() const { return S_OK; }
  Adapter* adapter() const { return adapter_; }

 private:
  friend class DeviceChild;
  friend class DeviceContext;
  friend HRESULT CreateDeviceAndSwapChain(Adapter*, DriverType, uint32_t, const FeatureLevel*, uint32_t,
                                          const SwapChainDesc*, SwapChain**, Device**, FeatureLevel*,
                                          DeviceContext**);
  Device(Adapter* adapter, FeatureLevel level);
  ~Device() override;

  HRESULT CreateSwapChain(const SwapChainDesc& desc, SwapChain** swapChain);
  // Lays out a texture's subresources and copies the initial data in.
  // In execute mode the GPU gets the data and textures without CPU access
  // keep no CPU memory.
  void Allocate(Resource& r, uint32_t width, uint32_t height, uint32_t depth, const SubresourceData* initial);
  template <typename T>
  void Describe(T& view, ViewDimension dimension, Format format, uint32_t firstMip, uint32_t mips, uint32_t firstSlice,
                uint32_t slices);
  template <typename T, typename Desc>
  HRESULT CreateState(const char* call, const Desc* desc, T** state);
  template <typename T>
  HRESULT CreateShader(const char* call, Stage stage, const void* bytecode, size_t size, void* classLinkage,
                       T** shader);
  template <typename T, typename Desc>
  HRESULT CreateTexture(const char* call, const Desc* desc, const SubresourceData* initial, T** texture);

  Adapter* adapter_;
  FeatureLevel level_;
  std::shared_ptr<DeviceCore> core_;
  std::unique_ptr<DeviceContext> context_;
};

// Creates the device and, when `swapChain` is given, its swap chain (with
// `desc`). On `adapter` with driver type Unknown, or on the first configured
// adapter with driver type Hardware; other pairs are E_INVALIDARG. The
// device gets the first listed feature level the adapter reaches (none:
// DXGI_ERROR_UNSUPPORTED); null levels mean 11_0 down to 9_1. E_FAIL when
// told to fail (Fault::Device). Swap-chain faults are DXGI_ERROR_INVALID_CALL,
// and DXGI_ERROR_NOT_CURRENTLY_AVAILABLE for full screen without an output.
HRESULT CreateDeviceAndSwapChain(Adapter* adapter, DriverType driverType, uint32_t flags,
                                 const FeatureLevel* levels, uint32_t levelCount, const SwapChainDesc* desc,
                                 SwapChain** swapChain, Device** device, FeatureLevel* obtained,
                                 DeviceContext** context);

}  // namespace gpu
