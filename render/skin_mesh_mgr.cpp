#include "render/skin_mesh_mgr.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/debug.h"
#include "platform/os/files.h"
#include "render/assimp_files.h"
#include "render/mesh_mgr.h"
#include "render/x_counts.h"

ESkinMeshMgr SkinMeshMgr;

namespace {

constexpr unsigned kImportFlags = aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices |
                                  aiProcess_MakeLeftHanded | aiProcess_Triangulate | aiProcess_LimitBoneWeights |
                                  aiProcess_ValidateDataStructure | aiProcess_ImproveCacheLocality |
                                  aiProcess_RemoveRedundantMaterials | aiProcess_SortByPType |
                                  aiProcess_FindInvalidData | aiProcess_GenUVCoords | aiProcess_OptimizeMeshes |
                                  aiProcess_OptimizeGraph | aiProcess_FlipUVs;
static_assert(kImportFlags == 0xE69E0F);

constexpr const char* kAnimationFolder = "prefabs\\models\\animations";
constexpr size_t kScriptLine = 256;
constexpr size_t kSocketLine = 512;
constexpr float kMaxDescriptionSpeed = 100.0f;
constexpr double kNoTicks = 1e-8;
constexpr int kAnimationLoadingSteps = 25;
constexpr size_t kMinAnimationName = 5;

// Assimp's matrices are for column vectors; ours are for row vectors.
Matrix4x4 Transposed(const aiMatrix4x4& m) {
  Matrix4x4 out;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) out.m[r][c] = m[c][r];
  return out;
}

Matrix4x4 AsGiven(const aiMatrix4x4& m) {
  Matrix4x4 out;
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned c = 0; c < 4; ++c) out.m[r][c] = m[r][c];
  return out;
}

math::Float3 ToFloat3(const aiVector3D& v) { return {v.x, v.y, v.z}; }

void SetFloat3(float (&out)[3], const aiVector3D& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Appends the node and, depth first, its subtree to the record's bones.
// False when the skeleton would have more than MAX_BONES bones; the nodes
// beyond are left out.
bool AddBones(strSkinMesh* record, const aiNode* node, StrBone* parent) {
  if (!node) return true;
  if (record->bones.size() >= MAX_BONES) {
    Console.Print("MAX_BONES EXCEEDED!");
    return false;
  }
  auto bone = std::make_unique<StrBone>();
  bone->nIndex = static_cast<uint16_t>(record->bones.size());
  CopyLeft(bone->szName, StripMixamoPrefix(node->mName.C_Str()), sizeof bone->szName - 1);
  if (CompareNoCase(bone->szName, "Neck") == 0) record->nNeck = bone->nIndex;
  if (CompareNoCase(bone->szName, "RightEye") == 0) record->nRightEye = bone->nIndex;
  if (CompareNoCase(bone->szName, "LeftEye") == 0) record->nLeftEye = bone->nIndex;
  bone->mLocal = bone->mNode = Transposed(node->mTransformation);
  bone->mSkinning = parent ? math::MatrixMultiply(bone->mLocal, parent->mSkinning) : bone->mLocal;
  for (unsigned i = 0; i < node->mNumMeshes && i < MAX_SKINMESH_MESHES; ++i) bone->meshes.push_back(node->mMeshes[i]);
  bone->pParent = parent;
  if (parent) parent->children.push_back(bone.get());
  StrBone* self = bone.get();
  record->bones.push_back(std::move(bone));
  bool complete = true;
  for (unsigned i = 0; i < node->mNumChildren; ++i) complete = AddBones(record, node->mChildren[i], self) && complete;
  return complete;
}

// The first of the four slots without weight takes the bone; the fourth
// takes what the other three leave of 1.
void AddWeight(SkinVertex* vertex, uint32_t bone, float weight) {
  for (int slot = 0; slot < 3; ++slot) {
    if (vertex->blendWeights[slot] != 0.0f) continue;
    vertex->blendIndices[slot] = bone;
    vertex->blendWeights[slot] = weight;
    return;
  }
  if (vertex->blendWeights[3] != 0.0f) {
    Console.Print("Too many weights per bone - exceeding 4!");
    return;
  }
  const float rest = 1.0f - vertex->blendWeights[0] - vertex->blendWeights[1] - vertex->blendWeights[2];
  vertex->blendIndices[3] = bone;
  vertex->blendWeights[3] = std::clamp(rest, 0.0f, 1.0f);
}

void ReadTextureNames(strSkinMesh* record, const aiScene* scene) {
  for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
    aiString path;
    const bool found = scene->mMaterials[m] &&
                       aiGetMaterialTexture(scene->mMaterials[m], aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS;
    if (!found) {
      Console.Printf("Skinmesh %s FAILED to get texture for material %u", record->szFileName, m);
      record->materialTextures.push_back(-1);
    } else if (record->textureNames.size() >= MAX_SKINMESH_TEXTURES) {
      Console.Printf("Skinmesh %s: no room for the texture of material %u", record->szFileName, m);
      record->materialTextures.push_back(-1);
    } else {
      record->materialTextures.push_back(static_cast<int32_t>(record->textureNames.size()));
      record->textureNames.emplace_back(path.C_Str(), std::min<size_t>(path.length, 255));
    }
  }
}

// The weights of the mesh's bones, or, for a mesh without bones, every
// vertex on the first bone whose node holds the mesh.
void ReadWeights(strSkinMesh* record, const aiMesh* mesh, uint32_t meshIndex, strSkinMeshPart* part) {
  const uint32_t vertices = static_cast<uint32_t>(part->vertices.size());
  if (mesh->mNumBones == 0) {
    uint32_t bone = 0;
    for (const auto& b : record->bones)
      if (std::find(b->meshes.begin(), b->meshes.end(), meshIndex) != b->meshes.end()) {
        bone = b->nIndex;
        break;
      }
    for (SkinVertex& v : part->vertices) {
      v.blendIndices[0] = bone;
      v.blendWeights[0] = 1.0f;
    }
    return;
  }
  const uint32_t indexCount = static_cast<uint32_t>(part->indices.size());
  for (unsigned b = 0; b < mesh->mNumBones; ++b) {
    const aiBone* meshBone = mesh->mBones[b];
    StrBone* bone = SkinMeshMgr.FindBone(record, meshBone->mName.C_Str(), false);
    // A weight is only ever given to a bone of the skeleton, so every index
    // a vertex holds stays inside the bone palette.
    if (!bone) {
      Console.PrintStr2("ERROR! Bone not found: ", meshBone->mName.C_Str());
      continue;
    }
    if (!bone->bHasOffset || indexCount > bone->nOffsetIndices) {
      bone->mOffset = Transposed(meshBone->mOffsetMatrix);
      bone->bHasOffset = true;
      bone->nOffsetIndices = indexCount;
    }
    for (unsigned w = 0; w < meshBone->mNumWeights; ++w) {
      const aiVertexWeight& weight = meshBone->mWeights[w];
      if (weight.mVertexId >= vertices) {
        Console.Print("Error: weight vertex id is bigger than mNumVertices!");
        continue;
      }
      AddWeight(&part->vertices[weight.mVertexId], bone->nIndex, weight.mWeight);
    }
  }
}

void ReadMesh(strSkinMesh* record, const aiMesh* mesh, uint32_t meshIndex, strSkinMeshPart* part) {
  part->nMaterial = mesh->mMaterialIndex;
  // The vertex buffer's byte count must fit in 32 bits.
  if (mesh->mNumVertices == 0 || mesh->mNumFaces == 0 || mesh->mNumVertices > UINT32_MAX / sizeof(SkinVertex)) {
    Console.Print("Empty mesh!");
    return;
  }
  part->vertices.assign(mesh->mNumVertices, SkinVertex{});
  if (!mesh->mNormals) Console.Printf("ERROR - %s - no vertex normals!", record->szFileName);
  if (!mesh->HasTextureCoords(0)) Console.Printf("ERROR - %s - no texture coords!", record->szFileName);
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    SkinVertex& v = part->vertices[i];
    SetFloat3(v.position, mesh->mVertices[i]);
    if (mesh->mNormals) SetFloat3(v.normal, mesh->mNormals[i]);
    if (mesh->mTangents && mesh->mBitangents) {
      SetFloat3(v.tangent, mesh->mTangents[i]);
      SetFloat3(v.binormal, mesh->mBitangents[i]);
    }
    if (mesh->HasTextureCoords(0)) {
      v.uv[0] = mesh->mTextureCoords[0][i].x;
      v.uv[1] = mesh->mTextureCoords[0][i].y;
    }
  }
  // Three indices a face; a point or line face would be read past its end.
  part->indices.reserve(3 * static_cast<size_t>(mesh->mNumFaces));
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    const aiFace& face = mesh->mFaces[f];
    if (face.mNumIndices != 3) continue;
    part->indices.insert(part->indices.end(), face.mIndices, face.mIndices + 3);
  }
  ReadWeights(record, mesh, meshIndex, part);
  if (FAILED(CreateFilledBuffer(gpu::BIND_VERTEX_BUFFER, part->vertices.data(),
                                static_cast<uint32_t>(part->vertices.size() * sizeof(SkinVertex)), &part->pVB)))
    Console.PrintStr2("FAILED to create skinmesh vertex buffer for ", record->szFileName);
  if (part->indices.empty()) {
    Console.PrintStr2("BRAK indeksow skinmesha ", record->szFileName);
    return;
  }
  if (FAILED(CreateFilledBuffer(gpu::BIND_INDEX_BUFFER, part->indices.data(),
                                static_cast<uint32_t>(part->indices.size() * sizeof(uint32_t)), &part->pIB)))
    Console.PrintStr2("FAILED to create skinmesh index buffer for ", record->szFileName);
}

// A key list with its first key at tick 0 and its last at duration - 1.
template <typename T, typename Key, typename Convert>
std::vector<AnimKey<T>> CopyKeys(const Key* keys, unsigned count, double duration, Convert convert) {
  std::vector<AnimKey<T>> out(count);
  for (unsigned k = 0; k < count; ++k) out[k] = {keys[k].mTime, convert(keys[k].mValue)};
  if (count == 0) return out;
  out.front().time = 0.0;
  out.back().time = duration - 1.0;
  return out;
}

// Reads the file whole into the kept bytes; false when there is none. The
// stream is unbuffered and read straight into the bytes, sized by the
// file's status: a stream buffer cost an allocation and a status call of
// its own for every file, and a copy of every byte.
bool ReadWholeFile(const char* fileName, std::vector<uint8_t>& bytes) {
  FilePtr file(os::OpenFile(fileName, "rb"));
  if (!file) return false;
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  os::StreamStatus status;
  // A byte more than the file holds: a read that fills the room shows a
  // file grown since (or one without a status), read on in more room.
  bytes.resize((os::GetStreamStatus(file.get(), status) ? status.size : 0) + 1);
  size_t size = 0;
  for (;;) {
    const size_t room = bytes.size() - size, n = std::fread(bytes.data() + size, 1, room, file.get());
    size += n;
    if (n < room) break;  // the end (or an error)
    bytes.resize(2 * bytes.size());
  }
  bytes.resize(size);
  return true;
}

// A new record at the head of the list, with the file's name and root transforms.
strSkinMesh& NewRecord(std::list<strSkinMesh>& records, const char* fileName, const aiScene* scene) {
  strSkinMesh& record = records.emplace_front();
  CopyLeft(record.szFileName, fileName, sizeof record.szFileName - 1);
  record.mRoot = AsGiven(scene->mRootNode->mTransformation);
  record.mInverseRoot = math::MatrixInverse(Transposed(scene->mRootNode->mTransformation));
  return record;
}

void ReleaseRecordBuffers(strSkinMesh& record) {
  for (strSkinMeshPart& part : record.meshes) {
    gpu::ReleaseAndNull(part.pVB);
    gpu::ReleaseAndNull(part.pIB);
  }
}

}  // namespace

const char* strSkinMesh::MeshTexture(uint32_t mesh) const {
  if (mesh >= meshes.size()) return "";
  const uint32_t material = meshes[mesh].nMaterial;
  // The names leave out materials without a texture, so a mesh finds its
  // texture through its material; by position it would take another's.
  if (material >= materialTextures.size() || materialTextures[material] < 0) return "";
  return textureNames[static_cast<size_t>(materialTextures[material])].c_str();
}

ESkinMeshMgr::ESkinMeshMgr()
    : m_pAnyFormat(std::make_unique<GameFileImporter>()), m_pXFiles(std::make_unique<GameFileImporter>()) {
  // Each read gathers the extensions of every loader the importer holds;
  // the .x files, nearly every model, go to one that holds only theirs.
  KeepLoadersFor(*m_pXFiles->importer, "x");
}

GameFileImporter& ESkinMeshMgr::ImporterFor(const char* fileName) {
  const bool x = HasExtension(fileName, "x") && m_pXFiles->importer->GetImporterCount() > 0;
  return x ? *m_pXFiles : *m_pAnyFormat;
}

ESkinMeshMgr::~ESkinMeshMgr() = default;

// The file's scene, or null after its log lines. Assimp reads the bytes the
// count look read; those it passes are kept, and the same bytes read again
// (a model that is its own animation file) pass without a second look and,
// through the .x importer, take the scene already read from them: the .x
// loader makes its scene of the bytes alone (another format's loader may
// name a node after the file).
const aiScene* ESkinMeshMgr::ReadScene(GameFileImporter& reader, const char* fileName) {
  Assimp::Importer& importer = *reader.importer;
  const bool found = ReadWholeFile(fileName, m_FileBytes);
  const bool kept = found && m_pSceneKeptBy == &reader && m_FileBytes == m_PassedBytes;
  const aiScene* scene = kept ? importer.GetScene() : nullptr;
  if (!kept) {
    FreeKeptScene();
    if (found && !PassCountLook(fileName)) return nullptr;
    if (found) reader.files->Lend(fileName, m_PassedBytes.data(), m_PassedBytes.size());  // else Assimp says why
    scene = importer.ReadFile(fileName, kImportFlags);
    reader.files->Forget();
    if (scene && &reader == m_pXFiles.get()) m_pSceneKeptBy = &reader;
  }
  if (!scene) {
    Console.PrintStr2("FAILED to read ", fileName);
    Console.Print(importer.GetErrorString());
    return nullptr;
  }
  if (importer.GetErrorString()[0]) Console.PrintStr2("Error string: ", importer.GetErrorString());
  if (!scene->mRootNode) {
    Console.PrintStr2("FAILED to read ", fileName);
    FreeKeptScene();
    importer.FreeScene();
    return nullptr;
  }
  return scene;
}

// Whether the file's bytes just read pass the count look, after its log
// lines when they do not; those that pass become the passed bytes. Assimp
// sizes its tables by the file's counts before reading what they count: a
// damaged count would ask for gigabytes.
bool ESkinMeshMgr::PassCountLook(const char* fileName) {
  if (m_FileBytes == m_PassedBytes) return true;
  if (const std::string problem = XCountThatCannotFit(m_FileBytes.data(), m_FileBytes.size()); !problem.empty()) {
    Console.PrintStr2("FAILED to read ", fileName);
    Console.Print(problem.c_str());
    return false;
  }
  std::swap(m_FileBytes, m_PassedBytes);
  return true;
}

// A scene read is freed when the record is made, unless it is kept for its
// bytes read again.
void ESkinMeshMgr::DoneWithScene(GameFileImporter& reader) {
  if (m_pSceneKeptBy != &reader) reader.importer->FreeScene();
}

void ESkinMeshMgr::FreeKeptScene() {
  if (m_pSceneKeptBy) m_pSceneKeptBy->importer->FreeScene();
  m_pSceneKeptBy = nullptr;
}

void ESkinMeshMgr::Init() { Console.RenderLoadingScreen(true); }

void ESkinMeshMgr::Release() { m_nDescriptions = 0; }

void ESkinMeshMgr::PreLoadWorld() {
  ReadAnimationDescriptions();
  Debug.LogTimeMeasure("  Timeof SkinMeshMgr.PreLoadWorld() == ");
  ReadNodeSubstitutes();
  Debug.LogTimeMeasure("  Timeof SkinMeshMgr.ReadNodeSubstitutes() == ");
  ReadAllAnims();
  Debug.LogTimeMeasure("  Timeof SkinMeshMgr.ReadAllAnims() == ");
}

// --- scripts ---

void ESkinMeshMgr::ReadAnimationDescriptions() {
  // Every world entry reads the script again; the table starts empty, or
  // each entry would add the same lines once more until the table is full.
  m_nDescriptions = 0;
  if (!FileMgr.OpenTextFile("GameData", "scripts\\animation_descriptions.txt")) return;
  char line[kScriptLine + 1];
  std::string model;
  bool haveModel = false;
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kScriptLine);
    if (IsKeyword(line, "model")) {
      model = GetLineValue(line);
      haveModel = true;
      continue;
    }
    if (!haveModel || !IsKeyword(line, "animation")) continue;
    StrAnimDescription& d = m_Descriptions[m_nDescriptions];
    d = StrAnimDescription{};
    CopyLeft(d.szFile, model.c_str(), sizeof d.szFile - 1);
    CopyLeft(d.szAnimation, GetWord(line, 1).c_str(), sizeof d.szAnimation - 1);
    float speed = static_cast<float>(std::atof(GetWord(line, 2).c_str()));
    // The length is the duration over the speed: a speed of 0 would make it
    // endless (a division by zero).
    if (speed == 0.0f) {
      Console.Printf("Animation %s of %s has speed 0, played at 1", d.szAnimation, d.szFile);
      speed = 1.0f;
    }
    d.bReversed = speed < 0.0f;
    d.fSpeed = std::min(std::fabs(speed), kMaxDescriptionSpeed);
    if (++m_nDescriptions == MAX_ANIMATION_DESCRIPTIONS) {
      Console.Print("MAX_ANIMATION_DESCRIPTIONS exceeded!");
      break;
    }
  }
  FileMgr.CloseTextFile();
}

void ESkinMeshMgr::ReadNodeSubstitutes() {
  m_nSubstitutes = 0;  // read again at every world entry, as the descriptions
  if (!FileMgr.OpenTextFile("GameData", "scripts\\node_substitutes.txt")) {
    Console.Print("Cannot find node_substitutes.txt script!");
    return;
  }
  char line[kScriptLine + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLine(line, kScriptLine);
    if (line[0] == '/') continue;
    const std::string a = GetWord(line, 0), b = GetWord(line, 1);
    if (a.empty() || b.empty()) continue;
    if (m_nSubstitutes + 2 > MAX_NODE_SUBSTITUTES) {
      Console.Print("MAX_NODE_SUBSTITUTES EXCEEDED!");
      break;
    }
    for (const auto& [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      StrNodeSubstitute& s = m_Substitutes[m_nSubstitutes++];
      CopyLeft(s.szFrom, from->c_str(), sizeof s.szFrom - 1);
      CopyLeft(s.szTo, to->c_str(), sizeof s.szTo - 1);
    }
  }
  FileMgr.CloseTextFile();
}

const StrAnimDescription* ESkinMeshMgr::FindDescription(const char* file, const char* animation) const {
  for (uint32_t i = 0; i < m_nDescriptions; ++i)
    if (CompareNoCase(m_Descriptions[i].szFile, file) == 0 &&
        CompareNoCase(m_Descriptions[i].szAnimation, animation) == 0)
      return &m_Descriptions[i];
  return nullptr;
}

const char* ESkinMeshMgr::FindNodeSubstitute(const char* name) const {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < m_nSubstitutes; ++i)
    if (CompareNoCase(m_Substitutes[i].szFrom, name) == 0) return m_Substitutes[i].szTo;
  return nullptr;
}

// --- records ---

strSkinMesh* ESkinMeshMgr::FindModel(const char* fileName) {
  if (!fileName) return nullptr;
  for (strSkinMesh& record : m_Records)
    if (CompareNoCase(record.szFileName, fileName) == 0) return &record;
  return nullptr;
}

strSkinMesh* ESkinMeshMgr::FindAnimation(const char* name) {
  if (!name || !name[0]) return nullptr;
  for (strSkinMesh& record : m_Records)
    if (record.bAnimation && CompareNoCase(record.szName, name) == 0) return &record;
  return nullptr;
}

StrBone* ESkinMeshMgr::FindBone(strSkinMesh* record, const char* name, bool allowSubstitute) {
  if (!record || !name) return nullptr;
  const char* stripped = StripMixamoPrefix(name);
  auto find = [record](const char* wanted) -> StrBone* {
    for (const auto& bone : record->bones)
      if (CompareNoCase(bone->szName, wanted) == 0) return bone.get();
    return nullptr;
  };
  if (StrBone* bone = find(stripped)) return bone;
  if (!allowSubstitute) return nullptr;
  const char* substitute = FindNodeSubstitute(stripped);
  return substitute ? find(StripMixamoPrefix(substitute)) : nullptr;
}

strSkinMesh* ESkinMeshMgr::GetModel(const char* fileName) {
  if (!fileName || !fileName[0]) return nullptr;
  if (strSkinMesh* found = FindModel(fileName); found && !found->bAnimation) return found;
  GameFileImporter& reader = ImporterFor(fileName);
  const aiScene* scene = ReadScene(reader, fileName);
  if (!scene) return nullptr;
  if (scene->mNumMeshes == 0) {
    Console.Printf("ERROR: %s -  has NO meshes!", fileName);
    DoneWithScene(reader);
    return nullptr;
  }
  // The record holds at most 256 meshes, and a vertex names one of 128
  // bone matrices: a bigger model would be drawn from tables it overruns.
  if (scene->mNumMeshes > MAX_SKINMESH_MESHES) {
    Console.Printf("ERROR: %s - %u meshes, more than %d!", fileName, scene->mNumMeshes, MAX_SKINMESH_MESHES);
    DoneWithScene(reader);
    return nullptr;
  }
  strSkinMesh& record = NewRecord(m_Records, fileName, scene);
  if (!AddBones(&record, scene->mRootNode, nullptr)) {
    Console.Printf("ERROR: %s - more than %d bones!", fileName, MAX_BONES);
    m_Records.pop_front();
    DoneWithScene(reader);
    return nullptr;
  }
  ReadTextureNames(&record, scene);
  record.meshes.resize(scene->mNumMeshes);
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) ReadMesh(&record, scene->mMeshes[i], i, &record.meshes[i]);
  LoadSockets(&record);
  DoneWithScene(reader);
  return &record;
}

void ESkinMeshMgr::LoadSockets(strSkinMesh* record) {
  for (StrSkinSocket& socket : record->sockets) socket = StrSkinSocket{};
  const char* slash = std::strrchr(record->szFileName, '\\');
  if (!slash) return;
  const std::string folder(record->szFileName, static_cast<size_t>(slash - record->szFileName));
  FilePtr stream(os::OpenFile(folder + "\\sockets.txt", "rt"));
  if (!stream) return;
  char line[kSocketLine + 1];
  int used = 0;
  while (!std::feof(stream.get()) && !std::ferror(stream.get())) {
    ReadStreamLine(stream.get(), line, kSocketLine);
    const std::string name = GetWord(line, 0), boneName = GetWord(line, 1);
    if (name.empty()) continue;
    const StrBone* bone = FindBone(record, boneName.c_str(), false);
    if (!bone) {
      Console.Printf("LoadSockets: Cannot find bone %s for %s", boneName.c_str(), record->szFileName);
      continue;
    }
    if (used == MAX_SKINMESH_SOCKETS) {
      Console.PrintStr2("MAX_SKINMESH_SOCKETS EXCEEDED for ", record->szFileName);
      break;
    }
    StrSkinSocket& socket = record->sockets[used++];
    socket.bUsed = true;
    CopyLeft(socket.szName, name.c_str(), sizeof socket.szName - 1);
    CopyLeft(socket.szBone, boneName.c_str(), sizeof socket.szBone - 1);
    socket.pBone = bone;
    float* values[] = {&socket.offset.x, &socket.offset.y, &socket.offset.z,
                       &socket.angles.x, &socket.angles.y, &socket.angles.z};
    for (int i = 0; i < 6; ++i) *values[i] = static_cast<float>(std::atof(GetWord(line, 2 + i).c_str()));
  }
}

// --- animation files ---

void ESkinMeshMgr::ReadAllAnims() {
  for (const os::FindEntry& entry : os::FindFiles(std::string(kAnimationFolder) + "\\*.x")) {
    if (entry.directory || entry.name[0] == '.') continue;
    char path[512];
    std::snprintf(path, sizeof path, "%s\\%s", kAnimationFolder, entry.name.c_str());
    ReadAnimationFile(path);
  }
}

void ESkinMeshMgr::ReadAnimationFile(const char* fileName) {
  if (!fileName) return;
  if (const strSkinMesh* found = FindModel(fileName)) {
    if (found->bAnimation) Console.Print("Znaleziono istniejacy mesh z animacja: exit.");
    return;
  }
  if (std::strlen(fileName) < kMinAnimationName) return;
  GameFileImporter& reader = ImporterFor(fileName);
  const aiScene* scene = ReadScene(reader, fileName);
  if (!scene) return;
  if (scene->mNumAnimations == 0 || !scene->mAnimations || !scene->mAnimations[0]) {
    Console.Printf("ERROR: %s -  has NO animations!", fileName);
    DoneWithScene(reader);
    return;
  }
  strSkinMesh& record = NewRecord(m_Records, fileName, scene);
  record.bAnimation = true;
  CopyLeft(record.szName, FileTitle(fileName).c_str(), sizeof record.szName - 1);
  AddBones(&record, scene->mRootNode, nullptr);

  if (scene->mNumAnimations > 1) {
    Console.Printf("ERROR! more than 1 animations in file %s", fileName);
    LogErrorf("ERROR! more than 1 animations in file %s", fileName);
  }
  const aiAnimation* animation = scene->mAnimations[0];
  const double duration = animation->mDuration;
  record.dDuration = duration;
  record.dTicksPerSecond = animation->mTicksPerSecond;
  record.dTicks = animation->mTicksPerSecond > kNoTicks ? animation->mTicksPerSecond : duration * 0.5;
  if (const StrAnimDescription* d = FindDescription(fileName, animation->mName.C_Str())) {
    record.fSpeed = d->fSpeed;
    record.bReversed = d->bReversed;
  }
  CopyLeft(record.szName, animation->mName.C_Str(), sizeof record.szName - 1);
  const double rate = record.fSpeed * record.dTicks;
  record.fLength = rate > 0.0 ? static_cast<float>(duration / rate) : 0.0f;

  if (animation->mNumChannels == 0) {
    Console.Printf("ERROR: no dwNumChannels in animation %s for %s", record.szName, fileName);
    record.szName[0] = 0;
    record.fLength = 0.0f;
  } else {
    record.channels.resize(animation->mNumChannels);
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      const aiNodeAnim* source = animation->mChannels[c];
      const StrBone* bone = source ? FindBone(&record, source->mNodeName.C_Str(), false) : nullptr;
      if (!bone) {
        Console.Printf("ERROR: animation %s cannot find bone %s", record.szName,
                       source ? source->mNodeName.C_Str() : "");
        continue;
      }
      StrAnimChannel& channel = record.channels[c];
      CopyLeft(channel.szNodeName, StripMixamoPrefix(source->mNodeName.C_Str()), sizeof channel.szNodeName - 1);
      channel.nBone = bone->nIndex;
      channel.positions = CopyKeys<math::Float3>(source->mPositionKeys, source->mNumPositionKeys, duration, ToFloat3);
      channel.scalings = CopyKeys<math::Float3>(source->mScalingKeys, source->mNumScalingKeys, duration, ToFloat3);
      channel.rotations = CopyKeys<math::Quaternion>(
          source->mRotationKeys, source->mNumRotationKeys, duration,
          [](const aiQuaternion& q) { return math::Quaternion{q.x, q.y, q.z, q.w}; });
    }
  }
  DoneWithScene(reader);
  Console.AddLoadingProgress(kAnimationLoadingSteps);
}

void ESkinMeshMgr::FreeAll() {
  for (strSkinMesh& record : m_Records) ReleaseRecordBuffers(record);
  m_Records.clear();
  FreeKeptScene();
}
