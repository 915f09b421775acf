#pragma once
// The skinned-mesh manager: every model file (meshes with bone weights, the
// skeleton, texture names, sockets) and every animation file is read once
// through Assimp into a record that all skinned objects share; models on
// demand, the animation files with their descriptions and the bone-name
// substitutes when a world is prepared. Leaving the world frees them all.
// Main thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/orientation.h"
#include "platform/math/vector.h"
#include "render/shader_slots.h"

struct GameFileImporter;
struct aiScene;
namespace gpu {
class Buffer;
}

constexpr int MAX_BONES = 128;
constexpr int MAX_SKINMESH_MESHES = 256;
constexpr int MAX_SKINMESH_TEXTURES = 256;
constexpr int MAX_SKINMESH_SOCKETS = 64;
constexpr int MAX_ANIMATION_DESCRIPTIONS = 256;
constexpr int MAX_NODE_SUBSTITUTES = 32;
constexpr uint16_t kNoBone = 0xFFFF;
static_assert(MAX_BONES == kBoneMatrices);

// One node of a file's node tree.
struct StrBone {
  char szName[256] = {};  // without a leading "mixamorig_"
  Matrix4x4 mOffset = math::MatrixIdentity();  // mesh space to bone space, once a mesh bone names it
  // The node transformation transposed; animation steps overwrite it for
  // the bones they drive, and every instance of the model reads it.
  Matrix4x4 mLocal = math::MatrixIdentity();
  Matrix4x4 mSkinning = math::MatrixIdentity();  // the bind global transform: local x the parents' locals
  Matrix4x4 mNode = math::MatrixIdentity();      // the node transformation transposed, kept
  bool bHasOffset = false;
  uint32_t nOffsetIndices = 0;  // index count of the mesh that gave the offset
  StrBone* pParent = nullptr;
  std::vector<StrBone*> children;
  std::vector<uint32_t> meshes;  // the node's mesh indices
  uint16_t nIndex = 0;           // in the record's bones
};

// One line of a model's "sockets.txt".
struct StrSkinSocket {
  bool bUsed = false;
  char szName[64] = {};
  char szBone[256] = {};
  const StrBone* pBone = nullptr;
  math::Float3 offset;
  math::Float3 angles;  // degrees
};

template <typename T>
struct AnimKey {
  double time = 0.0;  // ticks
  T value;
};

// One animated node of an animation file.
struct StrAnimChannel {
  char szNodeName[64] = {};  // without "mixamorig_"; empty when the file's skeleton lacks it
  uint16_t nBone = kNoBone;  // in the animation file's own skeleton
  std::vector<AnimKey<math::Float3>> positions;
  std::vector<AnimKey<math::Quaternion>> rotations;
  std::vector<AnimKey<math::Float3>> scalings;
};

// One "animation" line of "scripts\animation_descriptions.txt".
struct StrAnimDescription {
  char szFile[256] = {};
  char szAnimation[256] = {};
  float fSpeed = 1.0f;  // absolute, at most 100
  bool bReversed = false;
};

struct StrNodeSubstitute {
  char szFrom[64] = {};
  char szTo[64] = {};
};

// One mesh of a model: 88-byte vertices, 32-bit indices, and their buffers.
struct strSkinMeshPart {
  uint32_t nMaterial = 0;
  gpu::Buffer* pVB = nullptr;
  gpu::Buffer* pIB = nullptr;
  std::vector<SkinVertex> vertices;
  std::vector<uint32_t> indices;
};

// A model or an animation file.
struct strSkinMesh {
  char szFileName[256] = {};  // the key, compared without regard to case
  bool bAnimation = false;
  char szName[256] = {};  // an animation record's animation name
  std::vector<StrAnimChannel> channels;
  double dDuration = 0.0;        // ticks, as the file gives it
  double dTicksPerSecond = 0.0;  // as the file gives it (0 when it has none)
  double dTicks = 0.0;           // the ticks per second playback uses
  float fSpeed = 1.0f;           // the description's
  float fLength = 0.0f;          // seconds of playback
  bool bReversed = false;
  // The diffuse textures, in material order (materials without one left
  // out), and per material the index of its texture there, or -1.
  std::vector<std::string> textureNames;
  std::vector<int32_t> materialTextures;
  std::vector<strSkinMeshPart> meshes;
  std::vector<std::unique_ptr<StrBone>> bones;  // creation order: parents first, the root at 0
  uint16_t nNeck = kNoBone, nLeftEye = kNoBone, nRightEye = kNoBone;
  StrSkinSocket sockets[MAX_SKINMESH_SOCKETS];
  Matrix4x4 mInverseRoot = math::MatrixIdentity();  // the inverse of the transposed root transformation
  Matrix4x4 mRoot = math::MatrixIdentity();         // the root node transformation as the file gives it
  float eyeParams[4] = {};  // set per character model by the people manager

  // The texture of the mesh's material, or "" when it has none.
  const char* MeshTexture(uint32_t mesh) const;
};

class ESkinMeshMgr {
 public:
  // The importer is made here and lives for the run; no file is touched.
  ESkinMeshMgr();
  ~ESkinMeshMgr();

  // Engine start-up: redraws the loading screen. Release: forgets the
  // animation descriptions.
  void Init();
  void Release();
  // World preparation: the descriptions, the substitutes, then every
  // animation file of "prefabs\models\animations".
  void PreLoadWorld();
  void ReadAnimationDescriptions();
  void ReadNodeSubstitutes();
  void ReadAllAnims();
  void ReadAnimationFile(const char* fileName);
  // The model of the file, read when new; null when it cannot be had.
  strSkinMesh* GetModel(const char* fileName);
  // The newest record of the file (model or animation), or null.
  strSkinMesh* FindModel(const char* fileName);
  // The newest animation record of the name (without regard to case); null
  // for an empty name.
  strSkinMesh* FindAnimation(const char* name);
  // The bone of the name without its "mixamorig_" prefix (without regard to
  // case), else, when allowed, the bone of its substitute; null for none.
  StrBone* FindBone(strSkinMesh* record, const char* name, bool allowSubstitute);
  // The "to" name of the first pair whose "from" is the name, or null.
  const char* FindNodeSubstitute(const char* name) const;
  // World leave: every record with its buffers.
  void FreeAll();
  // Every record, newest first.
  const std::list<strSkinMesh>& Records() const { return m_Records; }

  StrAnimDescription m_Descriptions[MAX_ANIMATION_DESCRIPTIONS];
  uint32_t m_nDescriptions = 0;
  StrNodeSubstitute m_Substitutes[MAX_NODE_SUBSTITUTES];
  uint32_t m_nSubstitutes = 0;

 private:
  const StrAnimDescription* FindDescription(const char* file, const char* animation) const;
  void LoadSockets(strSkinMesh* record);
  GameFileImporter& ImporterFor(const char* fileName);
  const aiScene* ReadScene(GameFileImporter& reader, const char* fileName);
  bool PassCountLook(const char* fileName);
  void DoneWithScene(GameFileImporter& reader);
  void FreeKeptScene();

  std::list<strSkinMesh> m_Records;  // newest first
  // Every loader Assimp has; and for the ".x" files, only the loaders that
  // can claim them (empty when there is none: the other takes them).
  std::unique_ptr<GameFileImporter> m_pAnyFormat;
  std::unique_ptr<GameFileImporter> m_pXFiles;
  std::vector<uint8_t> m_FileBytes;   // the file read, kept from read to read
  std::vector<uint8_t> m_PassedBytes; // the last bytes the count look passed
  GameFileImporter* m_pSceneKeptBy = nullptr;  // holds the scene of the passed bytes, if any
};

extern ESkinMeshMgr SkinMeshMgr;
