#pragma once
// The static mesh manager: one record per mesh file, shared by every object
// that shows it, with its vertices, subsets (one per texture), GPU buffers,
// bounds, level-of-detail meshes and creation parameters.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "platform/gpu/context.h"
#include "platform/math/vector.h"

// The vertex of every static mesh, of the mesh cache and of the building
// files: 14 floats, no padding.
struct AR_VERTEX {
  math::Float3 position;  // POSITION, byte 0
  math::Float3 normal;    // NORMAL, byte 12
  float u = 0.0f, v = 0.0f;  // TEXCOORD, byte 24
  math::Float3 tangent;   // TANGENT, byte 32
  math::Float3 binormal;  // BINORMAL, byte 44
};
static_assert(sizeof(AR_VERTEX) == 56);

constexpr int kMaxSubsets = 256;
constexpr int kMaxMaterials = 255;
constexpr int32_t kNoLodSubset = 256;  // a subset without counterpart in a LOD mesh

// A part of the physics library kept with a mesh (its triangle array, the
// shape over it); the physics layer derives from this, the record owns it.
struct MeshPhysicsPart {
  virtual ~MeshPhysicsPart() = default;
};

// One collision vertex: x, y, z and a zero, 16-byte aligned.
struct alignas(16) PhysVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

struct StrCreationParams {
  char szWildcard[256] = {};  // searched for inside mesh file names
  int32_t iPhysicsType = 0;   // 0 none, 1 box, 2 cylinder, 3 sphere, 4+ the shape of szPhysicsSource
  float fPhysicsMass = 0.0f;  // never negative
  char szPhysicsSource[256] = {};
};

struct StrMeshLod {
  bool bUsed = false;
  char szPrefab[256] = {};  // the mesh file name the entry applies to
  char szLod1[256] = {};    // empty: none
  int32_t iLod1Distance = 40;
  char szLod2[256] = {};
  int32_t iLod2Distance = 100;
};

struct strMesh {
  int32_t iSlot = 0;          // 0..4599
  char szFileName[256] = {};  // as asked for; compared without regard to case
  size_t nNameKey = 0;        // MeshNameKey(szFileName), set with it
  bool bCenter = false;       // the bounding-box centre was moved to the origin
  bool bFromArd = false;      // read from the binary cache of a source file
  strMesh* pLod1 = nullptr;   // coarser meshes of the same table, or null
  strMesh* pLod2 = nullptr;
  float fLod1Distance = 0.0f, fLod2Distance = 0.0f;  // metres
  const StrCreationParams* pCreationParams = nullptr;
  // Per subset, the subset of pLod1 (pLod2) with the same texture, or 256.
  int32_t iLod1Subset[kMaxSubsets] = {};
  int32_t iLod2Subset[kMaxSubsets] = {};

  // The materials of the source file: name and texture file.
  std::vector<std::string> szMaterialName, szMaterialTexture;
  int32_t dwMaterials = 0;

  int32_t dwSubsets = 0;
  std::vector<std::string> szSubsetTexture;  // one per subset: its identity
  // Per subset: first vertex and vertex count, first triangle and triangle
  // count. A subset's indices are relative to its first vertex.
  int32_t dwSubsetVertexStart[kMaxSubsets] = {};
  int32_t dwSubsetVertexCount[kMaxSubsets] = {};
  int32_t dwSubsetFaceStart[kMaxSubsets] = {};
  int32_t dwSubsetFaceCount[kMaxSubsets] = {};

  std::unique_ptr<AR_VERTEX[]> pArVertex;
  int32_t dwVertices = 0;
  std::unique_ptr<uint32_t[]> pIndices;  // three per triangle
  int32_t dwIndices = 0;                 // the number of triangles

  gpu::Buffer* pVB = nullptr;  // owned
  gpu::Buffer* pIB = nullptr;
  int32_t dwSubsetDraws[kMaxSubsets] = {};  // this frame's draws per subset
  bool bDrawnThisFrame = false;

  // A merged building mesh as the building worker stages it; the main
  // thread's upload takes it over into the fields above.
  int32_t dwMTVertices = 0;
  std::unique_ptr<AR_VERTEX[]> pMTArVertex;
  int32_t dwMTFaces = 0;
  std::unique_ptr<uint32_t[]> pMTIndices;  // three per triangle, relative to the subset's first vertex
  int32_t dwMTSubsetVertexStart[kMaxSubsets] = {};
  int32_t dwMTSubsetVertexCount[kMaxSubsets] = {};
  int32_t dwMTSubsetFaceStart[kMaxSubsets] = {};
  int32_t dwMTSubsetFaceCount[kMaxSubsets] = {};
  int32_t dwMTSubsets = 0;

  // Collision arrays (CreateVerticesAndIndices): absolute indices.
  int32_t dwPhysVertices = 0, dwPhysFaces = 0;
  std::vector<PhysVertex> pPhysVertices;
  std::vector<uint32_t> pPhysIndices;
  // Built by the physics layer on first use; the shape goes first.
  std::unique_ptr<MeshPhysicsPart> pPhysMeshInterface;
  std::unique_ptr<MeshPhysicsPart> pPhysShape;

  // Per subset, from the subset texture's description and registration.
  bool bTransparent[kMaxSubsets] = {};
  bool bTranslucent[kMaxSubsets] = {};
  int32_t hSubsetTexture[kMaxSubsets] = {};

  math::Float3 vMin, vMax;  // bounds of all vertices
  math::Float3 vCenter;     // always the origin
  float fRadius = 0.0f;     // the largest distance of a vertex from the origin
};

// Holds a vertex buffer that replaces a mesh's own in a draw.
struct VertexBufferHolder {
  gpu::Buffer* pVB = nullptr;
};

struct BuildingMarker;

class EMeshMgr {
 public:
  static constexpr int kMaxMeshes = 4600;
  static constexpr int kMaxLods = 2048;
  static constexpr int kMaxCreationParams = 512;
  const int32_t m_iArdVersion = 14;  // of the mesh cache

  virtual ~EMeshMgr();

  // Engine start: reads "scripts\creation_params.txt", then "scripts\mesh_lods.txt".
  void Init();
  void Release();  // DeleteAllMeshes
  void DeleteAllMeshes();

  // The loaded record of the file, reading it when new (with its LODs);
  // null for an empty name, a full table or a file that cannot be read.
  strMesh* GetMesh(const char* fileName);
  // The loaded record of the file; nothing is loaded.
  strMesh* FindMesh(const char* fileName);
  // Claims the first free slot: a fresh record holding its slot index, null
  // when all are used. Safe to call from the building worker too.
  strMesh* AllocMesh();
  void DeleteMesh(strMesh* mesh);
  // Releases the GPU buffers (before a record is filled again).
  void ReleaseMeshBuffers(strMesh* mesh);

  // Cache or source, as the cache's age and the console variables decide.
  bool ReadMesh(const char* fileName, strMesh* mesh);
  // The welding result of one subset, reordered for the vertex cache.
  void OptimizeSubset(strMesh* mesh, int subset, AR_VERTEX* vertices);
  // The GPU buffers and, with bPhysics, the collision arrays.
  void CreateVideoObjects(strMesh* mesh, bool bPhysics);

  const StrCreationParams* GetCreationParams(HOBJECT object) const;
  // The first entry whose pattern occurs in the name; null for an empty name.
  const StrCreationParams* FindCreationParams(const char* fileName) const;
  void LoadLods(strMesh* mesh);

  // Draws one subset; returns its triangle count (0 when nothing is drawn).
  int DrawSubset(gpu::DeviceContext* context, strMesh* mesh, int subset, const VertexBufferHolder* holder = nullptr);
  // Publishes the frame's unique meshes and subsets and clears the counters.
  void UpdateRenderStats();

  // A building's merged mesh: the building worker begins it, adds every
  // part (its mesh, or its first LOD, moved by `toDisplay` from the part's
  // space into the display object's, grouped by texture) and ends it in
  // memory, reading no engine object; the main thread's CheckIfRebuild
  // uploads it and puts it on the display object. Each refuses (false,
  // nothing done) a marker that is not in the state it expects.
  bool BeginAddingMeshes(BuildingMarker* marker);
  bool AddMesh(BuildingMarker* marker, const strMesh* mesh, const Matrix4x4& toDisplay);
  bool EndAddingMeshes(BuildingMarker* marker);
  void CheckIfRebuild(BuildingMarker* marker);

  int32_t CreationParamsCount() const { return m_nCreationParams; }
  const StrMeshLod& Lod(int i) const { return m_Lods[i]; }

 private:
  void ReadCreationParams();
  void ReadMeshLods();
  void LoadLod(strMesh* mesh, int level);
  // Frees the slot of a record whose file could not be read; the record,
  // made fresh, is kept for the next claim.
  void FreeUnreadMesh(strMesh* mesh);
  void LockAlloc();
  void UnlockAlloc();

  std::vector<StrMeshLod> m_Lods = std::vector<StrMeshLod>(kMaxLods);
  std::vector<StrCreationParams> m_CreationParams = std::vector<StrCreationParams>(kMaxCreationParams);
  int32_t m_nCreationParams = 0;
  std::atomic_flag m_AllocFlag;
  std::atomic<strMesh*> m_pMeshes[kMaxMeshes] = {};
  // No slot from here up has held a mesh: a lookup of a new file walked
  // all 4,600 slots.
  std::atomic<int> m_nSlotsEnd = 0;
  // A fresh record for the next claim (under m_AllocFlag): a file that is
  // missing cost a new 12.5 KB record and its delete at every lookup.
  std::unique_ptr<strMesh> m_pSpare;
};

extern EMeshMgr MeshMgr;

// The collision arrays of the record: positions and absolute indices.
void CreateVerticesAndIndices(strMesh* mesh);
// A default-usage buffer of the bind kind holding the bytes, on the
// program's device; E_FAIL (and null) without a device.
HRESULT CreateFilledBuffer(uint32_t bind, const void* data, uint32_t bytes, gpu::Buffer** buffer);
// Every subset of the object's mesh becomes a user of its texture; the
// texture's description gives the subset its transparency flags.
void RegisterSubsetTextures(HOBJECT object);
