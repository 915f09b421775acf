/*
 * Keeps the pipeline state of a GPU device context and carries out its draws and memory commands.
 * Setters hold references to the objects bound. A draw copies that state into a recorder entry, is
 * checked against it, and reaches the executor only if the checks pass and an executor exists.
 * Clears, region copies and updates of textures, and mip generation go to the executor when it
 * holds the resource, and otherwise change the bytes or compact fill in CPU memory. Bad calls are
 * reported to the recorder, and open event names tag the recorded work. Calls are expected on the
 * constructing thread.
 */
#include "platform/gpu/context.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform/gpu/core.h"
#include "platform/gpu/device.h"
#include "platform/gpu/exec.h"
#include "platform/gpu/recorder.h"

namespace gpu {
namespace {

constexpr uint32_t MAP_FLAG_DO_NOT_WAIT = 0x100000;

// Binds `value` into `slot`, holding a reference on what is bound.
template <typename T>
void Hold(T*& slot, std::type_identity_t<T>* value) {
  // The new object gains its reference before the old one loses its own, so rebinding what the
  // slot already holds cannot drop the last reference in between. T is deduced from the slot
  // alone, which lets callers pass nullptr or a pointer to a derived type.
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

// Records use id 0 to mean that nothing is bound.
uint32_t IdOf(const Object* o) { return o ? o->Id() : 0; }

// The bound slots into the record's list, whose storage is kept.
template <typename T, size_t N>
void KeepBound(const std::array<T*, N>& slots, std::vector<BoundSlot>& bound) {
  bound.clear();
  // Empty slots are skipped and the slot number travels with the id, so slots {A, null, C} give
  // entries for slots 0 and 2.
  for (uint32_t i = 0; i < N; ++i)
    if (slots[i]) bound.push_back({i, slots[i]->Id()});
}

// The range test needs the patch-list values to stay consecutive in the enum, from PatchList1 up
// to PatchList32.
bool IsPatchList(Topology t) { return t >= Topology::PatchList1 && t <= Topology::PatchList32; }

uint32_t BindFlagsOf(Buffer* buffer) {
  BufferDesc desc;
  buffer->GetDesc(&desc);
  return desc.bindFlags;
}

// Writes one depth-stencil texel of a depth format.
void PutDepth(Format format, uint8_t* texel, uint32_t flags, float depth, uint8_t stencil) {
  // Clamping first keeps the scaled values below within the 16 or 24 bits they are stored in.
  depth = std::clamp(depth, 0.0f, 1.0f);
  switch (format) {
    case Format::D16_UNORM: {
      if (!(flags & CLEAR_DEPTH)) return;
      // Adding 0.5 before the cast rounds to nearest: depth 0.5 gives 32767.5 + 0.5 = 32768, and
      // depth 1 gives 65535.5, cut to 65535.
      const auto v = static_cast<uint16_t>(depth * 65535.0 + 0.5);
      std::memcpy(texel, &v, 2);
      return;
    }
    case Format::D24_UNORM_S8_UINT: {
      // Depth fills the low 24 bits and stencil the top 8. The texel is read first so that
      // clearing one of them leaves the other as it was.
      uint32_t v;
      std::memcpy(&v, texel, 4);
      // The sum must be done in double. For depth 1 it is 16777215.5, cut to 0xFFFFFF; a float
      // would round it to 16777216 and carry a bit into the stencil.
      if (flags & CLEAR_DEPTH) v = (v & 0xFF000000u) | static_cast<uint32_t>(depth * 16777215.0 + 0.5);
      if (flags & CLEAR_STENCIL) v = (v & 0x00FFFFFFu) | uint32_t{stencil} << 24;
      std::memcpy(texel, &v, 4);
      return;
    }
    case Format::D32_FLOAT:
      if (flags & CLEAR_DEPTH) std::memcpy(texel, &depth, 4);
      return;
    case Format::D32_FLOAT_S8X24_UINT:
      if (flags & CLEAR_DEPTH) std::memcpy(texel, &depth, 4);
      // The stencil is the byte right after the four depth bytes; clearing depth alone does not
      // touch it.
      if (flags & CLEAR_STENCIL) texel[4] = stencil;
      return;
    default: return;
  }
}

}  // namespace

DeviceContext::DeviceContext(Device* device) : device_(device), thread_(std::this_thread::get_id()) {}
DeviceContext::~DeviceContext() = default;

// The context has no count of its own. References taken on it are references on the device, so the
// two share one lifetime.
uint32_t DeviceContext::AddRef() { return device_->AddRef(); }

// May be null, in which case draws are still recorded and checked but not executed. Callers test
// it, except where a resource was just found to be resident, which presupposes an executor.
exec::Executor* DeviceContext::executor() const { return device_->core_->executor.get(); }
uint32_t DeviceContext::Release() { return device_->Release(); }

// A call from another thread is counted, not stopped, and the bindings themselves have no lock.
// The recorder's lock covers only the counter.
void DeviceContext::Enter() const {
  if (std::this_thread::get_id() == thread_) return;
  auto lock = recorder::Lock();
  ++recorder::Mutable().offThreadContextCalls;
}

// Most calls here return void, so the recorder is the only place where their refusal shows up.
void DeviceContext::Refuse(const char* call, const std::string& reason) const {
  recorder::Refuse(call, reason, E_INVALIDARG);
}

// The innermost open event names the pass; with no event open the name is empty.
std::string DeviceContext::CurrentPass() const { return events_.empty() ? std::string() : events_.back(); }

// --- input assembler ---
void DeviceContext::IASetInputLayout(InputLayout* layout) {
  Enter();
  Hold(layout_, layout);
}

void DeviceContext::IASetPrimitiveTopology(Topology topology) {
  Enter();
  topology_ = topology;
}

void DeviceContext::IASetVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers,
                                       const uint32_t* strides, const uint32_t* offsets) {
  Enter();
  // This check comes before any slot is touched, so a refused range leaves all bindings as they
  // were. A count of 0 needs no arrays.
  if (startSlot + count > kVertexBufferSlots || (count && (!buffers || !strides || !offsets)))
    return Refuse("IASetVertexBuffers", "slots beyond 32 or missing arrays");
  for (uint32_t i = 0; i < count; ++i) {
    Buffer* buffer = buffers[i];
    // A buffer of the wrong kind fails only its own slot, which ends up empty instead of keeping
    // its former buffer; the other slots are still set.
    if (buffer && !(BindFlagsOf(buffer) & BIND_VERTEX_BUFFER)) {
      Refuse("IASetVertexBuffers", "buffer " + std::to_string(buffer->Id()) + " is not a vertex buffer");
      buffer = nullptr;
    }
    VertexBufferSlot& slot = vertexBuffers_[startSlot + i];
    Hold(slot.buffer, buffer);
    slot.stride = strides[i];
    slot.offset = offsets[i];
  }
}

void DeviceContext::IASetIndexBuffer(Buffer* buffer, Format format, uint32_t offset) {
  Enter();
  // Only a non-null buffer has its format checked. Validate relies on this when it takes every
  // format but R16_UINT to mean four-byte indices.
  if (buffer && (!(BindFlagsOf(buffer) & BIND_INDEX_BUFFER) ||
                 (format != Format::R16_UINT && format != Format::R32_UINT))) {
    Refuse("IASetIndexBuffer", "not an index buffer, or not R16_UINT or R32_UINT");
    buffer = nullptr;
  }
  Hold(indexBuffer_, buffer);
  indexFormat_ = format;
  indexOffset_ = offset;
}

// --- shader stages ---
void DeviceContext::BindShader(Stage stage, Shader* shader, uint32_t classInstances) {
  Enter();
  // Class instances are refused by their count alone; the five setters below drop the array
  // pointer without reading it.
  if (classInstances) return Refuse("SetShader", "class instances are not offered");
  Hold(stages_[static_cast<int>(stage)].shader, shader);
}

void DeviceContext::VSSetShader(VertexShader* s, void* const*, uint32_t n) { BindShader(Stage::Vertex, s, n); }
void DeviceContext::PSSetShader(PixelShader* s, void* const*, uint32_t n) { BindShader(Stage::Pixel, s, n); }
void DeviceContext::HSSetShader(HullShader* s, void* const*, uint32_t n) { BindShader(Stage::Hull, s, n); }
void DeviceContext::DSSetShader(DomainShader* s, void* const*, uint32_t n) { BindShader(Stage::Domain, s, n); }
void DeviceContext::GSSetShader(GeometryShader* s, void* const*, uint32_t n) { BindShader(Stage::Geometry, s, n); }

void DeviceContext::SetConstantBuffers(Stage stage, uint32_t startSlot, uint32_t count, Buffer* const* buffers) {
  Enter();
  if (startSlot + count > kConstantBufferSlots || (count && !buffers))
    return Refuse("SetConstantBuffers", "slots beyond 14");
  for (uint32_t i = 0; i < count; ++i) {
    Buffer* buffer = buffers[i];
    // As with vertex buffers, a buffer created without the constant-buffer flag empties its slot,
    // and the loop carries on with the next one.
    if (buffer && !(BindFlagsOf(buffer) & BIND_CONSTANT_BUFFER)) {
      Refuse("SetConstantBuffers", "buffer " + std::to_string(buffer->Id()) + " is not a constant buffer");
      buffer = nullptr;
    }
    Hold(stages_[static_cast<int>(stage)].constantBuffers[startSlot + i], buffer);
  }
}

void DeviceContext::SetShaderResources(Stage stage, uint32_t startSlot, uint32_t count,
                                       ShaderResourceView* const* views) {
  Enter();
  if (startSlot + count > kResourceSlots || (count && !views)) return Refuse("SetShaderResources", "slots beyond 128");
  // Null entries unbind their slots, and slots outside the given range keep what they hold.
  for (uint32_t i = 0; i < count; ++i) Hold(stages_[static_cast<int>(stage)].resources[startSlot + i], views[i]);
}

void DeviceContext::SetSamplers(Stage stage, uint32_t startSlot, uint32_t count, SamplerState* const* samplers) {
  Enter();
  if (startSlot + count > kSamplerSlots || (count && !samplers)) return Refuse("SetSamplers", "slots beyond 16");
  for (uint32_t i = 0; i < count; ++i) Hold(stages_[static_cast<int>(stage)].samplers[startSlot + i], samplers[i]);
}

// --- rasterizer and output merger ---
void DeviceContext::RSSetState(RasterizerState* state) {
  Enter();
  Hold(rasterizer_, state);
}

void DeviceContext::RSSetViewports(uint32_t count, const Viewport* viewports) {
  Enter();
  if (count > kViewportSlots || (count && !viewports)) return Refuse("RSSetViewports", "more than 16 viewports");
  // The whole list is replaced, so setting one viewport after setting four leaves one.
  viewports_.assign(viewports, viewports + count);
}

void DeviceContext::RSGetViewports(uint32_t* count, Viewport* viewports) const {
  Enter();
  if (!count) return;
  // Without an output array the call is a query for the number of viewports set.
  if (!viewports) {
    *count = static_cast<uint32_t>(viewports_.size());
    return;
  }
  const uint32_t n = std::min<uint32_t>(*count, static_cast<uint32_t>(viewports_.size()));
  std::copy_n(viewports_.begin(), n, viewports);
  // Entries asked for beyond those set are filled with default viewports. With one viewport set
  // and *count at 4, the caller gets one real and three default entries, and *count becomes 1.
  std::fill(viewports + n, viewports + *count, Viewport{});
  *count = n;
}

void DeviceContext::OMSetRenderTargets(uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) {
  Enter();
  if (count > kRenderTargetSlots || (count && !views)) return Refuse("OMSetRenderTargets", "more than 8 targets");
  // All slots are rewritten, unlike in the shader resource setter: targets at or above count are
  // unbound, so a count of 0 clears them all. The depth target is replaced too, and null unbinds
  // it.
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i) Hold(renderTargets_[i], i < count ? views[i] : nullptr);
  Hold(depthTarget_, depth);
}

void DeviceContext::OMGetRenderTargets(uint32_t count, RenderTargetView** views, DepthStencilView** depth) const {
  Enter();
  // Each non-null view handed out carries a new reference that the caller must release. Entries
  // past the last slot are set to null.
  for (uint32_t i = 0; views && i < count; ++i) {
    views[i] = i < kRenderTargetSlots ? renderTargets_[i] : nullptr;
    if (views[i]) views[i]->AddRef();
  }
  if (depth) {
    *depth = depthTarget_;
    if (*depth) (*depth)->AddRef();
  }
}

void DeviceContext::OMSetBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask) {
  Enter();
  Hold(blend_, state);
  // A null factor stands for 1 in all four channels, the same value ClearState restores.
  blendFactor_ = blendFactor ? std::array<float, 4>{blendFactor[0], blendFactor[1], blendFactor[2], blendFactor[3]}
                             : std::array<float, 4>{1, 1, 1, 1};
  sampleMask_ = sampleMask;
}

void DeviceContext::OMSetDepthStencilState(DepthStencilState* state, uint32_t stencilRef) {
  Enter();
  Hold(depthStencil_, state);
  stencilRef_ = stencilRef;
}

// --- draws ---
void DeviceContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
  // A non-indexed draw goes through the same path as the others, as one instance with base vertex
  // and start instance 0. For this kind, count and start are in vertices; for indexed draws they
  // are in indices.
  RecordDraw({DrawKind::Draw, vertexCount, 1, startVertex, 0, 0});
}

void DeviceContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  RecordDraw({DrawKind::DrawIndexed, indexCount, 1, startIndex, baseVertex, 0});
}

void DeviceContext::DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                         int32_t baseVertex, uint32_t startInstance) {
  RecordDraw({DrawKind::DrawIndexedInstanced, indexCountPerInstance, instanceCount, startIndex, baseVertex,
              startInstance});
}

// Every field of the draw's record is written here: the record may be one
// of an earlier frame's, whose strings and lists are reused as they are
// (a record made per draw cost a dozen heap blocks).
void DeviceContext::RecordDraw(const DrawArguments& a) {
  Enter();
  // The entry may still hold an earlier draw's values, so a field added to DrawCall must be set
  // below on every path, and lists must be cleared before they are filled.
  DrawCall& d = recorder::NewDraw();
  d.kind = a.kind;
  d.count = a.count;
  d.instances = a.instances;
  d.start = a.start;
  d.baseVertex = a.baseVertex;
  d.startInstance = a.startInstance;
  if (events_.empty()) d.pass.clear();
  else d.pass = events_.back();
  d.marker = marker_;
  // All stages are written, even those with no shader, since a reused entry could otherwise show a
  // shader or slots from an older draw.
  for (int s = 0; s < kStageCount; ++s) {
    const StageSlots& slots = stages_[s];
    StageBindings& out = d.stages[s];
    out.shader = IdOf(slots.shader);
    if (slots.shader) out.entry = slots.shader->entry();
    else out.entry.clear();
    KeepBound(slots.constantBuffers, out.constantBuffers);
    KeepBound(slots.resources, out.resources);
    KeepBound(slots.samplers, out.samplers);
  }
  d.inputLayout = IdOf(layout_);
  d.topology = topology_;
  d.rasterizer = IdOf(rasterizer_);
  d.blend = IdOf(blend_);
  d.depthStencil = IdOf(depthStencil_);
  d.stencilRef = stencilRef_;
  d.blendFactor = blendFactor_;
  d.vertexBuffers.clear();
  for (uint32_t i = 0; i < kVertexBufferSlots; ++i)
    if (vertexBuffers_[i].buffer)
      d.vertexBuffers.push_back({i, vertexBuffers_[i].buffer->Id(), vertexBuffers_[i].stride, vertexBuffers_[i].offset});
  d.indexBuffer = IdOf(indexBuffer_);
  d.indexFormat = indexFormat_;
  d.indexOffset = indexOffset_;
  d.renderTargets.clear();
  // Finds the highest bound target, so that trailing empty slots are dropped while gaps are kept
  // as 0. Targets {A, null, B, null, ...} are recorded as {A, 0, B}; with none bound, last.base()
  // equals begin() and the list stays empty.
  const auto last = std::find_if(renderTargets_.rbegin(), renderTargets_.rend(), [](auto* v) { return v != nullptr; });
  for (auto it = renderTargets_.begin(); it != last.base(); ++it) d.renderTargets.push_back(IdOf(*it));
  d.depthTarget = IdOf(depthTarget_);
  d.viewport = viewports_.empty() ? Viewport{} : viewports_[0];
  // Validation reads both the entry and the live bindings, so it has to run after the entry is
  // filled. A refused draw stays in the record with its reason, and only an accepted one goes on
  // to the executor.
  d.refusal = Validate(d);
  d.drawn = d.refusal.empty();
  if (!d.drawn) Refuse("Draw", d.refusal);
  if (d.drawn && executor()) executor()->Draw(*this, d);
}

// Returns the reason for the first rule broken, or an empty string when the draw may go ahead. The
// order matters, as later checks use objects that earlier ones have shown to be present.
std::string DeviceContext::Validate(const DrawCall& d) const {
  const Shader* vs = stages_[static_cast<int>(Stage::Vertex)].shader;
  const bool hull = stages_[static_cast<int>(Stage::Hull)].shader;
  const bool domain = stages_[static_cast<int>(Stage::Domain)].shader;
  if (!vs) return "no vertex shader";
  // Compares presence only: both bound means tessellation, neither means none, and just one is
  // refused.
  if (hull != domain) return "a hull shader and a domain shader go together";
  if (topology_ == Topology::Undefined) return "no primitive topology";
  if (hull && !IsPatchList(topology_)) return "tessellation needs a patch-list topology";
  if (!hull && IsPatchList(topology_)) return "a patch list needs hull and domain shaders";
  // A shader that reads no vertex inputs, such as one that makes its positions from the vertex
  // number, may be drawn without a layout.
  if (!vs->inputs().empty()) {
    if (!layout_) return "no input layout for the vertex shader " + vs->entry();
    for (const Semantic& input : vs->inputs()) {
      const auto& elements = layout_->elements();
      // Each shader input needs a layout element with an equal semantic. Layout elements that the
      // shader does not use are allowed.
      if (std::none_of(elements.begin(), elements.end(), [&](const auto& e) { return e.semantic == input; }))
        return "the input layout does not match the vertex shader " + vs->entry() + " (no " + input.name +
               std::to_string(input.index) + ")";
    }
  }
  // Must come before the range checks, which compute count - 1 and instances - 1 and would wrap
  // around at 0.
  if (d.count == 0 || d.instances == 0) return "nothing to draw";
  if (d.kind != DrawKind::Draw) {
    if (!indexBuffer_) return "no index buffer";
    const uint64_t size = indexFormat_ == Format::R16_UINT ? 2 : 4;
    // The 64-bit arithmetic keeps large starts and counts from wrapping. With 16-bit indices,
    // offset 4, start 6 and count 3 the draw needs 4 + (6 + 3) * 2 = 22 bytes.
    if (indexOffset_ + (uint64_t{d.start} + d.count) * size > indexBuffer_->subresources_[0].bytes.size())
      return "indices past the end of the index buffer";
  }
  return ValidateVertexRange(d);
}

// Gives the lowest and highest index in the whole buffer, read as 16-bit or 32-bit values, and
// caches one result for each width. The cache holds only while the bytes stay the same, so CPU
// code that writes a buffer must call Changed(), as the copy, update and map methods here do.
const Buffer::IndexRange& DeviceContext::IndexRangeOf(Buffer& buffer, bool narrow) {
  Buffer::IndexRange& range = buffer.indexRanges_[narrow];
  if (buffer.indexRangesKnown_[narrow]) return range;
  const Bytes& bytes = buffer.subresources_[0].bytes;
  const size_t size = narrow ? 2 : 4, count = bytes.size() / size;
  // Starting from an inverted range means a buffer too small for one index keeps lowest above
  // highest, which the caller tests for.
  range = {std::numeric_limits<uint32_t>::max(), 0};
  for (size_t i = 0; i < count; ++i) {
    uint32_t index = 0;
    // Copying two bytes into a zeroed 32-bit value gives the right index on little-endian machines
    // only.
    std::memcpy(&index, bytes.data() + i * size, size);
    range.lowest = std::min(range.lowest, index);
    range.highest = std::max(range.highest, index);
  }
  buffer.indexRangesKnown_[narrow] = true;
  return range;
}

std::string DeviceContext::ValidateVertexRange(const DrawCall& d) const {
  // With no layout bound, no vertex buffer is read, so there is no range to check.
  if (!layout_) return {};
  if (d.kind == DrawKind::Draw) return ValidateVertices(d, d.start, int64_t{d.start} + d.count - 1);
  // The draw's indices lie within the whole buffer's: when its range fits,
  // so does the draw's, and only a draw that it does not fit is read index
  // by index for the exact verdict.
  const bool narrow = indexFormat_ == Format::R16_UINT;
  const uint32_t size = narrow ? 2 : 4;
  // The cached scan reads indices at multiples of their size from the start of the buffer. An
  // offset off that grid makes the draw read other values, so the cache says nothing about them.
  if (indexOffset_ % size == 0) {
    const Buffer::IndexRange& whole = IndexRangeOf(*indexBuffer_, narrow);
    // Take a buffer with indices 0 to 99 and 100 vertices. At base vertex 0 the whole range fits
    // and the scan below is skipped. At base vertex 50 the whole range reaches 149 and fails, yet
    // a draw using only indices 0 to 20 needs vertices 50 to 70 and passes the scan.
    if (whole.lowest <= whole.highest &&
        ValidateVertices(d, d.baseVertex + int64_t{whole.lowest}, d.baseVertex + int64_t{whole.highest}).empty())
      return {};
  }
  const uint8_t* indices = indexBuffer_->subresources_[0].bytes.data() + indexOffset_;
  uint32_t lowest = std::numeric_limits<uint32_t>::max(), highest = 0;
  for (uint32_t i = d.start; i < d.start + d.count; ++i) {
    uint32_t index = 0;
    std::memcpy(&index, indices + uint64_t{i} * size, size);
    lowest = std::min(lowest, index);
    highest = std::max(highest, index);
  }
  return ValidateVertices(d, d.baseVertex + int64_t{lowest}, d.baseVertex + int64_t{highest});
}

std::string DeviceContext::ValidateVertices(const DrawCall& d, int64_t firstVertex, int64_t lastVertex) const {
  // A negative base vertex can push an index below 0. Refusing it here also keeps the cast to
  // unsigned further down from turning it into a huge number.
  if (firstVertex < 0) return "a vertex index below 0";
  for (const InputLayout::Element& e : layout_->elements()) {
    const VertexBufferSlot& slot = vertexBuffers_[e.slot];
    if (!slot.buffer) return "no vertex buffer in slot " + std::to_string(e.slot);
    const bool perInstance = e.classification == InputClassification::PerInstanceData;
    // Per-instance data moves on once every stepRate instances. With start instance 2, 10
    // instances and a step rate of 4, the last element read is 2 + 9 / 4 = 4. A step rate of 0
    // never moves on, so only the start element is read.
    const int64_t last = perInstance ? int64_t{d.startInstance} + (e.stepRate ? (d.instances - 1) / e.stepRate : 0)
                                     : lastVertex;
    // Only the bytes of the element itself must exist, not the rest of the last stride. For vertex
    // 99 with stride 32, slot offset 0 and a 12-byte element at offset 12, the buffer needs 3168 +
    // 24 = 3192 bytes.
    const uint64_t end = uint64_t{slot.offset} + static_cast<uint64_t>(last) * slot.stride + e.offset + e.bytes;
    if (end > slot.buffer->subresources_[0].bytes.size())
      return "vertex data past the end of the buffer in slot " + std::to_string(e.slot);
  }
  return {};
}

// --- memory ---
void DeviceContext::ClearRenderTargetView(RenderTargetView* view, const float color[4]) {
  Enter();
  if (!view || !color) return Refuse("ClearRenderTargetView", "no view or colour");
  if (exec::Executor::Resident(*view->resource_)) {
    executor()->ClearColor(*view, color);
  } else {
    uint8_t pixel[16];
    EncodeColor(view->format_, color, pixel);
    const size_t bytes = BitsPerPixel(view->format_) / 8;
    // Stores one encoded texel as each covered subresource's fill instead of writing every texel;
    // code that needs the real bytes goes through Texels().
    for (uint32_t index : view->covered_) view->resource_->subresources_[index].SetFill(pixel, bytes);
  }
  ClearCall c;
  c.view = view->Id();
  c.resource = view->resource_->Id();
  std::copy_n(color, 4, c.color.begin());
  c.pass = CurrentPass();
  recorder::Mutable().frame.clears.push_back(c);
}

void DeviceContext::ClearDepthStencilView(DepthStencilView* view, uint32_t clearFlags, float depth, uint8_t stencil) {
  Enter();
  // At least one of the two flags must be set, and no others.
  if (!view || !(clearFlags & (CLEAR_DEPTH | CLEAR_STENCIL)) || (clearFlags & ~(CLEAR_DEPTH | CLEAR_STENCIL)))
    return Refuse("ClearDepthStencilView", "no view or bad flags");
  if (exec::Executor::Resident(*view->resource_)) {
    executor()->ClearDepthStencil(*view, clearFlags, depth, stencil);
  } else {
    const size_t bytes = BitsPerPixel(view->format_) / 8;
    for (uint32_t index : view->covered_) {
      Resource::Subresource& s = view->resource_->subresources_[index];
      // A fill can be edited as one texel only if its pattern repeats evenly within the texel.
      // Otherwise the level is expanded and changed texel by texel below.
      if (s.fillBytes && bytes % s.fillBytes == 0) {  // a uniform level stays uniform: only its one texel changes
        // Widens a shorter pattern to a full texel: a one-byte fill on a four-byte format is
        // repeated into bytes 1 to 3. PutDepth can then replace depth or stencil alone and leave
        // the other's bytes in place.
        for (size_t at = s.fillBytes; at < bytes; ++at) s.fill[at] = s.fill[at % s.fillBytes];
        s.fillBytes = static_cast<uint8_t>(bytes);
        PutDepth(view->format_, s.fill.data(), clearFlags, depth, stencil);
        continue;
      }
      Bytes& memory = s.Texels();
      for (size_t at = 0; at + bytes <= memory.size(); at += bytes)
        PutDepth(view->format_, memory.data() + at, clearFlags, depth, stencil);
    }
  }
  ClearCall c;
  c.view = view->Id();
  c.resource = view->resource_->Id();
  c.depthStencil = true;
  c.flags = clearFlags;
  c.depth = depth;
  c.stencil = stencil;
  c.pass = CurrentPass();
  recorder::Mutable().frame.clears.push_back(c);
}

void DeviceContext::CopyResource(Resource* destination, Resource* source) {
  Enter();
  const char* call = "CopyResource";
  if (!destination || !source || destination == source) return Refuse(call, "no resource, or the same one");
  // Comparing typeless forms allows a copy between formats of one family, with the bits taken over
  // unchanged.
  if (destination->dimension_ != source->dimension_ || TypelessOf(destination->format_) != TypelessOf(source->format_) ||
      destination->subresources_.size() != source->subresources_.size())
    return Refuse(call, "resources of different kinds, formats or layouts");
  // All subresources are checked before the first is written, so a refusal leaves the destination
  // untouched.
  for (size_t i = 0; i < source->subresources_.size(); ++i) {
    const auto& s = source->subresources_[i];
    const auto& d = destination->subresources_[i];
    if (s.width != d.width || s.height != d.height || s.depth != d.depth || s.Size() != d.Size())
      return Refuse(call, "resources of different sizes");
    if (s.mapped || d.mapped) return Refuse(call, "a subresource is mapped");
  }
  if (destination->usage_ == Usage::Immutable) return Refuse(call, "the destination is immutable");
  // What lives in CPU memory on both sides is copied there (a fill as a
  // fill); the GPU side follows.
  const auto inCpuMemory = [](const Resource& r) {
    // Buffers and dynamic resources count as having CPU memory even when the executor holds them
    // too.
    return r.dimension_ == ResourceDimension::Buffer || r.usage_ == Usage::Dynamic || !exec::Executor::Resident(r);
  };
  // The extra test on the source rules out a dynamic texture that is resident; that copy is left
  // to the executor's Copy call below.
  if (inCpuMemory(*source) && inCpuMemory(*destination) &&
      (source->dimension_ == ResourceDimension::Buffer || !exec::Executor::Resident(*source))) {
    // Must precede the loop, which reads the source's CPU bytes directly.
    if (executor()) executor()->ReadyForCpu(*source);
    for (size_t i = 0; i < source->subresources_.size(); ++i) {
      Resource::Subresource& to = destination->subresources_[i];
      const Resource::Subresource& from = source->subresources_[i];
      if (from.fillBytes) {
        to.SetFill(from.fill.data(), from.fillBytes);
      } else {
        to.bytes = from.bytes;
        // A fill length left over from before would still mark the level as uniform and hide the
        // bytes just copied.
        to.fillBytes = 0;
      }
    }
  }
  if (destination->dimension_ == ResourceDimension::Buffer) static_cast<Buffer*>(destination)->Changed();
  // Called whichever way the copy went, after the CPU side is up to date.
  if (executor()) executor()->Copy(*destination, *source);
  ++recorder::Mutable().frame.copies;
}

void DeviceContext::CopySubresourceRegion(Resource* destination, uint32_t dstSub, uint32_t x, uint32_t y,
                                          uint32_t z, Resource* source, uint32_t srcSub, const Box* box) {
  Enter();
  const char* call = "CopySubresourceRegion";
  if (!destination || !source) return Refuse(call, "no resource");
  if (dstSub >= destination->subresources_.size() || srcSub >= source->subresources_.size())
    return Refuse(call, "no such subresource");
  if (destination == source && dstSub == srcSub) return Refuse(call, "the same subresource on both sides");
  if (destination->dimension_ != source->dimension_ || TypelessOf(destination->format_) != TypelessOf(source->format_))
    return Refuse(call, "resources of different kinds or formats");
  if (destination->usage_ == Usage::Immutable) return Refuse(call, "the destination is immutable");
  Resource::Subresource& to = destination->subresources_[dstSub];
  Resource::Subresource& from = source->subresources_[srcSub];
  if (to.mapped || from.mapped) return Refuse(call, "a subresource is mapped");
  // Without a box the whole source subresource is copied, and the checks below then run as for a
  // box given by the caller.
  const Box b = box ? *box : Box{0, 0, 0, from.width, from.height, from.depth};
  if (b.right > from.width || b.bottom > from.height || b.back > from.depth)
    return Refuse(call, "the box is outside the source");
  // The bounds were tested first, so an empty box reaching past the source is refused, while one
  // inside it returns quietly and is not recorded.
  if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back) return;  // an empty box copies nothing
  const uint32_t w = b.right - b.left, h = b.bottom - b.top, d = b.back - b.front;
  // Widened to 64 bits so that a large x, y or z cannot wrap around and seem to fit.
  if (uint64_t{x} + w > to.width || uint64_t{y} + h > to.height || uint64_t{z} + d > to.depth)
    return Refuse(call, "the box does not fit the destination there");
  const bool buffer = destination->dimension_ == ResourceDimension::Buffer;
  if (!buffer) {
    // Block-compressed formats can only be copied in whole 4 x 4 blocks. A width of 6 is refused
    // in the middle of a level, but accepted when the box ends at the source level's right edge.
    const uint32_t block = BlockBytes(destination->format_) ? 4 : 1;
    // A box ending at the level's edge may end off the grid (small levels).
    if (b.left % block || b.top % block || x % block || y % block || (w % block && b.right != from.width) ||
        (h % block && b.bottom != from.height))
      return Refuse(call, "the box is off the block grid");
    const bool depth = (destination->bindFlags_ | source->bindFlags_) & BIND_DEPTH_STENCIL;
    if (depth && (x || y || z || w != from.width || h != from.height || d != from.depth || to.width != from.width ||
                  to.height != from.height))
      return Refuse(call, "depth-stencil resources copy whole subresources");
    if (depth && destination->usage_ == Usage::Staging && exec::Executor::Resident(*source))
      return Refuse(call, "a depth read-back is offered through CopyResource only");
  }
  // One resident side is enough to send a texture copy to the executor. Buffers are copied in CPU
  // memory, and the executor is told of the changed range afterwards.
  const bool onGpu = !buffer && (exec::Executor::Resident(*destination) || exec::Executor::Resident(*source));
  if (onGpu) {
    executor()->CopyRegion(*destination, dstSub, x, y, z, *source, srcSub, b);
  } else {
    // Both sides must be ready: the source because it is read, the destination because texels
    // outside the box have to survive.
    if (executor()) {
      executor()->ReadyForCpu(*source);
      executor()->ReadyForCpu(*destination);
    }
    if (buffer) {
      std::memmove(to.bytes.data() + x, from.bytes.data() + b.left, w);
      static_cast<Buffer*>(destination)->Changed();
    } else {
      const SurfaceInfo rows = GetSurfaceInfo(source->format_, w, h);
      const uint32_t block = BlockBytes(source->format_) ? 4 : 1;
      // The size of a row b.left texels wide serves as the byte offset of the box's left edge.
      // With 16-byte blocks, b.left = 8 spans two blocks and gives 32 bytes.
      const uint64_t fromX = GetSurfaceInfo(source->format_, b.left, 1).rowBytes;
      const uint64_t toX = GetSurfaceInfo(destination->format_, x, 1).rowBytes;
      const Bytes& src = from.Texels();
      Bytes& dst = to.Texels();
      // Rows are rows of blocks for compressed formats, which is why y and b.top are divided by
      // the block size: y = 8 starts at block row 2. Each side steps by its own pitches, which may
      // differ.
      for (uint32_t slice = 0; slice < d; ++slice)
        for (uint64_t row = 0; row < rows.rows; ++row)
          std::memmove(dst.data() + (z + slice) * uint64_t{to.depthPitch} + (y / block + row) * to.rowPitch + toX,
                       src.data() + (b.front + slice) * uint64_t{from.depthPitch} +
                           (b.top / block + row) * from.rowPitch + fromX,
                       rows.rowBytes);
    }
    if (executor() && buffer) executor()->BufferChanged(*static_cast<Buffer*>(destination), x, x + w);
  }
  // Reached only once the copy has been made, so refused and empty copies leave no region entry.
  RegionCopyCall c;
  c.destination = destination->Id();
  c.destinationSubresource = dstSub;
  c.x = x;
  c.y = y;
  c.z = z;
  c.source = source->Id();
  c.sourceSubresource = srcSub;
  c.box = b;
  c.pass = CurrentPass();
  recorder::Mutable().frame.regionCopies.push_back(c);
}

void DeviceContext::UpdateSubresource(Resource* destination, uint32_t subresource, const Box* box, const void* data,
                                      uint32_t rowPitch, uint32_t depthPitch) {
  Enter();
  const char* call = "UpdateSubresource";
  if (!destination || !data || subresource >= destination->subresources_.size())
    return Refuse(call, "no resource or data, or no such subresource");
  if (destination->usage_ == Usage::Immutable || destination->usage_ == Usage::Dynamic ||
      (destination->bindFlags_ & BIND_DEPTH_STENCIL))
    return Refuse(call, "immutable, dynamic and depth resources cannot be updated");
  Resource::Subresource& s = destination->subresources_[subresource];
  if (s.mapped) return Refuse(call, "the subresource is mapped");
  const auto* src = static_cast<const uint8_t*>(data);
  if (destination->dimension_ == ResourceDimension::Buffer) {
    // Parts of a constant buffer cannot be replaced; a box is refused even if it covers the whole
    // buffer.
    if (box && (destination->bindFlags_ & BIND_CONSTANT_BUFFER)) return Refuse(call, "a constant buffer is updated whole");
    // For a buffer only left and right of the box count, as byte positions.
    const uint32_t left = box ? box->left : 0, right = box ? box->right : s.width;
    if (left >= right || right > s.width) return Refuse(call, "the box is outside the buffer");
    std::memcpy(s.bytes.data() + left, src, right - left);
    static_cast<Buffer*>(destination)->Changed();
    if (executor()) executor()->BufferChanged(*static_cast<Buffer*>(destination), left, right);
  } else {
    const Box b = box ? *box : Box{0, 0, 0, s.width, s.height, s.depth};
    const uint32_t block = BlockBytes(destination->format_) ? 4 : 1;
    if (b.left >= b.right || b.top >= b.bottom || b.front >= b.back || b.right > s.width || b.bottom > s.height ||
        b.back > s.depth || b.left % block || b.top % block)
      return Refuse(call, "the box is outside the subresource or off the block grid");
    const SurfaceInfo info = GetSurfaceInfo(destination->format_, b.right - b.left, b.bottom - b.top);
    // A pitch of 0 means tightly packed data. A 64 x 64 region in 16-byte blocks has 16 rows of
    // 256 bytes, so its slice pitch becomes 4096.
    const uint64_t pitch = rowPitch ? rowPitch : info.rowBytes;
    const uint64_t slicePitch = depthPitch ? depthPitch : pitch * info.rows;
    if (exec::Executor::Resident(*destination)) {
      executor()->UpdateTexture(*destination, subresource, b, data, pitch, slicePitch);
    } else {
      if (executor()) executor()->ReadyForCpu(*destination);
      const uint64_t x = GetSurfaceInfo(destination->format_, b.left, 1).rowBytes;
      const uint64_t y = b.top / block;
      Bytes& bytes = s.Texels();
      // The caller's data begins at the box's corner, not at the subresource's, so source slices
      // count from z - b.front while the destination uses z itself.
      for (uint32_t z = b.front; z < b.back; ++z)
        for (uint64_t row = 0; row < info.rows; ++row)
          std::memcpy(bytes.data() + z * uint64_t{s.depthPitch} + (y + row) * s.rowPitch + x,
                      src + (z - b.front) * slicePitch + row * pitch, info.rowBytes);
    }
  }
  ++recorder::Mutable().frame.updates;
}

// Hands out a pointer into the subresource's own CPU memory. Until Unmap, the mapped flag makes a
// second Map, UpdateSubresource and both copy methods refuse this subresource.
// MAP_FLAG_DO_NOT_WAIT is accepted but changes nothing in this method.
HRESULT DeviceContext::Map(Resource* resource, uint32_t subresource, gpu::Map type, uint32_t flags,
                           MappedSubresource* mapped) {
  Enter();
  const char* call = "Map";
  if (!resource || !mapped || subresource >= resource->subresources_.size() || (flags & ~MAP_FLAG_DO_NOT_WAIT))
    return recorder::Refuse(call, "no resource or out, no such subresource, or unknown flags", E_INVALIDARG);
  Resource::Subresource& s = resource->subresources_[subresource];
  if (s.mapped) return recorder::Refuse(call, "already mapped", E_INVALIDARG);
  const bool dynamic = resource->usage_ == Usage::Dynamic, staging = resource->usage_ == Usage::Staging;
  const bool read = resource->cpuAccessFlags_ & CPU_ACCESS_READ, write = resource->cpuAccessFlags_ & CPU_ACCESS_WRITE;
  // Stays false for a type value outside the cases below, so an unknown map type is refused as
  // well.
  bool fits = false;
  switch (type) {
    // Inside this method the plain name Map finds the method, so the enum has to be written as
    // gpu::Map.
    case gpu::Map::WriteDiscard: fits = dynamic && write; break;
    case gpu::Map::WriteNoOverwrite: fits = dynamic && write && resource->dimension_ == ResourceDimension::Buffer; break;
    case gpu::Map::Read: fits = staging && read; break;
    case gpu::Map::Write: fits = staging && write; break;
    case gpu::Map::ReadWrite: fits = staging && read && write; break;
  }
  if (!fits) return recorder::Refuse(call, "the map type does not fit the resource's usage and CPU access", E_INVALIDARG);
  // Must run before the pointer is taken, so that the caller sees current contents.
  if (executor()) executor()->ReadyForCpu(*resource);
  Bytes& bytes = s.Texels();
  // Discarding overwrites the old contents with a fixed pattern, so the caller must write every
  // byte it later depends on.
  if (type == gpu::Map::WriteDiscard) std::fill(bytes.begin(), bytes.end(), uint8_t{0xCD});
  if (resource->dimension_ == ResourceDimension::Buffer) static_cast<Buffer*>(resource)->Changed();
  s.mapped = true;
  *mapped = {bytes.data(), s.rowPitch, s.depthPitch};
  ++recorder::Mutable().frame.maps;
  return S_OK;
}

void DeviceContext::Unmap(Resource* resource, uint32_t subresource) {
  Enter();
  if (!resource || subresource >= resource->subresources_.size() || !resource->subresources_[subresource].mapped)
    return Refuse("Unmap", "not mapped");
  resource->subresources_[subresource].mapped = false;
  if (resource->dimension_ == ResourceDimension::Buffer) static_cast<Buffer*>(resource)->Changed();  // written through the map
  // Runs after the flag is cleared and the writes are finished, so the executor can pick up the
  // final bytes.
  if (executor()) executor()->AfterUnmap(*resource, subresource);
}

void DeviceContext::GenerateMips(ShaderResourceView* view) {
  Enter();
  if (!view || !(view->resource_->miscFlags_ & RESOURCE_MISC_GENERATE_MIPS) || !IsColorEncodable(view->format_))
    return Refuse("GenerateMips", "no view, or the resource does not generate mips");
  if (exec::Executor::Resident(*view->resource_)) return executor()->GenerateMips(*view);
  Resource& r = *view->resource_;
  const size_t bytes = BitsPerPixel(view->format_) / 8;
  // Subresources are numbered mip first, then slice. With 5 mips and a view of mips 1 to 3 on
  // slices 0 and 1, covered_ is 1, 2, 3, 6, 7, 8 and firstMip is 1.
  const uint32_t firstMip = view->covered_.front() % r.mipLevels_;
  for (uint32_t index : view->covered_) {
    // The view's top mip in each slice is the source and is kept: 1 and 6 in that example. It also
    // keeps index - 1 below from reaching into the slice before.
    if (index % r.mipLevels_ == firstMip) continue;
    // Each level is made from the one just above it, so covered_ must list the mips of a slice in
    // rising order.
    Resource::Subresource& src = r.subresources_[index - 1];
    Resource::Subresource& dst = r.subresources_[index];
    // The box filter of four texels, each read through `texel`.
    auto average = [&](auto texel, uint8_t* out) {
      // Texels are averaged as decoded floats and encoded once at the end, so packed channels do
      // not run into each other.
      float sum[4] = {}, value[4];
      for (uint32_t corner = 0; corner < 4; ++corner) {
        DecodeColor(view->format_, texel(corner & 1, corner >> 1), value);
        for (int c = 0; c < 4; ++c) sum[c] += value[c] / 4;
      }
      EncodeColor(view->format_, sum, out);
    };
    // A uniform level (a cleared target nothing was drawn into) gives a
    // uniform level: one texel filtered, the level left as a fill.
    if (src.fillBytes && bytes % src.fillBytes == 0) {
      uint8_t texel[16], pixel[16];
      for (size_t at = 0; at < bytes; ++at) texel[at] = src.fill[at % src.fillBytes];
      average([&](uint32_t, uint32_t) { return texel; }, pixel);
      dst.SetFill(pixel, bytes);
      continue;
    }
    // Called for their effect: the loops below index bytes directly, so both levels must have
    // their full memory in place of a fill.
    src.Texels();
    dst.Texels();
    // The min() calls repeat the last row or column where the source has no second one. A 4 x 1
    // level gives 2 x 1, and for y = 0 both row reads use row 0.
    for (uint32_t z = 0; z < dst.depth; ++z)
      for (uint32_t y = 0; y < dst.height; ++y)
        for (uint32_t x = 0; x < dst.width; ++x)
          average(
              [&](uint32_t dx, uint32_t dy) {
                return src.bytes.data() + std::min(2 * z, src.depth - 1) * uint64_t{src.depthPitch} +
                       std::min(2 * y + dy, src.height - 1) * uint64_t{src.rowPitch} +
                       std::min(2 * x + dx, src.width - 1) * bytes;
              },
              dst.bytes.data() + z * uint64_t{dst.depthPitch} + y * uint64_t{dst.rowPitch} + x * bytes);
  }
}

// Releases every bound object and restores the default values. Open events and the marker are not
// pipeline state here and stay as they are.
void DeviceContext::ClearState() {
  Enter();
  Hold(layout_, nullptr);
  topology_ = Topology::Undefined;
  for (VertexBufferSlot& slot : vertexBuffers_) {
    Hold(slot.buffer, nullptr);
    slot.stride = slot.offset = 0;
  }
  Hold(indexBuffer_, nullptr);
  indexFormat_ = Format::UNKNOWN;
  indexOffset_ = 0;
  for (StageSlots& stage : stages_) {
    Hold(stage.shader, nullptr);
    // The reference to the pointer is needed so that Hold empties the slot itself and not a copy
    // of it.
    for (auto*& b : stage.constantBuffers) Hold(b, nullptr);
    for (auto*& v : stage.resources) Hold(v, nullptr);
    for (auto*& s : stage.samplers) Hold(s, nullptr);
  }
  Hold(rasterizer_, nullptr);
  Hold(blend_, nullptr);
  blendFactor_ = {1, 1, 1, 1};
  sampleMask_ = 0xFFFFFFFFu;
  Hold(depthStencil_, nullptr);
  stencilRef_ = 0;
  for (auto*& v : renderTargets_) Hold(v, nullptr);
  Hold(depthTarget_, nullptr);
  viewports_.clear();
}

// --- annotations ---
void DeviceContext::BeginEvent(std::string_view name) {
  Enter();
  // The name is copied, so the caller's text need not outlive the call.
  events_.emplace_back(name);
  if (executor()) executor()->PassChanged(events_.back());
}

void DeviceContext::EndEvent() {
  Enter();
  if (events_.empty()) return Refuse("EndEvent", "no open event");
  events_.pop_back();
  // The pass falls back to the enclosing event, or to an empty name once the last one has closed.
  if (executor()) executor()->PassChanged(CurrentPass());
}

void DeviceContext::SetMarker(std::string_view text) {
  Enter();
  // The marker is attached to each later draw until another replaces it; ending an event does not
  // remove it.
  marker_ = text;
}

}  // namespace gpu
