#pragma once
// Action places and their use (the global object `Action`): the place
// definitions of "scripts\action_params.txt", the detection of the place
// the player could use now, the use of places on foot and from a vehicle,
// the timed actions (sleeping, the long rest, the wedding), the milking
// and seat poses, the farm's grain storages, stocks and home-storage
// inventory, the farm-building rewards, the sale of bales and crates, the
// furniture swaps and the treasure chests, and the action block of a save.
// Everything here runs on the main thread. The bodies are split by concern:
//   action.cpp            the definitions and the place lookups
//   action_use.cpp        the frame update, detection, use and the timed actions
//   action_poses.cpp      milking, sitting and the hero model
//   action_storage.cpp    grain storages, the grain dump, sales and the save block
//   action_furniture.cpp  furniture and treasure chests
//   action_hud.cpp        the places' icons and boxes, the actions' overlays
//   wedding.cpp           the wedding cutscene
#include <cstddef>
#include <cstdint>
#include <list>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "player/action_places.h"
#include "player/inventory.h"
#include "player/wedding.h"
#include "render/rect.h"

class SaveStream;
struct Postac;

// One "action" block of "scripts\action_params.txt". Its id is the name hash
// of its text id; the texts and icons are resolved at world entry. Words
// longer than their fields are cut.
constexpr uint32_t MAX_ACTION_PREFABS = 8;
struct ActionDef {
  char text_id[64] = {};
  int32_t nId = 0;
  char szNameKey[32] = {};  // text keys without their ">"
  char szName[64] = {};
  uint32_t dwPrefabs = 0;
  char szPrefabs[MAX_ACTION_PREFABS][256] = {};  // meshes whose objects get this place
  char szLabelKey[32] = {};
  char szLabel[64] = {};
  char socket_NPC[32] = {};
  char socket_camera[32] = {};
  char icon[64] = {};
  int32_t nIcon = 0;  // texture handles, 0 for none
  char icon_map[64] = {};
  int32_t nIconMap = 0;
  bool icon_map_social = false;
  char szDescriptionKey[32] = {};
  char szDescription[1024] = {};
  float icon_distance = 0.0f;         // the world icon is drawn up to this camera distance
  float description_distance = 0.0f;  // and the description box up to this one
};

// A grain storage of the farm or a sale point. Records 0..3 are the home
// silo, the home grain storage, the grain market and the old mill; the
// others are kept for the save block, which holds the 16 records in this
// layout.
constexpr int kHomeStorages = 16;
constexpr size_t kHomeStorageBytes = 40;
struct HomeStorage {
  bool bUsed = false;  // takes grain
  float fAmount = 0.0f;
  float fCapacity = 0.0f;
  int32_t nKind = 0;       // the crop kind held, 0..6
  math::Float3 position{};  // the fill point: grain poured within 9 units (x, z) goes in
  math::Float3 vTakePoint{};  // where grain pours out into a trailer
};
static_assert(sizeof(HomeStorage) == kHomeStorageBytes && offsetof(HomeStorage, fAmount) == 4 &&
              offsetof(HomeStorage, position) == 16 && offsetof(HomeStorage, vTakePoint) == 28);

// The farm buildings whose repair earns a reward, in the order of their
// notice flags.
enum FarmBuilding : int32_t {
  FB_GREENHOUSE,
  FB_COWSHED,
  FB_HENHOUSE,
  FB_BARN,
  FB_HOME,
  FB_SILO,
  FB_GARAGE,
};
constexpr int kFarmBuildingFlags = 10;

// A furniture piece of "scripts\furniture.txt": buying it swaps the mesh of
// every object of the old mesh for the new one.
constexpr uint32_t MAX_FURNITURE = 32;
constexpr uint32_t kFurnitureRead = 30;
struct FurnitureDef {
  char szTitle[256] = {};
  float fPrice = 0.0f;
  char szOldMesh[256] = {};
  char szNewMesh[256] = {};
  bool bBought = false;
};

// A treasure chest: an object of the place "TREASURE_CHEST" and its loot.
// The 50 records are a block of the slot's materials file, 2456 bytes each.
constexpr uint32_t MAX_TREASURE_CHESTS = 50;
struct TreasureChest {
  static constexpr size_t kFileBytes = 2456;
  bool bUsed = false;
  Pesel id;
  InventoryBlock loot{};
  bool bOpened = false;
  char szName[67] = {};  // ends within its 67 bytes
};
static_assert(sizeof(TreasureChest) == TreasureChest::kFileBytes && offsetof(TreasureChest, id) == 4 &&
              offsetof(TreasureChest, loot) == 16 && offsetof(TreasureChest, bOpened) == 2388 &&
              offsetof(TreasureChest, szName) == 2389);
void WriteTreasureChest(SaveStream* stream, const TreasureChest& chest);
void ReadTreasureChest(SaveStream* stream, TreasureChest* chest);

// The action block of a save slot (3070 bytes), read whole before any of it
// is applied.
struct ActionBlock {
  static constexpr size_t kBytes = 3070;
  InventoryBlock homeStorage{};
  HomeStorage storages[kHomeStorages];
  float fSeedStock[10] = {};
  float fFertiliser = 0.0f;
  float fFuelTank = 0.0f;
  uint8_t bFarmBuildingDone[kFarmBuildingFlags] = {};
};

class CAction {
 public:
  static constexpr int kDishes = 7;
  static constexpr int kSeedKinds = 10;
  static constexpr int kNoDish = -1;

  // --- definitions (action.cpp) ---
  // (Re)reads "scripts\action_params.txt" from GameData; a missing script
  // leaves none.
  void ReadActions();
  // Appends a definition of the text id; null (with its log line) for a
  // null or empty id, or one whose text or hash is already held.
  ActionDef* AddAction(const char* textId);
  // The definition of the text id (without regard to case), or null.
  const ActionDef* FindActionDef(const char* textId) const;
  // The definition of the id, or null (also for 0).
  const ActionDef* FindActionDefById(int32_t id) const;
  // The definition's name text, or "*Unknown*".
  const char* GetActionName(int32_t id) const;
  // From the engine's set-up of every new object: the players' garden and
  // henhouse become the villagers', a chest is registered, and a mesh of a
  // definition's prefab list takes that definition's id.
  void AssignObjectAction(HOBJECT object);
  // The place id of the first mesh object (slot order) with an id whose box
  // holds the point in x and z; 0 when none.
  int32_t FindActionAtPoint(const math::Float3& point) const;
  // The nearest mesh object of the id within the distance of the point,
  // `skip` left out; null when none.
  HOBJECT FindNearestActionObject(const math::Float3& point, float maxDistance, int32_t id, HOBJECT skip) const;
  // The texts and icons of every definition (world entry).
  void ResolveDefinitions();

  // --- world life (action_use.cpp) ---
  // Before the world's objects are made: the definitions, the notice flags,
  // fresh chests and the furniture.
  void PreEnterWorld();
  void OnEnterWorld();
  void OnLeaveWorld();
  // Per frame, from the engine's update after the clock.
  void Update();
  // The HUD's part: the running action's overlay, else the places' icons
  // and boxes, then the cooking indicator (action_hud.cpp).
  void DrawHud();
  // The place seen from the controlled vehicle or the player's position,
  // the fuel target and the sale tallies (every frame of the detection).
  void DetectFromVehicle();

  // --- use (action_use.cpp) ---
  // The on-foot use key at the place detected on foot.
  void UseFootAction();
  // The place-use key (driving or on foot) at the place detected from the
  // vehicle side, or the long rest at a bed detected on foot.
  void UseVehicleAction();
  // Starts a timed action of the place id (0: the place detected on foot)
  // with its villager target, as a long rest when asked.
  void StartAction(int32_t placeId, Postac* target, bool longRest);
  void StopAction();
  // True while the player sleeps in the bed.
  bool IsSleeping() const { return m_bActionRunning && m_bSleeping; }
  // The cook page's dish (0..6) is ready in 5 s.
  void StartCooking(int32_t dish);
  // The item name of the dish; null outside 0..6.
  static const char* DishItem(int32_t dish);

  // --- poses (action_poses.cpp) ---
  // A cow milked, a seat sat on; null ends the pose.
  void SetMilking(HOBJECT cow);
  void SetSitting(HOBJECT seat);
  bool IsSittingOrMilking() const { return m_hMilkedCow || m_hSeat; }

  // --- storages and sales (action_storage.cpp) ---
  // Grain poured at the point goes into storage 0 or 1 when it lies within
  // 9 units (x, z) of its fill point: 5 of the kind (kinds 0..6), refused
  // with a warning by a storage not in use, or holding more than 10 of
  // another kind. True, with the index, for a point at either storage.
  bool PourIntoStorage(const math::Float3& point, int32_t kind, int32_t* index);
  // The same search without pouring: true, with the index, for a point at
  // storage 0 or 1.
  bool FindStorageAt(const math::Float3& point, int32_t* index) const;
  // Pours grain out of storage 0 (the silo) or 1 into the trailer below.
  void StartGrainDump(uint32_t storage);
  // Bales and crates of goods near the market: their number, with the sale
  // tallies filled.
  int32_t ValueSaleGoods(HOBJECT market);
  // After a sale is paid: what was sold near the sale vehicle goes.
  void RemoveSoldGoodsNear(HOBJECT vehicle);
  void RemoveSoldCargoNear(HOBJECT vehicle);
  // The action block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Reads a block; false when it is short or holds a value no game leaves
  // (a float that is no number, a storage amount outside 0..capacity, a
  // kind outside 0..6).
  static bool ReadBlock(SaveStream* stream, ActionBlock* block);
  static bool CheckBlock(SaveStream* stream);

  // --- furniture and chests (action_furniture.cpp) ---
  // "scripts\furniture.txt": 30 definitions at most, the 30th read whole.
  void ReadFurniture();
  void ClearFurniture();
  // Swaps the meshes of every bought piece (and the crib).
  void ApplyBoughtFurniture();
  void ReplaceFurnitureObject(HOBJECT object, const char* mesh);
  // The purchases' 32 bytes of the materials file; reading applies them.
  void ReadFurniturePurchases(SaveStream* stream);
  void WriteFurniturePurchases(SaveStream* stream) const;
  void FillTreasureChests();
  void RegisterChest(HOBJECT object);
  TreasureChest* FindChest(HOBJECT object);
  // Chests in use that were opened (an achievement counts them).
  uint32_t OpenedChests() const;
  // True once every farm building of the achievement is repaired.
  bool FarmBuildingsDone() const;

  // --- the wedding cutscene (wedding.cpp) ---
  // Reads the cutscene, sets fine weather and starts its first shot; false
  // when the script cannot be read.
  bool StartWeddingCutscene();
  // One step of the running cutscene; false when no shot is left.
  bool StepWeddingCutscene();
  // Frees the shots and deletes the actors, hair and attachments.
  void DeinitWedding();
  // The frame render's first game hook: a black shot holds the HUD fade
  // at full black.
  void RenderCutsceneFade();
  // Reads "scripts\cutscenes\wedding.txt" after freeing an earlier one; false
  // when the file cannot be opened.
  bool ReadCutscene();

  // --- detection results ---
  HOBJECT m_hPlaceObject = nullptr;  // seen from the vehicle or the player's position
  int32_t m_nPlaceId = 0;            // "NEIGHBOURS_FIELD" comes without an object
  HOBJECT m_hFuelTarget = nullptr;   // what the home fuel tank would fill
  HOBJECT m_hSalePlace = nullptr;    // the bale market whose goods have a value
  int32_t m_nSaleBales = 0, m_nSaleBaleValue = 0, m_nSaleCrateValue = 0, m_nSaleCrates = 0;
  HOBJECT m_hFootObject = nullptr;  // on foot, in front of the camera
  int32_t m_nFootId = 0;

  // --- the current action ---
  bool m_bActionRunning = false;  // (no saving meanwhile)
  bool m_bSleeping = false;
  bool m_bLongRest = false;
  int32_t m_nActionId = 0;
  HOBJECT m_hActionObject = nullptr;  // the bed
  Postac* m_pActionTarget = nullptr;  // the wedding's partner
  math::Float3 m_vSavedCameraPos;
  Orientation m_SavedCameraOrientation;
  float m_fSleepTravel = 0.0f;
  float m_fSleepTurn = 0.0f;
  math::Float3 m_vPillow;  // the bed's "pillow" socket, as last found

  // --- timers (seconds) ---
  float m_fSinceLastAction = 0.0f;
  float m_fFootDetectTimer = 0.0f;
  float m_fNoticeTimer = 0.0f;
  float m_fMilkingWindow = 0.0f;  // since the cow was last used
  float m_fCookingTimer = 0.0f;   // the dish cooking; 0 none
  int32_t m_nDish = kNoDish;      // 0..6
  float m_fDumpTimer = 0.0f;
  uint32_t m_dwDumpStorage = 0;
  bool m_bDumpActive = false;
  bool m_bFirstUpdateDone = false;

  // --- poses ---
  HOBJECT m_hMilkedCow = nullptr;
  HOBJECT m_hSeat = nullptr;
  HOBJECT m_hHeroModel = nullptr;  // the player's figure while milking or sitting
  HOBJECT m_hMilkingTool = nullptr;
  math::Float3 m_vPosePoint;  // the pose's socket, as last found
  Orientation m_PoseOrientation;

  // --- the farm ---
  HomeStorage m_HomeStorage[kHomeStorages];
  InventoryBlock m_HomeFoodStorage{};
  float m_fFertiliser = 0.0f;
  float m_fSeedStock[kSeedKinds] = {};
  float m_fFuelTank = 0.0f;  // litres
  // Set once each farm building is repaired (and rewarded); read by the
  // achievements, the animals, the greenhouses and the villagers.
  bool m_bFarmBuildingDone[kFarmBuildingFlags] = {};

  // --- definitions ---
  std::list<ActionDef> m_Defs;  // in file order; freed on leaving a world
  FurnitureDef m_Furniture[MAX_FURNITURE];
  uint32_t m_dwFurniture = 0;
  TreasureChest m_Chests[MAX_TREASURE_CHESTS];
  ERect m_Rect;  // the HUD's plain rectangle ("system_white.dds")

  // --- the wedding cutscene ---
  WeddingCutscene m_Wedding;

 private:
  void FirstUpdate();
  void DetectionTick();
  void DetectOnFoot();
  void StepSleep();
  void StepCooking();
  void StepGrainDump();
  void StepMilking();
  void PlacePose();
  void PlaceHeroModel(const char* animation);
  void UpdateNotices();
  // The storages, stocks and the home storage as a world starts.
  void ResetStorages();
  void SetPose(HOBJECT* pose, HOBJECT object, bool milking);
  void CreateHeroModel(bool milking);
  void DeleteHeroModel();
  // The cutscene: the next shot (or the end), actors and camera moved.
  void StartNextShot();
  void StepCutsceneActors(const CutsceneShot& shot, float dt);
  void StepCutsceneCamera(const CutsceneShot& shot, float dt);
  // The HUD (action_hud.cpp).
  void DrawActionOverlay();
  void DrawPlaceIcons();
  void DrawPlaceBox(const ActionDef& def, float x, float y);
  void DrawCookingIndicator();
};

extern CAction Action;
