#include "world/ground_fx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/orientation.h"
#include "engine/core/save_stream.h"
#include "engine/core/timer.h"
#include "engine/engine.h"
#include "platform/os/random.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_effects.h"
#include "render/shader_slots.h"
#include "render/subset_pass.h"

CPGroundMgr PGroundMgr;

namespace {

constexpr const char* kStrawPrefab = "prefabs\\special\\hay.x";
constexpr uint32_t kPrefabFlags = 0x80;
constexpr math::Float3 kPrefabPlace{0.0f, -9999.0f, 0.0f};
constexpr math::Float3 kWorldUp{0.0f, 1.0f, 0.0f};
constexpr float kPi = 3.14159265f;
constexpr float kInstanceLift = 0.1f;
constexpr float kResortCameraMove = 8.0f;
constexpr float kPlacedDistance = 90.0f;
constexpr float kUnplacedDistance = 9999.0f;
constexpr float kDeleteRadius = 1.6f;
constexpr float kSlowStep = 0.01f;  // seconds; slower steps are logged

// A type's instance buffer: 1000 instances of 64 bytes.
constexpr uint32_t kInstanceBytes = sizeof(InstanceData) * kGroundInstances;
static_assert(kInstanceBytes == 64000);

// range x (a 16-bit draw / 65536) with a random sign; the 15-bit generator
// keeps it within half the range.
float SignedDraw(float range) {
  const float magnitude = range * static_cast<float>(os::rand() & 0xFFFF) / 65536.0f;
  return (os::rand() & 1) ? -magnitude : magnitude;
}

float HorizontalDistance(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The item's world matrix (its rotation from the forward vector and the
// ground normal, raised a little), transposed: rows are its columns.
InstanceData TransposedWorld(const GroundEffect& item) {
  Orientation rotation;
  rotation.SetForwardUp(&item.forward, &item.normal);
  Matrix4x4 world = rotation.matrix;
  world.m[3][0] = item.position.x;
  world.m[3][1] = item.position.y + kInstanceLift;
  world.m[3][2] = item.position.z;
  world.m[3][3] = 1.0f;
  const Matrix4x4 transposed = MatrixTranspose(world);
  InstanceData out;
  std::memcpy(out.transform, transposed.m, sizeof out.transform);
  return out;
}

// Walks a saved block list by list: `hasList(type)` says whether a list of
// that type can be read (no ends the block), `beginList(type)` starts it,
// `item(type, position, deleted)` takes each whole item. The walk also ends
// at the end of the data.
template <typename HasList, typename BeginList, typename Item>
void ReadBlock(SaveStream* stream, HasList hasList, BeginList beginList, Item item) {
  for (;;) {
    int32_t type = 0;
    ReadInt(stream, &type);
    // A type below 0 would index before the type table.
    if (stream->ShortRead() || type < 0 || type >= kGroundEffectTypes || !hasList(type)) return;
    int32_t count = 0;
    ReadInt(stream, &count);
    if (stream->ShortRead()) return;
    beginList(type);
    for (int32_t i = 0; i < count; ++i) {
      math::Float3 position;
      ReadVector3(stream, &position);
      uint8_t deleted = 0;
      ReadByte(stream, &deleted);
      // A list cut short would otherwise add zeroed items until the count.
      if (stream->ShortRead()) return;
      item(type, position, deleted != 0);
    }
  }
}

}  // namespace

// A slot of the staging area as the re-sort remembers it.
struct PlacedSlot {
  float distance = kUnplacedDistance;
  uint16_t slot = 0;
};

// The item arrays, and for the re-sort the staging area of the instance
// buffer with each slot's item, and the placed slots.
struct CPGroundMgr::Storage {
  GroundEffect items[kGroundEffectTypes][MAX_GROUND_EFFECTS];
  InstanceData staging[kGroundInstances];
  uint32_t item[kGroundInstances];
  PlacedSlot placed[kGroundInstances];  // once all are taken, a heap with the farthest on top
  // Per type, the items ever added to: every item past them is still as
  // made. A set-up clears only these; clearing all 36,000 of both types
  // was the cost of every world entry.
  uint32_t touched[kGroundEffectTypes] = {};
};

CPGroundMgr::CPGroundMgr() = default;
CPGroundMgr::~CPGroundMgr() = default;

void CPGroundMgr::Init() {
  std::fill(std::begin(m_Types), std::end(m_Types), GroundEffectType{});
  m_nTypes = 0;
}

void CPGroundMgr::OnEnterWorld() { SetupTypes(); }

void CPGroundMgr::OnLeaveWorld() {
  ClearAll();
  FreeAll();
}

void CPGroundMgr::SetupTypes() {
  m_Types[0] = GroundEffectType{0, 1.5f, 1, 1, 1};
  m_Types[0].prefab = Engine.CreateObject(OBJ_MESH, kStrawPrefab, kPrefabFlags, 0, &kPrefabPlace, nullptr, nullptr);
  m_Types[1] = GroundEffectType{1, 1.0f, 1, 1, 1};
  if (!m_pStorage) m_pStorage = std::make_unique<Storage>();
  for (int32_t t = 0; t < kGroundEffectTypes; ++t) {
    GroundEffectType& type = m_Types[t];
    if (!type.allocated) continue;
    SafeRelease(&m_pVB[t]);
    if (FAILED(g_D3DMain.CreateVertexBuffer(kInstanceBytes, &m_pVB[t], gpu::Usage::Default, 0)))
      Console.PrintStrInt("FAILED to create PGroundMgr m_pVB ", t);
    type.items = m_pStorage->items[t];
    std::fill_n(type.items, m_pStorage->touched[t], GroundEffect{});
    m_pStorage->touched[t] = 0;
    type.count = type.placed = 0;
  }
  m_nTypes = kGroundEffectTypes;
}

void CPGroundMgr::FreeAll() {
  for (int32_t t = 0; t < kGroundEffectTypes; ++t) {
    SafeRelease(&m_pVB[t]);
    Engine.DeleteObject(m_Types[t].prefab);
    m_Types[t] = GroundEffectType{};
  }
  m_nTypes = 0;
}

void CPGroundMgr::AddEffect(int32_t t, const math::Float3* position, const math::Float3* direction,
                            const math::Float3* normal) {
  // A type below 0 would index before the type table.
  if (t < 0 || t >= m_nTypes || !position || !normal || !m_Types[t].items) return;
  GroundEffectType& type = m_Types[t];
  if (type.count >= kGroundEffectsUsed) {
    Console.PrintStrUint("MAX_GROUND_EFFECTS OVERFLOW for ", type.count);
    return;
  }
  if (!m_pVB[t]) return;

  GroundEffect& item = type.items[type.count];
  item.position = *position;
  if (type.scatterRadius > 0.0f) {
    item.position.x += SignedDraw(type.scatterRadius);
    item.position.z += SignedDraw(type.scatterRadius);
  }
  const math::Float3 along = direction ? math::Normalize(math::Float3{direction->x, 0.0f, direction->z})
                                       : math::Float3{1.0f, 0.0f, 0.0f};
  Orientation turn = Orientation::LookAlong(along);
  turn.RotateAboutAxis(kPi / 4.0f, &kWorldUp);
  if (type.quarterTurns) turn.RotateAboutAxis(static_cast<float>(os::rand() % 4) * kPi / 2.0f, &kWorldUp);
  item.forward = turn.forward;
  item.normal = math::Normalize(*normal);
  item.age = 0.0f;
  item.deleted = 0;
  ++type.count;
  m_pStorage->touched[t] = std::max(m_pStorage->touched[t], type.count);
  m_bDirty[t] = true;
}

void CPGroundMgr::MoveHayItem(int32_t n, const math::Float3& position) {
  if (m_nTypes < kGroundEffectTypes || !m_Types[1].items) return;
  GroundEffectType& hay = m_Types[1];
  // An item past the count is no item the rake found.
  if (n < 0 || static_cast<uint32_t>(n) >= hay.count) return;
  hay.items[n].position = position;
  hay.items[n].deleted = 0;
  m_bDirty[1] = true;
}

void CPGroundMgr::MarkDeleted(int32_t t, int32_t n) {
  if (t < 0 || t >= m_nTypes || !m_Types[t].items) return;
  GroundEffectType& type = m_Types[t];
  // An item past the count is no item a baler found.
  if (n < 0 || static_cast<uint32_t>(n) >= type.count) return;
  type.items[n].position.y = kDeletedItemY;
  type.items[n].deleted = 1;
  m_bDirty[t] = true;
}

void CPGroundMgr::QueueDelete(const math::Float3& position) {
  if (m_nDeleteQueue >= MAX_DELETE_CUE) {
    Console.Print("MAX_DELETE_CUE exceeded!");
    return;
  }
  m_DeleteQueue[m_nDeleteQueue++] = position;
}

void CPGroundMgr::ClearAll() {
  for (GroundEffectType& type : m_Types) {
    // Nothing reads past the count (compaction already leaves old items
    // there): zeroing all 36,000 items of each type made every clear slow.
    if (type.items) std::fill_n(type.items, type.count, GroundEffect{});
    type.count = type.placed = 0;
  }
}

void CPGroundMgr::Update() {
  const double started = HighResTimer(4);
  m_fFrameTime = Engine.m_fFrameTime;
  m_fCompactTimer -= m_fFrameTime;
  if (m_fCompactTimer < 0.0f) {
    m_fCompactTimer = 5.0f + RandomFloat(5.0f);
    Compact();
  }
  if (m_nTypes > 1 && m_Types[1].items)
    for (uint32_t i = 0; i < m_Types[1].count; ++i) m_Types[1].items[i].age += m_fFrameTime;
  if (math::Length(Camera.m_vPosition - m_vLastResortCamera) > kResortCameraMove) {
    m_vLastResortCamera = Camera.m_vPosition;
    m_bDirty[0] = true;
  }
  WorkDeleteQueue();
  const double sorting = HighResTimer(4);
  for (int32_t t = 0; t < m_nTypes; ++t)
    if (m_bDirty[t]) Resort(t);
  const double finished = HighResTimer(4);
  if (finished - started > kSlowStep) {
    Console.PrintStrDouble("PGroundMgr.UpdateTime == ", finished - started);
    Console.PrintStrDouble("  PGroundMgr UpdateSubresource time == ", finished - sorting);
  }
}

// Deleted items leave their places; the items after them move down in order.
void CPGroundMgr::Compact() {
  for (int32_t t = 0; t < m_nTypes; ++t) {
    GroundEffectType& type = m_Types[t];
    if (!type.items) continue;
    GroundEffect* end = std::remove_if(type.items, type.items + type.count,
                                       [](const GroundEffect& item) { return item.deleted != 0; });
    const uint32_t kept = static_cast<uint32_t>(end - type.items);
    if (kept != type.count) m_bDirty[t] = true;
    type.count = kept;
  }
}

void CPGroundMgr::WorkDeleteQueue() {
  m_fDeleteTimer -= m_fFrameTime;
  if (m_fDeleteTimer > 0.0f) return;
  m_fDeleteTimer = 0.5f + RandomFloat(0.5f);
  for (uint32_t p = 0; p < m_nDeleteQueue; ++p)
    for (int32_t t = 0; t < m_nTypes; ++t) {
      const GroundEffectType& type = m_Types[t];
      if (!type.items) continue;
      for (uint32_t i = 0; i < type.count; ++i)
        if (HorizontalDistance(type.items[i].position, m_DeleteQueue[p]) < kDeleteRadius)
          MarkDeleted(t, static_cast<int32_t>(i));
    }
  m_nDeleteQueue = 0;
}

void CPGroundMgr::Resort(int32_t t) {
  if (t < 0 || t >= m_nTypes || !m_Types[t].items || !m_pVB[t]) return;
  const double started = HighResTimer(4);
  GroundEffectType& type = m_Types[t];
  Storage& s = *m_pStorage;
  type.placed = 0;
  std::fill(std::begin(s.staging), std::end(s.staging), InstanceData{});
  std::fill(std::begin(s.placed), std::end(s.placed), PlacedSlot{});

  // Once every slot is taken, a later item takes the place of the farthest
  // placed one (the first in slot order among equals), whatever its own
  // distance.
  auto nearer = [](const PlacedSlot& a, const PlacedSlot& b) {
    return a.distance < b.distance || (a.distance == b.distance && a.slot > b.slot);
  };
  PlacedSlot* heap = s.placed;
  PlacedSlot* heapEnd = heap + kGroundInstancesPlaced;
  const math::Float3 camera = Camera.m_vPosition;
  for (uint32_t i = 0; i < type.count; ++i) {
    const GroundEffect& item = type.items[i];
    if (item.deleted) continue;
    const float d = HorizontalDistance(item.position, camera);
    if (!(d <= kPlacedDistance)) continue;  // nor a position that is not a number
    if (type.placed < kGroundInstancesPlaced) {
      const uint16_t slot = static_cast<uint16_t>(type.placed++);
      heap[slot] = {d, slot};
      s.item[slot] = i;
      if (type.placed == kGroundInstancesPlaced) std::make_heap(heap, heapEnd, nearer);
      continue;
    }
    std::pop_heap(heap, heapEnd, nearer);
    heapEnd[-1].distance = d;
    s.item[heapEnd[-1].slot] = i;
    std::push_heap(heap, heapEnd, nearer);
  }
  for (uint32_t slot = 0; slot < type.placed; ++slot) s.staging[slot] = TransposedWorld(type.items[s.item[slot]]);

  const double took = HighResTimer(4) - started;
  if (took >= kSlowStep) Console.PrintStrDouble("Resort time: ", took);
  g_D3DMain.g_pImmediateContext->UpdateSubresource(m_pVB[t], 0, nullptr, s.staging, 0, 0);
  m_bDirty[t] = false;
}

void CPGroundMgr::Render(gpu::DeviceContext* context) {
  auto drawable = [this](int32_t t) {
    const HOBJECT prefab = m_Types[t].prefab;
    return m_Types[t].placed && m_pVB[t] && prefab && prefab->pStrMesh;
  };
  bool any = false;
  for (int32_t t = 0; t < m_nTypes; ++t) any = any || drawable(t);
  if (!context || !any) return;

  PassEvent event(context, "PGroundMgr::Render");
  SetInputLayoutOf(context, Fx::InstancedMesh);
  SetEffect(context, EffectId(Fx::InstancedObject));
  SetDepthStencilState(context, true, true);
  SetRasterizerState(context, true, 0, false);
  SetBlendState(context, 0);
  Renderer.BindMeshBuffers(context);
  for (int32_t t = 0; t < m_nTypes; ++t) {
    if (!drawable(t)) continue;
    strMesh* mesh = m_Types[t].prefab->pStrMesh;
    for (int32_t subset = 0; subset < mesh->dwSubsets; ++subset) {
      strTexture* texture = Renderer.GetTexture(mesh->hSubsetTexture[subset]);
      Renderer.BindMaterialTextures(context, texture, true, false);
      if (texture) BindCB(context, kPixel, kSlotCBTextureParams, texture->params);
      gpu::Buffer* buffers[2] = {mesh->pVB, m_pVB[t]};
      const uint32_t strides[2] = {sizeof(AR_VERTEX), sizeof(InstanceData)};
      const uint32_t offsets[2] = {static_cast<uint32_t>(mesh->dwSubsetVertexStart[subset]) * strides[0], 0};
      context->IASetVertexBuffers(0, 2, buffers, strides, offsets);
      context->IASetIndexBuffer(mesh->pIB, gpu::Format::R32_UINT,
                                static_cast<uint32_t>(mesh->dwSubsetFaceStart[subset]) * 3 * sizeof(uint32_t));
      context->DrawIndexedInstanced(static_cast<uint32_t>(mesh->dwSubsetFaceCount[subset]) * 3, m_Types[t].placed,
                                    0, 0, 0);
    }
  }
  SetInputLayoutOf(context, Fx::Mesh);
}

void CPGroundMgr::Save(SaveStream* stream) {
  for (int32_t t = 0; t < m_nTypes; ++t) {
    const GroundEffectType& type = m_Types[t];
    if (!type.count || !type.saved || !type.items) continue;
    WriteInt(stream, t);
    WriteInt(stream, static_cast<int32_t>(type.count));
    for (uint32_t i = 0; i < type.count; ++i) {
      WriteVector3(stream, type.items[i].position);
      WriteByte(stream, type.items[i].deleted);
    }
  }
  WriteInt(stream, kGroundBlockEnd);
}

void CPGroundMgr::Load(SaveStream* stream) {
  ReadBlock(
      stream, [this](int32_t t) { return t < m_nTypes && m_Types[t].items != nullptr; },
      [this](int32_t t) { m_Types[t].count = 0; },
      [this](int32_t t, const math::Float3& position, bool deleted) {
        math::Float3 direction{SignedDraw(1.0f), 0.0f, SignedDraw(1.0f)};
        direction = math::Normalize(direction);
        const uint32_t before = m_Types[t].count;
        AddEffect(t, &position, &direction, &kWorldUp);
        if (deleted && m_Types[t].count > before) MarkDeleted(t, static_cast<int32_t>(before));
      });
}

void CPGroundMgr::SkipBlock(SaveStream* stream) {
  ReadBlock(
      stream, [](int32_t) { return true; }, [](int32_t) {}, [](int32_t, const math::Float3&, bool) {});
}

bool CPGroundMgr::CheckBlock(SaveStream* stream, const math::Float3& low, const math::Float3& high) {
  bool inside = true;
  ReadBlock(
      stream, [](int32_t) { return true; }, [](int32_t) {},
      [&](int32_t, const math::Float3& p, bool) {
        // Written as !(a <= b) so a NaN counts as outside.
        if (!(p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y && p.z >= low.z && p.z <= high.z))
          inside = false;
      });
  return inside;
}
