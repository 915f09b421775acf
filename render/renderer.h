#pragma once
// The renderer: the texture registry (every texture of the game in one table
// of records, asked for by file name, kept by handle = slot 1..2047), the
// texture descriptions, the renderer's world entry and leave, its per-frame
// steps, the shared per-draw buffers, the terrain's texture table, the
// seasonal switch and the texture reports.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gpu/context.h"
#include "platform/gpu/resources.h"
#include "platform/math/vector.h"
#include "platform/os/result.h"
#include "render/texture_descs.h"

struct StrObject;
struct Orientation;
struct strMesh;
struct VertexBufferHolder;
class ESkinMesh;

constexpr int32_t MAX_TEXTURES = 2048;  // slot 0 is never used
constexpr int kCollectedViews = 16;
constexpr int kLightLevels = 16;

// Texture lookups that found no file, a slot per hash of the key: a name
// whose slot a later one took is looked up again. Remembering a new name
// allocates nothing (a map node per name, kept for the run, was an
// allocation left over by every input that named a new texture).
class FailedTextureLookups {
 public:
  struct Entry {
    char key[260] = {};  // empty: a free slot
    char path[260] = {};
    bool exists = false;  // the file is there but is not a texture
  };
  // The entry of the key, or null.
  const Entry* Find(const std::string& key) const;
  // Keys or paths too long for an entry are not remembered.
  void Remember(const std::string& key, const std::string& path, bool exists);
  void clear();

 private:
  static constexpr size_t kSlots = 512;
  Entry& SlotOf(const std::string& key) const;
  std::unique_ptr<Entry[]> m_Entries = std::make_unique<Entry[]>(kSlots);
};

// A mesh subset drawn with a texture: the object, the mesh it had when it
// registered (a user without a mesh is never drawn) and the subset.
struct TextureMeshUser {
  StrObject* object = nullptr;
  strMesh* mesh = nullptr;
  uint32_t subset = 0;
};

// A skinned-mesh part drawn with a texture.
struct TextureSkinUser {
  StrObject* object = nullptr;
  ESkinMesh* mesh = nullptr;
  int32_t part = 0;
};

struct strTexture {
  int32_t slot = 0;
  char name[256] = {};        // bare name with ".dds"
  char lookupName[256] = {};  // the same with ".tga"
  uint32_t width = 0, height = 0;
  gpu::Buffer* params = nullptr;  // CBTextureParams
  strTextureDesc* desc = nullptr;
  int32_t season = 1;  // 0 spring file, 1 normal file, 2 autumn file
  char path[512] = {};
  char springPath[512] = {}, autumnPath[512] = {};  // empty when the file is missing
  bool animated = false;  // the description lists frames
  int32_t frame = 0;      // 0 the texture itself, 1..frameCount a frame
  int32_t frameCount = 0;
  float frameTime = 0.0f, frameTimer = 0.0f;
  bool animationOn = false;
  gpu::ShaderResourceView* view = nullptr;
  gpu::ShaderResourceView* overrideView = nullptr;  // set by other code, not owned
  strTexture* frames[kMaxAnimationFrames] = {};     // frames[k - 1] is frame k
  strTexture* normal = nullptr;
  strTexture* metal = nullptr;
  strTexture* detail = nullptr;
  strTexture* dirt = nullptr;
  strTexture* color = nullptr;
  float detailDensity = 0.0f;
  bool detailAsNormal = false;
  std::list<TextureMeshUser> meshUsers;  // newest first
  std::list<TextureSkinUser> skinUsers;  // newest first
  TextureDrawFlags flags;
  bool missingNormalLogged = false;
};

// The terrain's texture table, read from "data\terrain\%s.txt".
constexpr int kTerrainRows = 10;
constexpr int kTerrainBaseRows = 7;
constexpr int kTerrainKinds = 5;
struct TerrainTextureEntry {
  char name[64] = {};
  float value1 = 0.0f, value2 = 0.0f;
};
struct TerrainTextureRow {
  char baseName[256] = {};  // rows 0..6 only
  float base1 = 0.0f, base2 = 0.0f;
  TerrainTextureEntry kinds[kTerrainKinds][2];  // [kind][variant]
};
struct TerrainTextures {
  TerrainTextureRow rows[kTerrainRows];
  bool globalTexture = false;
  char globalTextureName[256] = {};
  char globalNormalName[256] = {};
  strTexture* pGlobalTexture = nullptr;
  strTexture* pGlobalNormal = nullptr;
};

// The renderer's temporary shader values.
struct strTempCB {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

// What a scene pass remembers between the subsets it draws: whether the
// current texture's material is bound, the culling it set, whether the
// machine effect and the sharp sampler are bound, and the custom parameter
// last uploaded.
struct SubsetPassCache {
  bool materialBound = false;
  bool cullNone = false;
  bool machineEffect = false;
  bool sharpSampler = false;
  float customParam = 0.0f;
};

// How a pass draws a subset: the detail view in pixel slot 3, the texture
// override and the two-sided rule, the material and world matrix also on
// the domain stage (tessellation) or the world matrix on one more stage,
// a `DrawSubset` choice applied to the subset index of the detail level,
// the custom parameter and light level, the object's rash buffer, and the
// factor of the detail levels' switch distances.
struct SubsetDrawRules {
  bool detailView = false;
  bool overrideAndTwoSided = false;
  bool domainStage = false;
  int worldAlsoStage = -1;  // a gpu::Stage, or -1 for the vertex stage alone
  bool filterMappedSubset = false;
  bool subsetConstants = false;
  bool rashBuffer = false;
  float distanceFactor = 1.0f;
};

class ERenderer {
 public:
  ERenderer();
  ERenderer(const ERenderer&) = delete;
  ERenderer& operator=(const ERenderer&) = delete;

  // --- start-up and release ---
  // Engine start-up: indexes the .dds files and reads the description scripts.
  void Init();
  // Program exit: every texture record is deleted.
  void ReleaseTextures();

  // --- texture registry ---
  // Finds or loads a texture; null when it cannot be had.
  strTexture* LoadTexture(const char* name, bool loadCompanions);
  // LoadTexture, then the parameter buffer; the handle, 0 for none.
  int32_t AddTexture(const char* name, bool loadCompanions);
  // Registers a mesh subset of the object as a user of the texture (with a
  // substitute chosen at random); the handle or 0.
  int32_t AddMeshTexture(const char* name, StrObject* object, uint32_t subset);
  // The same for a part of a skinned mesh, whose engine object is `object`.
  int32_t AddSkinMeshTexture(const char* name, ESkinMesh* mesh, StrObject* object, int32_t part);
  // The record of a handle 0..2047 (slot 0 is always null); null otherwise.
  strTexture* GetTexture(int32_t handle) const;
  // The loaded record of a name (any extension) or null.
  strTexture* FindTexture(const char* name);
  // The size of the texture's top level; false for an unknown handle.
  bool GetTextureSize(int32_t handle, uint32_t* width, uint32_t* height) const;
  // Binds the texture's view to a pixel-shader slot; an unknown handle logs
  // "Cannot find texture " with the handle and binds nothing.
  void BindTexture(gpu::DeviceContext* context, uint32_t slot, int32_t handle);
  void BindTextureRecord(gpu::DeviceContext* context, uint32_t slot, const strTexture* record);
  // Binds the collected views to pixel slots 0..count-1, and to the same
  // domain slots when asked.
  void BindCollectedViews(gpu::DeviceContext* context, uint32_t count, bool domainStage);
  // Binds (or, collecting only, stores) the colour view to slot 0 and, when
  // asked, the normal and metal views to slots 1 and 2; advances animations.
  void BindMaterialTextures(gpu::DeviceContext* context, strTexture* record, bool withNormalAndMetal,
                            bool collectOnly);
  const gpu::ShaderResourceView* CollectedView(int index) const { return m_CollectedViews[index]; }
  void RemoveObjectFromTextures(const StrObject* object);
  void RemoveSkinMeshFromTextures(const ESkinMesh* mesh);
  // A non-empty name forces that substitute for the following mesh
  // registrations; null or empty ends the forcing.
  void SetTextureSubstitute(const char* name);
  const char* LastSubstitute() const { return m_szLastSubstitute; }
  void ClearLastSubstitute() { m_szLastSubstitute[0] = 0; }
  // Deletes every record and empties the table; every record pointer the
  // renderer keeps is forgotten with them.
  void ReleaseAllTextures();
  // Loads the texture again from the file of this season when it has one.
  void CreateTextureResource(strTexture* record);
  // The parameter buffer of a record from its description and companions.
  void CreateTextureParams(strTexture* record);
  uint32_t CountTextures() const { return static_cast<uint32_t>(m_Records.size()); }
  // Every texture record, newest first.
  std::list<strTexture>& TextureRecords() { return m_Records; }

  // --- texture descriptions ---
  // A description for every .dds file below the current folder, then the
  // description scripts of GameData.
  void IndexTextures();
  void IndexTextureFolder(const char* folder);
  // A path with a character other than a letter, a digit or "!-._\" ends
  // the program ("Wrong texture name: %s").
  void AddTextureDescription(const char* path);
  void LoadTextureDescriptions();
  // By the name without its extension, newest first; null for names of at
  // most 3 characters.
  strTextureDesc* FindTextureDescription(const char* name);
  // Loaded records lose their description with the list.
  void FreeTextureDescriptions();
  const std::list<strTextureDesc>& TextureDescriptions() const { return m_TextureDescs; }

  // --- world entry and leave, frame ---
  void OnEnterWorld();
  void OnLeaveWorld();
  // Clears the flags the visibility pass sets and the pass requests; at the
  // start of every engine update.
  void ResetPassFlags();
  void Update();
  void PrepareFrame();
  // Advances the vegetation's movement phases by the frame time; the scene
  // render runs it first.
  void AdvanceMovementPhases(float dt);
  void UploadTempCB(gpu::DeviceContext* context);
  // What the mesh effects read: the camera's matrices, the light parameters
  // and the temporary buffer with its first value 0 in the vertex stage.
  void BindMeshBuffers(gpu::DeviceContext* context);
  // Binds the light level of a value 0..1 to pixel slot 11 unless it is bound.
  void BindLightLevel(float level);
  // Forgets the bound light level (a new effect was made current).
  void ForgetLightLevel() { m_nBoundLightLevel = -1; }

  // --- scene passes ---
  // The frame's lists of textures with a drawn user (mesh and skinned),
  // null-terminated, translucent textures last; built in the update.
  void BuildTextureLists();
  // Before the first draw, once the frame's visibility is known: opaque
  // textures whose drawn users are all hidden leave the lists.
  void PruneTextureLists();
  // Partitions a null-terminated list: translucent textures behind the
  // others (the order within each group is not kept).
  static void MoveTranslucentLast(strTexture** list);
  // The whole scene, from the engine's render; then the counters.
  void RenderScene(gpu::DeviceContext* context);
  void RenderScenePasses(gpu::DeviceContext* context);
  // True when near subsets of tessellated textures were left out for the
  // tessellated pass.
  bool RenderMeshesOpaque(gpu::DeviceContext* context);
  // One subset of an object at one detail level (-1 base, 0 first, 1 second).
  void DrawOpaqueSubset(gpu::DeviceContext* context, StrObject* object, strMesh* mesh, int level, int subset,
                        strTexture* texture, SubsetPassCache& cache);
  void RenderMeshesTessellated(gpu::DeviceContext* context);
  void RenderMeshesRash(gpu::DeviceContext* context);
  // Camera-facing textures set *bOutRTC; true when a non-tree user was met.
  bool RenderMeshesTrees(gpu::DeviceContext* context, bool* bOutRTC);
  void DrawTreeSubset(gpu::DeviceContext* context, StrObject* object, strMesh* mesh, int level, int subset,
                      strTexture* texture, SubsetPassCache& cache);
  // A null bOutRTC draws nothing; true when a tessellated user was met.
  bool RenderMeshesTransparent(gpu::DeviceContext* context, bool* bOutRTC);
  void RenderMeshesCameraFacing(gpu::DeviceContext* context);
  void RenderSkinMeshesOpaque(gpu::DeviceContext* context);
  void RenderSkinMeshesTransparent(gpu::DeviceContext* context);

  // --- passes over the finished scene ---
  // After the sky: the load overlays of vehicles; always false.
  bool RenderMeshesRashOverlay(gpu::DeviceContext* context);
  // One object in a flat colour at the orientation and position given (the
  // crane hook's target), on the immediate context.
  void RenderObjectColor(StrObject* object, const Orientation* orientation, const math::Float3* position);
  // Translucent surfaces: bales in the bale-wrap run only, the others in the
  // plain run; true when a bale was met.
  bool RenderTranslucentSubsets(gpu::DeviceContext* context, bool baleWrap);
  // The glow of lamp and window textures while their lamps are lit.
  void RenderMeshesFbiam(gpu::DeviceContext* context);
  // The trees and vehicles drawn into the six faces of the environment
  // probe at once, on the immediate context.
  void RenderMeshesEnvProbe();
  // Water surfaces, with the effect the water render made current.
  void RenderWaterObjects(gpu::DeviceContext* context);
  // What the map screen's top-down camera sees (CBMatricesSimple), on the
  // immediate context: no trees, vehicles, instanced or small objects.
  void RenderMeshesMap();
  // What a cab mirror sees (CBMatricesSimple), on the immediate context.
  void RenderMeshesMirror();
  // A building part under repair or upgrade dissolving (the old part) or
  // appearing (the new one), at the placement object; nothing without a part.
  void RenderChangeOpaque(gpu::DeviceContext* context, StrObject* part, StrObject* placement, bool old);
  void RenderChangeTransparent(gpu::DeviceContext* context, StrObject* part, StrObject* placement, bool old);
  void RenderChangeTranslucent(gpu::DeviceContext* context, StrObject* part, StrObject* placement, bool old);
  // The map screen's zoom, which it writes before its render: zoomed in
  // (above 2) the menu's map shows smaller objects.
  float m_fMapScreenZoom = 1.0f;
  // The opaque parts of the visible, drawn skinned models into a sun-shadow
  // cascade (the far one takes those 40 to 600 away), with the cascade's
  // light matrix in vertex slot 0.
  void RenderSkinMeshesShadow(gpu::DeviceContext* context, int cascade);
  // The opaque parts of the visible skinned models within 200 of the camera
  // into a cab mirror's view (CBMatricesSimple), on the immediate context;
  // publishes "NumRenderedSubsets".
  void RenderSkinMeshesMirror();

  strTexture* m_MeshTextures[MAX_TEXTURES] = {};
  strTexture* m_SkinTextures[MAX_TEXTURES] = {};
  // Pass requests besides the visibility pass's, cleared with them: raised
  // by the physics (rash objects) and the passes themselves.
  bool m_bRashObjects = false;
  bool m_bFbiamTextures = false;
  bool m_bRashOverlayObjects = false;
  bool m_bWaterObjects = false;
  bool m_bSkinTransparentTextures = false;
  // Set by the save manager when the world came from a save, cleared when
  // it is left: skinned meshes wait out the first game frames after a load.
  bool m_bWorldFromSave = false;
  // Subsets drawn by the opaque passes, by the transparent ones, by all
  // subset passes, and tree users this frame.
  uint32_t m_nOpaqueSubsets = 0;
  uint32_t m_nTransparentSubsets = 0;
  uint32_t m_nNoninstancedSubsets = 0;
  uint32_t m_nTreeSubsets = 0;

  // --- terrain's texture table ---
  void SetTerrainName(const char* name);
  const char* GetTerrainName() const { return m_szTerrainName; }
  std::string GetTerrainTexturesPath() const;
  void ReadTerrainTextures();

  // --- seasons and reports ---
  void ApplySeasonToTextures();
  void WriteUndefinedTexturesReport();
  void WriteDoubleTexturesReport();

  // System textures (world entry to world leave; the dirt texture until
  // the next entry or the records are freed).
  strTexture* m_pWhite = nullptr;
  strTexture* m_pDissolve = nullptr;
  strTexture* m_pNoiseGray = nullptr;
  strTexture* m_pDirty = nullptr;
  strTexture* m_pFertilizerNoise = nullptr;
  strTexture* m_pClouds = nullptr;
  strTexture* m_pNoise = nullptr;
  strTexture* m_pSkyClouds = nullptr;
  strTexture* m_pWaterNormal = nullptr;
  strTexture* m_pWaterFoam = nullptr;

  strTempCB m_TempCB;
  gpu::Buffer* m_pTempCB = nullptr;
  gpu::Buffer* m_pLightLevels[kLightLevels] = {};
  int32_t m_nBoundLightLevel = -1;

  // Movement phases A0, A1, B0, B1 (radians) and their speeds (radians/s).
  float m_PhaseA[2] = {}, m_PhaseB[2] = {};
  float m_SpeedA[2] = {}, m_SpeedB[2] = {};

  TerrainTextures m_TerrainTextures;
  // What the visibility pass found this frame.
  bool m_bMeshDrawn = false, m_bSkinDrawn = false;
  bool m_bDetailedMesh = false, m_bDetailedSkin = false;
  bool m_bDetailedSkyShadows = false;  // close dynamic objects get detailed sky shadows
  float m_fFrameTime = 0.0f;

 private:
  int32_t FreeSlot() const;
  // LoadTexture of a bare name the table lacks, the program folder current.
  strTexture* LoadNewTexture(const std::string& bare, bool loadCompanions);
  strTexture* LoadWhiteInstead(const char* requested);
  void LoadNormalCompanion(strTexture* record);
  void LoadMetalCompanion(strTexture* record);
  strTexture* LoadCompanion(const char* name);
  strTexture* LoadDescribedCompanion(const std::string& name);
  void LoadMeshCompanions(strTexture* record, bool withDirtAndColor);
  const char* ChooseSubstitute(const char* bareName, bool allowForcing);
  void ForgetKeptRecords();
  void CreateLightLevels();
  void ReleaseFrameBuffers();
  void ClearTextureLists();
  // Pieces of the subset passes.
  void BindPassMaterial(gpu::DeviceContext* context, const StrObject* object, strTexture* texture, int subset,
                        const SubsetDrawRules& rules, SubsetPassCache& cache);
  void BindSubsetConstants(gpu::DeviceContext* context, const StrObject* object, int subset,
                           SubsetPassCache& cache);
  void DrawCountedSubset(gpu::DeviceContext* context, strMesh* mesh, int subset, const VertexBufferHolder* holder,
                         uint32_t* passCounter);
  void CountDrawnSubset(int triangles, uint32_t* passCounter);
  enum class ChangeVariant { Opaque, Transparent, Translucent };
  void RenderChange(gpu::DeviceContext* context, StrObject* part, StrObject* placement, bool old,
                    ChangeVariant variant);
  void RenderSkinPass(gpu::DeviceContext* context, bool transparent);
  void DrawAtDistance(gpu::DeviceContext* context, StrObject* object, const TextureMeshUser& user,
                      strTexture* texture, const SubsetDrawRules& rules, SubsetPassCache& cache,
                      uint32_t* passCounter);

  strTexture* m_Slots[MAX_TEXTURES] = {};
  std::list<strTexture> m_Records;  // newest first
  std::list<strTextureDesc> m_TextureDescs;  // newest first
  // Lookups that found no texture file (or not a texture), by NoCaseKey of
  // the bare name, so that the disk is not searched again for every object that
  // names one; forgotten when the textures are indexed or released.
  FailedTextureLookups m_FailedLookups;
  bool m_bForceSubstitute = false;
  char m_szForcedSubstitute[256] = {};
  char m_szLastSubstitute[64] = {};
  gpu::ShaderResourceView* m_CollectedViews[kCollectedViews] = {};
  char m_szTerrainName[256] = {};
};

extern ERenderer Renderer;

// Binds one view to a pixel-shader slot; nothing for a null view.
void BindShaderResource(gpu::DeviceContext* context, uint32_t slot, gpu::ShaderResourceView* view);
// Logs a result code by name ("Error code: ", or "  Further error code: "
// when nested); after a removed device its removal reason, nested.
void LogD3DError(HRESULT result, bool nested);
// The file a record shows in a season (0..2): 0 its spring file, 2 its
// autumn file when it has that one, else 1 its normal file.
int32_t TextureSeasonVariant(const strTexture& record, int32_t season);
// The season of the environment's month: 0 spring, 1 summer, 2 autumn.
int32_t CurrentSeason();
// The part after the last backslash, with an extension other than "tga" or
// "dds" replaced by "dds".
std::string TextureFileName(const char* name);
