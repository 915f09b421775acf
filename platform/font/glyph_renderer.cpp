/*
 * Draws a text's glyph quads with a pipeline of its own, built once by Create from shaders that
 * all renderers share. Draw makes room in the vertex buffer, saves the caller's state if asked,
 * refreshes the clip-space constants, sorts the quads by sheet, writes six vertices for each and
 * issues one draw per run of equal sheets. The buffer's capacity and the viewport behind the
 * constants are remembered between calls, so a repeated draw neither reallocates nor rewrites what
 * still holds. The atlas must have uploaded its new images before the draw is issued.
 */
#include "platform/font/glyph_renderer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "platform/font/glyph_atlas.h"
#include "platform/shader/compiler.h"

namespace font {
namespace {

// Positions in render-target pixels go to clip space through the viewport:
// clip = pixel * scale + offset.
constexpr const char* kShaderSource = R"(
cbuffer TextViewport : register(b0) {
  float4 g_ToClip;  // xy: scale, zw: offset
};
struct GlyphVertex {
  float2 position : POSITION;
  float2 uv : TEXCOORD0;
  float4 color : COLOR0;
};
struct GlyphPixel {
  float4 position : SV_Position;
  float2 uv : TEXCOORD0;
  float4 color : COLOR0;
};
GlyphPixel VS(GlyphVertex v) {
  GlyphPixel p;
  p.position = float4(v.position * g_ToClip.xy + g_ToClip.zw, 0, 1);
  p.uv = v.uv;
  p.color = v.color;
  return p;
}
Texture2D g_Sheet : register(t0);
SamplerState g_Sampler : register(s0);
float4 PS(GlyphPixel p) : SV_Target {
  return float4(p.color.rgb, p.color.a * g_Sheet.Sample(g_Sampler, p.uv).r);
}
)";

// Written straight into mapped memory, so its 20 bytes must match kLayout: position at 0, texture
// coordinates at 8, colour at 16. A change to the fields needs the same change there and in the
// shader's input.
struct GlyphVertex {
  float x, y, u, v;
  uint32_t color;  // 0xAABBGGRR: R8G8B8A8_UNORM in memory
};
constexpr uint32_t kVerticesPerQuad = 6;
constexpr uint32_t kFirstCapacity = 64 * kVerticesPerQuad;

const gpu::InputElementDesc kLayout[] = {
    {"POSITION", 0, gpu::Format::R32G32_FLOAT, 0, 0},
    {"TEXCOORD", 0, gpu::Format::R32G32_FLOAT, 0, 8},
    {"COLOR", 0, gpu::Format::R8G8B8A8_UNORM, 0, 16},
};

struct CompiledShaders {
  std::vector<uint8_t> vertex, pixel;
};

// Returns the bytecode of one entry point, or no bytes when compiling fails; Create tests for
// that. The bytes are copied out because the blob is released before returning.
std::vector<uint8_t> Compile(const char* entry, const char* profile) {
  shader::Blob* code = nullptr;
  std::vector<uint8_t> bytes;
  if (SUCCEEDED(shader::CompileFromSource(kShaderSource, "glyphs.hlsl", entry, profile, 0, 0, &code, nullptr))) {
    const auto* begin = static_cast<const uint8_t*>(code->GetBufferPointer());
    bytes.assign(begin, begin + code->GetBufferSize());
  }
  gpu::ReleaseAndNull(code);
  return bytes;
}

// The shaders are the same for every device: compiled at the first use.
const CompiledShaders& Shaders() {
  // A function-local static is initialised once, even with several callers. A failed compile is
  // kept as an empty vector too, so each later Create then returns E_FAIL without compiling again.
  static const CompiledShaders shaders{Compile("VS", "vs_5_0"), Compile("PS", "ps_5_0")};
  return shaders;
}

// The state a text draw changes, as it was, put back when it goes.
class SavedState {
 public:
  // Only slot 0 of the vertex buffers, constants, resources and samplers is read, because that is
  // the only slot Draw binds. A new binding in Draw needs a matching get here and set in the
  // destructor. The viewport is absent since Draw reads it without changing it.
  explicit SavedState(gpu::DeviceContext* context) : context_(context) {
    context->IAGetInputLayout(&layout_);
    context->IAGetPrimitiveTopology(&topology_);
    context->IAGetVertexBuffers(0, 1, &vertices_, &stride_, &offset_);
    context->VSGetShader(&vertexShader_);
    context->PSGetShader(&pixelShader_);
    context->HSGetShader(&hullShader_);
    context->DSGetShader(&domainShader_);
    context->GSGetShader(&geometryShader_);
    context->GetConstantBuffers(gpu::Stage::Vertex, 0, 1, &constants_);
    context->GetShaderResources(gpu::Stage::Pixel, 0, 1, &resource_);
    context->GetSamplers(gpu::Stage::Pixel, 0, 1, &sampler_);
    context->RSGetState(&rasterizer_);
    context->OMGetBlendState(&blend_, blendFactor_, &sampleMask_);
    context->OMGetDepthStencilState(&depth_, &stencilRef_);
  }
  // Everything is bound again before the references taken by the getters are dropped: while the
  // text's objects were bound, a saved reference may have been the last one keeping the caller's
  // object alive. Slots that were empty are null, so they are set back to null and skipped in the
  // release loop.
  ~SavedState() {
    context_->IASetInputLayout(layout_);
    context_->IASetPrimitiveTopology(topology_);
    context_->IASetVertexBuffers(0, 1, &vertices_, &stride_, &offset_);
    context_->VSSetShader(vertexShader_);
    context_->PSSetShader(pixelShader_);
    context_->HSSetShader(hullShader_);
    context_->DSSetShader(domainShader_);
    context_->GSSetShader(geometryShader_);
    context_->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &constants_);
    context_->SetShaderResources(gpu::Stage::Pixel, 0, 1, &resource_);
    context_->SetSamplers(gpu::Stage::Pixel, 0, 1, &sampler_);
    context_->RSSetState(rasterizer_);
    context_->OMSetBlendState(blend_, blendFactor_, sampleMask_);
    context_->OMSetDepthStencilState(depth_, stencilRef_);
    for (gpu::Object* held : std::initializer_list<gpu::Object*>{
             layout_, vertices_, vertexShader_, pixelShader_, hullShader_, domainShader_, geometryShader_, constants_,
             resource_, sampler_, rasterizer_, blend_, depth_})
      if (held) held->Release();
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

 private:
  gpu::DeviceContext* context_;
  gpu::InputLayout* layout_ = nullptr;
  gpu::Topology topology_ = gpu::Topology::Undefined;
  gpu::Buffer* vertices_ = nullptr;
  uint32_t stride_ = 0, offset_ = 0;
  gpu::VertexShader* vertexShader_ = nullptr;
  gpu::PixelShader* pixelShader_ = nullptr;
  gpu::HullShader* hullShader_ = nullptr;
  gpu::DomainShader* domainShader_ = nullptr;
  gpu::GeometryShader* geometryShader_ = nullptr;
  gpu::Buffer* constants_ = nullptr;
  gpu::ShaderResourceView* resource_ = nullptr;
  gpu::SamplerState* sampler_ = nullptr;
  gpu::RasterizerState* rasterizer_ = nullptr;
  gpu::BlendState* blend_ = nullptr;
  float blendFactor_[4] = {1, 1, 1, 1};
  uint32_t sampleMask_ = 0xFFFFFFFFu;
  gpu::DepthStencilState* depth_ = nullptr;
  uint32_t stencilRef_ = 0;
};

// A buffer the CPU rewrites through Map with WriteDiscard, as both the vertices and the viewport
// constants are. It starts without contents, so it must be filled before a draw reads it. Null
// means the device could not make it.
gpu::Buffer* MakeDynamicBuffer(gpu::Device* device, uint32_t bytes, uint32_t bind) {
  gpu::BufferDesc desc;
  desc.byteWidth = bytes;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = bind;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  gpu::Buffer* buffer = nullptr;
  return SUCCEEDED(device->CreateBuffer(&desc, nullptr, &buffer)) ? buffer : nullptr;
}

}  // namespace

// Builds everything in a local renderer and hands it over only when complete, so on failure out
// keeps what it held. The device pointer is stored without taking a reference and is used again
// when the vertex buffer grows, so the device must outlive the renderer's draws.
HRESULT GlyphRenderer::Create(gpu::Device* device, std::unique_ptr<GlyphRenderer>& out) {
  const CompiledShaders& code = Shaders();
  if (!device || code.vertex.empty() || code.pixel.empty()) return E_FAIL;
  std::unique_ptr<GlyphRenderer> r(new GlyphRenderer);
  r->device_ = device;
  gpu::SamplerDesc sampler;  // linear, clamped
  gpu::BlendDesc blend;
  gpu::RenderTargetBlendDesc& over = blend.renderTarget[0];
  over.blendEnable = true;
  over.srcBlend = gpu::Blend::SrcAlpha;
  over.destBlend = gpu::Blend::InvSrcAlpha;
  // Alpha takes One rather than SrcAlpha, so the target's own alpha builds up correctly: 0.5 drawn
  // over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where SrcAlpha would give 0.25 + 0.25 = 0.5.
  over.srcBlendAlpha = gpu::Blend::One;
  over.destBlendAlpha = gpu::Blend::InvSrcAlpha;
  gpu::DepthStencilDesc depth;
  depth.depthEnable = false;
  depth.depthWriteMask = gpu::DepthWriteMask::Zero;
  gpu::RasterizerDesc rasterizer;
  rasterizer.cullMode = gpu::CullMode::None;
  // The chain stops at the first failure; members not reached stay null, and the renderer's
  // destructor releases those already made. The input layout needs the vertex shader's bytecode to
  // match its semantics, and the 16 constant bytes hold the four floats of g_ToClip.
  const bool made =
      SUCCEEDED(device->CreateVertexShader(code.vertex.data(), code.vertex.size(), nullptr, &r->vertexShader_)) &&
      SUCCEEDED(device->CreatePixelShader(code.pixel.data(), code.pixel.size(), nullptr, &r->pixelShader_)) &&
      SUCCEEDED(device->CreateInputLayout(kLayout, 3, code.vertex.data(), code.vertex.size(), &r->layout_)) &&
      (r->constants_ = MakeDynamicBuffer(device, 16, gpu::BIND_CONSTANT_BUFFER)) != nullptr &&
      SUCCEEDED(device->CreateSamplerState(&sampler, &r->sampler_)) &&
      SUCCEEDED(device->CreateBlendState(&blend, &r->blend_)) &&
      SUCCEEDED(device->CreateDepthStencilState(&depth, &r->depth_)) &&
      SUCCEEDED(device->CreateRasterizerState(&rasterizer, &r->rasterizer_)) && r->ReserveVertices(kFirstCapacity);
  if (!made) return E_FAIL;
  out = std::move(r);
  return S_OK;
}

GlyphRenderer::~GlyphRenderer() {
  gpu::ReleaseAndNull(rasterizer_);
  gpu::ReleaseAndNull(depth_);
  gpu::ReleaseAndNull(blend_);
  gpu::ReleaseAndNull(sampler_);
  gpu::ReleaseAndNull(vertices_);
  gpu::ReleaseAndNull(constants_);
  gpu::ReleaseAndNull(layout_);
  gpu::ReleaseAndNull(pixelShader_);
  gpu::ReleaseAndNull(vertexShader_);
}

// The buffer grows to the next power of two of what a text needs.
bool GlyphRenderer::ReserveVertices(uint32_t count) {
  if (count <= vertexCapacity_) return true;
  // Rounding up keeps slowly growing texts from reallocating each time. The first capacity, 64
  // quads or 384 vertices, becomes 512; 86 quads need 516 vertices and move it to 1024.
  const uint32_t capacity = std::bit_ceil(std::max(count, kFirstCapacity));
  gpu::Buffer* grown = MakeDynamicBuffer(device_, capacity * sizeof(GlyphVertex), gpu::BIND_VERTEX_BUFFER);
  if (!grown) return false;
  // The old buffer goes only once the new one exists, so a failed growth leaves a usable buffer
  // with its capacity still right. Its contents are not carried over, as Draw rewrites the
  // vertices each time.
  gpu::ReleaseAndNull(vertices_);
  vertices_ = grown;
  vertexCapacity_ = capacity;
  return true;
}

// Brings the constants in line with the context's first viewport. An absent or empty one is
// refused before the divisions by its width and height.
bool GlyphRenderer::SetViewport(gpu::DeviceContext* context) {
  uint32_t count = 1;
  gpu::Viewport viewport;
  context->RSGetViewports(&count, &viewport);
  if (count == 0 || viewport.width <= 0 || viewport.height <= 0) return false;
  if (viewport == viewport_) return true;
  gpu::MappedSubresource mapped;
  if (FAILED(context->Map(constants_, 0, gpu::Map::WriteDiscard, 0, &mapped))) return false;
  // Maps the viewport's left and top edges to -1 and +1; y is negated because pixels run down and
  // clip space runs up. With width 800 and left edge 100, x = 100 gives 0.25 - 1 - 0.25 = -1 and x
  // = 900 gives 2.25 - 1.25 = 1.
  const float toClip[4] = {2 / viewport.width, -2 / viewport.height, -1 - 2 * viewport.topLeftX / viewport.width,
                           1 + 2 * viewport.topLeftY / viewport.height};
  std::memcpy(mapped.data, toClip, sizeof toClip);
  context->Unmap(constants_, 0);
  // Remembered only after the write, so a failed Map is tried again at the next draw.
  viewport_ = viewport;
  return true;
}

bool GlyphRenderer::Draw(gpu::DeviceContext* context, const GlyphAtlas& atlas, std::vector<GlyphQuad>& quads,
                         uint32_t color, bool restoreState) {
  if (!context || quads.empty()) return false;
  const uint32_t count = static_cast<uint32_t>(quads.size()) * kVerticesPerQuad;
  if (!ReserveVertices(count)) return false;
  // Declared here so that its destructor puts the state back on each return below, the failing
  // ones included. It must be filled before the first binding changes.
  std::optional<SavedState> saved;
  if (restoreState) saved.emplace(context);
  if (!SetViewport(context)) return false;

  // Quads of one sheet have to be adjacent for the run loop below to draw them together. The
  // stable sort keeps their given order within a sheet; the caller's vector is left reordered.
  std::stable_sort(quads.begin(), quads.end(), [](const GlyphQuad& a, const GlyphQuad& b) { return a.sheet < b.sheet; });
  gpu::MappedSubresource mapped;
  // Discarding gives fresh memory, so draws already issued from this buffer keep their vertices.
  // The whole text is written before any of it is drawn.
  if (FAILED(context->Map(vertices_, 0, gpu::Map::WriteDiscard, 0, &mapped))) return false;
  auto* out = static_cast<GlyphVertex*>(mapped.data);
  // Turns texels into texture coordinates from 0 to 1: on a 512-texel sheet, texel 128 becomes
  // 0.25.
  constexpr float kTexel = 1.0f / GlyphAtlas::kSheetSide;
  for (const GlyphQuad& q : quads) {
    const GlyphVertex tl{q.box.left, q.box.top, q.texels.left * kTexel, q.texels.top * kTexel, color};
    const GlyphVertex tr{q.box.right, q.box.top, q.texels.right * kTexel, q.texels.top * kTexel, color};
    const GlyphVertex bl{q.box.left, q.box.bottom, q.texels.left * kTexel, q.texels.bottom * kTexel, color};
    const GlyphVertex br{q.box.right, q.box.bottom, q.texels.right * kTexel, q.texels.bottom * kTexel, color};
    // Two triangles that share the edge from bottom left to top right, both wound the same way.
    for (const GlyphVertex& v : {tl, tr, bl, bl, tr, br}) *out++ = v;
  }
  context->Unmap(vertices_, 0);

  const uint32_t stride = sizeof(GlyphVertex), offset = 0;
  context->IASetInputLayout(layout_);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  context->IASetVertexBuffers(0, 1, &vertices_, &stride, &offset);
  context->VSSetShader(vertexShader_);
  context->PSSetShader(pixelShader_);
  // A hull, domain or geometry shader left bound by the caller would otherwise still process the
  // quads.
  context->HSSetShader(nullptr);
  context->DSSetShader(nullptr);
  context->GSSetShader(nullptr);
  context->SetConstantBuffers(gpu::Stage::Vertex, 0, 1, &constants_);
  context->SetSamplers(gpu::Stage::Pixel, 0, 1, &sampler_);
  context->RSSetState(rasterizer_);
  context->OMSetBlendState(blend_, nullptr, 0xFFFFFFFFu);
  context->OMSetDepthStencilState(depth_, 0);
  // Each pass covers the quads from first up to end. For sheets 0, 0, 1 it draws 12 vertices from
  // vertex 0, then 6 from vertex 12.
  for (uint32_t first = 0; first < quads.size();) {
    uint32_t end = first;
    while (end < quads.size() && quads[end].sheet == quads[first].sheet) ++end;
    gpu::ShaderResourceView* sheet = atlas.SheetView(quads[first].sheet);
    context->SetShaderResources(gpu::Stage::Pixel, 0, 1, &sheet);
    context->Draw((end - first) * kVerticesPerQuad, first * kVerticesPerQuad);
    first = end;
  }
  return true;
}

}  // namespace font
