#pragma once
// The terrain: the vertex grid of the terrain file, the ground queries, the
// collision sectors in the physics world, and the steps of its meshes,
// textures, coverage stamps and deformation around world entry and leave.
//
// The grid is centred on the world origin with 1.0 between vertices:
// column i lies at x = i - floor(W/2), row j at z = j - floor(L/2); vertex
// (i, j) is element j*W + i of each array.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/object.h"
#include "platform/math/vector.h"

namespace gpu {
class Buffer;
class DeviceContext;
class RenderTargetView;
class ShaderResourceView;
class Texture2D;
}
namespace math {
struct Matrix;
}
struct strTexture;
class btHeightfieldTerrainShape;
class SaveStream;

// The first block of the terrain file, kept as read. Only the spacing is
// used; the rest holds what the file's writer put there.
struct TerrainSettings {
  int32_t nValue0 = 0;
  float fValue4 = 0.2f;
  float fValue8 = 1000.0f;
  float fValue12 = 1000.0f;
  float fSpacing = 4.0f;  // between neighbouring vertices, read by GetCell
  uint8_t bValue20 = 1;
  uint8_t padding21[3] = {};
  int32_t nValue24 = 0;
  int32_t nValue28 = 0;
  char szTexture1[256] = "sand_grass01.tga";
  float fValue288 = 10.0f;
  char szTexture2[256] = "soil01.tga";
  char szTexture3[256] = "stone_big01.tga";
  char szTexture4[256] = "terrain01_rock.tga";
  float fValues1060[4] = {10.0f, 10.0f, 10.0f, 10.0f};
  float fValue1076 = 0.5f;
  float fValue1080 = 0.5f;
  char szName[16] = {};  // "ter%i", set once by ETerrain::Construct
};
static_assert(sizeof(TerrainSettings) == 1100 && offsetof(TerrainSettings, fSpacing) == 16);

// Frees a block of heights made with the 16-byte alignment the library's
// heightfield reads.
struct AlignedHeightsFree {
  void operator()(float* heights) const;
};
using AlignedHeights = std::unique_ptr<float[], AlignedHeightsFree>;

// One collision sector of 128 x 128 vertex cells: a static body whose
// heightfield is coarse (65 x 65 samples, every second vertex) or detailed
// (513 x 513, four samples per vertex spacing) where wheels press the ground.
// Sector (sc, sr) covers vertex columns 128 sc .. 128 sc + 128 and rows
// 128 sr .. 128 sr + 128; detailed sample (sx, sz) is element sz*513 + sx.
struct TerrainSector {
  btDefaultMotionState* pMotionState = nullptr;
  AlignedHeights pHeights;            // what the shape reads, rows along z
  std::unique_ptr<float[]> pBase;     // detailed only: the undeformed heights
  std::unique_ptr<uint8_t[]> pTouch;  // detailed only: 1 = pressed this frame
  bool bTouched = false;              // a touch byte was set this frame (ETerrain::NoteTouched)
  uint32_t dwSamples = 0;             // 263169 once detailed, else 0
  // The depression of every detailed sample in 1/255 units; made the first
  // time the sector is detailed (or by a terrain save) and kept while coarse.
  std::unique_ptr<int8_t[]> pDeformation;
  btHeightfieldTerrainShape* pShape = nullptr;
  btRigidBody* pBody = nullptr;  // null when the first shape failed
  math::Float3 vMin, vMax;       // bounds of the coarse samples
  bool bDetailed = false;
  bool bWanted = false;
};

// One coverage stamp queued for the frame's render step.
struct CoverageStamp {
  uint8_t kind = 0;             // 0..9, see ETerrain::StampOf
  math::Float3 position;        // world centre; y is not read
  math::Float3 direction;       // the stamp faces it in x, z
  float value = 0.0f;           // what the stamp writes, as the shader reads it
};
constexpr uint32_t MAX_POKRYCIE_KOLEJKA = 96;

// What tests can make fail in the terrain (none by default).
struct TerrainFaults {
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  enum class Array { None, Positions, Colours, Colours2, Normals };
  Array failingArray = Array::None;  // its allocation fails on the next load
  uint32_t dwShapeOfSector = kNone;        // its first shape cannot be made
  uint32_t dwMotionStateOfSector = kNone;  // its motion state cannot be made
};

// One vertex of the terrain meshes, in the order of the renderer's
// g_pTerrain2VertexLayout.
struct TerrainVertex {
  math::Float3 vPos;     // y with the mesh's offset
  math::Float3 vNormal;
  math::Float4 vColour;   // layers 1..3 and alpha, damped in fields
  math::Float4 vColour2;  // layers 4..6 and alpha, damped in fields
  math::Float4 vFieldWeights;  // fallow, ploughed, cultivated, sown
  math::Float3 vTex;           // u, v in the window (near meshes) and the spray mark
};
static_assert(sizeof(TerrainVertex) == 84 && offsetof(TerrainVertex, vTex) == 72);

// The vertex count and the triangles (far and environment meshes) or
// indices (near meshes) of a mesh array.
struct TerrainMeshCounts {
  uint32_t dwVertices = 0;
  uint32_t dwElements = 0;
};

// A CPU mesh array of fixed capacity: the worker builds into it, the
// take-over uploads it whole and copies the build counts to the render ones.
struct TerrainMesh {
  TerrainMesh(uint32_t vertices, uint32_t indices) : dwVertexCapacity(vertices), dwIndexCapacity(indices) {}
  const uint32_t dwVertexCapacity;
  const uint32_t dwIndexCapacity;
  std::unique_ptr<TerrainVertex[]> pVertices;  // made once, kept until exit
  std::unique_ptr<uint32_t[]> pIndices;
  TerrainMeshCounts Build, Render;
  uint32_t VertexBytes() const { return dwVertexCapacity * static_cast<uint32_t>(sizeof(TerrainVertex)); }
  uint32_t IndexBytes() const { return dwIndexCapacity * static_cast<uint32_t>(sizeof(uint32_t)); }
};

// What the worker reads of the frame. The main thread publishes a copy each
// frame; a rebuild works from one copy, never from the live camera.
struct TerrainView {
  math::Float3 vCamera;
  float fFar = 0.0f;  // the camera's far distance
  math::Float3 vPlayer;
  float fQualitySlider = -1.0f;
  bool bFastRender = false;
  bool bQuit = false;
};

class TerrainViewSnapshot {
 public:
  void Publish(const TerrainView& view);
  TerrainView Read() const;

 private:
  mutable std::mutex m_Lock;
  TerrainView m_View;
};

class ETerrain {
 public:
  static constexpr uint32_t kSectorCells = 128;
  static constexpr uint32_t kCoarseSide = 65;
  static constexpr uint32_t kDetailedSide = 513;
  static constexpr uint32_t kDetailedSamples = kDetailedSide * kDetailedSide;
  // The physics world spans +-4400 in x and z.
  static constexpr uint32_t kLargestSide = 8801;
  static constexpr uint32_t kSectorRecordBytes = 163508;  // the file's sector records, read past
  static constexpr uint32_t kNewSector = 1;  // the rebuild request of a sector change
  // The world frame at which a loaded world's deformation and sectors are
  // settled: the load's rebuild result is dropped and the selection forced.
  static constexpr uint32_t kSettledWorldFrame = 44;

  // Names the settings "ter%i" with a random number 0..999; once at start-up.
  void Construct();

  // --- world entry and leave ---
  // Before the world file is read, which may name the terrain again.
  void ClearName();
  // Loads the named terrain file, then makes its buffers, textures, stamps
  // and near buffers.
  void OnEnterWorld();
  // Frees everything of the world; the workers have stopped.
  void OnLeaveWorld();
  // Reads "data\terrain\<m_szName>.bin", then the texture description and
  // the sectors. A file that cannot be opened or whose blocks do not fit
  // it is refused ("Failed to load terrain <name>"): no grid, no sectors.
  bool LoadTerrainFile();
  // The four vertex arrays go, W and L become 0.
  void FreeData();
  // Once per frame: the frame-44 gate of the rebuild words, then the
  // detailed-sector selection while no rebuild is pending.
  void Update();
  // The camera jumped (a cutscene's cut): the frame's remembered camera and
  // sector are forgotten, so the next updates ask the worker to rebuild
  // around it. Main thread; the sector is forgotten only once no rebuild is
  // pending, when the worker no longer reads it.
  void ForgetCameraPosition();

  // --- ground queries (main thread) ---
  // The cell whose first corner is the vertex at (column, row); false
  // outside the grid (and on its last row or column), outputs untouched.
  bool GetCell(const math::Float3& point, uint32_t* column, uint32_t* row) const;
  // The height of the cell's first corner, not interpolated; false for a
  // null pointer or outside the grid.
  bool GetHeight(const math::Float3* point, float* height) const;
  // The softness 0..1 of the ground under a wheel: a field 0.95, water or
  // an object 0.95, the terrain its dominant layer's softness; 0.0 when the
  // ground is none of these. objectTop is written only over water.
  float GetSurfaceSoftness(const math::Float3& point, bool* onTerrain, bool* inField, int32_t* fieldIndex,
                           bool* onObject, int32_t* layer, float* objectTop) const;
  // The sector (clamped to the grid) and its index; the sample of a
  // detailed sector. Nothing without a point, outputs, grid or sectors.
  void GetSector(const math::Float3* point, uint32_t* column, uint32_t* row, uint32_t* index = nullptr,
                 uint32_t* sample = nullptr) const;

  // --- collision sectors ---
  // The "terrain physics" object and one coarse body per sector.
  void CreateSectors();
  // The first, coarse heightfield and the body of one sector.
  void FillTerrainPhysics(uint32_t column, uint32_t row);
  // Switches one sector to its detailed or coarse heightfield; nothing for
  // a sector out of range or without a body.
  void SetSectorDetailed(uint32_t index, bool wanted);
  // The 3 x 3 sectors around the player are detailed, the rest coarse;
  // runs when the player changes sector and once at world frame 44.
  void UpdateDetailedSectors();
  // World frame 44 has come and the world has not been settled yet.
  bool Settling() const;
  // After a detailed sample changed: the two outer sample lines of the
  // detailed neighbours follow it.
  void SyncSectorEdges(uint32_t index, uint32_t sample);
  // Every body, shape and array of the sectors, and the "terrain physics"
  // object while its handle still names it.
  void FreeSectors();

  // --- buffers and the worker ---
  // The far and environment buffers with the arrays as they are, and the
  // two constant buffers; each failure logs and stops the creation.
  void CreateBuffers();
  void ReleaseBuffers();
  // The near-mesh buffers that do not exist yet and the deformation target;
  // the detailed sectors are chosen afresh.
  void CreateNearBuffers();
  // One tick of the terrain worker, under its mutex: the requested rebuild.
  void ThreadUpdate();
  // The render step's take-over, while it holds the terrain mutex: uploads
  // the waiting result and clears it.
  void CheckIfRebuild(gpu::DeviceContext* context);
  // What the worker will read of this frame (camera, player, settings).
  TerrainView CurrentView() const;

  // --- mesh building (terrain worker, from m_BuildView) ---
  void BuildFarMesh();
  void BuildEnvMesh();
  void BuildNearMeshes();
  void AddFarQuad(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, float offset);
  void AddEnvQuad(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2);
  void AddInnerCell(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, float ua, float ub, float va, float vb);
  void AddDetailCell(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, float ua, float ub, float va, float vb);
  void AddZCell(uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2, float offset, float ua, float ub, float va,
                float vb);
  // The field state under the vertex: writes its field weights, damps its
  // colours and returns the spray mark; 0 and nothing changed outside fields.
  static float ComputeFieldWeights(TerrainVertex& vertex);

  // --- textures and drawing ---
  static constexpr uint32_t kTextureSlices = 22;
  // The 22-slice array of the ground layers, the field states and their
  // normals: 256 texels at most and 8 levels (fast), or 2048 and 10. Any
  // slice missing or of another size leaves the terrain untextured.
  void ReadTA();
  void ReadTAFastRender();
  void ReleaseTextureArray();
  // The terrain's draw, the first of the scene: the far mesh, then the
  // near meshes, tessellated unless the detail level is -1.
  void Render(gpu::DeviceContext* context);
  void RenderFar(gpu::DeviceContext* context);
  void RenderNear(gpu::DeviceContext* context);
  void RenderNearTessellated(gpu::DeviceContext* context);
  // The environment mesh for the map screen and the mirrors.
  void RenderSimple(gpu::DeviceContext* context, const math::Matrix& view, const math::Matrix& projection);
  // The terrain's draw into the six faces of the environment probe, whose
  // targets and cube matrices the probe bound.
  void RenderEnvProbe(gpu::DeviceContext* context);
  // The environment mesh into one shadow cascade, whose map is bound.
  void RenderShadow(gpu::DeviceContext* context, int cascade);
  void UpdateAlbedoParams();

  // --- coverage stamps, deformation and the terrain save ---
  static constexpr uint32_t kDeformationSide = 6144;  // texels of the target per side, 2048 a sector
  static constexpr uint32_t kStampSlots = 13;         // slot 0 is not used
  // Queues a stamp for this frame; the 97th of a frame is dropped and logged.
  void AddCoverageStamp(float value, int32_t kind, const math::Float3& position, const math::Float3& direction);
  // The frame's render step: draws the queue into the deformation target.
  void RenderKolejkiPokrycia(gpu::DeviceContext* context);
  void DrawCoverageQueue(gpu::DeviceContext* context);
  // One stamp around (u, v) of the window, 0..1 each; size scales its half-width.
  void DrawCoverageStamp(gpu::DeviceContext* context, float u, float v, strTexture* texture,
                         const Orientation* orientation, float size, float value);
  // The twelve stamp textures and the stamps' vertex buffer.
  void CreateStamps();
  void ReleaseStampBuffer();
  // The target and its backup, cleared flat, and the stamp matrices.
  void CreateDeformationTarget();
  void ReleaseNearBuffers();
  // Terrain worker: the image of the window's depressions for the target.
  void BuildDeformationImage();
  // The pressing rule of every caller: nothing once the touch byte is set;
  // else it is set and the height becomes `height`, held within
  // -128/255..+127/255 of the base so that a deformation byte can keep it.
  // True when it was written; the caller then syncs the sector edges.
  static bool PressSample(float* heights, const float* base, uint8_t* touch, uint32_t sample, float height);
  // A touch byte of the sector was set: the frame's update clears its map
  // (the maps of the sectors nothing pressed are left as they are, zero).
  void NoteTouched(uint32_t sector);
  // PressSample on the detailed sample under the point, changed by
  // `change`, then SyncSectorEdges; false where nothing can be pressed.
  bool PressGround(const math::Float3& point, float change);
  // The slot's terrain file "save%i.trn". Every save writes one, with no
  // sectors when the world has no terrain, so a slot without it is damaged.
  void Save();
  void Load();
  static std::string SavePath();
  // The file's contents through a stream (tests and the fuzz target); a
  // wrong version or sector count is logged and false, and changes nothing.
  void WriteSave(SaveStream* stream);
  bool ReadSave(SaveStream* stream);
  // True when the stream holds a terrain save whole: the version, a count,
  // and each sector's flag with its block, up to the end and no further.
  static bool IsWholeSave(SaveStream* stream);

  // --- the grid ---
  TerrainSettings m_Settings;
  uint32_t m_dwFileSectors = 0;  // the N of the file's sector block; read, not used
  uint32_t m_dwWidth = 0;        // W, vertices along x
  uint32_t m_dwLength = 0;       // L, vertices along z
  std::unique_ptr<math::Float3[]> m_vPos;
  std::unique_ptr<math::Float3[]> m_vNormal;
  // 0xAARRGGBB: the red, green and blue bytes weigh texture layers 1..3
  // (m_dwColour) and 4..6 (m_dwColour2); layer 0 is the base.
  std::unique_ptr<uint32_t[]> m_dwColour;
  std::unique_ptr<uint32_t[]> m_dwColour2;
  char m_szName[256] = {};  // empty when the world has no terrain

  // --- sectors ---
  std::unique_ptr<TerrainSector[]> m_pTerrainPhysics;
  uint32_t m_dwTerrainPhysics = 0;   // sectors in the table
  uint32_t m_dwTerrainPhysicsW = 0;  // floor(W/128) + 1 along x
  uint32_t m_dwTerrainPhysicsL = 0;  // floor(L/128) + 1 along z
  HOBJECT m_hTerrainObject = nullptr;  // "terrain physics", the bodies' user object
  uint32_t m_dwCurrentSectorX = 19999;  // the player's sector at the last selection
  uint32_t m_dwCurrentSectorZ = 19999;

  // --- the rebuild hand-over between the frame, the worker and the render ---
  // Request: 0 none, 1 new sector, 2 camera moved. Result: 0 none, 1 a full
  // rebuild waits (also set by a load, until world frame 44), 2 a near one.
  std::atomic<int32_t> m_iRebuildRequest{0};
  std::atomic<int32_t> m_iRebuildResult{0};
  math::Float3 m_vRequestCamera{9999.9f, 9999.9f, 9999.9f};
  bool m_bForgetSector = false;  // ForgetCameraPosition waits for an idle update
  // The world's frame-44 step ran: the world frame stands still under the
  // menu, an action or a dialog, and the step settles a loaded world once.
  bool m_bWorldSettled = false;
  uint32_t m_dwLastWindowX = 9999;  // the player's sector at the last full take-over
  uint32_t m_dwLastWindowZ = 9999;
  int32_t m_nSaveVersion = 1;  // of the terrain save

  // --- coverage stamps and the deformation target ---
  CoverageStamp m_CoverageQueue[MAX_POKRYCIE_KOLEJKA];
  uint32_t m_dwCoverageCount = 0;
  strTexture* m_pStampTextures[kStampSlots] = {};
  gpu::Buffer* m_pStampVB = nullptr;        // 336 bytes, six AR_VERTEX
  gpu::Buffer* m_pStampMatrices = nullptr;  // 208 bytes, as CBMatricesSimple
  gpu::RenderTargetView* m_pDefTargetRTV = nullptr;
  gpu::ShaderResourceView* m_pDefTargetSRV = nullptr;
  gpu::ShaderResourceView* m_pDefTargetBackupSRV = nullptr;
  uint32_t m_dwDefTargetWidth = 0, m_dwDefTargetHeight = 0;

  bool m_bDrawingMap = false;  // set by the map screen while it draws the terrain

  // --- the texture array ---
  gpu::Texture2D* m_pTextureArray = nullptr;
  gpu::ShaderResourceView* m_pTextureArraySRV = nullptr;

  // The terrain shading's albedo parameters, as the world file gives them.
  static constexpr int kAlbedoParams = 10;
  float m_AlbedoParams[kAlbedoParams] = {0.0f, 800.0f, 0.01f, 0.9f, 0.95f, 0.0f, 1800.0f, 0.02f, 0.9f, 0.75f};
  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex

  // --- the meshes and their buffers ---
  static constexpr float kRequestMove = 4.0f;  // camera move in x and z that asks for near meshes
  TerrainMesh m_FarMesh{180000, 360000};
  TerrainMesh m_EnvMesh{180000, 360000};
  TerrainMesh m_InnerMesh{120000, 280000};
  TerrainMesh m_DetailMesh{80000, 120000};
  TerrainMesh m_ZMesh{80000, 120000};
  gpu::Buffer* m_pVertexBuffer = nullptr;   // "ETerrain vertex buffer", the far mesh
  gpu::Buffer* m_pIndexBuffer = nullptr;    // "ETerrain index buffer"
  gpu::Buffer* m_pVertexBufferE = nullptr;  // "ETerrain vertexE buffer", the environment mesh
  gpu::Buffer* m_pIndexBufferE = nullptr;   // "ETerrain indexE buffer"
  gpu::Buffer* m_pVBIn = nullptr;
  gpu::Buffer* m_pIBIn = nullptr;
  gpu::Buffer* m_pVB = nullptr;
  gpu::Buffer* m_pIB = nullptr;
  gpu::Buffer* m_pVBZ = nullptr;
  gpu::Buffer* m_pIBZ = nullptr;
  gpu::Buffer* m_pRenderParams = nullptr;    // 96 bytes, dynamic
  gpu::Buffer* m_pCPAlbedoParams = nullptr;  // 48 bytes
  // The deformation target, its backup and the worker's image of it.
  gpu::Texture2D* m_pDefTarget = nullptr;
  gpu::Texture2D* m_pDefTargetBackup = nullptr;
  std::unique_ptr<uint8_t[]> m_pDeformationImage;
  // The window of the near meshes, as BuildNearMeshes last stored it (the
  // worker's, read under the terrain mutex).
  math::Float3 m_vWindowMin, m_vWindowMax, m_vWindowCentre;
  float m_fWindowWidth = 0.0f, m_fWindowLength = 0.0f;
  // The centre of the window the deformation target holds, taken over with
  // its image: the stamps of the main thread are drawn around it.
  math::Float3 m_vTargetWindowCentre;

  TerrainViewSnapshot m_View;  // published by Update, read by the worker
  TerrainView m_BuildView;     // the worker's copy for the rebuild it runs

  TerrainFaults m_Faults;

 private:
  // The heights, base and touch map a sector gave up going coarse, for the
  // next one going detailed: a fresh set is 2.3 MB of new pages each time
  // the player crosses a sector. A few are kept, across worlds.
  struct DetailedBuffers {
    AlignedHeights heights;
    std::unique_ptr<float[]> base;
    std::unique_ptr<uint8_t[]> touch;
  };
  static constexpr size_t kSpareDetailedBuffers = 3;
  std::vector<DetailedBuffers> m_SpareDetailed;
  // The deformation bytes of the sectors a left world had, for the sectors
  // of the next one: each block is 263 KB, freshly mapped and zeroed when new.
  static constexpr size_t kSpareDeformationBuffers = 9;
  std::vector<std::unique_ptr<int8_t[]>> m_SpareDeformation;
  // A block of deformation bytes, zeroed when asked; null when none can be had.
  std::unique_ptr<int8_t[]> TakeDeformationBytes(bool zeroed);

  bool ReadTerrainFile(SaveStream* stream, uint64_t size);
  TerrainSector* Sector(uint32_t index) const;
  // The coarse heights and bounds of a sector from its vertices.
  void FillCoarseHeights(TerrainSector& sector, uint32_t column, uint32_t row) const;
  void CreateAndFillTerrainPhysicsCoarse(uint32_t index);
  void CreateAndFillTerrainPhysicsDetailed(uint32_t index);
  // The sector when it is detailed with its heights, else null.
  TerrainSector* DetailedSector(uint32_t index) const;

  // The five CPU arrays, made the first time a world needs them.
  void AllocateMeshes();
  // One grid vertex with the offset on y, its field weights and damped colours.
  TerrainVertex GridVertex(uint32_t x, uint32_t z, float offset, float* mark) const;
  // The four corners of a quad, appended to the mesh with its six indices
  // from firstIndex on; texcoords (Q1..Q4) may be null.
  void AppendQuad(TerrainMesh& mesh, uint32_t firstIndex, uint32_t x1, uint32_t z1, uint32_t x2, uint32_t z2,
                  float offset, const float* texcoords, bool keepMark);
  bool IsDetailedVertex(uint32_t x, uint32_t z) const;
  // The camera's column and row as the far and environment meshes see it;
  // false for a grid whose spacing is not positive.
  bool FarCameraCell(int32_t* column, int32_t* row, float* sx, float* sz) const;
  void UploadMesh(gpu::DeviceContext* context, const TerrainMesh& mesh, gpu::Buffer* vb, gpu::Buffer* ib) const;
  // The take-over's copies that keep the marks of the window's sectors
  // that stay when the player moved one sector.
  void ShiftDeformationTarget(gpu::DeviceContext* context);
  // Both forms of the array: the slice size limit, its levels and whether
  // every slice must be 2048 square.
  void BuildTextureArray(bool fast);
  // The pass's TerrainRenderParams: its view-projection and the layers' inverse scales.
  void UploadRenderParams(gpu::DeviceContext* context, const math::Matrix& viewProjection);
  // The scene resources of every textured pass.
  void BindSceneResources(gpu::DeviceContext* context);
  void DrawMesh(gpu::DeviceContext* context, gpu::Buffer* vb, gpu::Buffer* ib, uint32_t indices);
};

extern ETerrain Terrain;
