// Face and vertex reordering for the vertex cache and for fetch locality, on
// meshoptimizer, and the remapping of index and vertex buffers.
#include <meshoptimizer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/meshopt/mesh_checks.h"

namespace meshopt {
namespace {

// The used faces of an index buffer, packed, with their face numbers.
struct UsedFaces {
  std::vector<uint32_t> faces;    // face numbers in the input
  std::vector<uint32_t> indices;  // three per used face
  size_t vertexCount = 0;         // highest index + 1
};

UsedFaces PackUsedFaces(const uint32_t* indices, size_t faceCount) {
  UsedFaces used;
  for (size_t f = 0; f < faceCount; ++f) {
    if (IsUnusedFace(indices, f)) continue;
    used.faces.push_back(static_cast<uint32_t>(f));
    for (int k = 0; k < 3; ++k) {
      used.indices.push_back(indices[3 * f + k]);
      used.vertexCount = std::max<size_t>(used.vertexCount, indices[3 * f + k] + size_t{1});
    }
  }
  return used;
}

unsigned int FifoMisses(const std::vector<uint32_t>& indices, size_t vertexCount, uint32_t cacheSize) {
  return meshopt_analyzeVertexCache(indices.data(), indices.size(), vertexCount, cacheSize, 0, 0).vertices_transformed;
}

// For each face of `reordered` (the packed faces in a new order, each with
// its corners as they were), its position in `packed`; false when a face is
// not found there.
bool MatchFaces(const std::vector<uint32_t>& packed, const std::vector<uint32_t>& reordered, size_t vertexCount,
                std::vector<uint32_t>& order) {
  size_t faces = packed.size() / 3;
  // Faces bucketed by their first corner.
  std::vector<uint32_t> start(vertexCount + 1, 0), bucket(faces);
  for (size_t f = 0; f < faces; ++f) ++start[packed[3 * f] + 1];
  for (size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  std::vector<uint32_t> fill(start.begin(), start.end() - 1);
  for (size_t f = 0; f < faces; ++f) bucket[fill[packed[3 * f]]++] = static_cast<uint32_t>(f);

  std::vector<bool> taken(faces, false);
  order.assign(faces, 0);
  for (size_t j = 0; j < faces; ++j) {
    const uint32_t* c = &reordered[3 * j];
    bool found = false;
    for (uint32_t b = start[c[0]]; b < start[c[0] + 1] && !found; ++b) {
      uint32_t f = bucket[b];
      if (taken[f] || packed[3 * f + 1] != c[1] || packed[3 * f + 2] != c[2]) continue;
      taken[f] = true;
      order[j] = f;
      found = true;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace

HRESULT OptimizeFaces(const uint32_t* indices, size_t faceCount, const uint32_t* adjacency, uint32_t* faceRemap,
                      uint32_t vertexCache, uint32_t restart) {
  if (!indices || !adjacency || !faceRemap) return E_INVALIDARG;
  if (vertexCache < 3 || restart == 0 || restart > vertexCache) return E_INVALIDARG;
  if (HRESULT hr = CheckCounts(faceCount, 1); FAILED(hr)) return hr;
  if (HRESULT hr = CheckTable(adjacency, 3 * faceCount, faceCount); FAILED(hr)) return hr;
  return Guarded([&] {
    UsedFaces used = PackUsedFaces(indices, faceCount);
    std::vector<uint32_t> order;
    if (!used.faces.empty()) {
      std::vector<uint32_t> reordered(used.indices.size());
      meshopt_optimizeVertexCacheFifo(reordered.data(), used.indices.data(), used.indices.size(), used.vertexCount,
                                      vertexCache);
      // Keep the input order where the optimiser would make it worse.
      if (FifoMisses(reordered, used.vertexCount, vertexCache) > FifoMisses(used.indices, used.vertexCount, vertexCache))
        reordered = used.indices;
      if (!MatchFaces(used.indices, reordered, used.vertexCount, order)) return E_FAIL;
    }
    std::fill(faceRemap, faceRemap + faceCount, kUnused);
    for (size_t j = 0; j < order.size(); ++j) faceRemap[j] = used.faces[order[j]];
    return S_OK;
  });
}

HRESULT ReorderIB(const uint32_t* indices, size_t faceCount, const uint32_t* faceRemap, uint32_t* out) {
  if (!indices || !faceRemap || !out) return E_INVALIDARG;
  if (HRESULT hr = CheckCounts(faceCount, 1); FAILED(hr)) return hr;
  if (HRESULT hr = CheckTable(faceRemap, faceCount, faceCount); FAILED(hr)) return hr;
  return Guarded([&] {
    // Through a copy, so that `out` may be `indices`.
    std::vector<uint32_t> result(3 * faceCount, kUnused);
    for (size_t j = 0; j < faceCount; ++j)
      if (faceRemap[j] != kUnused) std::copy_n(indices + 3 * size_t{faceRemap[j]}, 3, &result[3 * j]);
    std::copy(result.begin(), result.end(), out);
    return S_OK;
  });
}

HRESULT OptimizeVertices(const uint32_t* indices, size_t faceCount, size_t vertexCount, uint32_t* vertexRemap) {
  if (!indices || !vertexRemap) return E_INVALIDARG;
  if (HRESULT hr = CheckMesh(indices, faceCount, vertexCount); FAILED(hr)) return hr;
  return Guarded([&] {
    UsedFaces used = PackUsedFaces(indices, faceCount);
    // meshoptimizer gives old -> new; the caller wants new -> old.
    std::vector<uint32_t> newOf(vertexCount);
    meshopt_optimizeVertexFetchRemap(newOf.data(), used.indices.data(), used.indices.size(), vertexCount);
    std::fill(vertexRemap, vertexRemap + vertexCount, kUnused);
    for (size_t v = 0; v < vertexCount; ++v)
      if (newOf[v] != kUnused) vertexRemap[newOf[v]] = static_cast<uint32_t>(v);
    return S_OK;
  });
}

HRESULT FinalizeIB(uint32_t* indices, size_t faceCount, const uint32_t* vertexRemap, size_t vertexCount) {
  if (!indices || !vertexRemap) return E_INVALIDARG;
  if (HRESULT hr = CheckMesh(indices, faceCount, vertexCount); FAILED(hr)) return hr;
  if (HRESULT hr = CheckTable(vertexRemap, vertexCount, vertexCount); FAILED(hr)) return hr;
  return Guarded([&] {
    std::vector<uint32_t> newOf(vertexCount, kUnused);
    for (size_t i = 0; i < vertexCount; ++i) {
      uint32_t old = vertexRemap[i];
      if (old == kUnused) continue;
      if (newOf[old] != kUnused) return E_UNEXPECTED;
      newOf[old] = static_cast<uint32_t>(i);
    }
    // Check every index before the buffer is changed.
    for (size_t i = 0; i < 3 * faceCount; ++i)
      if (indices[i] != kUnused && newOf[indices[i]] == kUnused) return E_UNEXPECTED;
    for (size_t i = 0; i < 3 * faceCount; ++i)
      if (indices[i] != kUnused) indices[i] = newOf[indices[i]];
    return S_OK;
  });
}

HRESULT FinalizeVB(const void* vertices, size_t stride, size_t vertexCount, const uint32_t* vertexRemap, void* out) {
  if (!vertices || !vertexRemap || !out || stride == 0) return E_INVALIDARG;
  if (HRESULT hr = CheckCounts(1, vertexCount); FAILED(hr)) return hr;
  if (stride > SIZE_MAX / vertexCount) return E_INVALIDARG;
  if (HRESULT hr = CheckTable(vertexRemap, vertexCount, vertexCount); FAILED(hr)) return hr;
  return Guarded([&] {
    // Through a copy, so that `out` may overlap `vertices`.
    const auto* from = static_cast<const unsigned char*>(vertices);
    std::vector<unsigned char> result(stride * vertexCount, 0);
    for (size_t i = 0; i < vertexCount; ++i)
      if (vertexRemap[i] != kUnused) std::memcpy(&result[stride * i], from + stride * vertexRemap[i], stride);
    std::memcpy(out, result.data(), result.size());
    return S_OK;
  });
}

}  // namespace meshopt
