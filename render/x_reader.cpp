/*
 * Turns the text of an .x model into an strMesh: one welded, reordered subset per used material,
 * with tangent frames and bounds. ReadMeshFromXFile loads the bytes and ReadMeshFromXText runs the
 * rest. XReader goes over the text twice, first for the materials, then for the geometry, because
 * a material list is resolved against names already collected. The second pass fills an XData,
 * which AssembleVertices, ComputeTangents and WeldSubsets turn into final vertices and indices.
 * EMeshMgr::OptimizeSubset then reorders each subset in place, and bounds and optional centring
 * come last, before the mesh is saved and given its video objects.
 */
#include "render/x_reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "platform/math/matrix.h"
#include "platform/meshopt/mesh_optimize.h"
#include "platform/os/files.h"
#include "render/mesh_cache.h"

namespace {

constexpr size_t kLineLength = 512;
// Has to cover the largest request made below, the 16 numbers of a frame matrix, since it sizes
// the arrays in Words.
constexpr int kMaxWords = 16;
constexpr int kMaxDeclElements = 8;
// Cannot collide with a real byte offset: at most 8 elements of at most 16 bytes put the last one
// at 112 or lower.
constexpr int kDeclAbsent = 256;
constexpr float kPositionTolerance = 0.001f;
constexpr uint32_t kVertexCache = 12, kRestart = 7;

// Bytes of the vertex declaration types 0..16 (FLOAT1 .. FLOAT16_4).
constexpr int kDeclTypeSize[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
constexpr int kUsageNormal = 3, kUsageTexcoord = 5, kUsageTangent = 6, kUsageBinormal = 7;

// The text's lines as the loose-file line reader gives them: at most 512
// characters (the rest comes back as the next line), ended by a line feed,
// a carriage return before it dropped. Tabs stay in the line; the word
// splitting below takes them for blanks.
class XLines {
 public:
  explicit XLines(std::string_view text) : m_Text(text) {}

  bool Next(std::string_view& line) {
    if (m_At >= m_Text.size()) return false;
    const size_t left = m_Text.size() - m_At;
    const char* start = m_Text.data() + m_At;
    // One byte beyond the limit is searched, so a line of exactly 512 characters is still
    // recognised as ended by its own line feed.
    const void* feed = std::memchr(start, '\n', std::min(left, kLineLength + 1));
    size_t n;
    if (feed) {
      n = static_cast<size_t>(static_cast<const char*>(feed) - start);
      m_At += n + 1;
    } else if (left <= kLineLength) {
      // The last line of a text need not end in a line feed; it is returned as it is and the
      // following call reports the end.
      n = left;
      m_At += n;
    } else {
      n = kLineLength;
      m_At += n;
      if (m_Text[m_At] == '\n') ++m_At;
      line = std::string_view(start, n);
      return true;
    }
    // For "ab\r\n" the feed is at index 3, so reading goes on at 4 and the line becomes "ab".
    if (n > 0 && start[n - 1] == '\r') --n;
    line = std::string_view(start, n);
    return true;
  }
  size_t Remaining() const { return m_Text.size() - m_At; }
  void Rewind() { m_At = 0; }

 private:
  std::string_view m_Text;
  size_t m_At = 0;
};

bool IsPunctuation(char c) { return c == '"' || c == ',' || c == ';' || c == '{' || c == '}'; }

// The first words of a line, separated by blanks and tabs and, for a line
// read as data, by the punctuation StripXPunctuation removes.
class Words {
 public:
  Words() = default;
  // Splitting stops after `wanted` words, which must not exceed kMaxWords because the arrays are
  // not checked. As data, "0.5;-1.0;2.0;," gives the words 0.5, -1.0 and 2.0; runs of separators
  // count as one, so no empty word arises.
  Words(std::string_view line, bool data, int wanted = kMaxWords) {
    const char* p = line.data();
    const char* const end = p + line.size();
    auto separator = [data](char c) { return c == ' ' || c == '\t' || (data && IsPunctuation(c)); };
    while (m_Count < wanted) {
      while (p < end && separator(*p)) ++p;
      if (p == end) break;
      const char* start = p;
      while (p < end && !separator(*p)) ++p;
      m_Begin[m_Count] = start;
      m_Size[m_Count++] = static_cast<size_t>(p - start);
    }
  }
  // An index past the last word gives an empty view, which WordNumber turns into 0. Callers can
  // therefore read fixed positions of a short line without checking how many words it had.
  std::string_view operator[](int i) const {
    return i < m_Count ? std::string_view(m_Begin[i], m_Size[i]) : std::string_view();
  }
  // Compares the whole first word without regard to case. The lengths must be equal, so a
  // "MeshNormals" line is not taken for "Mesh".
  bool Is(const char* keyword) const {
    const size_t n = std::strlen(keyword);
    if (m_Count == 0 || m_Size[0] != n) return false;
    for (size_t i = 0; i < n; ++i)
      if (!CharEqualNoCase(m_Begin[0][i], keyword[i])) return false;
    return true;
  }

 private:
  // Only the first m_Count entries are set: lines are split by the million.
  const char* m_Begin[kMaxWords];
  size_t m_Size[kMaxWords];
  int m_Count = 0;
};

// The number at the start of a word, as the C conversions read it (0 when
// there is none).
template <typename T>
T WordNumber(std::string_view word) {
  // std::from_chars does not accept a leading plus sign, so without this "+1.5" would read as 0.
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  T value{};
  // The result code is ignored on purpose of the fallback: on no number or one out of range,
  // from_chars leaves `value` at 0. Characters after the number are ignored, and a minus sign
  // gives 0 for an unsigned T.
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}
float WordFloat(std::string_view word) { return WordNumber<float>(word); }
int64_t WordInt(std::string_view word) { return WordNumber<int64_t>(word); }

// Where the parts of a vertex lie in one row of DeclData, as byte offsets from the row's start;
// `stride` is the length of the whole row. An offset equal to kDeclAbsent means the declaration
// has no such element.
struct Declaration {
  bool taken = false;  // only the first DeclData of a file is read
  bool valid = false;
  int stride = 0;
  int normal = kDeclAbsent, texcoord = kDeclAbsent, tangent = kDeclAbsent, binormal = kDeclAbsent;
};

// What the second pass collects: the flattened mesh in file coordinates.
struct XData {
  std::vector<math::Float3> positions;
  std::vector<uint32_t> indices;       // absolute, three per triangle
  std::vector<int32_t> faceMaterial;   // per triangle; 0 until a material list says otherwise
  std::vector<math::Float3> normals;
  std::vector<math::Float2> uvs;
  // Raw 32-bit words as the file lists them; DeclFloats reinterprets their bits as floats.
  std::vector<uint32_t> declData;
  Declaration decl;
  // The latest frame matrix without its translation, used for directions.
  math::Matrix normalMatrix = math::MatrixIdentity();
};

// Scans the text line by line for keywords, without tracking how blocks nest. ReadMaterials must
// run before ReadGeometry, since ReadMaterialList looks names up in m_Materials. The name and the
// text are not copied, so both must outlive the reader.
class XReader {
 public:
  XReader(const char* name, std::string_view text) : m_Name(name), m_Lines(text) {}

  // Material names and their texture files.
  void ReadMaterials(strMesh* mesh);
  // The frame matrices, meshes, material lists, normals, texture
  // coordinates and declared data, up to the end or an early end.
  void ReadGeometry(XData& data);

 private:
  // The line stays in m_Line after it is split, so a caller can split it again with more words or
  // with other separators.
  bool Next() { return m_Lines.Next(m_Line); }
  // The first `wanted` words of the next line read as data; false at the end.
  bool NextData(Words& words, int wanted = kMaxWords) {
    if (!Next()) return false;
    words = Words(m_Line, true, wanted);
    return true;
  }
  // The count on the next line, or on the line after when that one says 0;
  // -1 at the end of the text.
  int64_t NextCount();
  void Log(const char* text) { Console.Print(text); }
  void LogWithName(const char* text) { Console.PrintStr2(text, m_Name); }

  void ReadFrameMatrix(XData& data);
  bool ReadMesh(XData& data);
  bool ReadMaterialList(XData& data);
  bool ReadNormals(XData& data);
  bool ReadTexcoords(XData& data);
  bool ReadDeclData(XData& data);

  const char* m_Name;
  XLines m_Lines;
  std::string_view m_Line;
  // Stays in force for the meshes that follow until another FrameTransformMatrix replaces it.
  math::Matrix m_Matrix = math::MatrixIdentity();
  std::vector<std::string> m_Materials;
  uint32_t m_MeshFirstFace = 0, m_MeshFaces = 0;  // the latest mesh's triangles
};

// A blank line reads as 0 too, so one blank or zero line before the count is passed over: "0;"
// then "24;" gives 24, while two zeros give 0. Callers tell an empty list (0) from the end of the
// text (-1).
int64_t XReader::NextCount() {
  Words words;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!NextData(words, 1)) return -1;
    const int64_t n = WordInt(words[0]);
    if (n > 0) return n;
  }
  return 0;
}

// Runs over the whole text, so materials defined inside a mesh's material list are found as well
// as those at the top. The position of a name in m_Materials is the material number used from here
// on.
void XReader::ReadMaterials(strMesh* mesh) {
  m_Lines.Rewind();
  Words words;
  while (NextData(words, 1)) {
    if (words.Is("Material")) {
      // The loop splits off one word per line for speed of the keyword test; the name needs the
      // second one. "Material Red {" gives "Red", as the brace counts as a separator.
      words = Words(m_Line, true, 2);
      if (static_cast<int>(m_Materials.size()) < kMaxMaterials) {
        m_Materials.emplace_back(words[1]);
        mesh->szMaterialTexture.emplace_back();
      }
    } else if (words.Is("TextureFilename")) {
      // The file name stands on the line after the keyword, and splitting as data removes its
      // quotes and semicolon. It goes to the latest material; one that comes before the first
      // material is dropped.
      if (!NextData(words, 1)) break;
      if (!m_Materials.empty()) mesh->szMaterialTexture.back() = std::string(words[0]);
    }
  }
  if (m_Materials.empty()) {
    // Its triangles still make one subset, without a texture.
    LogWithName("ERROR! No defined materials for ");
    // With this nameless entry material number 0 exists, which is the number ReadMesh gives new
    // triangles.
    m_Materials.emplace_back();
    mesh->szMaterialTexture.emplace_back();
  }
  mesh->szMaterialName = m_Materials;
  mesh->dwMaterials = static_cast<int32_t>(m_Materials.size());
}

// Each reader consumes the lines of its own block and leaves the position after them, where the
// keyword search goes on. Lines that start with no known keyword are passed over.
void XReader::ReadGeometry(XData& data) {
  m_Lines.Rewind();
  Words words;
  while (NextData(words, 1)) {
    bool more = true;
    if (words.Is("FrameTransformMatrix"))
      ReadFrameMatrix(data);
    else if (words.Is("Mesh"))
      more = ReadMesh(data);
    else if (words.Is("MeshMaterialList"))
      more = ReadMaterialList(data);
    else if (words.Is("MeshNormals"))
      more = ReadNormals(data);
    else if (words.Is("MeshTextureCoords"))
      more = ReadTexcoords(data);
    else if (words.Is("DeclData"))
      more = ReadDeclData(data);
    // A reader returns false when the text ended inside its block. What was collected until then
    // stays in `data`, and ReadMeshFromXText decides whether it is enough.
    if (!more) return;
  }
}

void XReader::ReadFrameMatrix(XData& data) {
  Words words;
  if (!NextData(words, 16)) return;
  // Fills row by row from a single line: word 5 goes to m[1][1], and words 12 to 14 are the
  // translation in row 3. Numbers missing from the line become 0.
  for (int i = 0; i < 16; ++i) m_Matrix.m[i / 4][i % 4] = WordFloat(words[i]);
  data.normalMatrix = m_Matrix;
  // Normals are directions, so moving the frame must not change them.
  data.normalMatrix.m[3][0] = data.normalMatrix.m[3][1] = data.normalMatrix.m[3][2] = 0.0f;
}

// Appends one mesh to the flattened data. Meshes share one vertex list and one triangle list, so
// the indices a mesh counts from 0 have to be shifted by the vertices already there.
bool XReader::ReadMesh(XData& data) {
  const int64_t vertices = NextCount();
  if (vertices < 0) return false;
  if (vertices == 0) {
    LogWithName("ERROR in ReadMeshFromXFile: a mesh without vertices in ");
    return true;
  }
  const auto base = static_cast<uint32_t>(data.positions.size());
  // Limits the reservation by the text that is left: a count of 2000000000 with 1000 bytes
  // remaining reserves room for 500 more vertices. It is just a reservation, so the vector still
  // grows if more lines turn up.
  data.positions.reserve(base + std::min<size_t>(static_cast<size_t>(vertices), m_Lines.Remaining() / 2));
  Words words;
  for (int64_t i = 0; i < vertices; ++i) {
    if (!NextData(words, 3)) {
      Log("ReadMeshFromXFile: File too short, not finished reading vertices!");
      return false;
    }
    // A w of 1 makes the frame's translation count; positions are stored already transformed, so
    // later steps need no frame matrix.
    const math::Float4 p = math::Vector4Transform({WordFloat(words[0]), WordFloat(words[1]), WordFloat(words[2]), 1.0f},
                                                  m_Matrix);
    data.positions.push_back({p.x, p.y, p.z});
  }
  const int64_t triangles = NextCount();
  if (triangles < 0) return false;
  if (triangles == 0) {
    Log("ReadMeshFromXFile: iIndeksowdoOdczytania == 0! Crash in 3... 2... 1... ");
    return true;
  }
  // Remembered for the material list that follows, whose face numbers start at 0 for this mesh.
  m_MeshFirstFace = static_cast<uint32_t>(data.faceMaterial.size());
  m_MeshFaces = 0;
  const size_t room = std::min<size_t>(static_cast<size_t>(triangles), m_Lines.Remaining() / 2);
  data.indices.reserve(data.indices.size() + 3 * room);
  data.faceMaterial.reserve(data.faceMaterial.size() + room);
  for (int64_t i = 0; i < triangles; ++i) {
    if (!NextData(words, 4)) {
      Log("ReadMeshFromXFile: File too short, not finished reading indices!");
      return false;
    }
    // Word 0 is the face's corner count and is skipped, so faces must be triangles: "3;0,1,2;,"
    // gives corners 0, 1 and 2. With 100 vertices from earlier meshes they become 100, 101 and
    // 102. The range is not checked here but in ReadMeshFromXText, before an index is used.
    for (int c = 1; c <= 3; ++c) data.indices.push_back(static_cast<uint32_t>(WordInt(words[c])) + base);
    data.faceMaterial.push_back(0);
    ++m_MeshFaces;
  }
  return true;
}

// Works in two steps: every face names a position in the list of references, and each reference
// names a material. With references Red and Blue being materials 4 and 7, the face entries 0, 1, 1
// become 4, 7, 7.
bool XReader::ReadMaterialList(XData& data) {
  Words words;
  if (!NextData(words, 1)) return false;
  const int64_t references = WordInt(words[0]);
  if (!NextData(words, 1)) return false;
  const int64_t faces = WordInt(words[0]);
  std::vector<uint8_t> faceReference;
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size. The remaining text limits the reservation as in ReadMesh.
  faceReference.reserve(std::min<size_t>(static_cast<size_t>(std::max<int64_t>(faces, 0)), m_Lines.Remaining() / 2));
  for (int64_t i = 0; i < faces; ++i) {
    if (!NextData(words, 1)) {
      LogWithName("FILE too short to read materials: ");
      return false;
    }
    faceReference.push_back(static_cast<uint8_t>(WordInt(words[0])));
  }
  // The references, as "{ Name }" or an inline "Material Name {" line.
  std::vector<int32_t> material;
  while (static_cast<int64_t>(material.size()) < references) {
    if (!Next()) {
      LogWithName("FILE too short to read materials: ");
      return false;
    }
    // Split without the punctuation rule, so that "{" survives as a word of its own and marks a
    // reference. In both forms, "{ Red }" and "Material Red {", the name is then the second word.
    const Words line(m_Line, false, 2);
    if (!line.Is("{") && !line.Is("Material")) continue;
    const std::string reference(line[1]);
    int32_t number = -1;
    for (size_t m = 0; m < m_Materials.size(); ++m)
      if (CompareNoCase(m_Materials[m].c_str(), reference.c_str()) == 0) {
        number = static_cast<int32_t>(m);
        break;
      }
    if (number < 0) {
      LogWithName("ReadMeshFromXFile ERROR in ");
      Console.PrintStr3("ReadMeshFromXFile error! material ", reference.c_str(),
                        " definition not found up in file! Use PANDA to export.");
      // An unknown name falls back to its position in the list, so the second reference becomes
      // material 1. If there is no material of that number, WeldSubsets leaves out the faces that
      // use it.
      number = static_cast<int32_t>(material.size());
    }
    material.push_back(number);
  }
  // A face whose reference is not in the list keeps material 0.
  const size_t listed = std::min<size_t>(faceReference.size(), m_MeshFaces);
  for (size_t k = 0; k < listed; ++k)
    if (faceReference[k] < material.size()) data.faceMaterial[m_MeshFirstFace + k] = material[faceReference[k]];
  return true;
}

// The normals of successive meshes form one list that AssembleVertices matches by vertex number,
// so normal i belongs to vertex i. The face list that follows them in the file is not read;
// ReadGeometry passes over its lines.
bool XReader::ReadNormals(XData& data) {
  const int64_t count = NextCount();
  Words words;
  for (int64_t i = 0; i < count; ++i) {
    if (!NextData(words, 3)) {
      Log("ReadMeshFromXFile: File too short, not finished reading pNormals!");
      return false;
    }
    const math::Float3 n{WordFloat(words[0]), WordFloat(words[1]), WordFloat(words[2])};
    data.normals.push_back(math::Normalize(math::TransformNormal(n, data.normalMatrix)));
  }
  // A count of 0 is no reason to stop reading; -1, the end of the text, is.
  return count >= 0;
}

bool XReader::ReadTexcoords(XData& data) {
  const int64_t count = NextCount();
  Words words;
  for (int64_t i = 0; i < count; ++i) {
    if (!NextData(words, 2)) {
      Log("ReadMeshFromXFile: File too short, not finished reading pUV!");
      return false;
    }
    data.uvs.push_back({WordFloat(words[0]), WordFloat(words[1])});
  }
  return count >= 0;
}

// Reads the element list, then the count of data words, then one word per line. A block that is
// not used is still read through to its end, so the keyword search resumes behind it.
bool XReader::ReadDeclData(XData& data) {
  Words words;
  if (!NextData(words, 1)) return false;
  const int64_t elements = WordInt(words[0]);
  Declaration& decl = data.decl;
  const bool take = !decl.taken;
  decl.taken = true;
  decl.valid = take && elements <= kMaxDeclElements;
  for (int64_t i = 0; i < elements; ++i) {
    if (!NextData(words, 4)) {
      Log("ReadMeshFromXFile: File too short, not finished reading DeclData!");
      return false;
    }
    // The line has been consumed all the same, which keeps the reader in step with the data count
    // that follows the elements.
    if (!decl.valid) continue;
    const int64_t type = WordInt(words[0]), usage = WordInt(words[2]), usageIndex = WordInt(words[3]);
    // The type indexes kDeclTypeSize, which has the 17 entries 0 to 16.
    if (type < 0 || type > 16) {
      decl.valid = false;
      continue;
    }
    // An element starts where the ones before it end. Type 2 as normal, type 2 as tangent and type
    // 1 as texture coordinate give the offsets 0, 12 and 24 and a stride of 32.
    if (usage == kUsageNormal) decl.normal = decl.stride;
    if (usage == kUsageTangent) decl.tangent = decl.stride;
    if (usage == kUsageBinormal) decl.binormal = decl.stride;
    if (usage == kUsageTexcoord && usageIndex == 0) decl.texcoord = decl.stride;
    decl.stride += kDeclTypeSize[type];
  }
  if (take && !decl.valid) LogWithName("ReadMeshFromXFile: DeclData outside the accepted layout, not used, in ");
  if (!NextData(words, 1)) return false;
  const int64_t count = WordInt(words[0]);
  if (count <= 0) Log("ReadMeshFromXFile: DWORD pDeclData do odczytania == 0! Crash in 3... 2... 1... ");
  for (int64_t i = 0; i < count; ++i) {
    if (!NextData(words, 1)) {
      Log("ReadMeshFromXFile: File too short, not finished reading DeclData!");
      return false;
    }
    // Parsed as unsigned because a negative float has its top bit set: 3212836864 is the bit
    // pattern of -1.0 and would not fit a signed 32-bit number.
    if (take) data.declData.push_back(WordNumber<uint32_t>(words[0]));
  }
  return true;
}

// Reads `count` floats of vertex v's declared row at byte `offset`; false
// when the row runs past the data.
bool DeclFloats(const XData& data, size_t v, int offset, int count, float* out) {
  // Converts bytes to 32-bit words; the division is exact because the sizes in kDeclTypeSize are
  // multiples of 4. Vertex 2 with stride 32 and offset 24 starts at word (64 + 24) / 4 = 22.
  const size_t first = (v * static_cast<size_t>(data.decl.stride) + static_cast<size_t>(offset)) / 4;
  if (first + static_cast<size_t>(count) > data.declData.size()) return false;
  std::memcpy(out, &data.declData[first], sizeof(float) * static_cast<size_t>(count));
  return true;
}

// Makes one AR_VERTEX per position in the file. A usable DeclData replaces the separate normal and
// texture coordinate lists altogether: an element it does not declare keeps the vertex's initial
// value instead of coming from those lists.
std::vector<AR_VERTEX> AssembleVertices(const XData& data) {
  std::vector<AR_VERTEX> out(data.positions.size());
  const bool declared = data.decl.valid && !data.declData.empty();
  const Declaration& decl = data.decl;
  for (size_t v = 0; v < out.size(); ++v) {
    AR_VERTEX& a = out[v];
    a.position = data.positions[v];
    if (declared) {
      float f[3];
      if (decl.texcoord != kDeclAbsent && DeclFloats(data, v, decl.texcoord, 2, f)) a.u = f[0], a.v = f[1];
      if (decl.normal != kDeclAbsent && DeclFloats(data, v, decl.normal, 3, f))
        a.normal = math::Normalize(math::TransformNormal({f[0], f[1], f[2]}, data.normalMatrix));
      // Declared tangents and binormals last only if ComputeTangents fails, since its success
      // overwrites both.
      if (decl.tangent != kDeclAbsent && DeclFloats(data, v, decl.tangent, 3, f)) a.tangent = {f[0], f[1], f[2]};
      if (decl.binormal != kDeclAbsent && DeclFloats(data, v, decl.binormal, 3, f)) a.binormal = {f[0], f[1], f[2]};
    } else {
      // The lists may be shorter than the positions; the vertices beyond their end keep their
      // initial values.
      if (v < data.normals.size()) a.normal = data.normals[v];
      if (v < data.uvs.size()) a.u = data.uvs[v].x, a.v = data.uvs[v].y;
    }
  }
  return out;
}

meshopt::Float3 ToMeshopt(const math::Float3& v) { return {v.x, v.y, v.z}; }

// Works on the file's vertices before welding, so that WeldSubsets can compare the resulting
// frames. The indices must already be known to lie below the vertex count. On failure the vertices
// are left as they were.
void ComputeTangents(const char* name, const std::vector<uint32_t>& indices, std::vector<AR_VERTEX>& vertices) {
  const size_t n = vertices.size();
  std::vector<meshopt::Float3> positions(n), normals(n), tangents(n), bitangents(n);
  std::vector<meshopt::Float2> uvs(n);
  for (size_t i = 0; i < n; ++i) {
    positions[i] = ToMeshopt(vertices[i].position);
    normals[i] = ToMeshopt(vertices[i].normal);
    uvs[i] = {vertices[i].u, vertices[i].v};
  }
  if (FAILED(meshopt::ComputeTangentFrame(indices.data(), indices.size() / 3, positions.data(), normals.data(),
                                          uvs.data(), n, tangents.data(), bitangents.data()))) {
    Console.PrintStr2("ComputeTangentFrame FAILED for ", name);
    return;
  }
  Console.PrintStr2("ComputeTangentFrame OK for ", name);
  Console.Print("Przepisuje binormale i tangenty");
  for (size_t i = 0; i < n; ++i) {
    vertices[i].tangent = {tangents[i].x, tangents[i].y, tangents[i].z};
    // The binormal is stored with the opposite sign of the computed bitangent, while the tangent
    // is taken over unchanged.
    vertices[i].binormal = {-bitangents[i].x, -bitangents[i].y, -bitangents[i].z};
  }
  Console.Print("after przepisaniu");
}

// Finds earlier vertices of the current subset close to a new one: a grid
// of cells ten times the position tolerance, so a point's neighbours lie in
// its own cell or in the next one along an axis where it is near the cell's
// side. The search returns the lowest-numbered vertex that matches,
// as a scan over all of the subset's vertices would.
class WeldGrid {
 public:
  // The normal tolerance is squared once here, so that Matches can compare squared distances
  // without a square root.
  WeldGrid(float normalTolerance, float uvTolerance)
      : m_NormalTolerance2(normalTolerance * normalTolerance), m_UvTolerance(uvTolerance) {}

  void Reset();
  // The index (from the subset's first vertex) of a matching vertex, or -1.
  int64_t Find(const AR_VERTEX* subset, const AR_VERTEX& v) const;
  void Add(const AR_VERTEX& v, uint32_t index);

 private:
  static constexpr double kCell = 0.01;
  // A little more than the tolerance, so rounding never hides a neighbour.
  static constexpr double kReach = 1.01 * kPositionTolerance / kCell;
  static constexpr double kLimit = 2e9;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  // A cell of the open-addressed table, with its vertices from the oldest
  // (first) to the newest (last), linked through m_Next.
  struct Cell {
    int32_t x = 0, y = 0, z = 0;
    uint32_t first = kEmpty, last = kEmpty;
  };
  // Converting a double outside the int32_t range is undefined, so far coordinates are held at
  // plus or minus 2e9. The negated test also catches NaN, for which every comparison is false. Far
  // points then share a cell, which costs time but changes no match.
  static int32_t Clamp(double q) {
    if (!(q > -kLimit)) return static_cast<int32_t>(-kLimit);
    return static_cast<int32_t>(q < kLimit ? q : kLimit);
  }
  // The cell of a coordinate, and the one or two cells along that axis
  // that may hold a point within the tolerance.
  static int32_t CellOf(float x) { return Clamp(std::floor(x / kCell)); }
  // The reach is about 0.101 of a cell, so a point can be near one side of its cell but not both.
  // For x = 0.0205, q is 2.05 and the cells are 2 and 1; for x = 0.025 it is cell 2 alone. Over
  // three axes that makes at most 8 cells to search.
  static int Span(float x, int32_t* cells) {
    const double q = x / kCell;
    cells[0] = Clamp(std::floor(q));
    const int32_t low = Clamp(std::floor(q - kReach)), high = Clamp(std::floor(q + kReach));
    if (low != cells[0]) return cells[1] = low, 2;
    if (high != cells[0]) return cells[1] = high, 2;
    return 1;
  }
  // The coordinates are cast to unsigned first, so negative cells multiply with defined
  // wrap-around. The shifts carry high bits down, because Slot uses only the low bits of the
  // result.
  static size_t Hash(int32_t x, int32_t y, int32_t z) {
    uint64_t h = static_cast<uint32_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                 static_cast<uint32_t>(z) * 0x165667B19E3779F9ull;
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<size_t>(h ^ (h >> 33));
  }
  // The table position of the cell, or of the empty entry where it would go.
  size_t Slot(int32_t x, int32_t y, int32_t z) const {
    const size_t mask = m_Cells.size() - 1;
    size_t at = Hash(x, y, z) & mask;
    while (m_Cells[at].first != kEmpty && (m_Cells[at].x != x || m_Cells[at].y != y || m_Cells[at].z != z))
      at = (at + 1) & mask;
    return at;
  }
  void Grow();
  bool Matches(const AR_VERTEX& a, const AR_VERTEX& b) const;

  std::vector<Cell> m_Cells = std::vector<Cell>(16);  // a power of two, at most half used
  size_t m_Used = 0;
  std::vector<uint32_t> m_Next;  // per vertex: the next one of its cell
  float m_NormalTolerance2, m_UvTolerance;
};

float Distance2(const math::Float3& a, const math::Float3& b) { return math::LengthSquared(a - b); }

// Compares with the kept vertex, which is not averaged with those merged into it, so the vertex
// added first decides position and all other values. A NaN in either vertex makes a comparison
// false, and the two stay separate.
bool WeldGrid::Matches(const AR_VERTEX& a, const AR_VERTEX& b) const {
  return Distance2(a.position, b.position) < kPositionTolerance * kPositionTolerance &&
         Distance2(a.normal, b.normal) < m_NormalTolerance2 && std::fabs(a.u - b.u) <= m_UvTolerance &&
         std::fabs(a.v - b.v) <= m_UvTolerance && Distance2(a.tangent, b.tangent) < m_NormalTolerance2 &&
         Distance2(a.binormal, b.binormal) < m_NormalTolerance2;
}

// Vertex numbers start again at 0 in each subset, so the links must be emptied along with the
// cells.
void WeldGrid::Reset() {
  m_Cells.assign(16, Cell{});
  m_Used = 0;
  m_Next.clear();
}

void WeldGrid::Grow() {
  std::vector<Cell> old(2 * m_Cells.size());
  // After the swap `old` holds the filled table and m_Cells the empty one of twice the size, so
  // Slot already works with the new mask. The links in m_Next go by vertex number and need no
  // change.
  old.swap(m_Cells);
  for (const Cell& cell : old)
    if (cell.first != kEmpty) m_Cells[Slot(cell.x, cell.y, cell.z)] = cell;
}

// `subset` points at the vertex with index 0 in this grid. Matches in different cells compete, and
// the lowest index wins, so the result does not depend on the order in which the cells are
// visited.
int64_t WeldGrid::Find(const AR_VERTEX* subset, const AR_VERTEX& v) const {
  int32_t xs[2], ys[2], zs[2];
  const int nx = Span(v.position.x, xs), ny = Span(v.position.y, ys), nz = Span(v.position.z, zs);
  int64_t best = -1;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        const Cell& cell = m_Cells[Slot(xs[i], ys[j], zs[k])];
        if (cell.first == kEmpty) continue;
        for (uint32_t at = cell.first;; at = m_Next[at]) {
          // The indices in a chain rise, so nothing from here on can beat the match found in an
          // earlier cell.
          if (best >= 0 && at >= best) break;
          if (Matches(subset[at], v)) {
            best = at;
            break;
          }
          // The last vertex's link points at itself, so the chain has to be ended here; following
          // the link would loop forever.
          if (at == cell.last) break;
        }
      }
  return best;
}

// Must be called with the indices 0, 1, 2 and so on in order, since m_Next gets one entry per call
// and is looked up by index. If vertices 0, 3 and 7 share a cell, the links run 0 to 3 to 7, and 7
// points at itself.
void WeldGrid::Add(const AR_VERTEX& v, uint32_t index) {
  const int32_t x = CellOf(v.position.x), y = CellOf(v.position.y), z = CellOf(v.position.z);
  m_Next.push_back(index);
  Cell& cell = m_Cells[Slot(x, y, z)];
  if (cell.first != kEmpty) {
    m_Next[cell.last] = index;
    cell.last = index;
    return;
  }
  cell = Cell{x, y, z, index, index};
  // The ninth used cell of 16 makes 18 > 16 and doubles the table to 32. Growing comes last
  // because it replaces the table that `cell` refers to.
  if (2 * ++m_Used > m_Cells.size()) Grow();
}

struct Welded {
  std::vector<AR_VERTEX> vertices;
  std::vector<uint32_t> indices;  // relative to their subset's first vertex
};

// One subset per material that has triangles, in material order; equal
// corners of a subset become one vertex.
Welded WeldSubsets(strMesh* mesh, const XData& data, const std::vector<AR_VERTEX>& assembled, bool grass) {
  Welded out;
  // An estimate, not a limit: a file vertex used by two materials is written once for each subset.
  out.vertices.reserve(assembled.size());
  out.indices.reserve(data.indices.size());
  const size_t faces = data.faceMaterial.size();
  // The triangles of each material, in file order.
  std::vector<std::vector<uint32_t>> byMaterial(static_cast<size_t>(mesh->dwMaterials));
  for (size_t f = 0; f < faces; ++f) {
    const int32_t m = data.faceMaterial[f];
    // Triangles whose material number has no material are dropped here.
    if (m >= 0 && m < mesh->dwMaterials) byMaterial[static_cast<size_t>(m)].push_back(static_cast<uint32_t>(f));
  }
  // Two unit vectors are at most 2 apart, so with 2.001 grass vertices merge whatever the
  // direction of their normals, tangents and binormals. Position and texture coordinates still
  // keep them apart.
  WeldGrid grid(grass ? 2.001f : 0.001f, grass ? 0.1f : 0.0001f);
  // What each file vertex became in the current subset: a corner that uses
  // it again gets the same vertex, which is the one the search would find
  // (no vertex before it matched that data, and it matches itself).
  std::vector<uint32_t> welded(assembled.size());
  std::vector<int32_t> weldedIn(assembled.size(), -1);
  mesh->szSubsetTexture.clear();
  int s = 0;
  for (int m = 0; m < mesh->dwMaterials; ++m) {
    if (grass) Console.PrintStr2("Postprocess mesha ", mesh->szFileName);
    const auto& triangles = byMaterial[static_cast<size_t>(m)];
    // A material without triangles takes no subset number. If materials 0 and 2 are used and 1 is
    // not, subset 1 carries the texture of material 2.
    if (triangles.empty()) continue;
    const size_t first = out.vertices.size();
    mesh->dwSubsetVertexStart[s] = static_cast<int32_t>(first);
    mesh->dwSubsetFaceStart[s] = static_cast<int32_t>(out.indices.size() / 3);
    mesh->szSubsetTexture.push_back(mesh->szMaterialTexture[static_cast<size_t>(m)]);
    grid.Reset();
    for (uint32_t f : triangles)
      for (int c = 0; c < 3; ++c) {
        const uint32_t source = data.indices[3 * f + static_cast<size_t>(c)];
        // Holding the subset number rather than a flag spares clearing the array between subsets:
        // an entry from an earlier subset simply fails the test.
        if (weldedIn[source] != s) {
          const AR_VERTEX& corner = assembled[source];
          // The pointer is taken anew for each search, as the push_back below may move the
          // vertices.
          int64_t found = grid.Find(out.vertices.data() + first, corner);
          if (found < 0) {
            found = static_cast<int64_t>(out.vertices.size() - first);
            out.vertices.push_back(corner);
            grid.Add(corner, static_cast<uint32_t>(found));
          }
          welded[source] = static_cast<uint32_t>(found);
          weldedIn[source] = s;
        }
        out.indices.push_back(welded[source]);
      }
    mesh->dwSubsetVertexCount[s] = static_cast<int32_t>(out.vertices.size() - first);
    mesh->dwSubsetFaceCount[s] = static_cast<int32_t>(triangles.size());
    ++s;
  }
  mesh->dwSubsets = s;
  if (grass) {
    Console.PrintStrUint("Total verteksow przed obrobka: ", static_cast<uint32_t>(assembled.size()));
    // Despite the wording of the log text, this total and the one after welding count triangles.
    Console.PrintStrUint("Total indeksow przed obrobka: ", static_cast<uint32_t>(faces));
    Console.PrintStrUint("Total verteksow po obrobce: ", static_cast<uint32_t>(out.vertices.size()));
    Console.PrintStrUint("Total indeksow po obrobce: ", static_cast<uint32_t>(out.indices.size() / 3));
    Console.Print("Status subsetow:");
  }
  return out;
}

void MoveBy(std::vector<AR_VERTEX>& vertices, const math::Float3& offset) {
  for (AR_VERTEX& v : vertices) v.position = v.position - offset;
}

// The radius is measured from the origin, so this has to be repeated whenever the vertices are
// moved.
void ComputeMeshBounds(strMesh* mesh, const std::vector<AR_VERTEX>& vertices) {
  const int n = static_cast<int>(vertices.size());
  ComputeBounds(vertices.data(), n, &mesh->vMin, &mesh->vMax);
  ComputeRadius(vertices.data(), n, &mesh->vCenter, &mesh->fRadius);
}

// Bytes 8 to 11 of an .x header name the format. A text without the "xof " mark is not rejected
// here; it is read as text and fails later if no mesh turns up.
bool IsBinaryOrCompressed(std::string_view text) {
  return text.size() >= 12 && text.substr(0, 4) == "xof " && text.substr(8, 4) != "txt ";
}

}  // namespace

// Overwrites in place with blanks, so the length and the positions of the other characters stay
// the same.
void StripXPunctuation(char* line) {
  if (!line) return;
  for (char* p = line; *p; ++p)
    if (IsPunctuation(*p)) *p = ' ';
}

// Starts from the first vertex rather than from zero, so the box does not take in the origin by
// accident. With no vertices the outputs are left untouched.
void ComputeBounds(const AR_VERTEX* vertices, int count, math::Float3* min, math::Float3* max) {
  if (!vertices || !min || !max || count <= 0) return;
  *min = *max = vertices[0].position;
  for (int i = 1; i < count; ++i) {
    const math::Float3& p = vertices[i].position;
    min->x = std::min(min->x, p.x), min->y = std::min(min->y, p.y), min->z = std::min(min->z, p.z);
    max->x = std::max(max->x, p.x), max->y = std::max(max->y, p.y), max->z = std::max(max->z, p.z);
  }
}

// The centre is set to the origin and the radius is the distance of the farthest vertex from
// there, not from the middle of the box: a single vertex at (3, 4, 0) gives 5. The root is taken
// once, at the end.
void ComputeRadius(const AR_VERTEX* vertices, int count, math::Float3* center, float* radius) {
  if (!vertices || !center || !radius) return;
  *center = {};
  float largest = 0.0f;
  for (int i = 0; i < count; ++i) largest = std::max(largest, math::LengthSquared(vertices[i].position));
  *radius = std::sqrt(largest);
}

bool ReadMeshFromXFile(const char* fileName, strMesh* mesh, bool bCenter) {
  if (!fileName || !mesh) return false;
  std::string text;
  // An improper name is not opened; it goes on with an empty text to ReadMeshFromXText, which
  // reports it and quits.
  if (IsValidFileName(fileName)) {
    std::FILE* file = os::OpenFile(fileName, "rt");
    if (!file) {
      if (!std::strstr(fileName, ".ard")) Console.PrintStr2("*** Failed to open mesh file ", fileName);
      return false;
    }
    if (std::fseek(file, 0, SEEK_END) == 0) {
      const long size = std::ftell(file);
      std::rewind(file);
      text.resize(size > 0 ? static_cast<size_t>(size) : 0);
      // Cut to what was really read: in text mode the runtime may shorten line ends, so fewer
      // characters can arrive than the file size says.
      text.resize(std::fread(text.data(), 1, text.size(), file));
    }
    std::fclose(file);
  }
  return ReadMeshFromXText(fileName, text, mesh, bCenter);
}

bool ReadMeshFromXText(const char* fileName, std::string_view text, strMesh* mesh, bool bCenter) {
  if (!fileName || !mesh) return false;
  if (!IsValidFileName(fileName)) {
    LogError(fileName);
    char line[400];
    std::snprintf(line, sizeof line, "ReadMeshFromXFile - improper name %s", fileName);
    Engine.QuitWithMessage(line);
    return false;
  }
  MeshMgr.ReleaseMeshBuffers(mesh);
  mesh->bCenter = bCenter;
  mesh->bFromArd = false;
  // Zeroed before the text is examined, so a later failure leaves a mesh with zero counts rather
  // than those of its former content.
  mesh->dwVertices = mesh->dwIndices = mesh->dwSubsets = 0;
  if (IsBinaryOrCompressed(text)) {
    Console.PrintStr2("ReadMeshFromXFile: binary and compressed .x files are not read: ", fileName);
    return false;
  }

  XReader reader(fileName, text);
  reader.ReadMaterials(mesh);
  XData data;
  reader.ReadGeometry(data);
  if (data.positions.empty() || data.indices.empty()) {
    Console.Print("FATAL! ReadMeshFromXFile = NO vertices!");
    return false;
  }
  const size_t vertexCount = data.positions.size();
  // ComputeTangents and WeldSubsets use these indices without a check of their own, so this test
  // has to come before both. It compares with the vertices of all meshes together, as the indices
  // are already shifted.
  if (std::any_of(data.indices.begin(), data.indices.end(), [&](uint32_t i) { return i >= vertexCount; })) {
    Console.PrintStr2("FATAL! ReadMeshFromXFile = a triangle names a vertex the file does not have: ", fileName);
    return false;
  }

  std::vector<AR_VERTEX> assembled = AssembleVertices(data);
  Console.PrintStr2("Czytanie z X mesha ", fileName);
  Console.PrintStrUint("Dotwarzam T/B, werteksow ", static_cast<uint32_t>(vertexCount));
  if (data.normals.empty()) Console.Print("Brak pNormals, dotwarzam.");
  if (data.uvs.empty()) Console.Print("Brak pUV, dotwarzam.");
  // Has to precede the weld, which keeps corners apart when their tangents or binormals differ.
  ComputeTangents(fileName, data.indices, assembled);

  const bool grass = ContainsNoCase(fileName, "grass");
  Welded welded = WeldSubsets(mesh, data, assembled, grass);
  if (mesh->dwSubsets == 0) {
    Console.PrintStr2("FATAL! ReadMeshFromXFile = no triangle has a defined material in ", fileName);
    return false;
  }
  mesh->dwVertices = static_cast<int32_t>(welded.vertices.size());
  // Counts triangles, not single indices: 36 indices are stored as 12.
  mesh->dwIndices = static_cast<int32_t>(welded.indices.size() / 3);
  mesh->pIndices = std::make_unique<uint32_t[]>(welded.indices.size());
  std::copy(welded.indices.begin(), welded.indices.end(), mesh->pIndices.get());
  // Needs the subset ranges and pIndices on the mesh already. The vertices are still in `welded`
  // and are reordered there, so they are copied to the mesh only further down.
  for (int s = 0; s < mesh->dwSubsets; ++s) MeshMgr.OptimizeSubset(mesh, s, welded.vertices.data());

  assembled = {};
  ComputeMeshBounds(mesh, welded.vertices);
  if (bCenter) {
    // Moves the middle of the box to the origin: an x range of 2 to 6 is shifted by 4 to become -2
    // to 2. The bounds are then computed again from the moved positions.
    MoveBy(welded.vertices, (mesh->vMin + mesh->vMax) * 0.5f);
    ComputeMeshBounds(mesh, welded.vertices);
  }
  mesh->pArVertex = std::make_unique<AR_VERTEX[]>(welded.vertices.size());
  std::copy(welded.vertices.begin(), welded.vertices.end(), mesh->pArVertex.get());

  // Comes after vertices, indices, subsets and bounds have their final values, so the saved mesh
  // matches the one used now.
  SaveMeshToOpt(fileName, mesh);
  MeshMgr.CreateVideoObjects(mesh, true);
  Console.Print(" ");
  return true;
}

// Reorders one subset's triangles and vertices without changing how many there are, so the subset
// starts and counts stay valid. The work is done in scratch buffers, and a failure at any step
// leaves the subset drawable as welded.
void EMeshMgr::OptimizeSubset(strMesh* mesh, int subset, AR_VERTEX* vertices) {
  const auto vertexStart = static_cast<size_t>(mesh->dwSubsetVertexStart[subset]);
  const auto vertexCount = static_cast<size_t>(mesh->dwSubsetVertexCount[subset]);
  const auto faceStart = static_cast<size_t>(mesh->dwSubsetFaceStart[subset]);
  const auto faceCount = static_cast<size_t>(mesh->dwSubsetFaceCount[subset]);
  Console.Printf("Optimize %s subset %d", mesh->szFileName, subset);
  Console.PrintStrUint("Vertex start: ", static_cast<uint32_t>(vertexStart));
  Console.PrintStrUint("Vertex count: ", static_cast<uint32_t>(vertexCount));
  Console.PrintStrUint("Face start: ", static_cast<uint32_t>(faceStart));
  Console.PrintStrUint("Face count: ", static_cast<uint32_t>(faceCount));

  AR_VERTEX* subsetVertices = vertices + vertexStart;
  // These indices count from the subset's first vertex, so they fit subsetVertices without an
  // offset.
  uint32_t* indices = mesh->pIndices.get() + 3 * faceStart;
  std::vector<meshopt::Float3> positions(vertexCount);
  for (size_t i = 0; i < vertexCount; ++i) positions[i] = ToMeshopt(subsetVertices[i].position);

  // One entry per triangle edge, naming the neighbour across it; OptimizeFaces needs this to find
  // its order.
  std::vector<uint32_t> adjacency(3 * faceCount);
  if (FAILED(meshopt::GenerateAdjacencyAndPointReps(indices, faceCount, positions.data(), vertexCount,
                                                    adjacency.data()))) {
    Console.Print("EMeshMgr GenerateAdjacencyAndPointReps FAILED!");
    return;
  }
  Console.Print("EMeshMgr GenerateAdjacencyAndPointReps OK");

  std::vector<uint32_t> faceRemap(faceCount), newIndices(3 * faceCount), vertexRemap(vertexCount);
  std::vector<AR_VERTEX> newVertices(vertexCount);
  // Each step logs its outcome; a failed one leaves the welded order.
  auto step = [](HRESULT hr, const char* name) {
    Console.PrintStr3("EMeshMgr ", name, SUCCEEDED(hr) ? " OK." : " FAILED");
    return SUCCEEDED(hr);
  };
  // Each step feeds the next: the new face order is applied to the indices, the vertex order is
  // derived from those reordered indices, and the same vertexRemap then renumbers the indices and
  // moves the vertices. With different remaps the triangles would point at wrong vertices. The
  // chain stops at the first failure.
  if (!step(meshopt::OptimizeFaces(indices, faceCount, adjacency.data(), faceRemap.data(), kVertexCache, kRestart),
            "OptimizeFaces") ||
      !step(meshopt::ReorderIB(indices, faceCount, faceRemap.data(), newIndices.data()), "ReorderIB") ||
      !step(meshopt::OptimizeVertices(newIndices.data(), faceCount, vertexCount, vertexRemap.data()),
            "OptimizeVertices") ||
      !step(meshopt::FinalizeIB(newIndices.data(), faceCount, vertexRemap.data(), vertexCount), "FinalizeIB") ||
      !step(meshopt::FinalizeVB(subsetVertices, sizeof(AR_VERTEX), vertexCount, vertexRemap.data(),
                                newVertices.data()),
            "FinalizeVB"))
    return;
  // Both buffers are copied back only after all steps succeeded, so indices and vertices never get
  // out of step.
  std::copy(newIndices.begin(), newIndices.end(), indices);
  std::copy(newVertices.begin(), newVertices.end(), subsetVertices);
  Console.Print("EMeshMgr buffers inplace");
}
