#pragma once
// The effect manager: the definition cache, the table of running effects
// (instances) with their creation, deletion and per-frame driver, and the
// world entry and leave steps.
#include <cstdint>
#include <memory>

#include "engine/core/orientation.h"
#include "engine/core/used_slots.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "render/fx_defs.h"

namespace gpu {
class Buffer;
class DeviceContext;
class DepthStencilView;
class RenderTargetView;
class ShaderResourceView;
class Texture2D;
}

constexpr uint32_t MAX_FX_INSTANCES = 820;  // slot 0 is reserved
constexpr uint32_t kFXInstancesFastRender = 220;
constexpr uint32_t kFXFreeSlotCache = 32;

// A running effect. A free slot is all zero; a record made elsewhere starts
// value-initialised (`strFXInstance x{}`). Callers may set `m_hAttached`,
// `m_bFollow`, `m_bPourIntoStorage`, `m_dwCargoKind`, the parent rotation and
// `m_dwColor`; the rest belongs to the manager.
struct strFXInstance {
  char szName[kFXNameLength];  // the definition's
  bool m_bUsed;
  HOBJECT m_hMesh;  // the engine object of a mesh effect, owned
  uint32_t m_dwSlot;
  uint32_t m_dwFrames;  // frames lived
  HOBJECT m_hAttached;  // the object the effect belongs to, not owned
  char m_szSocket[64];  // a socket of that object, empty for none
  bool m_bFollow;       // follows the object (and its socket) every frame
  bool m_bRotationFromParent, m_bHasParentRotation;
  Orientation m_ParentRotation;
  bool m_bRandomStartAngle;
  float m_fStartAngle;
  int32_t dwType;
  bool m_bAligned;
  Orientation m_AlignTransform;
  float m_fAlignSpeed;
  // A falling grain particle delivers cargo where it lands.
  bool m_bPourIntoStorage, m_bLandingDone;
  float m_fLandingHeight;
  int32_t m_dwCargoKind;
  bool m_bFacing, m_bFacingBack;
  float m_fFacing;
  bool Water_Normal, Distortion_Normal, Mesh_Is_Water;
  math::Float3 m_vPos;
  math::Float3 m_vVel;  // units per second
  math::Float3 m_vScale;
  math::Float3 m_vDir, m_vUp, m_vSide;  // the sprite's axes
  math::Float3 m_vPrevPos[3];           // the last three movement steps, newest first
  math::Float3 Color[kFXKeys];
  float Alpha[kFXKeys];
  float Color_Time[kFXKeys];
  float Alpha_Time[kFXKeys];
  uint32_t dwColor, dwAlpha;
  float AlphaT[kFXKeys];
  float Alpha_TimeT[kFXKeys];
  uint32_t dwAlphaT;
  float m_fAlphaThreshold;
  Orientation m_Orientation;
  bool Use_Rotation;
  bool m_bMortal;         // may be culled by distance and evicted when the table is full
  float m_fLifeFraction;  // remaining life / total life
  bool Spinning_Sprite, m_bSpinLeft;
  float m_fSpinSpeed;  // radians per second
  float m_fSpinAngle;
  float m_fLife;  // seconds in all; negative: until deleted
  float m_fLifeLeft;
  float m_fGravity, m_fGrow;
  float Disappear_Distance;
  int32_t m_nFirstFrame, m_nNumFrames;
  bool Move, Additive, Light_Sprite, Flat_Rotation, Apply_Physics_To_Mesh, Animated_Sprite_Texture,
      Random_Animated_Frame;
  float m_fFrameDuration;  // seconds per animation frame
  float m_fAnimLength;     // seconds of one animation cycle
  float m_fAnimTime;
  bool Transparent_As_Treshold, m_bLightVisible;
  float Hurt_Player, Explosion_Power;
  float m_fAccelAfter, m_fAccelCoef, m_fAccelFor;
  float m_fLight;  // glow brightness 0..1
  float m_fOcclusionTimer;
  bool m_bOccluded;
  int32_t m_hTexture;
  bool m_bRotatingSprite, m_bAdditiveBatch;
  uint32_t m_dwColor;  // 0xAARRGGBB
  math::Float3 m_vDrawScale;
  math::Float3 m_vWorldPos;  // where the effect is drawn
  float m_fCameraDistance, m_fCullDistance;
  float m_fEveryInterval[kFXChildren];
  float m_fEveryRand[kFXChildren];
  const strFXDef* m_pEveryDef[kFXChildren];
  float m_fEveryTimer[kFXChildren];
  uint32_t m_dwEvery;
  float m_fAfterDelay[kFXChildren];
  const strFXDef* m_pAfterDef[kFXChildren];
  uint32_t m_dwAfter;
};

// One corner of a sprite as the sprite shader reads it.
struct FXSpriteVertex {
  math::Float3 position;
  math::Float3 normal;  // the quad's normal, turned towards the camera
  float u, v, threshold;
  math::Float3 tangent;   // the unit side axis
  math::Float3 binormal;  // the unit up axis
  float r, g, b, a;
};
static_assert(sizeof(FXSpriteVertex) == 76);
constexpr uint32_t kFXSpriteVertices = 6;  // two triangles, no index buffer

// The sprites of one texture this frame; batch n draws texture handle n.
constexpr uint32_t kFXSpriteBatches = 2048;
constexpr uint32_t kFXPassNone = 3;
struct FXSpriteBatch {
  uint32_t dwListed = 0;  // gathered this frame
  uint32_t dwQuads = 0;   // written this frame
  strFXInstance* apInstances[MAX_FX_INSTANCES] = {};
  gpu::Buffer* pVB = nullptr;                     // made on first use
  std::unique_ptr<FXSpriteVertex[]> pVertices;  // its CPU copy
  uint32_t dwPass = kFXPassNone;                // 0 alpha blended, 1 additive, 2 alpha threshold
  bool bFilled = false;                         // written this frame, so uploaded
};

// An off-screen target the sprites' normals are drawn into.
struct FXTarget {
  gpu::Texture2D* pTexture = nullptr;
  gpu::RenderTargetView* pRTV = nullptr;
  gpu::ShaderResourceView* pSRV = nullptr;
};

class CFX {
 public:
  CFX();  // an empty cache and table

  // --- definitions ---
  // Empties the cache, reads every .fx file of the container, resolves the
  // children and reads the blood-drop texture lists.
  void LoadDefinitions();
  // Reads one .fx entry of "GameFX" into the first free slot.
  void ParseDefinitionFile(const char* name);
  // Resolves every slot's After and Every names and sets their counts.
  void ResolveChildEffects();
  // The first definition of that name (any case); null for none.
  const strFXDef* FindDefinition(const char* name) const;
  // "!fx_bugs.txt": textures that both an additive and a normal sprite use.
  void WriteFxBugs() const;
  void LoadBloodDrops();
  void PreloadBloodDropTextures();

  // --- instances ---
  // By definition name (null, with "Effect <name> not found" in the error
  // file, when there is none), at a point (added to the definition's offset)
  // with an orientation; slot 0 when the effect cannot run.
  strFXInstance* CreateEffect(const char* name, const math::Float3* position, const Orientation* orientation = nullptr);
  strFXInstance* CreateEffect(const char* name, const math::Float3& position) { return CreateEffect(name, &position); }
  strFXInstance* CreateEffectFromDefinition(const strFXDef* def, const math::Float3* position,
                                            const Orientation* orientation);
  // Offsets and velocities given in the transform's axes, the speed added
  // along its forward axis (working implements and vehicles).
  strFXInstance* CreateEffectAligned(const char* name, const math::Float3& position, const Orientation& transform,
                                     float speed);
  strFXInstance* CreateAlignedFromDefinition(const strFXDef* def, const math::Float3& position,
                                             const Orientation& transform, float speed);
  // On an object, optionally at one of its sockets, following it.
  strFXInstance* CreateEffectOnObject(const char* name, HOBJECT object, const char* socket = nullptr);
  // The core of every creation; null only for a null definition.
  strFXInstance* CreateInstance(const strFXDef* def, HOBJECT object, const char* socket, bool follow);
  // Ends an instance (and its mesh object); nothing for null or a free slot.
  void DeleteInstance(strFXInstance* instance);
  void DeleteAllInstances();
  // Refills the free-slot cache with the lowest free slots.
  void RefreshFreeSlots();

  void OnEnterWorld();
  void OnLeaveWorld();
  // Once per frame: every instance's update, then the life rule.
  void Update();
  // One instance's frame; may end it.
  void UpdateInstance(strFXInstance* instance);
  // Steps of it: the sprite's turn, a light glow's fade behind its
  // occlusion ray, and a grain particle's landing (true once it has landed).
  void UpdateSpin(strFXInstance* instance);
  void UpdateLightSprite(strFXInstance* instance);
  void FadeLightSprite(strFXInstance* instance, bool visible);
  bool UpdatePourIntoStorage(strFXInstance* instance);

  // --- drawing ---
  // Gathers the visible sprites by texture and uploads their vertices; once
  // per frame before the scene.
  void PrepareSprites();
  // The water-normal and distortion targets (while "DrawFX" is on).
  void RenderNormalTargets(gpu::DeviceContext* context);
  void RenderWaterNormals(gpu::DeviceContext* context);
  void RenderDistortion(gpu::DeviceContext* context);
  // The effects' normal pass into the scene, after the opaque scene.
  void Render(gpu::DeviceContext* context);
  // The batches of one pass kind: alpha blended, additive, then threshold.
  void RenderSpriteBatches(gpu::DeviceContext* context, bool waterNormals, bool distortion);
  // The half-size water-normal and the full-size distortion target.
  void CreateRenderTargets();
  void ReleaseRenderTargets();
  void ReleaseSpriteBatches();
  // The sprite's colour 0xAARRGGBB at its age, and its alpha-test threshold 0..1.
  static uint32_t GetSpriteColor(const strFXInstance* instance);
  static uint32_t GetSpriteRGB(const strFXInstance* instance);
  static uint32_t GetSpriteAlpha(const strFXInstance* instance);
  static float GetAlphaThreshold(const strFXInstance* instance);

  strFXDef m_FXCache[MAX_FXCACHE];
  // Slots below this may hold what a load wrote; the ones above are still
  // zero from the cache's last clear, so a load need not clear them again.
  uint32_t m_dwFXCacheWritten = 0;
  FXTextureList m_BloodDrops;    // "scripts\BloodDrops.txt"
  FXTextureList m_BloodDropsOF;  // "scripts\BloodDropsOF.txt"
  strFXInstance m_Instances[MAX_FX_INSTANCES];
  uint32_t m_dwMaxInstances = MAX_FX_INSTANCES;   // 220 in fast-render mode
  UsedSlots<MAX_FX_INSTANCES> m_UsedSlots;  // the frame's walks go over these only
  uint32_t m_dwFreeSlots[kFXFreeSlotCache] = {};  // 0: no entry
  uint32_t m_nFXRendered = 0;                     // live effects of the frame ("Total FX rendered")
  bool m_bAnyWaterNormal = false;
  bool m_bAnyDistortion = false;
  float m_fFrameTime = 0.0f;  // the engine's, copied by Update
  FXSpriteBatch m_Batches[kFXSpriteBatches];
  // The batches that listed a sprite since the last update: the update
  // empties these only, where clearing all 2,048 touched 13 MB a frame.
  UsedSlots<kFXSpriteBatches> m_ListedBatches;
  FXTarget m_WaterTarget;       // half the back buffer, read by the water
  FXTarget m_DistortionTarget;  // the back buffer's size, read by the final combine
  // The target was left cleared by its last pass.
  bool m_bWaterTargetClear = false;
  bool m_bDistortionTargetClear = false;

 private:
  // Resolves one slot's After and Every names among the first `searched`
  // slots and sets their counts.
  void ResolveChildren(strFXDef& def, uint32_t searched);
  uint32_t TakeSlot();
  // Starts an After (once) or Every child of the parent.
  void SpawnChild(const strFXInstance& parent, const strFXDef& child, bool every);
  void WriteBatch(uint32_t n);
  // Draws one off-screen pass into the target, or clears it once when
  // nothing needs it.
  void RenderIntoTarget(gpu::DeviceContext* context, const FXTarget& target, int32_t width, int32_t height,
                        gpu::DepthStencilView* depth, bool waterNormals, bool any, bool* clear);

  const strFXInstance* m_pUpdating = nullptr;  // never evicted: its update is running
};

extern CFX FX;
