/*
 * Loads a mesh from its source file or from a binary cache, and writes that cache.
 * EMeshMgr::ReadMesh chooses between the two; ReadMeshFromYFile opens a cache or a named .ard,
 * ReadArd checks its version and ReadArdBody its content, before the video objects are made.
 * SaveMeshToOpt writes the same record through WriteArdBody, so reader and writer must change
 * together. A cache that is absent or refused makes the load fall back to the source.
 */
#include "render/mesh_cache.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "platform/os/files.h"
#include "render/x_reader.h"

// Vertex and index blocks move as raw bytes: AR_VERTEX is 14 floats without
// padding, and the file is little-endian like the platform.
static_assert(std::endian::native == std::endian::little);

namespace {

// The arrays are stored at full length whatever the subset count, so this block has a fixed size.
constexpr size_t kSubsetArrays = 4 * kMaxSubsets * sizeof(int32_t);
constexpr size_t kTail = 10 * sizeof(float);  // min, max, centre, radius
constexpr size_t kMaxTextureName = 255;

// A console variable read as a flag: any value but zero is on, and a variable that is not found
// gives the default.
bool Switch(const char* name, bool byDefault) {
  float value = 0.0f;
  return Console.GetVariable(name, value) ? value != 0.0f : byDefault;
}

// True when a component of the backslash path is "..".
bool HasParentPart(const char* path) {
  // Whole components are compared, so "a\..\b" matches at its second part while "a..b" does not.
  for (const char* p = path; *p;) {
    const char* end = std::strchr(p, '\\');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return true;
    p += n + (end ? 1 : 0);
  }
  return false;
}

// The name needs something before the extension; a bare ".ard" does not count.
bool EndsWithArd(const char* name) {
  const size_t n = std::strlen(name);
  return n > 4 && CompareNoCase(name + n - 4, ".ard") == 0;
}

// The four per-subset arrays of the record, in file order.
int32_t* SubsetArray(strMesh* mesh, int which) {
  // This order is part of the file format and is also the first index of ArdContent::subsets,
  // which SubsetsFit relies on.
  int32_t* const arrays[] = {mesh->dwSubsetVertexStart, mesh->dwSubsetVertexCount, mesh->dwSubsetFaceStart,
                             mesh->dwSubsetFaceCount};
  return arrays[which];
}

// A record read from a cache, before it is checked and taken over.
struct ArdContent {
  std::vector<std::string> textures;
  bool centred = false;
  int32_t subsets[4][kMaxSubsets] = {};
  int32_t vertices = 0, triangles = 0;
  std::unique_ptr<AR_VERTEX[]> vertexData;
  std::unique_ptr<uint32_t[]> indexData;
  math::Float3 min, max, center;
  float radius = 0.0f;
};

// True when every subset lies inside the arrays and its triangles name only
// its own vertices.
bool SubsetsFit(const ArdContent& c) {
  for (size_t s = 0; s < c.textures.size(); ++s) {
    // Widened to 64 bits so that start plus count, both taken from the file, cannot overflow
    // before the comparison.
    const int64_t vStart = c.subsets[0][s], vCount = c.subsets[1][s];
    const int64_t fStart = c.subsets[2][s], fCount = c.subsets[3][s];
    if (vStart < 0 || vCount < 0 || fStart < 0 || fCount < 0) return false;
    if (vStart + vCount > c.vertices || fStart + fCount > c.triangles) return false;
    uint32_t largest = 0;
    for (int64_t i = 3 * fStart; i < 3 * (fStart + fCount); ++i)
      largest = std::max(largest, c.indexData[static_cast<size_t>(i)]);
    // Indices count from the subset's own first vertex, not from the start of the array: with a
    // start of 100 and a count of 50 the largest index allowed is 49.
    if (fCount > 0 && largest >= vCount) return false;
  }
  return true;
}

}  // namespace

// The result lives in one static string and is overwritten by the next call, so callers copy it
// before going on. It is empty for a null name, one shorter than two characters or one with a ".."
// part.
const char* GetArdPath(const char* fileName) {
  static std::string path;
  path.clear();
  if (!fileName || std::strlen(fileName) < 2 || HasParentPart(fileName)) return path.c_str();
  if (IsModsPath(fileName)) {
    path = fileName;
  } else {
    constexpr std::string_view kFolder = "!ard\\";
    // Appended whole, then its backslashes turned: a character at a time
    // cost an append of its own.
    path.assign(kFolder).append(fileName);
    // Starts after the folder so that its own backslash survives: "meshes\tree.x" becomes
    // "!ard\meshes_tree.xvx.ard". A mods path keeps its folders and only gains the suffix.
    std::replace(path.begin() + kFolder.size(), path.end(), '\\', '_');
  }
  path += "vx.ard";
  return path.c_str();
}

bool SaveMeshToOpt(const char* fileName, strMesh* mesh) {
  if (!fileName || !mesh) return false;
  // With caching switched off, writing nothing counts as success.
  if (!Switch("UseOPT", true)) return true;
  if (!mesh->pIndices) Console.PrintStr2("SaveMeshToOpt = !pIndices for ", fileName);
  if (!mesh->pArVertex) Console.PrintStr2("SaveMeshToOpt = !pArVertex for ", fileName);
  if (!mesh->pIndices || !mesh->pArVertex) return false;
  const std::string path = GetArdPath(fileName);
  if (!IsModsPath(fileName) && !os::DirectoryExists("!ard")) os::CreateDirectory("!ard");
  auto stream = path.empty() ? nullptr : SaveStream::Open(path, "wb");
  if (!stream) {
    Console.PrintStr2("Failed to write file ", path.c_str());
    return false;
  }
  SaveStream* s = stream.get();
  // The version stands outside the body, since ReadArdBody expects a stream already past it.
  WriteInt(s, MeshMgr.m_iArdVersion);
  WriteArdBody(s, mesh);
  if (!stream->Close()) {
    Console.PrintStr2("Failed to write file ", path.c_str());
    return false;
  }
  return true;
}

// Reads into a local record and hands it to the mesh only after the last check, so a refused body
// leaves the mesh as it was. Every size is taken from the bytes left before anything is read or
// allocated for it, which keeps a damaged count from asking for more memory than the file could
// fill.
bool ReadArdBody(SaveStream* stream, uint64_t* left, const char* label, strMesh* mesh, bool endsStream) {
  if (!stream || !left || !mesh) return false;
  // Takes n bytes from what is left; false when the file does not have them.
  auto take = [left](uint64_t n) {
    // Compared before subtracting, because the unsigned remainder would wrap round to a huge
    // value.
    if (n > *left) return false;
    *left -= n;
    return true;
  };
  auto damaged = [label] {
    Console.PrintStr2("Damaged Ard refused: ", label);
    return false;
  };
  ArdContent c;
  int32_t subsets = 0;
  if (!take(4)) return damaged();
  ReadInt(stream, &subsets);
  // The count later indexes the fixed arrays of kMaxSubsets entries, so it is bounded first.
  if (subsets < 0 || subsets > kMaxSubsets) return damaged();
  for (int32_t i = 0; i < subsets; ++i) {
    uint32_t length = 0;
    if (!take(4)) return damaged();
    ReadInt(stream, &length);
    if (length > kMaxTextureName || !take(length)) return damaged();
    std::string name(length, '\0');
    ReadBytes(stream, name.data(), length);
    c.textures.push_back(std::move(name));
  }
  if (!take(1 + kSubsetArrays)) return damaged();
  ReadBool(stream, &c.centred);
  for (auto& array : c.subsets) ReadBytes(stream, array, sizeof array);

  if (!take(4)) return damaged();
  ReadInt(stream, &c.vertices);
  // The sign is tested before the cast, which would turn a negative count into a huge one. At 56
  // bytes a vertex, 1000 vertices take 56000 bytes.
  if (c.vertices < 0 || !take(static_cast<uint64_t>(c.vertices) * sizeof(AR_VERTEX))) return damaged();
  if (c.vertices == 0) {
    Console.PrintStr2("Warning: no vertices for Ard ", label);
  } else {
    c.vertexData.reset(new (std::nothrow) AR_VERTEX[static_cast<size_t>(c.vertices)]);
    if (!c.vertexData) {
      Console.Print("new AR_VERTEX [p->dwVertices] FAILED! crash in 3... 2... 1...");
      return false;
    }
    ReadBytes(stream, c.vertexData.get(), static_cast<size_t>(c.vertices) * sizeof(AR_VERTEX));
  }
  if (!take(4)) return damaged();
  ReadInt(stream, &c.triangles);
  if (c.triangles < 0 || !take(static_cast<uint64_t>(c.triangles) * 3 * sizeof(uint32_t))) return damaged();
  if (c.triangles == 0) {
    Console.PrintStr2("Warning: no indices for Ard ", label);
  } else {
    c.indexData.reset(new (std::nothrow) uint32_t[3 * static_cast<size_t>(c.triangles)]);
    if (!c.indexData) {
      Console.Print("new DWORD [p->dwIndices] FAILED! crash in 3... 2... 1...");
      return false;
    }
    ReadBytes(stream, c.indexData.get(), static_cast<size_t>(c.triangles) * 3 * sizeof(uint32_t));
  }
  // A body that ends its stream must use it up exactly; otherwise the bytes that follow are left
  // to the caller, with the remainder in *left.
  if (!take(kTail) || (endsStream && *left != 0)) return damaged();
  ReadVector3(stream, &c.min);
  ReadVector3(stream, &c.max);
  ReadVector3(stream, &c.center);
  ReadInt(stream, &c.radius);
  // The budget rests on the size the caller gave, so a stream that delivered less is caught here,
  // before the subset ranges are checked against the data.
  if (stream->ShortRead() || !SubsetsFit(c)) return damaged();

  mesh->dwSubsets = subsets;
  mesh->szSubsetTexture = std::move(c.textures);
  mesh->bCenter = c.centred;
  for (int a = 0; a < 4; ++a) std::memcpy(SubsetArray(mesh, a), c.subsets[a], sizeof c.subsets[a]);
  mesh->dwVertices = c.vertices;
  mesh->pArVertex = std::move(c.vertexData);
  // Despite its name this counts triangles; pIndices holds three entries for each, so 500
  // triangles have 1500 indices.
  mesh->dwIndices = c.triangles;
  mesh->pIndices = std::move(c.indexData);
  mesh->vMin = c.min;
  mesh->vMax = c.max;
  mesh->vCenter = c.center;
  mesh->fRadius = c.radius;
  return true;
}

bool ReadArd(SaveStream* stream, uint64_t size, const char* label, strMesh* mesh) {
  if (!stream || !mesh) return false;
  uint64_t left = size;
  int32_t version = 0;
  if (left < 4) {
    Console.PrintStr2("Damaged Ard refused: ", label);
    return false;
  }
  left -= 4;
  ReadInt(stream, &version);
  // An old version is refused, not converted; for a cache, ReadMesh then goes to the source.
  if (version != MeshMgr.m_iArdVersion) {
    Console.PrintStr2("Improper version of Ard ", label);
    return false;
  }
  return ReadArdBody(stream, &left, label, mesh, true);
}

// Field order and sizes must match ReadArdBody, and a change to them needs a new m_iArdVersion, or
// existing caches would be misread.
void WriteArdBody(SaveStream* s, const strMesh* mesh) {
  WriteInt(s, mesh->dwSubsets);
  for (int i = 0; i < mesh->dwSubsets; ++i) WriteString(s, mesh->szSubsetTexture[static_cast<size_t>(i)].c_str());
  WriteByte(s, mesh->bCenter ? 1 : 0);
  // The cast only lets the shared helper be used; the arrays are read, not changed.
  for (int a = 0; a < 4; ++a) WriteBytes(s, SubsetArray(const_cast<strMesh*>(mesh), a), kMaxSubsets * sizeof(int32_t));
  WriteInt(s, mesh->dwVertices);
  WriteBytes(s, mesh->pArVertex.get(), static_cast<size_t>(mesh->dwVertices) * sizeof(AR_VERTEX));
  WriteInt(s, mesh->dwIndices);
  WriteBytes(s, mesh->pIndices.get(), static_cast<size_t>(mesh->dwIndices) * 3 * sizeof(uint32_t));
  WriteVector3(s, mesh->vMin);
  WriteVector3(s, mesh->vMax);
  WriteVector3(s, mesh->vCenter);
  WriteFloat(s, mesh->fRadius);
}

bool ReadMeshFromYFile(const char* fileName, strMesh* mesh, bool bFromCache) {
  if (!fileName || !fileName[0] || !mesh) return false;
  if (!IsValidFileName(fileName)) {
    LogError(fileName);
    char line[400];
    std::snprintf(line, sizeof line, "ReadMeshFromYFile - improper name %s", fileName);
    Engine.QuitWithMessage(line);
    return false;
  }
  // The old buffers go before the file is opened, so after a failed read the mesh has zero counts
  // and not its earlier content.
  MeshMgr.ReleaseMeshBuffers(mesh);
  const std::string path = bFromCache ? GetArdPath(fileName) : fileName;
  mesh->bFromArd = bFromCache;
  mesh->dwVertices = mesh->dwIndices = 0;
  uint64_t size = 0;
  auto stream = path.empty() || !os::GetFileSize(path, size) ? nullptr : SaveStream::Open(path, "rb");
  if (!stream) {
    // A cache that cannot be opened is passed over quietly because the source can still be read; a
    // named .ard is itself the source, so its failure is logged.
    if (!bFromCache) Console.PrintStr2("*** Failed to open ard mesh file ", path.c_str());
    return false;
  }
  if (!ReadArd(stream.get(), size, bFromCache ? path.c_str() : fileName, mesh)) return false;
  stream.reset();
  MeshMgr.CreateVideoObjects(mesh, true);
  return true;
}

bool EMeshMgr::ReadMesh(const char* fileName, strMesh* mesh) {
  if (!fileName || !fileName[0] || !mesh) return false;
  const std::string cache = GetArdPath(fileName);
  // An empty cache path alone is no refusal: a one-character name has none either and still goes
  // on to its source.
  if (cache.empty() && HasParentPart(fileName)) {
    Console.PrintStr2("Mesh name leaves the game folder, refused: ", fileName);
    return false;
  }
  const bool center = !ContainsNoCase(fileName, "_nocenter");
  const bool isArd = EndsWithArd(fileName);
  // The source: the .x file, or a named .ard, which then becomes the cache.
  auto readSource = [&] {
    if (!isArd) return ReadMeshFromXFile(fileName, mesh, center);
    if (!ReadMeshFromYFile(fileName, mesh, false)) return false;
    // The result is not looked at, since the mesh is already loaded and a failed copy only leaves
    // it without a new cache.
    os::CopyFile(fileName, cache, false);
    return true;
  };
  // Forced mode tries the cache without comparing ages, and still falls back to the source when
  // that fails.
  if (Switch("ForceArd", false)) return ReadMeshFromYFile(fileName, mesh, true) || readSource();
  // The cache is looked up once: a world of missing meshes looked each of
  // theirs up twice, a walk of its folder each time.
  const bool hasCache = !cache.empty() && FileExists(cache.c_str());
  const bool older = hasCache && IsFileOlder(cache.c_str(), fileName);
  if (older) Console.PrintStr2("Mam starszego ARDa dla: ", fileName);
  // With "UseOPT" off the cache still stands in for a source that is gone;
  // without a cache the switch is not looked up (each missing mesh did).
  const auto useCache = [&] { return Switch("UseOPT", true) || !FileExists(fileName); };
  // The switch is tested only for a cache that exists and is not older than its source. A failed
  // cache read, such as one of another version, drops through to the source below.
  if (hasCache && !older && useCache() && ReadMeshFromYFile(fileName, mesh, true)) return true;
  return readSource();
}
