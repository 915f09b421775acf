#pragma once
// Buffers, textures and the views over them. Every resource keeps real CPU
// memory: initial data, clears, copies, updates and writes through maps land
// there, and staging maps read it back.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gpu/backing.h"
#include "platform/gpu/formats.h"
#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace gpu {

class Device;
struct DeviceCore;

// Bytes that a resize leaves as they come, so memory about to be copied
// into (or filled) is not zeroed first.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Bytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

// Objects made by a device. They do not keep it alive: a device released
// while they live leaves them in the record as leaks, and safe to release.
class DeviceChild : public Object {
 public:
  void GetDevice(Device** device);  // adds a reference; null once the device is gone

 protected:
  DeviceChild(ObjectKind kind, Device* device);
  ~DeviceChild() override;
  exec::Executor* executor() const;  // null in record-only mode

 private:
  friend class Device;
  std::shared_ptr<DeviceCore> core_;
};

enum class ResourceDimension : uint32_t { Buffer = 1, Texture1D = 2, Texture2D = 3, Texture3D = 4 };

class Resource : public DeviceChild {
 public:
  ResourceDimension Dimension() const { return dimension_; }

 protected:
  Resource(ObjectKind kind, Device* device, ResourceDimension dimension);

 private:
  friend class DeviceContext;
  friend class Device;
  friend class exec::Executor;
  friend bool ReadPresentedFrame(std::vector<uint8_t>&, uint32_t&, uint32_t&);
  struct Subresource {
    Bytes bytes;  // empty for textures the GPU holds (execute mode) and while a fill stands for them
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t rowPitch = 0, depthPitch = 0;
    bool mapped = false;
    // Every texel one value, not yet written out: clears cost nothing until
    // something reads the texels.
    std::array<uint8_t, 16> fill{};
    uint8_t fillBytes = 0;  // 0: `bytes` hold the texels

    uint64_t Size() const { return uint64_t{depthPitch} * depth; }
    void SetFill(const uint8_t* texel, size_t size);  // frees the bytes
    Bytes& Texels();  // the bytes, written out from the fill first
  };
  // The layout every resource shares: the memory of each subresource
  // (mip + array slice x mips), with its usage, binding and format.
  Usage usage_ = Usage::Default;
  uint32_t bindFlags_ = 0, cpuAccessFlags_ = 0, miscFlags_ = 0;
  Format format_ = Format::UNKNOWN;  // UNKNOWN for buffers
  uint32_t mipLevels_ = 1, arraySize_ = 1;
  std::vector<Subresource> subresources_;
  ResourceDimension dimension_;
  exec::BackingPtr gpu_;  // the Vulkan buffer or image in execute mode
};

struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0, structureByteStride = 0;
};

struct Texture1DDesc {
  uint32_t width = 0, mipLevels = 1, arraySize = 1;  // mipLevels 0: the full chain
  Format format = Format::UNKNOWN;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;
};

struct SampleDesc {
  uint32_t count = 1, quality = 0;
};

struct Texture2DDesc {
  uint32_t width = 0, height = 0, mipLevels = 1, arraySize = 1;
  Format format = Format::UNKNOWN;
  SampleDesc sampleDesc;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;
};

struct Texture3DDesc {
  uint32_t width = 0, height = 0, depth = 0, mipLevels = 1;
  Format format = Format::UNKNOWN;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;
};

class Buffer : public Resource {
 public:
  void GetDesc(BufferDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  friend class DeviceContext;
  Buffer(Device* device, const BufferDesc& desc);

  // The lowest and highest index in the whole buffer read as 16-bit
  // (narrow) or 32-bit indices: what an indexed draw's vertex range is
  // checked against, worked out once per change of the contents instead of
  // from every index of every draw.
  struct IndexRange {
    uint32_t lowest = 0, highest = 0;
  };
  // The contents changed (an update, a copy, an unmap): the ranges go.
  void Changed() { indexRangesKnown_ = {}; }

  BufferDesc desc_;
  std::array<IndexRange, 2> indexRanges_{};
  std::array<bool, 2> indexRangesKnown_{};
};

class Texture1D : public Resource {
 public:
  void GetDesc(Texture1DDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  Texture1D(Device* device, const Texture1DDesc& desc);
  Texture1DDesc desc_;
};

class Texture2D : public Resource {
 public:
  void GetDesc(Texture2DDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  Texture2D(Device* device, const Texture2DDesc& desc);
  Texture2DDesc desc_;
};

class Texture3D : public Resource {
 public:
  void GetDesc(Texture3DDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  Texture3D(Device* device, const Texture3DDesc& desc);
  Texture3DDesc desc_;
};

// The subresource index of a mip level of an array slice.
constexpr uint32_t CalcSubresource(uint32_t mipSlice, uint32_t arraySlice, uint32_t mipLevels) {
  return mipSlice + arraySlice * mipLevels;
}

// What a view looks at. A view desc names one dimension; the fields that do
// not belong to it are ignored. For cube arrays `firstArraySlice` is the
// first 2D face and `arraySize` the number of cubes.
enum class ViewDimension : uint32_t {
  Unknown = 0, Texture1D, Texture1DArray, Texture2D, Texture2DArray, TextureCube, TextureCubeArray, Texture3D,
};

struct ShaderResourceViewDesc {
  Format format = Format::UNKNOWN;
  ViewDimension viewDimension = ViewDimension::Unknown;
  uint32_t mostDetailedMip = 0;
  uint32_t mipLevels = ~0u;  // ~0u: every level from mostDetailedMip on
  uint32_t firstArraySlice = 0, arraySize = 1;
};

struct RenderTargetViewDesc {
  Format format = Format::UNKNOWN;
  ViewDimension viewDimension = ViewDimension::Unknown;  // not the cube dimensions
  uint32_t mipSlice = 0;
  uint32_t firstArraySlice = 0, arraySize = 1;  // for 3D textures: first depth slice and count
};

struct DepthStencilViewDesc {
  Format format = Format::UNKNOWN;
  ViewDimension viewDimension = ViewDimension::Unknown;  // 1D, 2D and their arrays
  uint32_t flags = 0;                                     // read-only depth 0x1, stencil 0x2
  uint32_t mipSlice = 0;
  uint32_t firstArraySlice = 0, arraySize = 1;
};

// A view holds a reference to its resource.
class View : public DeviceChild {
 public:
  void GetResource(Resource** resource);  // adds a reference
  Resource* resource() const { return resource_; }

 protected:
  View(ObjectKind kind, Device* device, Resource* resource);
  ~View() override;

 private:
  friend class Device;
  friend class DeviceContext;
  friend class exec::Executor;
  Resource* resource_;
  Format format_ = Format::UNKNOWN;  // the format the view reads or writes
  std::vector<uint32_t> covered_;    // the subresources it covers
  ViewDimension dimension_ = ViewDimension::Unknown;
  uint32_t firstMip_ = 0, mips_ = 1, firstSlice_ = 0, slices_ = 1;
  exec::BackingPtr gpu_;             // the Vulkan image view in execute mode
};

class ShaderResourceView : public View {
 public:
  void GetDesc(ShaderResourceViewDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  ShaderResourceView(Device* device, Resource* resource, const ShaderResourceViewDesc& desc);
  ShaderResourceViewDesc desc_;
};

class RenderTargetView : public View {
 public:
  void GetDesc(RenderTargetViewDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  RenderTargetView(Device* device, Resource* resource, const RenderTargetViewDesc& desc);
  RenderTargetViewDesc desc_;
};

class DepthStencilView : public View {
 public:
  void GetDesc(DepthStencilViewDesc* desc) const { *desc = desc_; }

 private:
  friend class Device;
  DepthStencilView(Device* device, Resource* resource, const DepthStencilViewDesc& desc);
  DepthStencilViewDesc desc_;
};

}  // namespace gpu
