/*
 * Draws textured, tinted quads, placed in screen pixels or at four world corners. Init or
 * InitFromPixels supplies the texture and the vertex buffer; SetPosition and SetColor only mark
 * that buffer stale, and Render refills it through FillVB before it draws. SetQuad instead writes
 * its four free corners straight away. Begin2D or Begin3D must come before Render: they set the
 * pipeline states and the switch, shared by all rects, that tells FillVB which corners to use.
 * Each draw also leaves an entry in one capped list common to all rects.
 */
#include "render/rect.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"

// The reference size replaces the screen size in ToClip only while both values are non-zero.
int32_t ERect::s_nReferenceWidth = 0;
int32_t ERect::s_nReferenceHeight = 0;
bool ERect::s_b3D = false;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBufferBytes = ERect::kVertices * ERect::kVertexBytes;
// Render's stride and the byte copies into the buffer both rely on this size.
static_assert(sizeof(SpriteVertex) == ERect::kVertexBytes);
// Larger images than the device's largest texture are refused before any
// memory is taken for them.
constexpr uint64_t kMaxPixels = uint64_t{16384} * 16384;

// Texture coordinates of the six vertices: two triangles (left-top,
// right-bottom, left-bottom) and (right-bottom, left-top, right-top).
constexpr float kU[ERect::kVertices] = {0, 1, 0, 1, 0, 1};
constexpr float kV[ERect::kVertices] = {0, 1, 1, 1, 0, 0};

SpriteVertex MakeVertex(math::Float3 p, const float color[4], float u, float v) {
  return {{p.x, p.y, p.z}, {color[0], color[1], color[2], color[3]}, {u, v, 0}};
}

gpu::DeviceContext* Context() { return g_D3DMain.g_pImmediateContext; }

// A local static is built on first use, so the list exists whenever a rect first asks for it.
std::deque<ERectDraw>& Draws() {
  static std::deque<ERectDraw> draws;
  return draws;
}

}  // namespace

ERect::~ERect() { Release(); }

// The unit quad is only initial content: m_bVBValid ends up false, so Render fills in the real
// vertices first. The buffer must be dynamic and writable by the CPU, because it is mapped again
// later. On failure m_pVB is null, which Render and SetQuad check.
void ERect::CreateVB() {
  static constexpr float kWhiteColor[4] = {1, 1, 1, 1};
  SpriteVertex unit[kVertices];
  for (uint32_t i = 0; i < kVertices; ++i) unit[i] = MakeVertex({kU[i], kV[i], 0}, kWhiteColor, kU[i], kV[i]);
  gpu::BufferDesc desc;
  desc.byteWidth = kBufferBytes;
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BIND_VERTEX_BUFFER;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  const gpu::SubresourceData data{unit, 0, 0};
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device || FAILED(device->CreateBuffer(&desc, &data, &m_pVB))) {
    m_pVB = nullptr;
    Console.Print("Failed to create ERect m_pVB");
  }
  m_bVBValid = false;
}

// Note the parameter order, with the texture name between top and right. A null name is treated as
// empty. If no texture handle comes back, the rect stays uninitialised and Render does nothing.
void ERect::Init(float left, float top, const char* textureName, float right, float bottom) {
  if (m_bInit) Release();
  const char* name = textureName ? textureName : "";
  m_hTexture = Renderer.AddTexture(name, ContainsNoCase(name, "system_white"));
  if (m_hTexture == 0) {
    Console.PrintStr2("FAILED to init ERect with ", name);
    return;
  }
  uint32_t width = 0, height = 0;
  Renderer.GetTextureSize(m_hTexture, &width, &height);
  // A texture height of 0 gives an aspect of 1 instead of a division by zero.
  m_fAspect = height ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  std::snprintf(m_szTexture, sizeof m_szTexture, "%s", name);
  m_fLeft = left;
  m_fTop = top;
  m_fRight = right;
  m_fBottom = bottom;
  SetColor(kWhite);
  CreateVB();
  m_bInit = true;
}

// Expects tightly packed rows of 3 bytes per pixel, width * height * 3 in all. The old contents
// are released first, so a failed call leaves the rect empty.
void ERect::InitFromPixels(uint32_t width, uint32_t height, const uint8_t* pixels) {
  Release();
  if (!pixels) return Console.Print("Failed to init ERect: !pTriC");
  if (width == 0) return Console.Print("Failed to init ERect: !dwW");
  if (height == 0) return Console.Print("Failed to init ERect: !dwH");
  // Multiplied in 64 bits, since 70000 x 70000 would wrap in 32 bits and slip under the limit.
  const uint64_t count = uint64_t{width} * height;
  if (count > kMaxPixels) return Console.PrintStrUint("ERect FAILED to allocate strFourC of ", static_cast<uint32_t>(count));
  std::vector<uint8_t> rgba(count * 4);
  for (uint64_t i = 0; i < count; ++i) {
    // Swaps the first and third bytes and adds full alpha: 10, 20, 30 becomes 30, 20, 10, 255.
    rgba[i * 4 + 0] = pixels[i * 3 + 2];
    rgba[i * 4 + 1] = pixels[i * 3 + 1];
    rgba[i * 4 + 2] = pixels[i * 3 + 0];
    rgba[i * 4 + 3] = 255;
  }
  gpu::Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = gpu::Format::R8G8B8A8_UNORM;
  desc.bindFlags = gpu::BIND_SHADER_RESOURCE;
  const gpu::SubresourceData data{rgba.data(), 4 * width, 0};
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device || FAILED(device->CreateTexture2D(&desc, &data, &m_pOwnTexture))) {
    m_pOwnTexture = nullptr;
    return Console.Print("ERect FAILED to CreateTexture2D from strTriC");
  }
  if (FAILED(device->CreateShaderResourceView(m_pOwnTexture, nullptr, &m_pOwnView))) {
    // Without a view the texture cannot be drawn, so it is not kept.
    SafeRelease(&m_pOwnTexture);
    return Console.Print("ERect FAILED to CreateShaderResourceView!");
  }
  m_fLeft = m_fTop = 0;
  // A 64 by 64 square at the origin until SetPosition is called.
  m_fRight = m_fBottom = 64;
  m_fAspect = static_cast<float>(width) / static_cast<float>(height);
  SetColor(kWhite);
  CreateVB();
  m_bInit = true;
}

// Frees only what the rect created itself; the handle that Init got from the renderer is left
// alone.
void ERect::Release() {
  SafeRelease(&m_pVB);
  SafeRelease(&m_pOwnView);
  SafeRelease(&m_pOwnTexture);
  m_bInit = false;
  m_bVBValid = false;
}

// Ignored before initialisation, so a position has to be set after Init, not before.
void ERect::SetPosition(float left, float top, float right, float bottom) {
  if (!m_bInit) return;
  m_fLeft = left;
  m_fTop = top;
  m_fRight = right;
  m_fBottom = bottom;
  m_bVBValid = false;
}

// The colour is stored in every vertex, so a change needs a refill just as a move does.
void ERect::SetColor(uint32_t argb) {
  m_dwColor = argb;
  const math::Float4 c = ColorToFloat4(argb);
  m_fColor[0] = c.x;
  m_fColor[1] = c.y;
  m_fColor[2] = c.z;
  m_fColor[3] = c.w;
  m_bVBValid = false;
}

// x1 to y2 are positions on a 2048 by 1024 grid laid over the area. In an area from 100 to 900, an
// x of 512 is a quarter of the way across, which is 300. The area's order is left, right, top,
// bottom.
void ERect::SetPositionInArea(float areaLeft, float areaRight, float areaTop, float areaBottom, float x1, float y1,
                              float x2, float y2) {
  m_fArea[0] = LerpClamped(areaLeft, areaRight, x1 / 2048.0f);
  m_fArea[1] = LerpClamped(areaTop, areaBottom, y1 / 1024.0f);
  m_fArea[2] = LerpClamped(areaLeft, areaRight, x2 / 2048.0f);
  m_fArea[3] = LerpClamped(areaTop, areaBottom, y2 / 1024.0f);
  SetPosition(m_fArea[0], m_fArea[1], m_fArea[2], m_fArea[3]);
}

// A flat 2 by 2 square centred on p at height p.y. The corners run around its edge, and FillVB's
// index table depends on that order.
void ERect::SetWorldCorners(const math::Float3& p) {
  m_Corners[0] = {p.x - 1, p.y, p.z + 1};
  m_Corners[1] = {p.x + 1, p.y, p.z + 1};
  m_Corners[2] = {p.x + 1, p.y, p.z - 1};
  m_Corners[3] = {p.x - 1, p.y, p.z - 1};
}

void ERect::SetReferenceSize(int32_t width, int32_t height) {
  s_nReferenceWidth = width;
  s_nReferenceHeight = height;
}

// Maps pixels to clip space with y turned over: at 1920 x 1080, (0, 0) becomes (-1, 1) and (480,
// 270) becomes (-0.5, 0.5). The halving is done in integers, so an odd size loses half a pixel.
math::Float2 ERect::ToClip(float x, float y) {
  const bool reference = s_nReferenceWidth != 0 && s_nReferenceHeight != 0;
  const int32_t w = reference ? s_nReferenceWidth : g_D3DMain.ScreenWidth;
  const int32_t h = reference ? s_nReferenceHeight : g_D3DMain.ScreenHeight;
  return {x / static_cast<float>(w / 2) - 1.0f, 1.0f - y / static_cast<float>(h / 2)};
}

// The corners go around from top left: top right, bottom right, bottom left. The quad lasts until
// SetPosition or SetColor marks the buffer stale; then FillVB replaces it with the plain
// rectangle.
void ERect::SetQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float uLeft,
                    float uRight, float vTop, float vBottom) {
  if (!m_bInit || !m_pVB) return;
  auto corner = [&](float x, float y, float u, float v) {
    const math::Float2 c = ToClip(x, y);
    return MakeVertex({c.x, c.y, 1.0f}, m_fColor, u, v);
  };
  const SpriteVertex p1 = corner(x1, y1, uLeft, vTop);
  const SpriteVertex p2 = corner(x2, y2, uRight, vTop);
  const SpriteVertex p3 = corner(x3, y3, uRight, vBottom);
  const SpriteVertex p4 = corner(x4, y4, uLeft, vBottom);
  // Two triangles that share the diagonal from p1 to p3.
  const SpriteVertex vertices[kVertices] = {p1, p3, p4, p1, p2, p3};
  g_D3DMain.MapAndCopy(Context(), m_pVB, vertices, kBufferBytes, "ERect");
  m_bVBValid = true;
}

void ERect::FillVB() {
  SpriteVertex vertices[kVertices];
  if (!s_b3D) {
    const float xs[kVertices] = {m_fLeft, m_fRight, m_fLeft, m_fRight, m_fLeft, m_fRight};
    const float ys[kVertices] = {m_fTop, m_fBottom, m_fBottom, m_fBottom, m_fTop, m_fTop};
    for (uint32_t i = 0; i < kVertices; ++i)
    {
      const math::Float2 c = ToClip(xs[i], ys[i]);
      vertices[i] = MakeVertex({c.x, c.y, 0.0f}, m_fColor, kU[i], kV[i]);
    }
    g_D3DMain.MapAndCopy(Context(), m_pVB, vertices, kBufferBytes, "ERect");
    m_bVBValid = true;
    return;
  }
  // Corners 1, 3, 4, 3, 1, 2 in the order of the 2D vertices.
  static constexpr int kCorner[kVertices] = {0, 2, 3, 2, 0, 1};
  for (uint32_t i = 0; i < kVertices; ++i) {
    vertices[i] = MakeVertex(m_Corners[kCorner[i]], m_fColor, kU[i], kV[i]);
  }
  void* data = nullptr;
  if (g_D3DMain.MapDiscard(Context(), m_pVB, &data) != 0 || !data) {
    // Returning with the buffer still marked stale makes the next Render try again.
    Console.Print("ERect::FillVB failed to map m_pVB!");
    return;
  }
  std::memcpy(data, vertices, kBufferBytes);
  g_D3DMain.Unmap(Context(), m_pVB);
  m_bVBValid = true;
}

void ERect::Begin2D() {
  gpu::DeviceContext* context = Context();
  if (!context) return;
  s_b3D = false;
  context->IASetInputLayout(g_pSpriteVertexLayout);
  SetEffect(context, EffectId(Fx::Rect));
  SetBlendState(context, 1);
  SetDepthStencilState(context, false, false);
  SetRasterizerState(context, true, 0, false);
  gpu::SamplerState* samplers[] = {g_D3DMain.GetSampler(Sampler::LinearClamp), g_D3DMain.GetSampler(Sampler::Anisotropic)};
  context->SetSamplers(gpu::Stage::Pixel, 0, 2, samplers);
}

void ERect::Begin3D() {
  gpu::DeviceContext* context = Context();
  if (!context) return;
  // Must come first: it sets the 2D effect and clears s_b3D, and the lines below override both.
  Begin2D();
  s_b3D = true;
  SetEffect(context, EffectId(Fx::Rect3D));
  context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBMatrices, 1, &CBMatrices);
  SetRasterizerState(context, false, 0, false);
}

void ERect::End2D() {
  gpu::DeviceContext* context = Context();
  if (!context) return;
  SetBlendState(context, 0);
  SetDepthStencilState(context, true, true);
  gpu::SamplerState* linear = g_D3DMain.GetSampler(Sampler::Linear);
  context->SetSamplers(gpu::Stage::Pixel, 0, 1, &linear);
}

// Pass false for bindTexture to draw with whatever texture the caller has already bound.
void ERect::Render(bool bindTexture) {
  gpu::DeviceContext* context = Context();
  if (!m_bInit || !m_pVB || !context) return;
  if (!m_bVBValid) FillVB();
  if (bindTexture) {
    if (m_pOwnView)
      context->SetShaderResources(gpu::Stage::Pixel, kTextureSlotDiffuse, 1, &m_pOwnView);
    else
      Renderer.BindTexture(context, kTextureSlotDiffuse, m_hTexture);
  }
  if (s_b3D) context->SetConstantBuffers(gpu::Stage::Vertex, kSlotCBMatrices, 1, &CBMatrices);
  const uint32_t stride = kVertexBytes, offset = 0;
  context->IASetVertexBuffers(0, 1, &m_pVB, &stride, &offset);
  std::deque<ERectDraw>& draws = Draws();
  // Drops the oldest entry before adding one, so the list never grows past its capacity.
  if (draws.size() == kDrawRecordCapacity) draws.pop_front();
  // The texture is recorded as 0 when the rect uses its own pixels or the caller's binding. The
  // draw count is read before this rect's own Draw.
  draws.push_back({m_fLeft, m_fTop, m_fRight, m_fBottom, m_dwColor, bindTexture && !m_pOwnView ? m_hTexture : 0,
                   gpu::GetRecord().frame.draws.size()});
  context->Draw(kVertices, 0);
}

const std::deque<ERectDraw>& ERect::DrawRecords() { return Draws(); }

void ERect::ClearDrawRecords() { Draws().clear(); }
