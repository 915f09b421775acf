#pragma once
// The scratch table of a building's merge: one entry per texture, holding
// the geometry of every added subset that uses it, already moved into the
// display object's space. The building worker fills it; the merged mesh is
// staged from it, one subset per entry.
#include <cstdint>
#include <vector>

#include "render/mesh_mgr.h"

constexpr int kMergeTableEntries = 256;
constexpr int kMaxMergeSubsets = 255;  // entries a merge may use

struct StrMergeSubset {
  char szTexture[256] = {};  // the texture file name that identifies the entry
  std::vector<AR_VERTEX> pArVertex;
  std::vector<uint32_t> pIndices;  // three per triangle, relative to the entry's first vertex

  int32_t dwVertices() const { return static_cast<int32_t>(pArVertex.size()); }
  int32_t dwFaces() const { return static_cast<int32_t>(pIndices.size() / 3); }
};
