/*
 * Checks the counts before scanning a table, because CheckMesh's 3 * faceCount is known to stay in
 * range once CheckCounts has passed.
 */
#include "platform/meshopt/mesh_checks.h"

namespace meshopt {

HRESULT CheckCounts(size_t faceCount, size_t vertexCount) {
  if (faceCount == 0 || vertexCount == 0) return E_INVALIDARG;
  // With kUnused / 3 = 1431655765, the largest slot number, 3 * 1431655764 - 1, stays below
  // kUnused.
  if (faceCount >= kUnused / 3 || vertexCount >= kUnused) return E_INVALIDARG;
  return S_OK;
}

HRESULT CheckMesh(const uint32_t* indices, size_t faceCount, size_t vertexCount) {
  if (HRESULT hr = CheckCounts(faceCount, vertexCount); FAILED(hr)) return hr;
  return CheckTable(indices, 3 * faceCount, vertexCount);
}

HRESULT CheckTable(const uint32_t* table, size_t count, size_t limit) {
  for (size_t i = 0; i < count; ++i)
    if (table[i] != kUnused && table[i] >= limit) return E_UNEXPECTED;
  return S_OK;
}

}  // namespace meshopt
