/*
 * Keeps wheel marks in a fixed table and turns the live ones into two triangle lists, one per tyre
 * width. AddTrack just fills a slot; the mark can be seen once Update has aged it, written its six
 * vertices to the array of its kind and copied both arrays to the GPU buffers. Render draws as
 * many triangles as the last Update counted. The free-slot set mirrors the active flags, while the
 * oldest-slot set is valid only until the next Update, since ageing changes it.
 */
#include "world/tires.h"

#include <bit>
#include <cmath>
#include <iterator>

#include "engine/engine.h"
#include "render/d3dmain.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/subset_pass.h"

Slady Tires;

namespace {

constexpr uint32_t kBufferBytes = sizeof(TrackVertex) * kTrackBufferVertices;
static_assert(kBufferBytes == 117192);
constexpr int kBlendAlpha = 2;

// How visible a mark is at its age, 0..1.
float Fade(float age) {
  // Age 0.25 gives 0.5, age 0.5 the peak of 1, age 15.5 gives (30 - 15) / 30 = 0.5 and age 30.5
  // gives 0. Beyond that the result is negative, so Update drops the mark before taking a square
  // root of it.
  return age <= kTrackFadeIn ? age * 2.0f : (kTrackFadeOut - (age - kTrackFadeIn)) / kTrackFadeOut;
}

// The mark's two triangles, P1-P2-P3 and P1-P3-P4, with one frame for all
// six vertices whose normal always points up.
void WriteQuad(const TrackSegment& mark, float alpha, TrackVertex* out) {
  const math::Float3* p = mark.corners;
  const math::Float3 tangent = math::Normalize(p[1] - p[0]);
  const math::Float3 binormal = math::Normalize(p[0] - p[3]);
  math::Float3 normal = math::Normalize(math::Cross(tangent, binormal));
  // The cross product's sign depends on which way round the corners run: tangent (1, 0, 0) and
  // binormal (0, 0, 1) give (0, -1, 0), which is flipped. Tangent and binormal keep their
  // directions.
  if (normal.y < 0.0f) normal = -normal;
  const struct {
    int corner;
    float u, v;
  } order[6] = {{0, 0.0f, mark.vStart}, {1, 1.0f, mark.vStart}, {2, 1.0f, mark.vEnd},
                {0, 0.0f, mark.vStart}, {2, 1.0f, mark.vEnd},   {3, 0.0f, mark.vEnd}};
  auto put = [](float* to, const math::Float3& v) {
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
  };
  for (int i = 0; i < 6; ++i) {
    TrackVertex& vertex = out[i];
    put(vertex.position, p[order[i].corner]);
    put(vertex.normal, normal);
    put(vertex.uv, {order[i].u, order[i].v, 0.0f});
    put(vertex.tangent, tangent);
    put(vertex.binormal, binormal);
    vertex.color[0] = vertex.color[1] = vertex.color[2] = 1.0f;
    vertex.color[3] = alpha;
  }
}

// The first slot of the set, -1 when it is empty.
template <typename Set>
int FirstSlot(const Set& set) {
  // An empty word is skipped because countr_zero would return 64 for it, a slot of the next word.
  // Bit 3 of word 1 is slot 64 + 3 = 67.
  for (size_t word = 0; word < std::size(set); ++word)
    if (set[word]) return static_cast<int>(word * 64) + std::countr_zero(set[word]);
  return -1;
}

template <typename Set>
void SetSlot(Set& set, int slot, bool on) {
  const uint64_t bit = uint64_t{1} << (slot % 64);
  set[slot / 64] = on ? set[slot / 64] | bit : set[slot / 64] & ~bit;
}

}  // namespace

void Slady::AddTrack(bool narrow, const math::Float3& p1, const math::Float3& p2, const math::Float3& p3,
                     const math::Float3& p4, float vStart, float vEnd) {
  int slot = FirstSlot(m_FreeSlots);
  if (slot < 0) slot = TakeOldestSlot();
  if (slot < 0) return;
  SetSlot(m_FreeSlots, slot, false);
  m_Segments[slot] = TrackSegment{true, narrow, {p1, p2, p3, p4}, vStart, vEnd, 0.0f, kTrackStrength};
}

// Taken only while every slot is in use. The marks age alike, so once the
// first of the oldest is given up, the next-smallest life is that of the
// rest of its group, until the group is used up.
int Slady::TakeOldestSlot() {
  if (!m_bOldestKnown) {
    float lives[kMaxTrackSegments];
    // Starting at 1 leaves out marks that have not aged: age 0 gives a life of 1, age 3 gives 0.9.
    // When none is below 1 the set stays empty but counts as known, so further calls return -1
    // without another scan.
    float shortest = 1.0f;  // the smallest remaining life below 1
    for (int i = 0; i < kMaxTrackSegments; ++i) {
      lives[i] = (kTrackFadeOut - m_Segments[i].age) / kTrackFadeOut;
      if (lives[i] < shortest) shortest = lives[i];
    }
    for (int i = 0; i < kMaxTrackSegments; ++i) SetSlot(m_OldestSlots, i, lives[i] == shortest && shortest < 1.0f);
    m_bOldestKnown = true;
  }
  const int slot = FirstSlot(m_OldestSlots);
  if (slot < 0) return -1;  // nothing has aged: so it stays until the next update
  SetSlot(m_OldestSlots, slot, false);
  // Dropping the used-up set makes the next call scan for the next group. Slots refilled meanwhile
  // have age 0 and so are not picked.
  if (FirstSlot(m_OldestSlots) < 0) m_bOldestKnown = false;
  return slot;
}

void Slady::Clear() {
  for (TrackSegment& mark : m_Segments) mark = TrackSegment{};
  for (uint64_t& word : m_FreeSlots) word = ~0ull;
  m_bOldestKnown = false;
}

void Slady::OnEnterWorld() {
  OnLeaveWorld();
  g_D3DMain.CreateVertexBuffer(kBufferBytes, &m_pVB, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE);
  g_D3DMain.CreateVertexBuffer(kBufferBytes, &m_pVBMaly, gpu::Usage::Dynamic, gpu::CPU_ACCESS_WRITE);
}

void Slady::OnLeaveWorld() {
  SafeRelease(&m_pVB);
  SafeRelease(&m_pVBMaly);
}

void Slady::Update() {
  m_dwTractorTriangles = m_dwNarrowTriangles = 0;
  m_bOldestKnown = false;
  for (int slot = 0; slot < kMaxTrackSegments; ++slot) {
    TrackSegment& mark = m_Segments[slot];
    if (!mark.active) continue;
    mark.age += Engine.m_fFrameTime;
    if (mark.age > kTrackFadeIn + kTrackFadeOut) {
      mark.active = false;
      SetSlot(m_FreeSlots, slot, true);
      continue;
    }
    uint32_t& triangles = mark.narrow ? m_dwNarrowTriangles : m_dwTractorTriangles;
    TrackVertex* vertices = mark.narrow ? m_NarrowVertices : m_TractorVertices;
    // Each mark adds two triangles, or six vertices, so the third of a kind starts at vertex 4 * 3
    // = 12; 256 marks of one kind fill 1536 of the 1542. Alpha peaks at sqrt(0.36 * 1) = 0.6.
    WriteQuad(mark, std::sqrt(mark.strength * Fade(mark.age)), vertices + triangles * 3);
    triangles += 2;
  }
  if (!m_dwTractorTriangles && !m_dwNarrowTriangles) return;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  // Vertices beyond this update's counts are leftovers of earlier ones; DrawMarks stops at the
  // count, so they are not drawn.
  g_D3DMain.MapAndCopy(context, m_pVB, m_TractorVertices, kBufferBytes, "Slady m_pVB");
  g_D3DMain.MapAndCopy(context, m_pVBMaly, m_NarrowVertices, kBufferBytes, "Slady m_pVBMaly");
}

void Slady::Render(gpu::DeviceContext* context) {
  if (!context || !m_pVB || (!m_dwTractorTriangles && !m_dwNarrowTriangles)) return;
  PassEvent event(context, "Slady::Render");
  SetInputLayoutOf(context, Fx::Track);
  context->IASetPrimitiveTopology(gpu::Topology::TriangleList);
  SetEffect(context, EffectId(Fx::Track));
  SetDepthStencilState(context, true, false);
  SetBlendState(context, kBlendAlpha);
  SetRasterizerState(context, false, 0, false);
  BindSamplers(context, kPixel,
               {{kSamplerSlotLinear, Sampler::Linear}, {kSamplerSlotAnisotropic, Sampler::Anisotropic}});
  BindSceneConstants(context, {gpu::Stage::Vertex}, kPixel);
  DrawMarks(context, "system_tire_tractor.tga", m_pVB, m_dwTractorTriangles);
  DrawMarks(context, "system_tire.tga", m_pVBMaly, m_dwNarrowTriangles);
  // Context state outlasts this call, so without these two lines later draws that set no state of
  // their own would inherit the marks' blending and rasterizer settings.
  SetRasterizerState(context, true, 0, false);
  SetBlendState(context, 0);
}

// The draw is issued even without marks of the kind, and then draws nothing.
void Slady::DrawMarks(gpu::DeviceContext* context, const char* texture, gpu::Buffer* buffer, uint32_t triangles) {
  if (!buffer) return;
  const strTexture* record = Renderer.LoadTexture(texture, true);
  Renderer.BindTextureRecord(context, kTextureSlotDiffuse, record);
  // Without a record there is no normal map to read, and the slot keeps whatever was bound before.
  if (record) Renderer.BindTextureRecord(context, kTextureSlotNormal, record->normal);
  const uint32_t stride = sizeof(TrackVertex), offset = 0;
  context->IASetVertexBuffers(0, 1, &buffer, &stride, &offset);
  context->Draw(triangles * 3, 0);
}
