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
  BinaryX& Int(uint32_t v) { return Word(3, 2), Word(v, 4), *this; }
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

// Assimp takes the word after a template's name as the object's name
// whatever it is, one that reads as a number too (in a binary file an
// integer or a whole list); a second word before the brace is no name to
// it, and it refuses the file there.
TEST(XCounts, AnObjectNamedByANumberIsCounted) {
  const std::string header = "xof 0303txt 0032\n";
  const std::string faces = " 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;8.0;,\n 0.0;1.0;0.0;;\n 2375000000;\n 3;0}\n}\n";
  const std::string fuzzed = header + "F Ro\n oF{ra;\n }\n Mesh +Trian" + std::string(1, '\0') + "~\x9a {\n" + faces;
  const size_t afterFaces = fuzzed.size() - (fuzzed.find("2375000000") + std::strlen("2375000000"));
  const struct {
    const char* name;
    std::string bytes, problem;
  } cases[] = {
      {"digit", header + "Mesh 2 {\n 99;\n}", "Mesh declares 99 vertices in 3 bytes"},
      {"signed", header + "Mesh -1{ 99;}", "Mesh declares 99 vertices in 2 bytes"},
      {"point", header + "MeshNormals .5 { 99;}", "MeshNormals declares 99 normals in 2 bytes"},
      {"digits_then_letters", header + "Mesh 2tri { 99;}", "Mesh declares 99 vertices in 2 bytes"},
      {"fuzzed", fuzzed, "Mesh declares 2375000000 faces in " + std::to_string(afterFaces) + " bytes"},
      {"two_words", header + "Mesh 1 2 { 99;}", ""},
      {"binary_integer", BinaryX().Name("Mesh").Int(7).Open().Ints({2375000000u}).Close().bytes,
       "Mesh declares 2375000000 vertices in 2 bytes"},
      {"binary_list", BinaryX().Name("Mesh").Ints({1, 2}).Open().Ints({2375000000u}).Close().bytes,
       "Mesh declares 2375000000 vertices in 2 bytes"},
      {"binary_two_words", BinaryX().Name("Mesh").Int(7).Ints({1}).Open().Ints({2375000000u}).Close().bytes, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.bytes), c.problem) << c.name;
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

// A vertex list is read float by float as Assimp's float reader takes its
// numbers (found by the fuzzer: "0,0" is one number to Assimp, and the look
// that split it took a later coordinate for the face count and passed a
// count of 2,375,000,000 faces, 57 GB to Assimp). Each list holds three
// vertices to Assimp, so the damaged count after it is the face count.
TEST(XCounts, VertexListsAreReadAsAssimpReadsFloats) {
  const char* lists[] = {
      "0.0;0.0;0,0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;",  // a comma before a fraction's digits
      "0,5;1,5e2;,25;,\n 1;0;0;,\n 0;1;0;;",           // a fraction, an exponent, a bare fraction
      "nan;0;0;,\n 1;INF;0;,\n 0;1;-Infinity;;",         // what is no digit to a plain number
      "-1.#IND00;0;0;,\n 1;1.#IND00;;0;,\n 0;1;1.#QNAN0;;",  // some exporters' words, nine bytes passed
      "0;0;0;, # a note\r1;0;0;,\n 0;1;0;;",             // a CR ends a comment
      "0;0;0;\n 1;0;0;\n 0;1;0;",                        // a vector's own separator may be left out
  };
  for (const char* list : lists) {
    const std::string mesh = std::string("xof 0303txt 0032\nMesh Tri {\n 3;\n ") + list + "\n 2375000000;\n 3;0,2,1;;\n}\n";
    const size_t afterCount = mesh.find("2375000000") + std::strlen("2375000000");
    EXPECT_EQ(Check(mesh), "Mesh declares 2375000000 faces in " + std::to_string(mesh.size() - afterCount) + " bytes")
        << list;
  }
  // Where Assimp's float reader gives up, no face count is read: a second
  // separator after a vector, a number too long for 64 bits.
  for (const char* list : {"0;0;0;;;\n 1;0;0;,\n 0;1;0;;", "99999999999999999999;0;0;,\n 1;0;0;,\n 0;1;0;;"})
    EXPECT_EQ(Check(std::string("xof 0303txt 0032\nMesh Tri {\n 3;\n ") + list + "\n 1;\n 3;0,2,1;;\n}\n"), "") << list;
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

// Assimp reads a comment glued to a number, or a string, one way where it
// expects a number or a string and another way inside an object it does not
// know: a brace behind them counts in one place only, and the look, which
// cannot tell the two apart, could take a mesh's bone weights for no mesh's
// and leave their vertices unchecked. No exporter writes either, and such a
// file is refused.
TEST(XCounts, WordsAssimpReadsTwoWaysAreNamed) {
  const std::string mesh = std::string("xof 0303txt 0032\nFrame Bone {\n Mesh Tri {\n") + kTriangle + " 1;\n";
  EXPECT_EQ(Check(mesh + " 3;0,1,2#{\n;;\n" + Weights("2") + " }\n}\n"), "Number 2# runs into a comment");
  EXPECT_EQ(Check(mesh + " 3;0,1,2//x\n;;\n }\n}\n"), "Number 2//x runs into a comment");
  const std::string bone = " SkinWeights {\n  \"Bone{\";\n  1;\n  2;\n  1.0;\n  " + std::string(kIdentity) + " }\n";
  EXPECT_EQ(Check(mesh + " 3;0,1,2;;\n" + bone + " }\n}\n"), "String \"Bone{\" holds a brace or a comment");
  const std::string texture = " TextureFilename {\n  \"a #1.png\";\n }\n";
  EXPECT_EQ(Check(mesh + " 3;0,1,2;;\n" + texture + " }\n}\n"), "String \"a #1.png\" holds a brace or a comment");
  // A comment after a space, a comment mark inside a word or a path, and
  // the words for an undefined number are read alike everywhere.
  const std::string plain = " 3;0,1,2; # {\n;\n TextureFilename {\n  \"C:\\\\tex#1/a//b.png\";\n }\n"
                            " MeshTextureCoords {\n  1;\n  1.#IND00;-1.#IND00;;\n }\n";
  EXPECT_EQ(Check(mesh + plain + " }\n}\n"), "");
}

// A mesh of `vertices` vertices on a line and the faces given, each a
// triangle "3;a,b,c;" unless written out.
std::string TextMesh(int vertices, const std::vector<std::string>& faces) {
  std::string mesh = "xof 0303txt 0032\nMesh Strip {\n " + std::to_string(vertices) + ";\n";
  for (int v = 0; v < vertices; ++v) mesh += " " + std::to_string(v) + ".0;0.0;0.0;" + (v + 1 < vertices ? "," : ";");
  mesh += "\n " + std::to_string(faces.size()) + ";\n";
  for (size_t f = 0; f < faces.size(); ++f) mesh += " " + faces[f] + (f + 1 < faces.size() ? ",\n" : ";\n");
  return mesh + "}\n";
}

std::vector<std::string> Triangles(int count, int vertices) {
  std::vector<std::string> faces;
  for (int f = 0; f < count; ++f)
    faces.push_back("3;" + std::to_string(f % vertices) + "," + std::to_string((f + 1) % vertices) + "," +
                    std::to_string((f + 2) % vertices) + ";");
  return faces;
}

// A long face list is read to its last face: what is wrong far down it, or
// behind a comment, a name or a brace among its faces, is found as in a
// short one.
TEST(XCounts, EveryFaceOfALongListIsRead) {
  std::vector<std::string> faces = Triangles(300, 50);
  EXPECT_EQ(Check(TextMesh(50, faces)), "");

  std::vector<std::string> pastTheEnd = faces;
  pastTheEnd[250] = "3;7,50,8;";
  EXPECT_EQ(Check(TextMesh(50, pastTheEnd)), "Mesh indexes vertex 50 of 50");

  std::vector<std::string> commented = pastTheEnd;
  commented[100] = "3;1,2,3; # 3;0,0,0;\n";
  commented[200] = "// a note\n 4;0,1,2,3;";
  EXPECT_EQ(Check(TextMesh(50, commented)), "Mesh indexes vertex 50 of 50");

  std::vector<std::string> cornerless = faces;
  cornerless[299] = "0;";
  EXPECT_EQ(Check(TextMesh(50, cornerless)), "Mesh declares a face of no vertices");

  // A name where an index should be ends the look there (Assimp refuses
  // the file itself), so the bad index behind it is not reached.
  std::vector<std::string> named = pastTheEnd;
  named[10] = "3;1,two,3;";
  EXPECT_EQ(Check(TextMesh(50, named)), "");

  // A corner count too long for the rest of the file, in the middle.
  std::vector<std::string> tooLong = faces;
  tooLong[150] = "2375000000;1,2,3;";
  const std::string mesh = TextMesh(50, tooLong);
  const size_t afterCount = mesh.find("2375000000") + std::strlen("2375000000");
  EXPECT_EQ(Check(mesh), "Mesh declares 2375000000 face indices in " + std::to_string(mesh.size() - afterCount) +
                             " bytes");
}

// A binary mesh whose vertex floats come in lists of the given lengths, and
// whose face list and closing braces follow (`faces` as its count).
std::string BinarySplitMesh(const std::vector<uint32_t>& floatLists, uint32_t faces) {
  BinaryX x;
  uint32_t floats = 0;
  for (uint32_t n : floatLists) floats += n;
  x.Name("Mesh").Name("Split").Open().Ints({floats / 3});
  for (uint32_t n : floatLists) {
    x.Word(7, 2);
    x.Word(n, 4);
    for (uint32_t i = 0; i < n; ++i) x.Word(0, 4);
  }
  return x.Ints({faces, 3, 0, 1, 2}).Close().bytes;
}

// The vertices of a binary mesh are passed list by list as Assimp reads
// them: the face count after them is read where it stands, however the
// floats are split, and a list cut short by the end of the file ends the
// look.
TEST(XCounts, BinaryVertexListsArePassedToTheCountAfterThem) {
  for (const std::vector<uint32_t>& lists :
       {std::vector<uint32_t>{300}, std::vector<uint32_t>{1, 299}, std::vector<uint32_t>{150, 100, 50}}) {
    EXPECT_EQ(Check(BinarySplitMesh(lists, 1)), "") << lists.size();
    // After the face count: its list's four ints (16) and a closing brace (2).
    EXPECT_EQ(Check(BinarySplitMesh(lists, 2375000000u)), "Mesh declares 2375000000 faces in 18 bytes") << lists.size();
  }
  const std::string whole = BinarySplitMesh({300}, 2375000000u);
  // Cut inside the floats: no face count is reached.
  EXPECT_EQ(Check(whole.substr(0, whole.size() - 700)), "");
  EXPECT_EQ(Check(whole.substr(0, whole.size() - 2 - 16 - 6 - 1)), "");
}

// The numbers of objects whose counts the look leaves to Assimp (a matrix,
// texture coordinates, material indices) are passed to the next object,
// whose counts are read: a comment among them hides the rest of its line
// only, text or binary.
TEST(XCounts, NumbersOfUncountedObjectsArePassedToTheNextObject) {
  std::string coordinates;
  for (int i = 0; i < 200; ++i) coordinates += " 0.5;0.25;,";
  const std::string text = "xof 0303txt 0032\nFrame Root {\n FrameTransformMatrix {\n  " + std::string(kIdentity) +
                           " }\n Tail {" + coordinates + " # Mesh Hidden { 99; }\n" + coordinates + " }\n" +
                           " Mesh Big {\n  2375000000;\n }\n}\n";
  const size_t afterCount = text.find("2375000000") + std::strlen("2375000000");
  EXPECT_EQ(Check(text), "Mesh declares 2375000000 vertices in " + std::to_string(text.size() - afterCount) + " bytes");

  BinaryX x;
  x.Name("Frame").Name("Root").Open();
  x.Name("FrameTransformMatrix").Open().Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).Close();
  x.Name("Tail").Open().Ints({1, 2, 3, 4, 5, 6, 7, 8}).Floats({0.5f, 0.25f}).Close();
  x.Name("Mesh").Name("Big").Open().Ints({2375000000u}).Close().Close();
  // After the count: two closing braces.
  EXPECT_EQ(Check(x.bytes), "Mesh declares 2375000000 vertices in 4 bytes");
}

// Words of a binary file that are no token (a damaged file is mostly such
// words) are passed to the next token: an object after them is read, and
// between a template name and its brace they leave no data object.
TEST(XCounts, WordsThatAreNoTokenArePassedToTheNextToken) {
  auto junk = [](BinaryX& x) {
    for (uint32_t word : {0x0004u, 0x1234u, 0x0020u, 0x001eu, 0x0008u, 0xffffu}) x.Word(word, 2);
  };
  BinaryX before;
  junk(before);
  before.Name("Mesh").Name("Big").Open().Ints({2375000000u}).Close();
  EXPECT_EQ(Check(before.bytes), "Mesh declares 2375000000 vertices in 2 bytes");

  BinaryX between;
  between.Name("Mesh").Name("Big");
  junk(between);
  between.Open().Ints({2375000000u}).Close();
  EXPECT_EQ(Check(between.bytes), "");

  // An odd byte at the end is no word.
  BinaryX odd;
  junk(odd);
  odd.bytes += '\x01';
  EXPECT_EQ(Check(odd.bytes), "");
}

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
