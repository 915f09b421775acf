// The look at an .x file's counts before Assimp reads it: files that load
// pass, text or binary; a count that cannot fit in the bytes after it is
// named, as is an index past its list; what the look does not read
// (declarations, comments, compressed files) passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "render/skin_mesh_mgr.h"
#include "render/x_counts.h"
#include "tests/render_mesh/skin_fixture.h"

namespace mesh_testing {
namespace {

std::string Check(const std::string& bytes) {
  return XCountThatCannotFit(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The binary encoding: little-endian words and lists of tokens.
struct BinaryX {
  std::string bytes = "xof 0303bin 0032";
  void Word(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  BinaryX& Name(const std::string& s) {
    Word(1, 2);
    Word(static_cast<uint32_t>(s.size()), 4);
    bytes += s;
    return *this;
  }
  BinaryX& Open() { return Word(0x0a, 2), *this; }
  BinaryX& Close() { return Word(0x0b, 2), *this; }
  BinaryX& Ints(std::initializer_list<uint32_t> values) {
    Word(6, 2);
    Word(static_cast<uint32_t>(values.size()), 4);
    for (uint32_t v : values) Word(v, 4);
    return *this;
  }
  BinaryX& Floats(std::initializer_list<float> values) {
    Word(7, 2);
    Word(static_cast<uint32_t>(values.size()), 4);
    for (float f : values) {
      uint32_t v;
      std::memcpy(&v, &f, 4);
      Word(v, 4);
    }
    return *this;
  }
};

// A frame holding one triangle, with `vertices` as its declared count.
std::string BinaryTriangle(uint32_t vertices) {
  BinaryX x;
  x.Name("Frame").Name("Root").Open();
  x.Name("FrameTransformMatrix").Open().Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).Close();
  x.Name("Mesh").Name("Tri").Open().Ints({vertices}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  x.Ints({1, 3, 0, 1, 2}).Close();
  x.Close();
  return x.bytes;
}

// Every .x file of Debian's Assimp test models (text, binary and
// compressed ones, written by other tools) and of the sample game passes.
TEST(XCounts, FilesWrittenByOtherToolsAndTheSampleGamePass) {
  namespace fs = std::filesystem;
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  std::vector<fs::path> files;
  for (const fs::path& folder : {fs::path("/usr/share/assimp/models/X"), fs::path(root) / "game" / "models",
                                 fs::path(root) / "game" / "prefabs" / "models" / "animations"})
    if (fs::is_directory(folder))
      for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".x" || entry.path().extension() == ".X") files.push_back(entry.path());
  ASSERT_GE(files.size(), 4u);
  int binary = 0;
  for (const fs::path& file : files) {
    const std::string bytes = FileBytes(file);
    binary += bytes.compare(8, 4, "bin ") == 0;
    EXPECT_EQ(Check(bytes), "") << file;
  }
  if (fs::is_directory("/usr/share/assimp/models/X")) {
    EXPECT_GE(binary, 2) << "binary files are among them";
  }
}

TEST(XCounts, ACountInABinaryListIsReadAsAssimpReadsIt) {
  EXPECT_EQ(Check(BinaryTriangle(3)), "");
  const std::string damaged = BinaryTriangle(2375000000u);
  // After the count: the vertices' float list (6 + 36 bytes), the faces'
  // int list (6 + 20), two closing braces (4).
  EXPECT_EQ(Check(damaged), "Mesh declares 2375000000 vertices in 72 bytes");
}

TEST(XCounts, DeclarationsCommentsAndCompressedFilesAreNotRead) {
  const std::string declared =
      "xof 0303txt 0032\n"
      "template Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n DWORD nVertices;\n"
      " array Vector vertices[nVertices];\n [...]\n}\n"
      "// Mesh Fake { 2375000000; }\n# Mesh Fake { 2375000000; }\n"
      "Mesh Small {\n 1;\n 0;0;0;;\n 1;\n 1;0;;\n}\n";
  EXPECT_EQ(Check(declared), "");
  EXPECT_EQ(Check("xof 0303tzip0032" + std::string(40, '\xff')), "");
  EXPECT_EQ(Check("not an x file at all"), "");
  EXPECT_EQ(Check(""), "");
  EXPECT_EQ(Check("xof 0303txt 0032\nMesh Big {\n 99;\n}\n"), "Mesh declares 99 vertices in 4 bytes");
}

// Assimp reads past a form feed or a vertical tab as past a space (found by
// the fuzzer: a face count after one asked Assimp for 57 GB).
TEST(XCounts, AFormFeedOrVerticalTabBetweenNumbersIsASeparator) {
  for (const char* separator : {"\f", "\v"}) {
    const std::string mesh = std::string("xof 0303txt 0032\nMesh Tri {\n 3;\n 0.0;0.0;0.0;,") + separator +
                             " 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 2375000000;\n 3;0,2,1;;\n}\n";
    EXPECT_EQ(Check(mesh), "Mesh declares 2375000000 faces in 15 bytes") << int(separator[0]);
  }
}

// The text's words end at a brace as at a space, a number may carry a sign
// or start with its point, and a comment may close the file: the counts
// are read where Assimp reads them.
TEST(XCounts, TextTokensEndAtBracesAndNumbersTakeSignsAndPoints) {
  const std::string header = "xof 0303txt 0032\n";
  EXPECT_EQ(Check(header + "Mesh Big{+99;}"), "Mesh declares 99 vertices in 2 bytes");
  EXPECT_EQ(Check(header + "Mesh Wrapped {-1;}"), "Mesh declares 4294967295 vertices in 2 bytes");
  EXPECT_EQ(Check(header + "Mesh Point { .5; 7;}"), "Mesh declares 7 faces in 2 bytes");
  EXPECT_EQ(Check(header + "Mesh Small {\n 1;\n 0;0;0;;\n 1;\n 1;0;;\n}\n// the end, with no line break"), "");
}

// A vertex list is passed over number by number as Assimp reads it: a
// comment inside it hides the numbers behind it on its line, and a brace or
// a name ends it early, its object closing there.
TEST(XCounts, CommentsAndBracesInsideAVertexListAreReadAsAssimpReadsThem) {
  const std::string header = "xof 0303txt 0032\n";
  const std::string commented = header +
                                "Mesh Tri {\n 3;\n 0;0;0;, # 1;1;1;,\n 1;0;0;, // 2;2;2;,\n 0;1;0;;\n"
                                " 2375000000;\n 3;0,2,1;;\n}\n";
  const size_t afterCount = commented.find("2375000000;") + std::strlen("2375000000");
  EXPECT_EQ(Check(commented), "Mesh declares 2375000000 faces in " + std::to_string(commented.size() - afterCount) +
                                  " bytes");
  const std::string cutShort = header + "Mesh Short {\n 3;\n 0;0;0;,\n}\nMesh Big {\n 99;\n}\n";
  EXPECT_EQ(Check(cutShort), "Mesh declares 99 vertices in 4 bytes");
  EXPECT_EQ(Check(header + "Mesh Named {\n 3;\n 0;0;0;, Tail 2375000000;\n}\n"), "");
}

// Assimp takes a face's vertex or normal index and a bone weight's vertex
// unchecked (found by the fuzzer: a face on a mesh without vertices read
// through a null pointer; a weight past the vertices writes past a table).
struct BadIndex {
  const char* name;
  const char* body;  // after the header
  const char* problem;
};

class XCountsIndices : public testing::TestWithParam<BadIndex> {};

constexpr char kTriangle[] = "3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;\n";
constexpr char kIdentity[] = "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n";

TEST_P(XCountsIndices, AnIndexPastItsListIsNamed) {
  EXPECT_EQ(Check(std::string("xof 0303txt 0032\n") + GetParam().body), GetParam().problem);
}

const std::string kFaceOnNothing = "Mesh Empty {\n 0;\n 1;\n 1;0;;\n}\n";
const std::string kFacePastTheEnd = std::string("Mesh Tri {\n") + kTriangle + " 1;\n 3;0,1,3;;\n}\n";
const std::string kNegativeIndex = std::string("Mesh Tri {\n") + kTriangle + " 1;\n 3;0,1,-1;;\n}\n";
const std::string kFaceOfNoVertices = std::string("Mesh Tri {\n") + kTriangle + " 2;\n 3;0,1,2;,\n 0;;\n}\n";
// A normal face of no corners is only a count.
const std::string kNormalFaceOfNoNormals = std::string("Mesh Tri {\n") + kTriangle + " 1;\n 3;0,1,2;;\n" +
                                           " MeshNormals {\n  1; 0.0;0.0;1.0;;\n  1;\n  0;;\n }\n}\n";
const std::string kNormalPastTheEnd = std::string("Mesh Tri {\n") + kTriangle + " 1;\n 3;0,1,2;;\n" +
                                      " MeshNormals {\n  1; 0.0;0.0;1.0;;\n  1;\n  3;0,0,1;;\n }\n}\n";
std::string Weights(const char* vertex) {
  return std::string(" SkinWeights {\n  \"Bone\";\n  1;\n  ") + vertex + ";\n  1.0;\n  " + kIdentity + " }\n";
}
const std::string kWeightPastTheEnd =
    std::string("Frame Bone {\n Mesh Tri {\n") + kTriangle + " 1;\n 3;0,1,2;;\n" + Weights("3") + " }\n}\n";
const std::string kWeightsInTheirMesh =
    std::string("Frame Bone {\n Mesh Tri {\n") + kTriangle + " 1;\n 3;0,1,2;;\n" +
    " MeshNormals {\n  1; 0.0;0.0;1.0;;\n  1;\n  3;0,0,0;;\n }\n" + Weights("2") + " }\n}\n";
// Outside a mesh Assimp does not read bone weights at all.
const std::string kWeightsOutsideAMesh = std::string("Frame Bone {\n") + Weights("7") + "}\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, XCountsIndices,
    testing::Values(BadIndex{"FaceOnAMeshWithoutVertices", kFaceOnNothing.c_str(), "Mesh indexes vertex 0 of 0"},
                    BadIndex{"FacePastTheVertices", kFacePastTheEnd.c_str(), "Mesh indexes vertex 3 of 3"},
                    BadIndex{"NegativeFaceIndex", kNegativeIndex.c_str(), "Mesh indexes vertex 4294967295 of 3"},
                    BadIndex{"MeshFaceOfNoVertices", kFaceOfNoVertices.c_str(), "Mesh declares a face of no vertices"},
                    BadIndex{"NormalFaceOfNoNormals", kNormalFaceOfNoNormals.c_str(), ""},
                    BadIndex{"NormalPastTheNormals", kNormalPastTheEnd.c_str(), "MeshNormals indexes normal 1 of 1"},
                    BadIndex{"WeightPastTheVertices", kWeightPastTheEnd.c_str(), "SkinWeights indexes vertex 3 of 3"},
                    BadIndex{"WeightsInsideTheirMesh", kWeightsInTheirMesh.c_str(), ""},
                    BadIndex{"WeightsOutsideAMesh", kWeightsOutsideAMesh.c_str(), ""}),
    [](const testing::TestParamInfo<BadIndex>& c) { return std::string(c.param.name); });

using XCountsInTheLoader = SkinTest;

TEST_F(XCountsInTheLoader, ABinaryModelLoadsAndItsDamagedTwinIsRefused) {
  game.Write("models/tri.x", BinaryTriangle(3));
  const strSkinMesh* model = SkinMeshMgr.GetModel("models\\tri.x");
  ASSERT_NE(model, nullptr) << "our binary encoding is one Assimp reads";
  ASSERT_EQ(model->meshes.size(), 1u);
  EXPECT_EQ(model->meshes[0].indices.size(), 3u);

  game.Write("models/damaged.x", BinaryTriangle(2375000000u));
  EXPECT_EQ(SkinMeshMgr.GetModel("models\\damaged.x"), nullptr);
  EXPECT_TRUE(Logged("FAILED to read models\\damaged.x"));
  EXPECT_TRUE(Logged("Mesh declares 2375000000 vertices in 72 bytes"));
}

TEST_F(XCountsInTheLoader, AFaceOnAMeshWithoutVerticesIsRefusedBeforeAssimpReadsIt) {
  game.Write("models/empty.x", "xof 0303txt 0032\nMesh Empty {\n 0;\n 1;\n 1;0;;\n}\n");
  EXPECT_EQ(SkinMeshMgr.GetModel("models\\empty.x"), nullptr);
  EXPECT_TRUE(Logged("FAILED to read models\\empty.x"));
  EXPECT_TRUE(Logged("Mesh indexes vertex 0 of 0"));
}

// Assimp aborted the program on such a face: the look refuses the file first.
TEST_F(XCountsInTheLoader, AMeshFaceOfNoVerticesIsRefusedBeforeAssimpReadsIt) {
  game.Write("models/cornerless.x", std::string("xof 0303txt 0032\nFrame Root {\n Mesh Tri {\n") + kTriangle +
                                        " 2;\n 3;0,1,2;,\n 0;;\n }\n}\n");
  EXPECT_EQ(SkinMeshMgr.GetModel("models\\cornerless.x"), nullptr);
  EXPECT_TRUE(Logged("FAILED to read models\\cornerless.x"));
  EXPECT_TRUE(Logged("Mesh declares a face of no vertices"));
}

}  // namespace
}  // namespace mesh_testing
