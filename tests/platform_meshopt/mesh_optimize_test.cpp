/*
 * Checks the meshopt steps on small meshes worked out by hand: tangent frames, face adjacency, and
 * the chain that reorders faces and vertices for a vertex cache. In that chain the adjacency feeds
 * the face order, the face order gives new indices, and those give a vertex order applied to both
 * buffers, so the calls cannot change places. Larger grids are judged by properties instead: the
 * same triangles, numbering by first use and no more cache misses. The last tests check the error
 * codes and that failed calls leave the checked outputs as they were.
 */
#include "platform/meshopt/mesh_optimize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <vector>

#include "platform/os/random.h"

using meshopt::Float2;
using meshopt::Float3;
using meshopt::kUnused;

namespace {

// Marks a face corner, a neighbour or a remap entry that refers to nothing.
constexpr uint32_t U = kUnused;

// The 56-byte static-mesh vertex: position, normal, uv, tangent, binormal.
struct Vertex {
  Float3 position;
  Float3 normal;
  Float2 uv;
  Float3 tangent;
  Float3 binormal;
};
// 14 floats of 4 bytes with no padding; the size is also the stride given to FinalizeVB.
static_assert(sizeof(Vertex) == 56);

float Dot(Float3 a, Float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void ExpectNear(Float3 actual, Float3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// A wall quad facing -z, the v axis running down the wall (as an exporter
// writes it): corners (0,0) (1,0) (0,1) (1,1), triangles 0 2 1 and 1 2 3.
struct Quad {
  std::vector<uint32_t> indices{0, 2, 1, 1, 2, 3};
  std::vector<Float3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  // The braces pick the count constructor here: four copies of one normal, not a list of two.
  std::vector<Float3> normals{4, Float3{0, 0, -1}};
  // u grows with x, but v falls from 1 to 0 as y rises.
  std::vector<Float2> uvs{{0, 1}, {1, 1}, {0, 0}, {1, 0}};
};

// ---- Tangent frames --------------------------------------------------------

TEST(ComputeTangentFrame, QuadTangentAlongUAndBitangentAlongV) {
  Quad q;
  std::vector<Float3> t(4), b(4);
  ASSERT_EQ(meshopt::ComputeTangentFrame(q.indices.data(), 2, q.positions.data(), q.normals.data(), q.uvs.data(), 4,
                                         t.data(), b.data()),
            S_OK);
  for (int v = 0; v < 4; ++v) {
    // From vertex 0 to 1, x and u both grow by 1, so the tangent is +x. From vertex 0 to 2, y
    // grows by 1 while v drops by 1, so the bitangent is -y.
    ExpectNear(t[v], {1, 0, 0});
    ExpectNear(b[v], {0, -1, 0});  // v grows downwards; the mesh reader stores -B = (0, 1, 0)
  }
}

// Frames that the texture mapping or the normals cannot fix still come out
// orthonormal and perpendicular to the normal.
TEST(ComputeTangentFrame, DegenerateInputGivesOrthonormalFrames) {
  struct Case {
    const char* name;
    std::vector<Float2> uvs;
    std::vector<Float3> normals;
  };
  // Equal uvs and uvs on a line span no uv area, so they cannot be solved for both directions. The
  // last case makes the normal equal to the quad's own tangent, so nothing is left of that tangent
  // once its part along the normal is removed.
  const std::vector<Case> cases = {
      {"all uv equal", std::vector<Float2>(4, Float2{0.5f, 0.5f}), std::vector<Float3>(4, Float3{0, 0, -1})},
      {"uv along a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, std::vector<Float3>(4, Float3{0, 0, -1})},
      {"zero normals", Quad().uvs, std::vector<Float3>(4, Float3{0, 0, 0})},
      {"normal along the tangent", Quad().uvs, std::vector<Float3>(4, Float3{1, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quad q;
    std::vector<Float3> t(4), b(4);
    ASSERT_EQ(meshopt::ComputeTangentFrame(q.indices.data(), 2, q.positions.data(), c.normals.data(), c.uvs.data(),
                                           4, t.data(), b.data()),
              S_OK);
    for (int v = 0; v < 4; ++v) {
      // In the zero-normal case both products with n are 0 whatever the frame is, so there only
      // the unit lengths and the right angle between t and b are tested.
      Float3 n = c.normals[v];
      EXPECT_NEAR(Dot(t[v], t[v]), 1.0f, 1e-5f);
      EXPECT_NEAR(Dot(b[v], b[v]), 1.0f, 1e-5f);
      EXPECT_NEAR(Dot(t[v], b[v]), 0.0f, 1e-5f);
      EXPECT_NEAR(Dot(t[v], n), 0.0f, 1e-5f);
      EXPECT_NEAR(Dot(b[v], n), 0.0f, 1e-5f);
    }
  }
}

TEST(ComputeTangentFrame, UnusedFaceAddsNothing) {
  Quad q;
  // A third face over vertex 0 with an unused corner; with it counted, the
  // frame of vertex 0 would tilt towards its mapping.
  q.indices.insert(q.indices.end(), {0, U, 3});
  // A uv far from the others would make the extra face's influence plain to see.
  q.uvs[3] = {5, -7};
  std::vector<Float3> t(4), b(4);
  ASSERT_EQ(meshopt::ComputeTangentFrame(q.indices.data(), 3, q.positions.data(), q.normals.data(), q.uvs.data(), 4,
                                         t.data(), b.data()),
            S_OK);
  Quad plain;
  // Vertex 3 also belongs to the second real face, so the reference quad needs the same uv; the
  // unused face is then the only difference between the two runs.
  plain.uvs[3] = q.uvs[3];
  std::vector<Float3> t2(4), b2(4);
  ASSERT_EQ(meshopt::ComputeTangentFrame(plain.indices.data(), 2, plain.positions.data(), plain.normals.data(),
                                         plain.uvs.data(), 4, t2.data(), b2.data()),
            S_OK);
  for (int v = 0; v < 4; ++v) {
    ExpectNear(t[v], t2[v]);
    ExpectNear(b[v], b2[v]);
  }
}

// ---- Adjacency ---------------------------------------------------------------

TEST(GenerateAdjacency, FacesMeetAcrossSharedPositions) {
  // The quad with its second triangle on vertices of its own (4 and 5 lie on
  // 1 and 2; 4 is written with -0), as a welder leaves seams.
  std::vector<uint32_t> indices{0, 2, 1, 4, 5, 3};
  std::vector<Float3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, -0.0f, 0}, {0, 1, 0}};
  // Entry 3 * f + k names the face across the edge from corner k of face f to its next corner. The
  // 1234 shows up any entry left unwritten.
  std::vector<uint32_t> adjacency(6, 1234);
  ASSERT_EQ(meshopt::GenerateAdjacencyAndPointReps(indices.data(), 2, positions.data(), 6, adjacency.data()), S_OK);
  // Face 0's edge 1 (2 -> 1) meets face 1's edge 0 (4 -> 5, i.e. 1 -> 2).
  EXPECT_EQ(adjacency, (std::vector<uint32_t>{U, 1, U, 0, U, U}));
}

TEST(GenerateAdjacency, OnlyOppositeEdgesPairAndEachOnlyOnce) {
  // Four faces on the edge between points 0 and 1: faces 0 and 1 run it one
  // way, faces 2 and 3 the other. Each pairs with one face of the other
  // direction, none with a face of its own direction.
  std::vector<Float3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  std::vector<uint32_t> indices{0, 1, 2, 0, 1, 3, 1, 0, 4, 1, 0, 5};
  std::vector<uint32_t> adjacency(12);
  ASSERT_EQ(meshopt::GenerateAdjacencyAndPointReps(indices.data(), 4, positions.data(), 6, adjacency.data()), S_OK);
  // The shared edge is edge 0 of each face, so only entries 0, 3, 6 and 9 name a neighbour: 0
  // pairs with 2, and 1 with 3.
  EXPECT_EQ(adjacency, (std::vector<uint32_t>{2, U, U, 3, U, U, 0, U, U, 1, U, U}));
}

// ---- Reordering ---------------------------------------------------------------

// A grid of columns x rows quads, two triangles each, row by row.
std::vector<uint32_t> Grid(uint32_t columns, uint32_t rows) {
  std::vector<uint32_t> indices;
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < columns; ++x) {
      // Each row has columns + 1 vertices. With 16 columns, x = 2 and y = 1 give a = 19, b = 20, c
      // = 36, d = 37. The two triangles wind as those of Quad do.
      uint32_t a = y * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
      indices.insert(indices.end(), {a, c, b, b, c, d});
    }
  return indices;
}

std::vector<uint32_t> ShuffledFaces(std::vector<uint32_t> indices) {
  // The fixed seed gives the same shuffle on each call, so results can be compared between runs.
  os::srand(7);
  size_t faces = indices.size() / 3;
  // Swaps each face, from the last down, with one at or before it. The list must hold at least one
  // face, as faces - 1 is unsigned.
  for (size_t i = faces - 1; i > 0; --i) {
    size_t j = static_cast<size_t>(os::rand()) % (i + 1);
    // The three indices of a face move together, which keeps its corners and winding.
    std::swap_ranges(indices.begin() + 3 * i, indices.begin() + 3 * i + 3, indices.begin() + 3 * j);
  }
  return indices;
}

// Counts the vertices a first-in, first-out cache would have to process. With room for 12, the
// indices 0 2 1 1 2 3 cost 4 misses.
size_t FifoMisses(const std::vector<uint32_t>& indices, size_t cacheSize) {
  std::deque<uint32_t> cache;
  size_t misses = 0;
  for (uint32_t i : indices) {
    // A hit does not move the entry to the back; doing so would model a least-recently-used cache
    // instead.
    if (std::find(cache.begin(), cache.end(), i) != cache.end()) continue;
    ++misses;
    cache.push_back(i);
    if (cache.size() > cacheSize) cache.pop_front();
  }
  return misses;
}

// A triangle as the positions of its corners, rotated to start at the
// smallest, so the winding is kept but the first corner does not matter.
using Triangle = std::array<std::array<float, 3>, 3>;
// Sorting the triangles drops the face order, and using positions drops the vertex numbering, so
// meshes before and after the steps compare equal. Repeated triangles stay in the list and count.
// Each index must name a real vertex, never U.
std::vector<Triangle> TriangleSet(const std::vector<uint32_t>& indices, const std::vector<Vertex>& vertices) {
  std::vector<Triangle> set;
  for (size_t f = 0; f < indices.size() / 3; ++f) {
    Triangle t;
    for (int k = 0; k < 3; ++k) {
      const Float3& p = vertices[indices[3 * f + k]].position;
      t[k] = {p.x, p.y, p.z};
    }
    std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    set.push_back(t);
  }
  std::sort(set.begin(), set.end());
  return set;
}

struct Mesh {
  std::vector<uint32_t> indices;
  std::vector<Vertex> vertices;
};

// The steps in the order the mesh manager runs them, each expected to succeed.
Mesh RunSteps(const Mesh& mesh) {
  const std::vector<uint32_t>& indices = mesh.indices;
  const std::vector<Vertex>& vertices = mesh.vertices;
  size_t faces = indices.size() / 3, count = vertices.size();
  std::vector<Float3> positions;
  for (const Vertex& v : vertices) positions.push_back(v.position);
  std::vector<uint32_t> adjacency(3 * faces), faceRemap(faces), newIndices(3 * faces), vertexRemap(count);
  Mesh out{{}, std::vector<Vertex>(count)};
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_EQ(meshopt::GenerateAdjacencyAndPointReps(indices.data(), faces, positions.data(), count, adjacency.data()),
            S_OK);
  // 12 is the cache size that the tests also pass to FifoMisses.
  EXPECT_EQ(meshopt::OptimizeFaces(indices.data(), faces, adjacency.data(), faceRemap.data(), 12, 7), S_OK);
  // faceRemap gives, for each new place, the old face that goes there.
  EXPECT_EQ(meshopt::ReorderIB(indices.data(), faces, faceRemap.data(), newIndices.data()), S_OK);
  // Must see the reordered indices, since numbering by first use depends on the final face order.
  EXPECT_EQ(meshopt::OptimizeVertices(newIndices.data(), faces, count, vertexRemap.data()), S_OK);
  // Rewrites newIndices in place; the same vertexRemap must then move the vertices, or the indices
  // would point at the wrong ones.
  EXPECT_EQ(meshopt::FinalizeIB(newIndices.data(), faces, vertexRemap.data(), count), S_OK);
  EXPECT_EQ(meshopt::FinalizeVB(vertices.data(), sizeof(Vertex), count, vertexRemap.data(), out.vertices.data()),
            S_OK);
  out.indices = newIndices;
  return out;
}

std::vector<Vertex> GridVertices(uint32_t columns, uint32_t rows) {
  std::vector<Vertex> vertices;
  // Both bounds are inclusive because n quads in a row need n + 1 vertices: a 16 x 16 grid has 17
  // * 17 = 289. The row-by-row order matches the numbering in Grid.
  for (uint32_t y = 0; y <= rows; ++y)
    for (uint32_t x = 0; x <= columns; ++x)
      vertices.push_back(
          {{float(x), float(y), 0}, {0, 0, -1}, {float(x) / columns, float(y) / rows}, {1, 0, 0}, {0, 1, 0}});
  return vertices;
}

Mesh ShuffledGrid() { return {ShuffledFaces(Grid(16, 16)), GridVertices(16, 16)}; }

TEST(MeshSteps, KeepTrianglesOrderFirstUseAndDoNotHurtTheCache) {
  struct Case {
    const char* name;
    Mesh mesh;
  };
  // The ordered inputs matter as much as the shuffled one: the steps must not make an order that
  // is already good any worse.
  const std::vector<Case> cases = {
      {"shuffled faces", ShuffledGrid()},
      {"rows in order", {Grid(16, 16), GridVertices(16, 16)}},
      // Row order suits a cache of 12 on a grid this narrow better than the
      // optimiser's own order would.
      {"narrow rows in order", {Grid(4, 7), GridVertices(4, 7)}},
      {"already optimised", RunSteps(ShuffledGrid())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh out = RunSteps(c.mesh);

    EXPECT_EQ(TriangleSet(out.indices, out.vertices), TriangleSet(c.mesh.indices, c.mesh.vertices));
    // The lowest index not yet seen. The run 0 1 2 2 1 3 passes and leaves it at 4, while 0 2
    // fails because 2 comes before 1.
    uint32_t next = 0;
    for (uint32_t i : out.indices) {
      ASSERT_LE(i, next);
      if (i == next) ++next;
    }
    // Each grid vertex belongs to some face, so the count must reach them all.
    EXPECT_EQ(next, c.mesh.vertices.size());
    EXPECT_LE(FifoMisses(out.indices, 12), FifoMisses(c.mesh.indices, 12));
  }
}

TEST(MeshSteps, ShuffledFacesGetAMuchBetterCacheOrder) {
  const Mesh shuffled = ShuffledGrid();
  // The optimised order must cost less than half the misses of the shuffled one.
  EXPECT_LT(FifoMisses(RunSteps(shuffled).indices, 12) * 2, FifoMisses(shuffled.indices, 12));
}

TEST(MeshSteps, UnusedFacesAndVerticesGoLast) {
  // Face 1 is unused; vertex 4 is used by no face.
  std::vector<uint32_t> indices{0, 2, 1, U, U, U, 1, 2, 3};
  // With no neighbours given, the faces must be ordered without any help from adjacency.
  std::vector<uint32_t> adjacency(9, U), faceRemap(3), newIndices(9), vertexRemap(5);
  ASSERT_EQ(meshopt::OptimizeFaces(indices.data(), 3, adjacency.data(), faceRemap.data(), 12, 7), S_OK);
  // The remap is indexed by new place, so the unused face shows as U in the last entry, not in
  // entry 1. The two real faces may take either order.
  EXPECT_EQ(faceRemap[2], U);
  EXPECT_NE(faceRemap[0], faceRemap[1]);
  ASSERT_EQ(meshopt::ReorderIB(indices.data(), 3, faceRemap.data(), newIndices.data()), S_OK);
  EXPECT_EQ(std::vector<uint32_t>(newIndices.begin() + 6, newIndices.end()), (std::vector<uint32_t>{U, U, U}));
  ASSERT_EQ(meshopt::OptimizeVertices(newIndices.data(), 3, 5, vertexRemap.data()), S_OK);
  EXPECT_EQ(vertexRemap[4], U);
  ASSERT_EQ(meshopt::FinalizeIB(newIndices.data(), 3, vertexRemap.data(), 5), S_OK);
  // Whichever real face comes first, its corners are the first vertices used and so become 0, 1
  // and 2.
  EXPECT_EQ(std::vector<uint32_t>(newIndices.begin(), newIndices.begin() + 3), (std::vector<uint32_t>{0, 1, 2}));

  std::vector<Vertex> vertices = GridVertices(1, 1);
  vertices.push_back({{9, 9, 9}, {}, {}, {}, {}});
  // The sevens tell the outcomes for the last vertex apart: untouched would stay 7, copied would
  // be 9, and the expected 0 means the slot was cleared.
  std::vector<Vertex> out(5, Vertex{{7, 7, 7}, {}, {}, {}, {}});
  ASSERT_EQ(meshopt::FinalizeVB(vertices.data(), sizeof(Vertex), 5, vertexRemap.data(), out.data()), S_OK);
  ExpectNear(out[0].position, vertices[vertexRemap[0]].position);
  ExpectNear(out[4].position, {0, 0, 0});
}

// ---- Bad input -----------------------------------------------------------------

TEST(MeshSteps, BadInputFailsAndLeavesOutputsAlone) {
  Quad q;
  std::vector<uint32_t> bad{0, 2, 1, 1, 2, 4};  // 4 is past the four vertices
  std::vector<uint32_t> out(6, 77), remap{0, 1, 2, 3};
  // Serves two cases. As adjacency for two faces, its 2s name a face that does not exist; read
  // from its third entry it is the face remap 1, 2, whose 2 is again out of range.
  std::vector<uint32_t> pastTwoFaces{0, 2, 1, 2, U, U};
  std::vector<Float3> t(4, Float3{7, 7, 7}), b(4, Float3{7, 7, 7});
  std::vector<Vertex> vb(4), vbOut(4);
  const uint32_t* idx = q.indices.data();
  const Float3* pos = q.positions.data();

  // The lambdas capture by reference and run only in the loop below, so the buffers above must
  // stay alive and in place until then.
  struct Case {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT expected;
  };
  // Null pointers, zero counts or strides and a bad restart value give E_INVALIDARG; a bad value
  // found inside an array gives E_UNEXPECTED.
  const std::vector<Case> cases = {
      {"tangents: null normals",
       [&] { return meshopt::ComputeTangentFrame(idx, 2, pos, nullptr, q.uvs.data(), 4, t.data(), b.data()); },
       E_INVALIDARG},
      {"tangents: no faces",
       [&] { return meshopt::ComputeTangentFrame(idx, 0, pos, q.normals.data(), q.uvs.data(), 4, t.data(), b.data()); },
       E_INVALIDARG},
      {"tangents: index out of range",
       [&] {
         return meshopt::ComputeTangentFrame(bad.data(), 2, pos, q.normals.data(), q.uvs.data(), 4, t.data(), b.data());
       },
       E_UNEXPECTED},
      {"adjacency: null positions",
       [&] { return meshopt::GenerateAdjacencyAndPointReps(idx, 2, nullptr, 4, out.data()); }, E_INVALIDARG},
      {"adjacency: index out of range",
       [&] { return meshopt::GenerateAdjacencyAndPointReps(bad.data(), 2, pos, 4, out.data()); }, E_UNEXPECTED},
      {"faces: null adjacency", [&] { return meshopt::OptimizeFaces(idx, 2, nullptr, out.data(), 12, 7); },
       E_INVALIDARG},
      {"faces: restart above the cache size",
       [&] { return meshopt::OptimizeFaces(idx, 2, remap.data(), out.data(), 12, 13); }, E_INVALIDARG},
      {"faces: adjacency names a face out of range",
       [&] { return meshopt::OptimizeFaces(idx, 2, pastTwoFaces.data(), out.data(), 12, 7); }, E_UNEXPECTED},
      {"reorder: face remap out of range",
       [&] { return meshopt::ReorderIB(idx, 2, pastTwoFaces.data() + 2, out.data()); }, E_UNEXPECTED},
      {"vertices: null remap", [&] { return meshopt::OptimizeVertices(idx, 2, 4, nullptr); }, E_INVALIDARG},
      {"vertices: index out of range", [&] { return meshopt::OptimizeVertices(bad.data(), 2, 4, out.data()); },
       E_UNEXPECTED},
      {"finalize vb: remap out of range",
       [&] {
         std::vector<uint32_t> r{0, 1, 2, 4};
         return meshopt::FinalizeVB(vb.data(), sizeof(Vertex), 4, r.data(), vbOut.data());
       },
       E_UNEXPECTED},
      {"finalize vb: zero stride",
       [&] { return meshopt::FinalizeVB(vb.data(), 0, 4, remap.data(), vbOut.data()); }, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.expected);
    // All cases share these buffers, so a write by one call also fails the cases after it.
    EXPECT_EQ(out, std::vector<uint32_t>(6, 77));
    ExpectNear(t[0], {7, 7, 7});
  }
}

TEST(FinalizeIB, ABadRemapLeavesTheIndicesAsTheyWere) {
  struct Case {
    const char* name;
    std::vector<uint32_t> remap;
  };
  // A remap lists the old vertex for each new place. The first drops vertex 3, which the second
  // face uses; the second gives vertex 2 two places and vertex 3 none; the third names a vertex
  // past the four.
  const std::vector<Case> cases = {
      {"a used vertex dropped", {0, 1, 2, U}},
      {"a vertex named twice", {0, 1, 2, 2}},
      {"a vertex out of range", {0, 1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quad q;
    // The indices are both input and output here, so the whole remap has to be checked before the
    // first one is rewritten.
    EXPECT_EQ(meshopt::FinalizeIB(q.indices.data(), 2, c.remap.data(), 4), E_UNEXPECTED);
    EXPECT_EQ(q.indices, Quad().indices);
  }
}

}  // namespace
