// Face adjacency over points: vertices at exactly the same position are one
// point, and two faces are neighbours across an edge that they run through in
// opposite directions. Points are found through a hash table and edges
// through the list of edges leaving each point, so the work grows linearly
// with the mesh.
#include <bit>
#include <cstring>
#include <vector>

#include "platform/meshopt/mesh_checks.h"

namespace meshopt {
namespace {

// The bits of a coordinate, with -0 folded onto +0 so that both are one
// position; comparing bits also gives NaN a place of its own.
uint32_t Bits(float v) {
  if (v == 0.0f) v = 0.0f;
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

uint64_t Mix(uint64_t h) {
  h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
  h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// point[v] = the lowest-numbered vertex at the position of vertex v.
std::vector<uint32_t> PointReps(const Float3* positions, size_t vertexCount) {
  struct Entry {
    uint32_t x = 0, y = 0, z = 0;
    uint32_t vertex = kUnused;  // the first vertex at the position; kUnused: a free entry
  };
  // Open addressing in a power of two at most half full.
  std::vector<Entry> table(std::bit_ceil(2 * vertexCount + 2));
  const size_t mask = table.size() - 1;
  std::vector<uint32_t> point(vertexCount);
  for (size_t v = 0; v < vertexCount; ++v) {
    const uint32_t x = Bits(positions[v].x), y = Bits(positions[v].y), z = Bits(positions[v].z);
    size_t at = Mix((uint64_t{x} << 32 | y) ^ Mix(z)) & mask;
    while (table[at].vertex != kUnused && (table[at].x != x || table[at].y != y || table[at].z != z))
      at = (at + 1) & mask;
    if (table[at].vertex == kUnused) table[at] = {x, y, z, static_cast<uint32_t>(v)};
    point[v] = table[at].vertex;
  }
  return point;
}

}  // namespace

HRESULT GenerateAdjacencyAndPointReps(const uint32_t* indices, size_t faceCount, const Float3* positions,
                                      size_t vertexCount, uint32_t* adjacency) {
  if (!indices || !positions || !adjacency) return E_INVALIDARG;
  if (HRESULT hr = CheckMesh(indices, faceCount, vertexCount); FAILED(hr)) return hr;
  return Guarded([&] {
    const std::vector<uint32_t> point = PointReps(positions, vertexCount);
    auto from = [&](size_t slot) { return point[indices[slot]]; };
    auto to = [&](size_t slot) { return point[indices[slot - slot % 3 + (slot % 3 + 1) % 3]]; };
    auto isEdge = [&](size_t slot) { return !IsUnusedFace(indices, slot / 3) && from(slot) != to(slot); };

    // The edges leaving each point, in slot order (a counting sort by point).
    const size_t slots = 3 * faceCount;
    std::vector<uint32_t> start(vertexCount + 1, 0);
    for (size_t slot = 0; slot < slots; ++slot)
      if (isEdge(slot)) ++start[from(slot) + 1];
    for (size_t p = 0; p < vertexCount; ++p) start[p + 1] += start[p];
    std::vector<uint32_t> leaving(start[vertexCount]), fill(start.begin(), start.end() - 1);
    for (size_t slot = 0; slot < slots; ++slot)
      if (isEdge(slot)) leaving[fill[from(slot)]++] = static_cast<uint32_t>(slot);

    // Each edge pairs with the first edge running the other way that is
    // neither of its own face nor paired already.
    std::fill(adjacency, adjacency + slots, kUnused);
    for (size_t slot = 0; slot < slots; ++slot) {
      if (!isEdge(slot) || adjacency[slot] != kUnused) continue;
      const auto face = static_cast<uint32_t>(slot / 3);
      const uint32_t a = from(slot), b = to(slot);
      for (uint32_t i = start[b]; i < start[b + 1]; ++i) {
        const uint32_t other = leaving[i];
        if (to(other) != a || other / 3 == face || adjacency[other] != kUnused) continue;
        adjacency[slot] = other / 3;
        adjacency[other] = face;
        break;
      }
    }
    return S_OK;
  });
}

}  // namespace meshopt
