// Face adjacency over points: vertices at exactly the same position are one
// point, and two faces are neighbours across an edge that they run through in
// opposite directions.
#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/meshopt/mesh_checks.h"

namespace meshopt {
namespace {

// The bits of a coordinate, with -0 folded onto +0 so that both are one
// position; comparing bits also gives NaN a place in the order.
uint32_t Bits(float v) {
  if (v == 0.0f) v = 0.0f;
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// point[v] = the lowest-numbered vertex at the position of vertex v.
std::vector<uint32_t> PointReps(const Float3* positions, size_t vertexCount) {
  auto position = [&](uint32_t v) {
    return std::make_tuple(Bits(positions[v].x), Bits(positions[v].y), Bits(positions[v].z));
  };
  std::vector<uint32_t> order(vertexCount);
  for (size_t v = 0; v < vertexCount; ++v) order[v] = static_cast<uint32_t>(v);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::make_pair(position(a), a) < std::make_pair(position(b), b);
  });
  std::vector<uint32_t> point(vertexCount);
  uint32_t first = 0;
  for (size_t i = 0; i < vertexCount; ++i) {
    if (i == 0 || position(order[i]) != position(order[i - 1])) first = order[i];
    point[order[i]] = first;
  }
  return point;
}

struct Edge {
  uint32_t from, to;  // points
  uint32_t slot;      // 3 * face + edge
  bool operator<(const Edge& o) const { return std::tie(from, to, slot) < std::tie(o.from, o.to, o.slot); }
};

}  // namespace

HRESULT GenerateAdjacencyAndPointReps(const uint32_t* indices, size_t faceCount, const Float3* positions,
                                      size_t vertexCount, uint32_t* adjacency) {
  if (!indices || !positions || !adjacency) return E_INVALIDARG;
  if (HRESULT hr = CheckMesh(indices, faceCount, vertexCount); FAILED(hr)) return hr;
  return Guarded([&] {
    std::vector<uint32_t> point = PointReps(positions, vertexCount);
    std::vector<Edge> edges;
    edges.reserve(3 * faceCount);
    for (size_t f = 0; f < faceCount; ++f) {
      if (IsUnusedFace(indices, f)) continue;
      for (uint32_t e = 0; e < 3; ++e) {
        uint32_t a = point[indices[3 * f + e]], b = point[indices[3 * f + (e + 1) % 3]];
        if (a != b) edges.push_back({a, b, static_cast<uint32_t>(3 * f + e)});
      }
    }
    std::vector<Edge> sorted = edges;
    std::sort(sorted.begin(), sorted.end());

    std::fill(adjacency, adjacency + 3 * faceCount, kUnused);
    for (const Edge& edge : edges) {
      if (adjacency[edge.slot] != kUnused) continue;
      uint32_t face = edge.slot / 3;
      auto first = std::lower_bound(sorted.begin(), sorted.end(), Edge{edge.to, edge.from, 0});
      for (auto it = first; it != sorted.end() && it->from == edge.to && it->to == edge.from; ++it) {
        uint32_t other = it->slot / 3;
        if (other == face || adjacency[it->slot] != kUnused) continue;
        adjacency[edge.slot] = other;
        adjacency[it->slot] = face;
        break;
      }
    }
    return S_OK;
  });
}

}  // namespace meshopt
