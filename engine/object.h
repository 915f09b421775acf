#pragma once
// The engine object record, its handle and id, the slot ranges of the table
// and the parameters of object creation.
#include <cstdint>
#include <memory>

#include "engine/core/orientation.h"
#include "platform/math/vector.h"

struct StrObject;
struct StrActionParams;
struct BodyParams;
struct PhysicsCompanion;
struct PhysicsAttachment;
struct GrainSurface;
struct HTRUCK;
struct strMesh;
struct strFXInstance;
struct LampRec;
struct BuildingDef;
struct BuildingPart;
struct BuildingMarker;
struct SoundRecord;
struct Yard;
struct VertexBufferHolder;
struct StrBezierMovingParameter;
struct StrBezierMovingState;
struct ObjectInstance;
class ESkinMesh;
namespace gpu {
class Buffer;
}
class btRigidBody;
class btCollisionShape;
class btCompoundShape;
class btTypedConstraint;
struct btDefaultMotionState;

// A handle: the address of the object's record in the table; null is none.
// It names whatever object takes the slot after a deletion, so holders clear
// their handles when they delete.
using HOBJECT = StrObject*;

// The id of an object in files (written raw, 12 bytes).
struct Pesel {
  uint32_t time = 0;   // the millisecond clock at creation
  int32_t random = 0;  // the program's random number at creation
  uint32_t slot = 0;   // the table slot at creation
  bool operator==(const Pesel&) const = default;
};
static_assert(sizeof(Pesel) == 12);

// Object types (one byte) and their slot ranges.
constexpr uint8_t OBJ_MESH = 0;
constexpr uint8_t OBJ_PROJECTOR = 1;
constexpr uint8_t OBJ_LIGHT = 2;
constexpr uint8_t OBJ_SKINNED = 6;

constexpr int32_t MAX_OBJECTS = 11600;
constexpr int32_t FIRST_MESH_SLOT = 0;
constexpr int32_t FIRST_SKINNED_SLOT = 10200;
constexpr int32_t FIRST_LIGHT_SLOT = 10800;
constexpr int32_t FIRST_PROJECTOR_SLOT = 11200;

// Object flags.
constexpr uint32_t FLAG_VISIBLE = 0x1;              // drawn
constexpr uint32_t FLAG_MATRICES = 0x4;             // a mesh that gains it gets its matrices at once
constexpr uint32_t FLAG_NO_ANIMATION = 0x8000;      // a skinned mesh its owner animates, not the engine's pass
constexpr uint32_t FLAG_NO_SUBSET_PASSES = 0x2000;  // drawn by its owner, not by the scene's subset passes
constexpr uint32_t FLAG_NO_BODY = 0x10000;          // the physics makes no body for the object
constexpr uint32_t FLAG2_PLACEHOLDER = 0x18000000;  // hidden objects that only keep a mesh loaded

// A light's blinking, as read from the world file; the blinking action
// switches it on and off.
struct StrBlinkParams {
  bool bOn = false;
  float values[6] = {};
};

// An object's sound: the playing sound and what it was made from.
struct StrObjectSound {
  SoundRecord* hSound = nullptr;
  char szFile[256] = {};
  float fRange = 0.0f;
  char szCondition[64] = {};  // the variable that must be set for it to play
  bool bActive = false;
};

struct StrObject {
  // Out of line, where the owned blocks' types are known.
  StrObject();
  ~StrObject();
  StrObject(StrObject&&) noexcept;
  StrObject& operator=(StrObject&&) noexcept;
  // Back to a new record in place: the owned blocks freed, every field at its
  // default.
  void Reset();

  int32_t nSlot = 0;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  uint32_t flags3 = 0;  // the object-kind word read by the object filters
  bool bUsed = false;
  uint8_t type = OBJ_MESH;
  char szName[32] = {};  // unique; next to the in-use byte, as name lookups read both
  // A texture that replaces one subset's texture.
  bool bTextureOverride = false;
  uint8_t nOverrideSubset = 0;
  int32_t nOverrideTexture = 0;
  HOBJECT hChild = nullptr;  // deleted together with this object
  bool bFromWorldFile = false;
  bool bClaimedByVillager = false;  // a villager animates this skinned object
  Yard* pYard = nullptr;            // the yard a villager made for it lives in
  bool bFromArd = false;  // its mesh came from the binary cache
  // Kinds the object filters tell apart.
  bool bInstance = false;
  bool bTerrainMesh = false;
  bool bRoadMesh = false;
  bool bLadder = false;
  bool bExcludedFromUse = false;  // the player may not enter, buy or hitch it
  bool bBush = false;
  bool bLooseObject = false;
  bool bPalletBox = false;
  bool bAnimal = false;
  bool bProp = false;
  // What the walks over every object each frame test, kept beside the
  // in-use byte and the kinds: a walk then reads a record's first lines only.
  bool bRash = false;
  bool bDrawn = false;
  bool bMarkedForDeletion = false;
  // Raised when the object moved: the building manager examines its
  // registration again and clears it.
  bool bBuildingRecheck = false;
  float fCameraDistance = 0.0f;
  float fPlayerDistance = 0.0f;
  HTRUCK* hTruck = nullptr;
  std::unique_ptr<StrActionParams> pActionParams;
  // Travel along a bezier path: blocks in the movers' pools, given back
  // when the object is deleted (bezier_movers.h).
  StrBezierMovingParameter* pBezierParams = nullptr;
  StrBezierMovingState* pBezierState = nullptr;
  bool bVehicle = false;
  bool bSurface = false;
  uint8_t customParams[32] = {};  // 0..1 stored as 0..255
  int32_t nEditorRadius = 0;
  bool bTooFar = false;
  // Physics: the block the body is made from, the body (its user pointer
  // is this object) with the shapes it owns (a mesh's shared BVH is the
  // mesh's), its motion state and the two constraints freed with it.
  std::unique_ptr<BodyParams> pPhysicsParams;
  btRigidBody* pbtRigidBody = nullptr;
  btCollisionShape* pbtShape = nullptr;
  btCompoundShape* pbtCompound = nullptr;
  btDefaultMotionState* pbtMotionState = nullptr;
  btTypedConstraint* pbtConstraint[2] = {};
  bool bStaticBody = false;  // static, kinematic or lent: the object is never moved from its body
  bool bKinematic = false;   // a static body moved by script
  bool bMoved = false;       // the vehicle transform sync moved the object
  bool bWheel = false;       // a vehicle's wheel: the vehicle places it
  bool bTrafficPart = false;  // a part of a road-traffic car
  // A vehicle's attachment with an animated work effect, and whether that
  // effect turns (combines, grain trailers, cultivators, sprayers, spreaders).
  bool bAnimFx = false;
  bool bAnimFxTurning = false;
  bool bAnimFxActive = false;  // the grain effect shows
  // The effect's run: seconds of work left, the texture scroll, the run
  // time and the turning phase (radians), uploaded through `pCBRash`.
  float fWorkTime = 0.0f;
  float fScroll = 0.0f;
  float fRunTime = 0.0f;
  float fPhase = 0.0f;
  bool bContents = false;    // carries items
  bool bGrassHay = false;    // a bale pressed from grass
  // Cargo on a vehicle: a bale in a bale slot, an item in an item slot; the
  // goods' contents words with their total and count.
  bool bInSlot = false;
  bool bItemInSlot = false;
  int32_t nContents[11] = {};
  int32_t nContentsTotal = 0;
  uint8_t nContentsCount = 0;
  PhysicsCompanion* pPhysicsCompanion = nullptr;    // owned, released by the physics layer
  PhysicsAttachment* pPhysicsAttachment = nullptr;  // owned, freed by the physics layer
  GrainSurface* pGrainSurface = nullptr;  // a cargo heap's vertices and buffer; owned, released by the physics layer
  strMesh* pStrMesh = nullptr;
  // Placement.
  math::Float3 position;
  math::Float3 worldCentre;
  math::Float3 scale{1.0f, 1.0f, 1.0f};
  Orientation orientation;
  Orientation finalOrientation;    // turned by the action angles and the extra yaw
  ESkinMesh* pSkinMesh = nullptr;  // owned, for skinned meshes
  Pesel pesel;
  char szFileName[128] = {};
  // Riding on a socket of another object.
  bool bTied = false;
  char szTieSocket[32] = {};
  char szTieTarget[32] = {};
  HOBJECT hTieTarget = nullptr;
  // Action state.
  float fSinceLastAction = 0.0f;
  bool bGivePending = false;
  bool bCameraPositioned = false;
  float fActionTime = 0.0f;
  float fGiveTimer = 0.0f;
  bool bActionRunning = false;
  uint8_t bActionAtDestination = 0;  // 0 default, 1 destination
  bool bActionDone = false;
  math::Float3 vActionOffset;
  float fActionDistance = 0.0f;
  math::Float3 fActionAngles;  // degrees about the forward, right and up axes
  int32_t nRange = 0;         // 0 and 1: no limit
  // Lights and projectors.
  float fPower = 0.0f;
  float fSavedPower = 0.0f;
  bool bIgnorePlayerVisibility = false;
  float fCosHalfCone = 0.0f;
  bool bShadowMapValid = false;
  math::Float3 colour;
  float fDirt = 0.0f;  // 0..1, shown by the dirt-and-wear pass
  float fWetness = 0.0f;  // 0..0.5: a vehicle's wheel after water
  float fConeAngle = 0.0f;  // radians
  float fWidth = 0.0f;
  float fHeight = 0.0f;
  math::Float3 lookTarget;
  float fSurfaceDistance = 0.0f;
  bool bLinearScatter = false;
  int32_t nShadowMapSize = 0;  // a projector's accepted shadow-map size, 0 for none
  bool bLarge = false;  // bounding radius above 1
  bool bVisibleCopy = false;
  math::Float3 lastPosition;
  Orientation startOrientation;
  bool bStartOrientationSet = false;
  int32_t nUpdates = 0;
  math::Float3 startPosition;  // the base of the action movement
  Pesel containerPesel;
  // Update state.
  bool bIgnore = false;
  bool bTree = false;
  // Set up with the object: a tree with a trunk, higher than 3.6 (the
  // physics gives the nearest ones collision bodies), and a special mesh
  // (a marker, sound, grass or the like; never a building part).
  bool bTallTree = false;
  bool bSpecial = false;
  bool bNeedsUpdate = false;
  bool bSetupDone = false;
  bool bDynamic = false;
  bool bDetailedShadow = false;
  bool bSectorDisabled = false;
  bool bQSDisabled = false;
  uint32_t dwQSSavedFlags = 0;  // the two flag words a quest's hide keeps for the unhide
  uint32_t dwQSSavedFlags2 = 0;
  bool bSelected = false;  // shown by the debug overlay
  bool bDisabled = false;  // a third way of keeping the object out of the update and the passes
  int32_t nSector = 0;
  // Visibility: the in-front test, the pass's mark, and what the last full
  // test saw (the visible flag and the position).
  bool bInFront = false;
  bool bDrawnInPass = false;
  bool bPrevVisible = false;
  math::Float3 lastTestPosition;
  float fDrawDistance = 0.0f;  // above 1: not drawn farther (less the radius)
  bool bPodmienionyNaDuzyBuildingMesh = false;  // its building is drawn as one large mesh
  bool bDebugMark = false;
  bool bNeedsUpdateDecided = false;
  bool bScaffoldBlocked = false;  // a rotating object held back by a scaffold
  // A hedge's rustle: the effect and sound countdowns.
  float fBushEffectTimer = 0.0f;
  float fBushSoundTimer = 0.0f;
  // A mown bush sinking into the ground.
  bool bSinkRequest = false;
  bool bSinking = false;
  float fFade = 1.0f;  // 1 opaque
  float fSinkProgress = 0.0f;
  bool bCut = false;
  // World bounds of a mesh: the box, its eight corners and the mesh's own box.
  math::Float3 worldMin;
  math::Float3 worldMax;
  math::Float3 corners[8];
  math::Float3 localMax;
  math::Float3 localMin;
  // Matrices: world, its transpose (what shaders get) and its inverse; for
  // projectors also the view and the transposed view-projection.
  Matrix4x4 world;
  Matrix4x4 worldTransposed;
  Matrix4x4 worldInverse;
  Matrix4x4 view;
  Matrix4x4 viewProjectionTransposed;
  // World x camera view and world x camera view x projection of the frame,
  // for objects drawn in the pass (EEngineObject::ComputeViewMatrices).
  Matrix4x4 worldView;
  Matrix4x4 worldViewProjection;
  math::Float3 fileAngles;  // degrees, as the world file gave them
  bool bLightOn = false;
  std::unique_ptr<StrBlinkParams> pBlink;
  std::unique_ptr<StrObjectSound> pSound;
  bool bLightLike = false;               // lights and projectors
  bool bCameraInside = false;  // the cube of half-size radius around the light holds the camera
  std::unique_ptr<char[]> szEffectName;  // 64 characters
  strFXInstance* pFXInstance = nullptr;
  float fRadius = 0.0f;
  bool bInstanceFlag = false;
  // Tie names kept until the target can be found (64 characters each).
  std::unique_ptr<char[]> szKeptTieTarget;
  std::unique_ptr<char[]> szKeptTieSocket;
  LampRec* pLamp = nullptr;  // the lamp it carries at night (lamps.h)
  // Door detector.
  float fDoorCountdown = 0.0f;
  HOBJECT hDoorDetectionTarget = nullptr;
  bool bDoorDetected = false;
  // Buildings. The building-part definition the mesh belongs to, its part
  // id and the work a change of it takes; the marked part being changed.
  BuildingDef* pBuilding = nullptr;
  int32_t nBuildingPartId = 0;
  float fWorkAmount = 0.0f;
  bool bInChange = false;
  // A registered part: its slot and its marker's object; a marker object:
  // its marker. A whole-building display object has the display byte.
  BuildingPart* pBuildingPart = nullptr;
  HOBJECT hBuildingMarker = nullptr;
  BuildingMarker* pBuildingMarker = nullptr;
  bool bBuildingDisplay = false;
  bool bStatic = false;    // never moves: may become a building part
  bool bScaffold = false;  // a piece of a scaffold, never a building part
  // A material source pile: the units left, and whether it is never used up.
  uint32_t nMaterialCount = 0;
  bool bMaterialKeep = false;
  int32_t nActionPlace = 0;
  float fProgress = 0.0f;  // a use under way, 0..1: the milking of a cow
  float fExtraYaw = 0.0f;  // radians
  // Defaults the game layer reads.
  float fGameValue = 0.0f;
  int32_t nGameValue = 0;
  // What the scene's subset passes read besides the drawn byte and the
  // distances. Shading: the value uploaded with the custom parameter and
  // the light level 0..1, light of the object's own that the lighting adds
  // as the editor's light is added (none unless set: at 1 every object
  // glowed with the light of a lamp, day and night alike).
  float fShaderValue = 0.0f;
  float fLightLevel = 0.0f;
  // Drawn by someone else: a tool or item its owner draws, an object the
  // scaffold code draws while its state is non-zero.
  bool bHeld = false;
  int32_t nScaffoldState = 0;
  // The mesh of a running effect, which owns it.
  bool bEffectMesh = false;
  bool bWater = false;  // a water surface, drawn by the water render
  bool bBale = false;   // a bale: its translucent wrap has an effect of its own
  bool bSquareBale = false;  // a square baler's bale
  float fWrapProgress = 0.0f;  // a bale's wrap, 0..1 (set by the bale wrappers)
  // An item to pick up (a nest's eggs) and how many it holds.
  bool bPickableItem = false;
  uint8_t nItemAmount = 0;
  // The player may carry it in his hands (the first byte: a thrown hay box).
  bool bCarryable = false;
  bool bCarryable2 = false;
  bool bNoTarget = false;  // never the player's pick-up or talk target
  bool bFixed = false;     // a world object that is never moved or removed
  // A held tool's or material's fade, 0 hidden .. 1 shown.
  float fHeldFade = 0.0f;
  // A vehicle's load (bRash, with the kinds above) is drawn by the rash
  // passes with its own buffer; the overlay of a load is drawn over the sky
  // while its amount is above 0.
  bool bRashOverlay = false;
  float fRashOverlayAmount = 0.0f;
  gpu::Buffer* pCBRash = nullptr;  // owned by the physics layer
  // A vehicle's work effect (an animated mesh drawn by the rash passes):
  // placed by its vehicle this frame, its intensity 0..1, the animation
  // rate and the speed factor of its scroll.
  bool bRashPlaced = false;
  float fRashIntensity = 0.0f;
  float fRashRate = 0.0f;
  float fRashSpeed = 1.0f;
  bool bNoWheelMarks = false;  // wheels leave no marks on it
  // Wear 0..1 and the paint colour of vehicles, shown with the dirt.
  float fWear = 0.0f;
  math::Float3 paintColour{1.0f, 1.0f, 1.0f};
  const VertexBufferHolder* pVBOverride = nullptr;  // replaces the mesh's vertices in the opaque pass
  // Fades. Appearing and disappearing (streamed placements), an override
  // set by other code, and the three detail levels in the order first
  // level, second level, base mesh: visible while crossing over.
  bool bPlaced = false;  // streamed in by the instanced-object manager
  ObjectInstance* pInstance = nullptr;  // the placement it stands for
  bool bKeepLive = false;  // never streamed out
  bool bDisappearFade = false;
  float fDisappearFade = 0.0f;
  bool bAppearFade = false;
  float fAppearFade = 0.0f;
  bool bLodVisible[3] = {};
  float fLodFade[3] = {};
  bool bDisappearDone = false;
  float fFadeOverride = 0.0f;
  bool bFadeOverride = false;
};

// What `EEngine::AddObject` makes; `Reset` gives the defaults.
struct StrAddObjectParams {
  uint8_t type = OBJ_MESH;
  uint32_t flags = 13;  // visible, matrices at once, and bit 3
  uint32_t flags2 = 0;
  uint32_t flags3 = 0;
  char szFileName[256] = {};
  math::Float3 position;
  math::Float3 scale{1.0f, 1.0f, 1.0f};
  Orientation orientation;
  float fRadius = 20.0f;
  float fPower = 1.0f;
  float fConeAngle = 1.5707964f;
  float fRange = 0.0f;  // a light given 0 gets 80

  void Reset() { *this = StrAddObjectParams{}; }
};
