// The context's getters: what is bound, each object with a new reference.
#include "platform/gpu/context.h"

namespace gpu {
namespace {

// Adds the caller's reference before a bound object leaves the context; an empty slot stays null.
// Without it, the caller's Release would take away the reference that the binding itself holds.
template <typename T>
T* Shared(T* object) {
  if (object) object->AddRef();
  return object;
}

}  // namespace

// The cast is unchecked, so the stage and T have to name the same kind of shader, as the five
// pairs further down do.
template <typename T>
void DeviceContext::GetShader(Stage stage, T** shader) const {
  Enter();
  if (shader) *shader = Shared(static_cast<T*>(stages_[static_cast<int>(stage)].shader));
}

// N comes from the array passed in, so one body serves constant buffers, views and samplers with
// their own limits. A refused call writes nothing to out, and with a count of 0 out may be null.
template <typename T, size_t N>
void DeviceContext::GetSlots(const char* call, const std::array<T*, N>& slots, uint32_t startSlot, uint32_t count,
                             T** out) const {
  Enter();
  if (startSlot + count > N || (count && !out)) return Refuse(call, "slots beyond the stage's");
  for (uint32_t i = 0; i < count; ++i) out[i] = Shared(slots[startSlot + i]);
}

void DeviceContext::IAGetInputLayout(InputLayout** layout) const {
  Enter();
  if (layout) *layout = Shared(layout_);
}

void DeviceContext::IAGetPrimitiveTopology(Topology* topology) const {
  Enter();
  if (topology) *topology = topology_;
}

// Each of the three outs may be null by itself. A caller that passes no buffers array gets no
// references and has nothing to release.
void DeviceContext::IAGetVertexBuffers(uint32_t startSlot, uint32_t count, Buffer** buffers, uint32_t* strides,
                                       uint32_t* offsets) const {
  Enter();
  if (startSlot + count > kVertexBufferSlots) return Refuse("IAGetVertexBuffers", "slots beyond 32");
  for (uint32_t i = 0; i < count; ++i) {
    const VertexBufferSlot& slot = vertexBuffers_[startSlot + i];
    if (buffers) buffers[i] = Shared(slot.buffer);
    if (strides) strides[i] = slot.stride;
    if (offsets) offsets[i] = slot.offset;
  }
}

void DeviceContext::VSGetShader(VertexShader** shader) const { GetShader(Stage::Vertex, shader); }
void DeviceContext::PSGetShader(PixelShader** shader) const { GetShader(Stage::Pixel, shader); }
void DeviceContext::HSGetShader(HullShader** shader) const { GetShader(Stage::Hull, shader); }
void DeviceContext::DSGetShader(DomainShader** shader) const { GetShader(Stage::Domain, shader); }
void DeviceContext::GSGetShader(GeometryShader** shader) const { GetShader(Stage::Geometry, shader); }

// This and the next two pick the stage's array and leave Enter and the range check to GetSlots.
// The stage serves as an index and must be a valid one.
void DeviceContext::GetConstantBuffers(Stage stage, uint32_t startSlot, uint32_t count, Buffer** buffers) const {
  GetSlots("GetConstantBuffers", stages_[static_cast<int>(stage)].constantBuffers, startSlot, count, buffers);
}

void DeviceContext::GetShaderResources(Stage stage, uint32_t startSlot, uint32_t count,
                                       ShaderResourceView** views) const {
  GetSlots("GetShaderResources", stages_[static_cast<int>(stage)].resources, startSlot, count, views);
}

void DeviceContext::GetSamplers(Stage stage, uint32_t startSlot, uint32_t count, SamplerState** samplers) const {
  GetSlots("GetSamplers", stages_[static_cast<int>(stage)].samplers, startSlot, count, samplers);
}

// Null until a state has been bound; RSSetState takes that null as the default state, so the
// result can be passed back.
void DeviceContext::RSGetState(RasterizerState** state) const {
  Enter();
  if (state) *state = Shared(rasterizer_);
}

// The factor and mask are kept apart from the state object, so they are reported even when no
// blend state is bound.
void DeviceContext::OMGetBlendState(BlendState** state, float blendFactor[4], uint32_t* sampleMask) const {
  Enter();
  if (state) *state = Shared(blend_);
  if (blendFactor)
    for (int i = 0; i < 4; ++i) blendFactor[i] = blendFactor_[i];
  if (sampleMask) *sampleMask = sampleMask_;
}

void DeviceContext::OMGetDepthStencilState(DepthStencilState** state, uint32_t* stencilRef) const {
  Enter();
  if (state) *state = Shared(depthStencil_);
  if (stencilRef) *stencilRef = stencilRef_;
}

}  // namespace gpu
