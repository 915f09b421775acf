#pragma once
// Instanced objects: the scenery of the world's placement file ("<world>.om"),
// kept in memory and turned into live mesh objects only near the camera, and
// drawn as camera-facing sprites farther out (object_sprites.cpp).
#include <cstdint>
#include <vector>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "render/shader_slots.h"  // OmVertex, the sprite vertex

namespace gpu {
class Buffer;
class DeviceContext;
class DepthStencilView;
class RenderTargetView;
class ShaderResourceView;
class Texture2D;
}  // namespace gpu

constexpr uint32_t MAX_OBJECTMGR_WILDCARDS = 512;
constexpr uint32_t MAX_OBJECTMGR_DEFS = 512;
constexpr uint32_t MAX_OBJECTMGR_TEXTURES = 64;
constexpr uint32_t MAX_OBJECTMGR_TREES = 6599;
constexpr uint32_t MAX_OBJECTMGR_INDICES = 52840;
constexpr uint32_t kObjectMgrSpriteVertices = 26424;
constexpr uint32_t kObjectMgrSpriteIndices = 52848;

// One line of "scripts\multiple_objects.txt".
struct StrObjectWildcard {
  char szPattern[128] = {};  // found inside mesh file names, without regard to case
  float fReach = 100.0f;     // metres
  bool bSprite = false;
  uint8_t bNameFlag = 0;  // never set by the reader
  char szSpriteGroup[258] = {};
};

// One placement of a definition (252 bytes in the file).
struct ObjectInstance {
  HOBJECT hObject = nullptr;  // the live object, or null while stored
  char szName[64] = {};
  math::Float3 position;
  Orientation orientation;  // only forward and up are used
  math::Float3 scale{1.0f, 1.0f, 1.0f};
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  uint8_t bTree = 0;
  uint8_t bCut = 0;  // cut down by the player
};

// One mesh with its placements (280 bytes in the file). Byte 255 of the name
// doubles as a flag byte.
struct ObjectDef {
  char szFileName[256] = {};
  std::vector<ObjectInstance> instances;
  float fDistance = 100.0f;  // streaming distance, metres
  bool bSprite = false;
  // The mesh bounds of the first live object made for it.
  math::Float3 vMin;
  math::Float3 vMax;
};

struct StrSpriteSlot {
  char szSpriteGroup[256] = {};
  int32_t nImage = -1;  // slice of the sprite texture array, -1 none
};

class EObjectMgr {
 public:
  // --- instances (object_mgr.cpp) ---
  // Program start: reads "scripts\multiple_objects.txt".
  void ReadWildcards();
  // Sprite image size for the device's render mode.
  void PreLoadWorld();
  // Reads the world's placement file "<world>.om".
  void LoadWorld(const char* worldName);
  // Resets streaming, makes the sprite buffers and the first instance of
  // every sprite definition live.
  void OnEnterWorld();
  // Releases the sprites and deletes every instance.
  void OnLeaveWorld();
  // Once per frame: streams instances in and out around the camera.
  void Update();
  // Makes the instance's live object; nothing when it has one.
  void Recreate(ObjectInstance* instance, ObjectDef* def);
  // Every instance of the definitions whose mesh name holds the text stays
  // live for good.
  void KeepLive(const char* text);
  void ClearInstances();
  // The first wildcard whose pattern occurs in the name; null for none.
  const StrObjectWildcard* FindWildcard(const char* meshName) const;
  // Logs every definition and its instances.
  void Dump();
  // The engine deletes an object: an instance that holds it lets go.
  void OnObjectDeleted(HOBJECT object);

  // --- sprites (object_sprites.cpp) ---
  // The scene's last step: captures the sprite images once, then draws.
  void Render(gpu::DeviceContext* context);
  // From the frame render: rebuilds the sprite buffers when flagged.
  void CheckRebuild(gpu::DeviceContext* context);
  void RebuildVB(gpu::DeviceContext* context);
  void DrawSprites(gpu::DeviceContext* context);
  void CaptureSprites(gpu::DeviceContext* context);
  bool RenderObject(gpu::DeviceContext* context, const char* meshName);
  void BuildTextureArray(gpu::DeviceContext* context);
  void CreateBuffers();
  void ReleaseBuffers();
  void ReleaseTextureArray();

  std::vector<StrObjectWildcard> m_Wildcards;
  std::vector<ObjectDef> m_Defs;
  StrSpriteSlot m_SpriteSlots[MAX_OBJECTMGR_DEFS];
  math::Float3 m_vLastUpdate{0.0f, -9999999.0f, 0.0f};  // y -9999999: never
  float m_fTimer = 0.0f;
  bool m_bPending = false;         // the last update stopped at its budget
  bool m_bRebuildSprites = false;  // streaming changed what the sprites show
  bool m_bTexturesBuilt = false;
  // Raised while an instance's live object is deleted by the engine's
  // end-of-frame deletion, and while all instances are cleared.
  bool m_bRemoving = false;
  bool m_bClearing = false;

  // Sprite images and buffers.
  uint32_t m_nImageWidth = 1024;
  uint32_t m_nImageHeight = 512;
  gpu::Buffer* m_VB = nullptr;
  gpu::Buffer* m_IB = nullptr;
  std::vector<OmVertex> m_Vertices;
  std::vector<uint16_t> m_Indices;
  uint16_t m_nSprites = 0;
  uint32_t m_nIndices = 0;
  OmVertex* m_pWrite = nullptr;  // set only during a rebuild
  // How far the rebuilds wrote into the tables since they were last cleared.
  size_t m_nVerticesWritten = 0;
  size_t m_nIndicesWritten = 0;
  // One captured image: its colour and normal targets with their views.
  struct CapturedImage {
    gpu::Texture2D* colour = nullptr;
    gpu::Texture2D* normal = nullptr;
    gpu::RenderTargetView* colourTarget = nullptr;
    gpu::RenderTargetView* normalTarget = nullptr;
    gpu::ShaderResourceView* colourView = nullptr;
    gpu::ShaderResourceView* normalView = nullptr;
  };
  std::vector<CapturedImage> m_Images;
  gpu::Texture2D* m_pRTZ = nullptr;  // the depth shared while capturing
  gpu::DepthStencilView* m_pZView = nullptr;
  gpu::Texture2D* m_pTextureArray = nullptr;
  gpu::ShaderResourceView* m_pTextureArrayView = nullptr;

 private:
  void AddSprite(int32_t def, const ObjectInstance& instance);
  // Makes the image's targets; false (and the image released) on a failure.
  bool CreateImage(CapturedImage* image);
  // Draws the object's opaque subsets into the bound targets.
  void DrawCaptureSubsets(gpu::DeviceContext* context, HOBJECT object);
  static void ReleaseImage(CapturedImage* image);
  // The definition's streaming reach for the video settings and the player.
  float Reach(const ObjectDef& def, bool actionRunning) const;
  // Starts the disappear fade of the live object and stores the instance.
  void StoreInstance(ObjectInstance& instance);
};

extern EObjectMgr ObjectMgr;
