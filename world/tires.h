#pragma once
// Tyre tracks ("slady"): the short-lived marks vehicle wheels leave on the
// ground, one quad per wheel and step. Each mark fades in within half a
// second and out over 30 seconds, then its slot is free again. Marks are
// drawn as alpha-blended, normal-mapped quads in the effects pass, wide
// tractor tyres and narrow tyres apart. Main thread only; marks are not
// saved.
#include <cstdint>

#include "platform/math/vector.h"
#include "render/shader_slots.h"

namespace gpu {
class Buffer;
class DeviceContext;
}  // namespace gpu

constexpr int kMaxTrackSegments = 256;
constexpr float kTrackStrength = 0.36f;
constexpr float kTrackFadeIn = 0.5f;    // seconds
constexpr float kTrackFadeOut = 30.0f;  // seconds after the fade-in
// Each buffer has room for 257 quads of six vertices.
constexpr uint32_t kTrackBufferVertices = 257 * 6;

struct TrackSegment {
  bool active = false;
  bool narrow = false;  // "system_tire.tga"; otherwise "system_tire_tractor.tga"
  // P1, P2 at the start of the step, P3, P4 at its end; P1 and P4 on one
  // side of the track, P2 and P3 on the other.
  math::Float3 corners[4];
  float vStart = 0.0f, vEnd = 0.0f;  // texture coordinate along the track
  float age = 0.0f;                  // seconds since the mark was added
  float strength = 0.0f;
};

// The track vertex is the renderer's 76-byte effect vertex: position,
// normal, (u, v, 0), tangent, binormal, colour (1, 1, 1, alpha).
using TrackVertex = FXVertex;

class Slady {
 public:
  // Adds one mark: the first free slot, else the slot of the oldest mark
  // that has aged at all (the first of equals); nothing when no mark has
  // aged yet. Constant time but for one look over the table each time the
  // oldest marks are used up.
  void AddTrack(bool narrow, const math::Float3& p1, const math::Float3& p2, const math::Float3& p3,
                const math::Float3& p4, float vStart, float vEnd);
  // Every mark gone.
  void Clear();
  // Releases and creates both vertex buffers.
  void OnEnterWorld();
  void OnLeaveWorld();
  // Per game frame: ages and fades the marks, rebuilds both vertex arrays
  // and uploads them whole while any mark is left.
  void Update();
  // The effects pass: the tractor marks, then the narrow ones.
  void Render(gpu::DeviceContext* context);

  // The marks by slot, for reading: only the calls above change them.
  const TrackSegment (&Segments() const)[kMaxTrackSegments] { return m_Segments; }

  gpu::Buffer* m_pVB = nullptr;      // tractor tyres
  gpu::Buffer* m_pVBMaly = nullptr;  // narrow tyres ("maly" = small)
  TrackVertex m_TractorVertices[kTrackBufferVertices] = {};
  TrackVertex m_NarrowVertices[kTrackBufferVertices] = {};
  // Triangles of the last update.
  uint32_t m_dwTractorTriangles = 0, m_dwNarrowTriangles = 0;

 private:
  static constexpr int kSlotWords = kMaxTrackSegments / 64;
  using SlotSet = uint64_t[kSlotWords];  // one bit per slot
  // The slot of the oldest marks to give up next, -1 when none has aged.
  int TakeOldestSlot();
  void DrawMarks(gpu::DeviceContext* context, const char* texture, gpu::Buffer* buffer, uint32_t triangles);

  TrackSegment m_Segments[kMaxTrackSegments];
  SlotSet m_FreeSlots = {~0ull, ~0ull, ~0ull, ~0ull};
  // The marks of the shortest remaining life below 1, all aged alike, while
  // `m_bOldestKnown`: each full-table mark takes the first of them. Found
  // again once they are used up or the marks have aged.
  SlotSet m_OldestSlots = {};
  bool m_bOldestKnown = false;
};
static_assert(kMaxTrackSegments % 64 == 0);

extern Slady Tires;
