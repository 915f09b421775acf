// The text .x reader: materials and subsets, frame matrices, normals,
// texture coordinates and declared data, welding, tangent frames, the
// vertex-cache order, centring and bounds, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "render/mesh_mgr.h"
#include "render/x_reader.h"
#include "tests/render_mesh/mesh_fixture.h"
#include "tests/render_mesh/x_fixtures.h"

namespace mesh_testing {
namespace {

using XReader = MeshTest;

// Compares each component with an absolute tolerance of 1e-5, so exact zeros and the rounding left
// by centring and normalising both pass.
void ExpectNear(const math::Float3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

// The vertices in the order in which the index list first uses them.
std::vector<uint32_t> FirstUses(const strMesh& mesh, int subset) {
  std::vector<uint32_t> order;
  std::set<uint32_t> seen;
  // Face starts and counts are in triangles, so both are multiplied by 3 to get positions in
  // pIndices: start 1 and count 2 cover positions 3 to 8.
  const int32_t first = mesh.dwSubsetFaceStart[subset];
  for (int32_t i = 3 * first; i < 3 * (first + mesh.dwSubsetFaceCount[subset]); ++i)
    if (seen.insert(mesh.pIndices[i]).second) order.push_back(mesh.pIndices[i]);
  return order;
}

// The frame moves the wall to z = 5, and centring then subtracts the middle of the box, (0.5, 0.5,
// 5). That is why the corners below lie at plus or minus 0.5 and z is 0.
TEST_F(XReader, TheBarnGivesOneCentredSubsetWithItsFrames) {
  // Only this test reads pVB and pIB, and only this one calls StartDevice.
  StartDevice();
  game.Write("prefabs/farm/barn.x", kBarnX);
  strMesh* barn = MeshMgr.GetMesh("prefabs\\farm\\barn.x");
  ASSERT_NE(barn, nullptr);

  // Both materials are recorded, used or not. Only the subsets depend on having triangles.
  EXPECT_EQ(barn->dwMaterials, 2);
  EXPECT_EQ(barn->szMaterialName, (std::vector<std::string>{"Wood", "Unused"}));
  EXPECT_EQ(barn->szMaterialTexture, (std::vector<std::string>{"wood.dds", "unused.dds"}));
  ASSERT_EQ(barn->dwSubsets, 1) << "Unused has no triangles";
  EXPECT_EQ(barn->szSubsetTexture[0], "wood.dds");
  EXPECT_EQ(barn->dwVertices, 4);
  // dwIndices counts triangles, not single indices: the wall has 2 triangles and 6 entries in
  // pIndices.
  EXPECT_EQ(barn->dwIndices, 2);
  EXPECT_EQ(barn->dwSubsetVertexCount[0], 4);
  EXPECT_EQ(barn->dwSubsetFaceCount[0], 2);
  EXPECT_TRUE(barn->bCenter);
  EXPECT_FALSE(barn->bFromArd);

  // Each triangle is nine numbers, its three corners in file winding. The face 0,2,1 starts at
  // (0,0), goes to (0,1) and then to (1,0), each less 0.5.
  EXPECT_EQ(SubsetTriangles(*barn, 0), (std::vector<Triangle>{{-0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f, 0},
                                                              {-0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f, -0.5f, 0}}));
  EXPECT_EQ(FirstUses(*barn, 0), (std::vector<uint32_t>{0, 1, 2, 3}));
  ExpectNear(barn->vMin, -0.5f, -0.5f, 0.0f);
  ExpectNear(barn->vMax, 0.5f, 0.5f, 0.0f);
  ExpectNear(barn->vCenter, 0.0f, 0.0f, 0.0f);
  // Distance from the centre to any corner of the wall: the root of 0.25 + 0.25.
  EXPECT_NEAR(barn->fRadius, std::sqrt(0.5f), 1e-6f);
  for (int i = 0; i < barn->dwVertices; ++i) {
    const AR_VERTEX& v = barn->pArVertex[i];
    SCOPED_TRACE(i);
    ExpectNear(v.normal, 0, 0, -1);
    // The tangent follows growing u along +x. The binormal points up the wall, against growing v.
    ExpectNear(v.tangent, 1, 0, 0);
    ExpectNear(v.binormal, 0, 1, 0);
    // The texture coordinates stay with their corners: v runs down the wall.
    EXPECT_FLOAT_EQ(v.u, v.position.x + 0.5f);
    // The bottom corners had v = 1 in the file and sit at y = -0.5 after centring, so 0.5 + 0.5
    // gives 1 again.
    EXPECT_FLOAT_EQ(v.v, 0.5f - v.position.y);
  }

  // The buffers hold the record's arrays.
  const std::vector<uint8_t> vb = BufferBytes(barn->pVB), ib = BufferBytes(barn->pIB);
  ASSERT_EQ(vb.size(), 4 * sizeof(AR_VERTEX));
  EXPECT_EQ(std::memcmp(vb.data(), barn->pArVertex.get(), vb.size()), 0);
  // Two triangles of three 4-byte indices each.
  ASSERT_EQ(ib.size(), 2 * 12u);
  EXPECT_EQ(std::memcmp(ib.data(), barn->pIndices.get(), ib.size()), 0);

  for (const char* line : {"Czytanie z X mesha prefabs\\farm\\barn.x", "ComputeTangentFrame OK for prefabs\\farm\\barn.x",
                           "Optimize prefabs\\farm\\barn.x subset 0", "EMeshMgr GenerateAdjacencyAndPointReps OK",
                           "EMeshMgr OptimizeFaces OK.", "EMeshMgr FinalizeVB OK.", "EMeshMgr buffers inplace"})
    EXPECT_TRUE(Logged(line)) << line;
  // The file brings its own normals, so the line for missing ones must not appear.
  EXPECT_FALSE(Logged("Brak pNormals, dotwarzam."));
}

// The second mesh stands after the closed Wall frame and still gets its matrix, hence z = 5 on its
// corners. Its indices count from 0 within its own block and must be raised by the 4 vertices
// before it, so that its corner 0 becomes vertex 4. Without that, the third triangle would repeat
// corners of the barn.
TEST_F(XReader, ASecondMeshKeepsTheFrameMatrixAndIsOffsetByTheFirstMeshsVertices) {
  std::string text = kBarnX;
  text += XMesh({{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, {{0, 2, 1}}, XMaterialList({"Wood"}, {0}));
  game.Write("barn_nocenter.x", text);
  strMesh* mesh = MeshMgr.GetMesh("barn_nocenter.x");
  ASSERT_NE(mesh, nullptr);
  EXPECT_FALSE(mesh->bCenter) << "the name holds _nocenter";
  // Both meshes name Wood, so their triangles share one subset.
  ASSERT_EQ(mesh->dwSubsets, 1);
  EXPECT_EQ(mesh->dwVertices, 7);
  EXPECT_EQ(SubsetTriangles(*mesh, 0), (std::vector<Triangle>{{0, 0, 5, 0, 1, 5, 1, 0, 5},
                                                              {0, 1, 5, 1, 1, 5, 1, 0, 5},
                                                              {2, 0, 5, 2, 1, 5, 3, 0, 5}}));
  ExpectNear(mesh->vMin, 0, 0, 5);
  ExpectNear(mesh->vMax, 3, 1, 5);
  // Without centring the radius is measured from the origin to the farthest vertex, (3, 0, 5): 9 +
  // 25 = 34. The box corner (3, 1, 5) would give 35, but no vertex lies there.
  EXPECT_NEAR(mesh->fRadius, std::sqrt(34.0f), 1e-5f);
}

// The list names Door first and Roof second, while the file defines Spare, Roof, Door. Face 0
// takes Door and face 1 takes Roof, so a reader that kept the list's order would return the two
// subsets swapped.
TEST_F(XReader, SubsetsFollowTheMaterialsThatHaveTriangles) {
  const std::string text = XMaterial("Spare", "spare.dds") + XMaterial("Roof", "roof.dds") +
                           XMaterial("Door", "door.dds") +
                           XMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 2, 1}, {1, 2, 3}},
                                 XMaterialList({"Door", "Roof"}, {0, 1}));
  game.Write("shed.x", text);
  strMesh* shed = MeshMgr.GetMesh("shed.x");
  ASSERT_NE(shed, nullptr);
  ASSERT_EQ(shed->dwSubsets, 2);
  // Material order, not reference order; Spare makes no subset.
  EXPECT_EQ(shed->szSubsetTexture, (std::vector<std::string>{"roof.dds", "door.dds"}));
  // The second subset's vertices begin where the first one's end, and together the two ranges
  // cover the whole vertex array.
  EXPECT_EQ(shed->dwSubsetVertexStart[1], shed->dwSubsetVertexCount[0]);
  EXPECT_EQ(shed->dwSubsetFaceStart[1], 1);
  EXPECT_EQ(shed->dwSubsetVertexCount[0] + shed->dwSubsetVertexCount[1], shed->dwVertices);
}

// The only face uses reference 1, Moss, which no material defines. Its position in the list then
// serves as the material number, and material 1 in the file is Stone.
TEST_F(XReader, AReferenceWithoutDefinitionIsLoggedAndNumberedByItsPosition) {
  const std::string text = XMaterial("Wood", "wood.dds") + XMaterial("Stone", "stone.dds") +
                           XMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}}, XMaterialList({"Stone", "Moss"}, {1}));
  game.Write("wall.x", text);
  strMesh* wall = MeshMgr.GetMesh("wall.x");
  ASSERT_NE(wall, nullptr);
  ASSERT_EQ(wall->dwSubsets, 1);
  EXPECT_EQ(wall->szSubsetTexture[0], "stone.dds") << "Moss is reference 1, so material 1";
  EXPECT_TRUE(Logged("ReadMeshFromXFile ERROR in wall.x"));
  EXPECT_TRUE(Logged("ReadMeshFromXFile error! material Moss definition not found up in file! Use PANDA to export."));
}

// Two triangles meet at the edge (1,0,0)-(0,1,0); the second one's copies of
// those corners have a tilted normal and texture coordinates 0.05 apart.
TEST_F(XReader, GrassFilesWeldWithWideTolerances) {
  // Six corners, of which 3 and 4 repeat the positions of 1 and 2. The tilted normal (0, 0.6,
  // -0.8) is of unit length, so normalising does not change it.
  const std::string text =
      XMaterial("Blade", "grass.dds") +
      XMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 2, 1}, {3, 4, 5}},
            XGroups("MeshNormals", {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0.6f, -0.8f}, {0, 0.6f, -0.8f}, {0, 0, -1}}) +
                XGroups("MeshTextureCoords", {{0, 1}, {1, 1}, {0, 0}, {1.05f, 1}, {0, 0.05f}, {1, 0}}) +
                XMaterialList({"Blade"}, {0, 0}));
  // The same text is loaded under two names, so only the name can cause the difference. With grass
  // in it the two near copies merge and 6 vertices become 4; otherwise all 6 stay.
  const struct {
    const char* name;
    int vertices;
  } cases[] = {{"prefabs\\grass_tuft.x", 4}, {"prefabs\\tuft.x", 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Character 7 is the backslash after "prefabs". The file is written with a forward slash and
    // asked for with the backslash.
    game.Write(std::string(c.name).replace(7, 1, "/"), text);
    strMesh* mesh = MeshMgr.GetMesh(c.name);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->dwVertices, c.vertices);
    // Welding changes which vertices the triangles name, not how many triangles there are.
    EXPECT_EQ(mesh->dwIndices, 2);
  }
  EXPECT_TRUE(Logged("Postprocess mesha prefabs\\grass_tuft.x"));
  EXPECT_TRUE(Logged("Total verteksow po obrobce: 4"));
}

TEST_F(XReader, WithoutNormalsTheTangentFrameIsStillComputed) {
  const std::string text = XMaterial("Wood", "wood.dds") +
                           XMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}},
                                 XGroups("MeshTextureCoords", {{0, 1}, {1, 1}, {0, 0}}) + XMaterialList({"Wood"}, {0}));
  game.Write("plank.x", text);
  strMesh* plank = MeshMgr.GetMesh("plank.x");
  ASSERT_NE(plank, nullptr);
  EXPECT_TRUE(Logged("Brak pNormals, dotwarzam."));
  // Texture coordinates are present, so only the line about normals may appear.
  EXPECT_FALSE(Logged("Brak pUV, dotwarzam."));
  EXPECT_TRUE(Logged("ComputeTangentFrame OK for plank.x"));
  for (int i = 0; i < plank->dwVertices; ++i) {
    // Despite the logged line the vertex normals stay zero. The tangent must still come out with
    // unit length and not be lost to a division by zero.
    ExpectNear(plank->pArVertex[i].normal, 0, 0, 0);
    EXPECT_NEAR(math::Length(plank->pArVertex[i].tangent), 1.0f, 1e-5f);
  }
}

TEST_F(XReader, DeclaredDataGivesNormalsAndTextureCoordinates) {
  // Rows of a FLOAT3 normal (usage 3) and a FLOAT2 texture coordinate
  // (usage 5, index 0): 20 bytes a vertex.
  const std::vector<std::vector<float>> rows = {{0, 0, -2, 0, 1}, {0, 0, -2, 1, 1}, {0, 0, -2, 0, 0}};
  // Two declaration rows of type, method, usage and usage index, then the number of 32-bit words:
  // 3 vertices of 5 floats make 15.
  std::string decl = " DeclData {\n  2;\n  2;0;3;0;,\n  1;0;5;0;;\n  15;\n";
  for (const auto& row : rows)
    for (float f : row) decl += "  " + FloatWord(f) + ",\n";
  decl += " }\n";
  const std::string text = XMaterial("Wood", "wood.dds") +
                           XMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}}, decl + XMaterialList({"Wood"}, {0}));
  // The _nocenter name leaves the positions as written, which lets the checks below derive u and v
  // from x and y.
  game.Write("crate_nocenter.x", text);
  strMesh* crate = MeshMgr.GetMesh("crate_nocenter.x");
  ASSERT_NE(crate, nullptr);
  ASSERT_EQ(crate->dwVertices, 3);
  for (int i = 0; i < 3; ++i) {
    const AR_VERTEX& v = crate->pArVertex[i];
    ExpectNear(v.normal, 0, 0, -1);  // normalised
    EXPECT_FLOAT_EQ(v.u, v.position.x);
    EXPECT_FLOAT_EQ(v.v, 1.0f - v.position.y);
    ExpectNear(v.tangent, 1, 0, 0);
    ExpectNear(v.binormal, 0, 1, 0);
  }
}

// Reordering for the vertex cache keeps every triangle and numbers the
// vertices by first use, with a FIFO miss count no worse than the input's.
TEST_F(XReader, SubsetsComeOutInVertexCacheOrder) {
  // A grid of 12 by 12 squares: 13 * 13 = 169 vertices and 288 triangles.
  constexpr int kSide = 12;
  std::vector<XVertex> vertices;
  for (int y = 0; y <= kSide; ++y)
    for (int x = 0; x <= kSide; ++x) vertices.push_back({static_cast<float>(x), static_cast<float>(y), 0});
  std::vector<std::vector<int>> triangles;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // Vertices are numbered row by row, 13 to a row. The first square has a = 0, b = 1, c = 13
      // and d = 14.
      const int a = y * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
      triangles.push_back({a, c, b});
      triangles.push_back({b, c, d});
    }
  // A scattered face order, bad for any cache.
  std::vector<std::vector<int>> scattered;
  // 97 shares no factor with 288, so the step visits each triangle exactly once: 0, 97, 194, 3 and
  // so on. A change of kSide must keep this true, or triangles would be repeated and others
  // dropped.
  for (size_t i = 0; i < triangles.size(); ++i) scattered.push_back(triangles[(i * 97) % triangles.size()]);
  const std::string text = XMaterial("Field", "field.dds") +
                           XMesh(vertices, scattered, XMaterialList({"Field"}, std::vector<int>(scattered.size(), 0)));
  game.Write("field_nocenter.x", text);
  strMesh* field = MeshMgr.GetMesh("field_nocenter.x");
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->dwSubsets, 1);
  // Vertices shared by neighbouring squares are neither duplicated nor lost.
  EXPECT_EQ(field->dwVertices, static_cast<int32_t>(vertices.size()));

  std::vector<Triangle> expected;
  {
    // The input is put into a strMesh of its own so that SubsetTriangles treats both sides alike
    // and the comparison does not depend on vertex numbers.
    strMesh input;
    input.dwSubsets = 1;
    input.dwSubsetFaceCount[0] = static_cast<int32_t>(scattered.size());
    input.pArVertex = std::make_unique<AR_VERTEX[]>(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) input.pArVertex[i].position = {vertices[i].x, vertices[i].y, 0};
    input.pIndices = std::make_unique<uint32_t[]>(3 * scattered.size());
    for (size_t f = 0; f < scattered.size(); ++f)
      for (int c = 0; c < 3; ++c) input.pIndices[3 * f + c] = static_cast<uint32_t>(scattered[f][c]);
    expected = SubsetTriangles(input, 0);
  }
  EXPECT_EQ(SubsetTriangles(*field, 0), expected);
  const std::vector<uint32_t> uses = FirstUses(*field, 0);
  // Numbering by first use means that the i-th new vertex met in the index list is vertex i.
  for (size_t i = 0; i < uses.size(); ++i) ASSERT_EQ(uses[i], i);

  // Counts the misses of a 12-entry FIFO cache. A hit leaves the entry where it is, unlike in an
  // LRU cache, and the 13th entry pushes out the oldest.
  auto misses = [](const std::vector<uint32_t>& indices) {
    std::vector<uint32_t> fifo;
    int count = 0;
    for (uint32_t i : indices) {
      if (std::find(fifo.begin(), fifo.end(), i) != fifo.end()) continue;
      ++count;
      fifo.push_back(i);
      if (fifo.size() > 12) fifo.erase(fifo.begin());
    }
    return count;
  };
  // dwIndices counts triangles, so the end of the index array is 3 times as far.
  std::vector<uint32_t> before, after(field->pIndices.get(), field->pIndices.get() + 3 * field->dwIndices);
  for (const auto& t : scattered) before.insert(before.end(), t.begin(), t.end());
  // The scattered input leaves much to gain, so the count must really drop; an equal one fails.
  EXPECT_LT(misses(after), misses(before));
}

// Files that end early, each with its own line; none crashes.
TEST_F(XReader, FilesThatEndEarlyAreLogged) {
  const std::string wood = XMaterial("Wood", "wood.dds");
  // Here loads tells whether a mesh still comes out. Missing vertices or no triangles at all
  // refuse the file, while a cut in a later block is logged and the mesh is kept.
  const struct {
    const char* label;
    std::string text;
    const char* line;
    bool loads;
  } cases[] = {
      {"vertices", wood + "Mesh M {\n 3;\n 0;0;0;,\n 1;0;0;,\n", "ReadMeshFromXFile: File too short, not finished reading vertices!",
       false},
      {"indices", wood + "Mesh M {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 2;\n 3;0,2,1;,\n",
       "ReadMeshFromXFile: File too short, not finished reading indices!", true},
      {"normals", wood + "Mesh M {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,2,1;;\n MeshNormals {\n 3;\n 0;0;-1;,\n",
       "ReadMeshFromXFile: File too short, not finished reading pNormals!", true},
      {"uv", wood + "Mesh M {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,2,1;;\n MeshTextureCoords {\n 3;\n 0;0;,\n",
       "ReadMeshFromXFile: File too short, not finished reading pUV!", true},
      {"decl", wood + "Mesh M {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,2,1;;\n DeclData {\n 1;\n 2;0;3;0;;\n 9;\n 0,\n",
       "ReadMeshFromXFile: File too short, not finished reading DeclData!", true},
      {"materials", wood + "Mesh M {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,2,1;;\n MeshMaterialList {\n 1;\n 1;\n 0;\n {Wood}\n }\n",
       "FILE too short to read materials: short_materials.x", true},
      {"no_triangles", wood + "Mesh M {\n 1;\n 0;0;0;;\n 0;\n 0;\n}\n",
       "ReadMeshFromXFile: iIndeksowdoOdczytania == 0! Crash in 3... 2... 1... ", false},
  };
  for (const auto& c : cases) {
    // The label becomes part of the file name, and the materials case expects short_materials.x in
    // its log line, so the two must change together.
    const std::string name = std::string("short_") + c.label + ".x";
    SCOPED_TRACE(name);
    game.Write(name, c.text);
    strMesh* mesh = MeshMgr.GetMesh(name.c_str());
    EXPECT_EQ(mesh != nullptr, c.loads);
    EXPECT_TRUE(Logged(c.line));
    // The failure line must appear exactly when no mesh is returned.
    EXPECT_EQ(Logged("*** Mesh " + name + " failed!"), !c.loads);
  }
}

// The text begins directly with the mesh block, with neither a header nor a material. The triangle
// still gets a subset, so it is not lost.
TEST_F(XReader, AFileWithoutMaterialsGivesOneSubsetWithoutTexture) {
  game.Write("bare.x", XMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 1}}, ""));
  strMesh* bare = MeshMgr.GetMesh("bare.x");
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(Logged("ERROR! No defined materials for bare.x"));
  ASSERT_EQ(bare->dwSubsets, 1);
  EXPECT_EQ(bare->szSubsetTexture[0], "");
  EXPECT_EQ(bare->dwIndices, 1);
}

TEST_F(XReader, RefusedFiles) {
  const std::string wood = XMaterial("Wood", "wood.dds");
  // The first two are told apart from text files by their header, stray.x has 3 vertices but names
  // vertex 7, and empty.x holds nothing at all.
  const struct {
    const char* name;
    std::string text;
    const char* line;
  } cases[] = {
      {"binary.x", "xof 0303bin 0032\x01\x02\x03", "ReadMeshFromXFile: binary and compressed .x files are not read: binary.x"},
      {"zipped.x", "xof 0303bzip0032\x01\x02", "ReadMeshFromXFile: binary and compressed .x files are not read: zipped.x"},
      {"stray.x", wood + XMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 7, 1}}, XMaterialList({"Wood"}, {0})),
       "FATAL! ReadMeshFromXFile = a triangle names a vertex the file does not have: stray.x"},
      {"empty.x", "", "FATAL! ReadMeshFromXFile = NO vertices!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    game.Write(c.name, c.text);
    EXPECT_EQ(MeshMgr.GetMesh(c.name), nullptr);
    EXPECT_TRUE(Logged(c.line));
  }
  // This name was never written, so opening fails before any parsing. The failure also has to
  // reach !error.txt.
  EXPECT_EQ(MeshMgr.GetMesh("missing.x"), nullptr);
  EXPECT_TRUE(Logged("*** Failed to open mesh file missing.x"));
  EXPECT_NE(game.Read("!error.txt").find("*** Mesh missing.x failed!"), std::string::npos);
}

// Calls the reader directly, without MeshMgr. The end of the program is a flag and a message on
// Engine, so the call returns false and the test can go on to check both.
TEST_F(XReader, AnImproperNameEndsTheProgram) {
  strMesh mesh;
  EXPECT_FALSE(ReadMeshFromXFile("barn?.x", &mesh, true));
  EXPECT_TRUE(Engine.m_bQuit);
  EXPECT_STREQ(Engine.m_szQuitMessage, "ReadMeshFromXFile - improper name barn?.x");
  EXPECT_NE(game.Read("!error.txt").find("barn?.x"), std::string::npos);
}

TEST(XPunctuation, BecomesBlanks) {
  // An array and not a pointer to the literal, because the text is changed in place.
  char line[] = "\"wood.dds\";{a,b}x";
  StripXPunctuation(line);
  // Each mark becomes one blank and the length stays the same: the quote, semicolon and brace
  // after wood.dds leave three blanks.
  EXPECT_STREQ(line, " wood.dds   a b x");
}

}  // namespace
}  // namespace mesh_testing
