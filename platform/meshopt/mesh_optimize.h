#pragma once
// Mesh processing for static meshes: tangent frames, face adjacency, face
// order for the post-transform vertex cache, vertex order by first use, and
// the remapping of index and vertex buffers. Meshes are triangle lists with
// 32-bit indices; a face with an index of kUnused in any corner is an unused
// face and is skipped (it stays unused in every output).
//
// Every call checks its inputs before it writes anything: a null pointer or
// a zero count gives E_INVALIDARG, an index at or past the vertex count
// E_UNEXPECTED, and the outputs are then left untouched.
#include <cstddef>
#include <cstdint>

#include "platform/os/result.h"

namespace meshopt {

struct Float2 {
  float x, y;
};
struct Float3 {
  float x, y, z;
};

// The marker of an unused index, face or remap entry.
constexpr uint32_t kUnused = 0xFFFFFFFFu;

// Per-vertex tangent frames from positions, normals and texture coordinates.
// Per face, with edges e1 = p1 - p0, e2 = p2 - p0 and texture deltas
// (du1, dv1), (du2, dv2): T = (dv2 e1 - dv1 e2) / det and
// B = (du1 e2 - du2 e1) / det, det = du1 dv2 - du2 dv1 (taken as 1 when it
// is close to 0). The sums per vertex are made orthonormal against the
// normal (T) and against the normal and T (B); a frame that collapses gets
// any perpendicular (B = N x T). B points along increasing v.
HRESULT ComputeTangentFrame(const uint32_t* indices, size_t faceCount, const Float3* positions,
                            const Float3* normals, const Float2* texcoords, size_t vertexCount,
                            Float3* tangents, Float3* bitangents);

// adjacency[3f + e] = the face that shares edge e of face f (edge 0 runs from
// corner 0 to 1, edge 1 from 1 to 2, edge 2 from 2 to 0), or kUnused. Two
// faces share an edge when they run through the same two positions in
// opposite directions; vertices at exactly the same position count as one
// point. An edge of more than two faces pairs the first two that fit.
HRESULT GenerateAdjacencyAndPointReps(const uint32_t* indices, size_t faceCount, const Float3* positions,
                                      size_t vertexCount, uint32_t* adjacency);

// faceRemap[new] = old face: an order of the faces that suits a FIFO vertex
// cache of `vertexCache` entries. The order is never worse for such a cache
// than the input order; unused faces come last, as kUnused. The cache holds
// at least 3 entries (one triangle) and the restart threshold lies in
// 1..vertexCache; the optimiser chooses its own restart points within that.
HRESULT OptimizeFaces(const uint32_t* indices, size_t faceCount, const uint32_t* adjacency, uint32_t* faceRemap,
                      uint32_t vertexCache, uint32_t restart);

// Face j of `out` is face faceRemap[j] of `indices` (kUnused gives an unused
// face).
HRESULT ReorderIB(const uint32_t* indices, size_t faceCount, const uint32_t* faceRemap, uint32_t* out);

// vertexRemap[new] = old vertex, in the order in which the index buffer
// first uses them; vertices it never uses come last, as kUnused.
HRESULT OptimizeVertices(const uint32_t* indices, size_t faceCount, size_t vertexCount, uint32_t* vertexRemap);

// In place: every index becomes the new number of its vertex under
// vertexRemap (as OptimizeVertices gives it). A remap that names a vertex
// twice, or drops one the faces use, fails.
HRESULT FinalizeIB(uint32_t* indices, size_t faceCount, const uint32_t* vertexRemap, size_t vertexCount);

// out[i] = vertex vertexRemap[i] of `vertices` (`stride` bytes each); an
// entry of kUnused gives a zeroed vertex.
HRESULT FinalizeVB(const void* vertices, size_t stride, size_t vertexCount, const uint32_t* vertexRemap, void* out);

}  // namespace meshopt
