// Trailer cargo: the grain heap that rises and sinks where grain is poured
// in or out, and the cargo meshes that follow the fill (scaled for
// planters, seeders and self-loading wagons, textured by the cargo kind).
#include "physics/cargo_heap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "physics/physics.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "render/d3dmain.h"
#include "render/renderer.h"

namespace {

constexpr float kHeapReach = 1.9f, kHeapReachOut = 3.0f;  // times the object's radius
// The full step on one vertex is amount * definition growth * 0.000013 * 11, before the shape and
// edge factors of DeformCargoHeap.
constexpr float kGrowth = 0.000013f;
constexpr float kHighest = 3.4f;   // times the load scale
constexpr float kEdgeBand = 0.25f;  // vertices this near the box's side move less
constexpr float kNearestStart = 9999.0f;
constexpr double kShownFrom = 0.001;

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }

bool CarriesHeap(const HTRUCK& t) { return t.bPrzyczepa || t.bPotatoesHarvester; }

// Height is left out, so the top of a heap directly below the pouring point counts as distance 0.
float DistanceXZ(const math::Float3& a, const math::Float3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Exponent and growth by the height of the heap where the grain lands: a
// low heap grows fast and wide, a high one slowly and to a point.
void HeapShape(float h0, float scale, float amount, float* p, float* g) {
  // p becomes the exponent on 1 - d / reach, so a larger one narrows the moving area: halfway out,
  // 8 leaves 0.5^8, about 0.004 of the growth, while 0.12 leaves about 0.92. With scale 1 and a
  // landing height of 0.6, p is 5 and the growth doubles. Pouring out takes the first branch
  // whatever the height is.
  if (amount < 0.0f) {
    *g *= 0.5f;
    *p = 0.62f;
  } else if (h0 < 0.55f * scale) {
    *p = 8.0f;
    *g *= 4.8f;
  } else if (h0 < 0.75f * scale) {
    *p = 5.0f;
    *g *= 2.0f;
  } else if (h0 < scale) {
    *p = 0.4f;
    *g *= 1.34f;
  } else if (h0 < 1.8f * scale) {
    *p = 0.2f;
    *g *= 1.22f;
  } else {
    *p = 0.12f;
  }
}

}  // namespace

// Works in two passes over the working vertices: the first finds the height h0 under the point,
// which picks the curve through HeapShape, and the second moves the vertices within reach. A null
// object is caught by CreateGrainSurface, which must therefore run before the mesh is looked at.
bool DeformCargoHeap(HOBJECT object, const VehicleDsc& dsc, const math::Float3& point, float amount) {
  const float scale = dsc.mnoznik_skali_ladunku, growth = dsc.mnoznik_wzrostu_ladunku;
  GrainSurface* s = CreateGrainSurface(object);
  if (!s || !object->pStrMesh) return false;
  math::Float3 l;
  if (!Engine.WorldToLocal(object, point, &l)) return false;
  const float reach = object->fRadius * (amount < 0.0f ? kHeapReachOut : kHeapReach);
  // If no vertex lies nearer than the starting distance, h0 stays 0 and the heap is treated as
  // low.
  float nearest = kNearestStart, h0 = 0.0f;
  for (uint32_t i = 0; i < s->dwVertices; ++i) {
    const float d = DistanceXZ(s->pWorking[i].position, l);
    if (d < nearest) {
      nearest = d;
      h0 = s->pWorking[i].position.y;
    }
  }
  float p = 0.0f, g = growth * kGrowth;
  HeapShape(h0, scale, amount, &p, &g);
  const math::Float3 lo = object->pStrMesh->vMin, hi = object->pStrMesh->vMax;
  bool changed = false;
  for (uint32_t i = 0; i < s->dwVertices; ++i) {
    math::Float3& v = s->pWorking[i].position;
    // Vertices under the mesh's own zero height stay put, both when filling and when emptying.
    if (v.y < 0.0f) continue;
    const float d = DistanceXZ(v, l);
    // This also keeps 1 - d / reach from going negative, which std::pow with a fractional exponent
    // would turn into NaN.
    if (d > reach) continue;
    // While filling, anything higher than the landing spot waits, so hollows level up before the
    // peak grows. The 0.001 keeps vertices of equal height, the nearest one included, from being
    // shut out by rounding.
    if (amount > 0.0f && v.y > h0 + 0.001f) continue;
    const float side = std::min({v.x - lo.x, hi.x - v.x, v.z - lo.z, hi.z - v.z});
    // The factor runs without a jump from 0.75 at the box's side to 1 at 0.25 inside it: a side
    // distance of 0.1 gives 0.4 * 0.25 + 0.75 = 0.85. The clamp holds vertices on or outside the
    // box at 0.75.
    const float e = side < kEdgeBand ? std::clamp(4.0f * side, 0.0f, 1.0f) * 0.25f + 0.75f : 1.0f;
    float y = v.y + g * amount * std::pow(1.0f - d / reach, p) * e * 11.0f;
    y = std::max(y, s->pBase[i].position.y);
    // The ceiling is applied after the floor, so it wins if the base shape itself is higher.
    y = std::min(y, kHighest * scale);
    // A vertex already resting on its floor or ceiling comes out equal, which spares the upload
    // when nothing moved.
    if (y != v.y) changed = true;
    v.y = y;
  }
  if (changed) UploadGrainSurface(s);
  return changed;
}

namespace {

// The first grain attachment with an object: the one that holds the heap.
HOBJECT HeapObject(const HTRUCK& t) {
  for (uint32_t w = 0; w < t.dwAttachments && w < kMaxVehicleSlots; ++w)
    if (t.bZboze[w] && t.hAttachments[w]) return t.hAttachments[w];
  return nullptr;
}

// Dynamic usage with CPU write access is what lets UploadGrainSurface rewrite the buffer later.
// The caller owns the returned buffer.
gpu::Buffer* CreateHeapBuffer(const AR_VERTEX* vertices, uint32_t count) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device) return nullptr;
  gpu::BufferDesc desc;
  desc.byteWidth = count * sizeof(AR_VERTEX);
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BIND_VERTEX_BUFFER;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  gpu::SubresourceData initial{vertices, 0, 0};
  gpu::Buffer* buffer = nullptr;
  if (FAILED(device->CreateBuffer(&desc, &initial, &buffer))) return nullptr;
  return buffer;
}

// The mesh's vertices as the GPU holds them, through a staging copy.
bool ReadMeshVertices(strMesh* mesh, AR_VERTEX* out, uint32_t count) {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!device || !context || !mesh->pVB) return false;
  gpu::BufferDesc desc;
  desc.byteWidth = count * sizeof(AR_VERTEX);
  desc.usage = gpu::Usage::Staging;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  gpu::Buffer* staging = nullptr;
  // The mesh's buffer isn't read directly; a staging buffer is the kind the CPU may map for
  // reading. It is released below whether or not the map succeeds.
  if (FAILED(device->CreateBuffer(&desc, nullptr, &staging))) return false;
  context->CopyResource(staging, mesh->pVB);
  gpu::MappedSubresource mapped;
  const bool read = SUCCEEDED(context->Map(staging, 0, gpu::Map::Read, 0, &mapped));
  if (read) {
    std::memcpy(out, mapped.data, desc.byteWidth);
    context->Unmap(staging, 0);
  }
  SafeRelease(&staging);
  return read;
}

}  // namespace

// Nothing is stored on the object until both the vertex read and the buffer creation have
// succeeded, so after a failure the object is still drawn from its mesh and the next call tries
// again.
GrainSurface* CreateGrainSurface(HOBJECT object) {
  if (!object) return nullptr;
  if (object->pGrainSurface) return object->pGrainSurface;
  strMesh* mesh = object->pStrMesh;
  if (!mesh || mesh->dwVertices <= 0) return nullptr;
  const uint32_t count = static_cast<uint32_t>(mesh->dwVertices);
  auto surface = std::make_unique<GrainSurface>();
  surface->dwVertices = count;
  surface->pBase = std::make_unique<AR_VERTEX[]>(count);
  surface->pWorking = std::make_unique<AR_VERTEX[]>(count);
  if (!ReadMeshVertices(mesh, surface->pBase.get(), count)) {
    Console.Printf("FAILED reading the vertices of %s for its grain surface", object->szFileName);
    return nullptr;
  }
  // Starting from the base shape makes the first frame drawn from the new buffer look like the
  // plain mesh.
  std::copy_n(surface->pBase.get(), count, surface->pWorking.get());
  surface->holder.pVB = CreateHeapBuffer(surface->pWorking.get(), count);
  if (!surface->holder.pVB) {
    Console.Printf("FAILED creating the grain surface buffer of %s", object->szFileName);
    return nullptr;
  }
  object->pGrainSurface = surface.release();
  // The override points into the surface itself, so it must not be used after the surface is
  // released.
  object->pVBOverride = &object->pGrainSurface->holder;
  return object->pGrainSurface;
}

void UploadGrainSurface(GrainSurface* s) {
  if (!s || !s->holder.pVB) return;
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, s->holder.pVB, s->pWorking.get(),
                       s->dwVertices * static_cast<uint32_t>(sizeof(AR_VERTEX)), "grain");
}

// The object isn't known here: its pGrainSurface and pVBOverride are left as they are, and
// clearing them is up to the caller.
void ReleaseGrainSurface(GrainSurface* s) {
  if (!s) return;
  SafeRelease(&s->holder.pVB);
  delete s;
}

void AddTrailerCargo(HOBJECT vehicle, const math::Float3& point, float amount) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc || !CarriesHeap(*truck)) return;
  // A full trailer still lets grain out and an empty one still takes it in. The fill itself is
  // read here but not changed.
  if ((truck->dFill >= 1.0 && amount > 0.0f) || (truck->dFill <= 0.0 && amount < 0.0f)) return;
  HOBJECT heap = HeapObject(*truck);
  if (!heap) return;
  DeformCargoHeap(heap, *truck->pDsc, point, amount);
}

// Unlike AddTrailerCargo, this covers every grain attachment and not just the first. Those without
// a surface are skipped, since they still show the mesh's own shape.
void ResetCargoHeap(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck) return;
  for (uint32_t w = 0; w < truck->dwAttachments && w < kMaxVehicleSlots; ++w) {
    HOBJECT a = truck->hAttachments[w];
    if (!truck->bZboze[w] || !a || !a->pGrainSurface) continue;
    GrainSurface* s = a->pGrainSurface;
    std::copy_n(s->pBase.get(), s->dwVertices, s->pWorking.get());
    UploadGrainSurface(s);
  }
}

namespace {

// The texture a grain trailer's cargo shows for the kind; null: its own.
const char* CargoTexture(int32_t kind) {
  switch (kind) {
    case 8: return "potatoes_trailer.tga";
    case 9: return "beets_trailer.tga";
    case 1: return "corn_A_seeds.tga";
    case 3: return "canola_A_seeds.tga";
    case 10: return "corn_silage.tga";
    default: return nullptr;
  }
}

// The cargo attachment's socket, on its parent attachment or the vehicle.
bool ReadCargoSocket(HOBJECT vehicle, const HTRUCK& t, uint32_t w, math::Float3* at, Orientation* o) {
  // A negative parent means the vehicle itself; otherwise it is an index into the attachments and
  // is checked before use. On false the caller leaves that cargo where it was.
  const int32_t parent = t.iParentAttachment[w];
  const char* socket = t.szAttachmentSockets[w];
  if (parent < 0) {
    if (Engine.GetObjectSocket(vehicle, socket, at, o)) return true;
    Console.Printf("FAILED reading attachment socket %s for %s", socket, t.szDscName);
    return false;
  }
  if (static_cast<uint32_t>(parent) >= t.dwAttachments) {
    Console.Printf("Attach to attachment (instead of machine) out of range for %s", vehicle->szName);
    return false;
  }
  if (Engine.GetObjectSocket(t.hAttachments[parent], socket, at, o)) return true;
  Console.Printf("FAILED reading attachment_zboze socket (iADo)%s for %s", socket, t.szDscName);
  return false;
}

}  // namespace

void UpdateTrailerCargoVisual(HOBJECT vehicle) {
  HTRUCK* truck = TruckOf(vehicle);
  if (!truck || !truck->pDsc || !CarriesHeap(*truck)) return;
  HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  const bool selfLoading = t.bPrasa && d.samozbierajaca;
  const bool rises = t.bSadzarka || t.bSiewnik || d.samozbierajaca;
  const float s = d.mnoznik_skali_ladunku;
  for (uint32_t w = 0; w < t.dwAttachments && w < kMaxVehicleSlots; ++w) {
    HOBJECT cargo = t.hAttachments[w];
    if (!t.bZboze[w] || !cargo) continue;
    math::Float3 at;
    Orientation o;
    if (!ReadCargoSocket(vehicle, t, w, &at, &o)) continue;
    // Dung spreaders go by the supply ratio, even if they also load themselves; self-loading
    // balers go by the bale chamber, and the rest by the plain fill.
    const double fill = d.dung ? t.dSupplyRatio : selfLoading ? t.dBalerFill : t.dFill;
    const float f = static_cast<float>(fill);
    const float e = s * f;
    // With scale 1 and half fill, a self-loading baler gets 5 * 0.5 + 1 = 3.5 and the others 8 *
    // 0.5 + 1 = 5. The cap matters for small scales: at 0.1 and full, 1.8 is cut to 1.5.
    const float ys = selfLoading ? 5.0f * e + 1.0f : std::min(8.0f * e + 1.0f, 15.0f * s);
    Engine.SetObjectScale(cargo, {d.mnoznik_skali_ladunku_x * f * 0.03f + 1.0f, rises ? ys : 1.0f, 1.0f});
    // This lift follows the vehicle's up and stops at the load scale even if the fill exceeds 1;
    // the small one after it follows the socket's up.
    if (rises) at = at + vehicle->orientation.up * std::min(s * f, s);
    at = at + o.up * (f * 0.1f);
    Engine.SetObjectTransform(cargo, at, o, false);
    CopyObjectVisibility(vehicle, cargo);
    if (t.bGrain) {
      if (const char* texture = CargoTexture(t.dwCargoKind)) {
        cargo->nOverrideTexture = Renderer.AddTexture(texture, false);
        Engine.SetObjectTextureOverride(cargo, 0);
      } else {
        // Clearing the override keeps the texture of an earlier load from staying on a kind that
        // has none.
        Engine.SetObjectTextureOverride(cargo, -1);
      }
    }
    // Must follow CopyObjectVisibility, or an empty trailer would take the vehicle's visible state
    // and show its cargo.
    if (fill < kShownFrom) Engine.SetObjectFlags(cargo, 0, FLAG_VISIBLE);
  }
}
