#pragma once
// Input checks and the out-of-memory guard shared by the mesh calls.
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/meshopt/mesh_optimize.h"

namespace meshopt {

// E_INVALIDARG for zero counts and for counts that do not fit 32-bit
// indices (kUnused stays free as a marker).
HRESULT CheckCounts(size_t faceCount, size_t vertexCount);

// CheckCounts, then E_UNEXPECTED when an index other than kUnused is at or
// past the vertex count.
HRESULT CheckMesh(const uint32_t* indices, size_t faceCount, size_t vertexCount);

// E_UNEXPECTED when an entry of the table is neither kUnused nor below `limit`.
HRESULT CheckTable(const uint32_t* table, size_t count, size_t limit);

// True when a corner of face f is kUnused.
inline bool IsUnusedFace(const uint32_t* indices, size_t f) {
  return indices[3 * f] == kUnused || indices[3 * f + 1] == kUnused || indices[3 * f + 2] == kUnused;
}

// Runs `body`; running out of memory becomes E_OUTOFMEMORY.
template <typename Body>
HRESULT Guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace meshopt
