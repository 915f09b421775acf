#pragma once
// The immediate context of the headless device. It holds the pipeline
// state (with a reference on every bound object, as Direct3D 11 does),
// validates each draw against it and records the draw, drawn or refused,
// in the frame's record. In execute mode every accepted call is carried out
// on Vulkan as well; in record-only mode clears, copies, updates and maps
// work on the resources' CPU memory.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/gpu/backing.h"
#include "platform/gpu/record.h"
#include "platform/gpu/resources.h"
#include "platform/gpu/states.h"
#include "platform/os/result.h"

namespace gpu {

class DeviceContext {
 public:
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // The context is part of its device: these count the device's references.
  uint32_t AddRef();
  uint32_t Release();
  ~DeviceContext();

  // Input assembler. Buffers without the matching bind flag are refused
  // and bind nothing.
  void IASetInputLayout(InputLayout* layout);
  void IASetPrimitiveTopology(Topology topology);
  void IASetVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets);
  void IASetIndexBuffer(Buffer* buffer, Format format, uint32_t offset);  // R16_UINT or R32_UINT

  // Shader stages; class instances are not offered (null, 0).
  void VSSetShader(VertexShader* shader, void* const* classInstances = nullptr, uint32_t count = 0);
  void PSSetShader(PixelShader* shader, void* const* classInstances = nullptr, uint32_t count = 0);
  void HSSetShader(HullShader* shader, void* const* classInstances = nullptr, uint32_t count = 0);
  void DSSetShader(DomainShader* shader, void* const* classInstances = nullptr, uint32_t count = 0);
  void GSSetShader(GeometryShader* shader, void* const* classInstances = nullptr, uint32_t count = 0);
  // Slots of any stage (the VSSet..., PSSet... calls of Direct3D in one).
  void SetConstantBuffers(Stage stage, uint32_t startSlot, uint32_t count, Buffer* const* buffers);
  void SetShaderResources(Stage stage, uint32_t startSlot, uint32_t count, ShaderResourceView* const* views);
  void SetSamplers(Stage stage, uint32_t startSlot, uint32_t count, SamplerState* const* samplers);

  // Rasterizer and output merger. A null state means the default one.
  void RSSetState(RasterizerState* state);
  void RSSetViewports(uint32_t count, const Viewport* viewports);
  // With `viewports` null: the number set in *count; else up to *count of them.
  void RSGetViewports(uint32_t* count, Viewport* viewports) const;
  void OMSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth);
  // Adds a reference to each view returned; either out may be null.
  void OMGetRenderTargets(uint32_t count, RenderTargetView** views, DepthStencilView** depth) const;
  void OMSetBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask);
  void OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef);

  // What is bound, as Direct3D 11 reports it: every object returned carries
  // a new reference (null for an empty slot), so a caller can put the state
  // back after drawing with its own.
  void IAGetInputLayout(InputLayout** layout) const;
  void IAGetPrimitiveTopology(Topology* topology) const;
  void IAGetVertexBuffers(uint32_t startSlot, uint32_t count, Buffer** buffers, uint32_t* strides,
                          uint32_t* offsets) const;
  void VSGetShader(VertexShader** shader) const;
  void PSGetShader(PixelShader** shader) const;
  void HSGetShader(HullShader** shader) const;
  void DSGetShader(DomainShader** shader) const;
  void GSGetShader(GeometryShader** shader) const;
  void GetConstantBuffers(Stage stage, uint32_t startSlot, uint32_t count, Buffer** buffers) const;
  void GetShaderResources(Stage stage, uint32_t startSlot, uint32_t count, ShaderResourceView** views) const;
  void GetSamplers(Stage stage, uint32_t startSlot, uint32_t count, SamplerState** samplers) const;
  void RSGetState(RasterizerState** state) const;
  // Either out of the factor and mask may be null.
  void OMGetBlendState(BlendState** state, float blendFactor[4], uint32_t* sampleMask) const;
  void OMGetDepthStencilState(DepthStencilState** state, uint32_t* stencilRef) const;

  // Draws: validated (shaders, layout, buffers, ranges) and recorded.
  void Draw(uint32_t vertexCount, uint32_t startVertex);
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                            int32_t baseVertex, uint32_t startInstance);

  // Memory.
  void ClearRenderTargetView(RenderTargetView* view, const float color[4]);
  void ClearDepthStencilView(DepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil);
  // Same kind, size and format family; the destination not immutable.
  void CopyResource(Resource* destination, Resource* source);
  // A box of one subresource (null: all of it) to (x, y, z) of another:
  // same kind and format family, another subresource if the same resource,
  // both unmapped, the destination not immutable; the box inside the source
  // and its image inside the destination, on the block grid of a block
  // format; depth and multisampled resources copy whole subresources only.
  // An empty box copies nothing and is no error, as on Direct3D.
  void CopySubresourceRegion(Resource* destination, uint32_t destinationSubresource, uint32_t x, uint32_t y,
                             uint32_t z, Resource* source, uint32_t sourceSubresource, const Box* box);
  // Default or staging resources that are no depth target; a null box is
  // the whole subresource (constant buffers take no box).
  void UpdateSubresource(Resource* destination, uint32_t subresource, const Box* box, const void* data,
                         uint32_t rowPitch, uint32_t depthPitch);
  // Write-discard and write-no-overwrite need a dynamic resource with CPU
  // write access (discard leaves the memory undefined: it is filled with
  // 0xCD); read and write need a staging resource with the matching access.
  // Anything else is E_INVALIDARG.
  HRESULT Map(Resource* resource, uint32_t subresource, gpu::Map type, uint32_t flags, MappedSubresource* mapped);
  void Unmap(Resource* resource, uint32_t subresource);
  // Box-filters every level below the view's most detailed one; the
  // resource needs RESOURCE_MISC_GENERATE_MIPS.
  void GenerateMips(ShaderResourceView* view);
  // Unbinds everything and returns every state to its default.
  void ClearState();

  // Annotations: draws and clears carry the innermost open event as their
  // pass and the last marker set.
  void BeginEvent(std::string_view name);
  void EndEvent();
  void SetMarker(std::string_view text);

 private:
  friend class Device;
  friend class exec::Executor;
  explicit DeviceContext(Device* device);

  struct VertexBufferSlot {
    Buffer* buffer = nullptr;
    uint32_t stride = 0, offset = 0;
  };
  struct StageSlots {
    Shader* shader = nullptr;
    std::array<Buffer*, kConstantBufferSlots> constantBuffers{};
    std::array<ShaderResourceView*, kResourceSlots> resources{};
    std::array<SamplerState*, kSamplerSlots> samplers{};
  };

  void Enter() const;  // notes calls from another thread than the device's
  exec::Executor* executor() const;  // null in record-only mode
  void BindShader(Stage stage, Shader* shader, uint32_t classInstances);
  template <typename T>
  void GetShader(Stage stage, T** shader) const;
  template <typename T, size_t N>
  void GetSlots(const char* call, const std::array<T*, N>& slots, uint32_t startSlot, uint32_t count, T** out) const;
  struct DrawArguments {
    DrawKind kind;
    uint32_t count, instances, start;
    int32_t baseVertex;
    uint32_t startInstance;
  };
  void RecordDraw(const DrawArguments& arguments);
  std::string Validate(const DrawCall& draw) const;
  std::string ValidateVertexRange(const DrawCall& draw) const;
  // The whole buffer's index range, worked out once per change of its contents.
  static const Buffer::IndexRange& IndexRangeOf(Buffer& buffer, bool narrow);
  // The vertex data of vertices first..last (and of the draw's instances) lies in the bound buffers.
  std::string ValidateVertices(const DrawCall& draw, int64_t firstVertex, int64_t lastVertex) const;
  std::string CurrentPass() const;
  void Refuse(const char* call, const std::string& reason) const;

  Device* device_;
  std::thread::id thread_;
  InputLayout* layout_ = nullptr;
  Topology topology_ = Topology::Undefined;
  std::array<VertexBufferSlot, kVertexBufferSlots> vertexBuffers_{};
  Buffer* indexBuffer_ = nullptr;
  Format indexFormat_ = Format::UNKNOWN;
  uint32_t indexOffset_ = 0;
  std::array<StageSlots, kStageCount> stages_{};
  RasterizerState* rasterizer_ = nullptr;
  BlendState* blend_ = nullptr;
  std::array<float, 4> blendFactor_{1, 1, 1, 1};
  uint32_t sampleMask_ = 0xFFFFFFFFu;
  DepthStencilState* depthStencil_ = nullptr;
  uint32_t stencilRef_ = 0;
  std::array<RenderTargetView*, kRenderTargetSlots> renderTargets_{};
  DepthStencilView* depthTarget_ = nullptr;
  std::vector<Viewport> viewports_;
  std::vector<std::string> events_;
  std::string marker_;
};

}  // namespace gpu
