#pragma once
// The farm's animals (`Animals`: cows, hens and their nests, the feed and
// slurry stocks) and the wild animals around the player (`WildAnimals`).
// Main thread only, except that the path worker serves the wild animals'
// path requests (see WildAnimal).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "people/path_mgr.h"
#include "platform/math/vector.h"

class SaveStream;

// A cow, a hen or a nest of the farm (36 bytes in the save, its object's
// slot written as 0).
struct FarmAnimal {
  bool bPresent = false;  // bought
  HOBJECT hObject = nullptr;
  int32_t nAnimation = 0;  // a cow's animation state (FarmCowState)
  int32_t nAgeMonths = 0;
  // A cow's milk units ready (0..3); a hen: 1 while it sits in its nest; a
  // nest: its eggs (0..3).
  int32_t nMilk = 0;
  int32_t nDaysUnfed = 0;
  math::Float3 vPosition;  // where its object was put

  // What dying and leaving the world clear: all but the position.
  void Clear();
};

// A cow's animation states.
enum FarmCowState : int32_t {
  COW_LIFTING_HEAD = -3,
  COW_GETTING_UP = -1,
  COW_STANDING = 0,
  COW_LYING_DOWN = 1,
  COW_RESTING = 2,
  COW_BENDING_DOWN = 3,
  COW_GRAZING = 4,
};

constexpr int32_t MAX_COWS = 50;
constexpr int32_t MAX_HENS = 100;  // hens 0..9, nests 10..19
constexpr int32_t kCowPlaces = 9;  // the cow records in use
constexpr int32_t kHenPlaces = 10;
constexpr int32_t kFirstNest = 10;  // nest k + 10 belongs to hen k
constexpr size_t kFarmAnimalsBlockBytes = 13720;

// A kind's prefab and animation names (cow 0, hen 1).
struct AnimalDef {
  const char* szPrefab = "";
  const char* szIdle[6] = {};
  int32_t nIdle = 0;
  bool bCanRest = false;
  const char* szRest[6] = {};
  int32_t nRest = 0;
  const char* szStandUp = "";
  const char* szLieDown = "";
  bool bCanEat = false;
  const char* szEat[6] = {};
  int32_t nEat = 0;
  const char* szBendDown = "";
  const char* szLiftUp = "";
};

class CAnimals {
 public:
  CAnimals();
  void OnEnterWorld();
  void OnLeaveWorld();
  // Per game frame: the slurry pump, bales pushed into the cowshed, the
  // counts, the animals' objects and animations, the pending message.
  void Update();
  // Each new day of the clock: slurry, feeding, starving, eggs and milk.
  void MorningUpdate() { OnNewDay(); }
  void OnNewDay();
  // Each new month: the animals age and die of old age.
  void MonthlyAging() { OnNewMonth(); }
  void OnNewMonth();
  // The livestock shop's purchases: free places among the first 9 cows
  // (10 hens) are filled in order; what does not fit is dropped.
  void AddFarmCows(int32_t count);
  void AddFarmHens(int32_t count);
  int32_t GetMilkTotal() const;
  int32_t GetEggTotal() const;
  // An object the player or a villager took: a nest's eggs go with it.
  void OnObjectTaken(HOBJECT object);

  // The farm animals' block of a save slot (13,720 bytes). Load takes a
  // block only when it is whole and sound, and then leaves the maxima at
  // their fixed values; a refused one is logged and changes nothing.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Reads a block without applying it; false when it is short or holds a
  // value no game leaves.
  static bool CheckBlock(SaveStream* stream);

  // The tables.
  FarmAnimal m_Cows[MAX_COWS];
  FarmAnimal m_Hens[MAX_HENS];
  // Tables the save carries that nothing fills.
  FarmAnimal m_Reserved0[100], m_Reserved1[50], m_Reserved2[30], m_Reserved3[50];
  AnimalDef m_Defs[2];

  // Stocks and their maxima: hen feed, cow feed, slurry; the silo's fill is
  // the console's.
  float m_fBirdFood = 0.0f, m_fBirdFoodCapacity = 0.0f;
  float m_fCowHay = 0.0f, m_fCowHayCapacity = 0.0f;
  float m_fManure = 0.0f, m_fManureCapacity = 0.0f;
  float m_fSilo = 0.0f, m_fSiloCapacity = 0.0f;
  // Counted every frame over the whole tables.
  int32_t m_nCows = 0, m_nHens = 0;
  // The farm-animal buildings ("farm_cowshed", "farm_henhouse") and the
  // slurry pump ("manure_spill"); null without.
  HOBJECT m_hCowshed = nullptr, m_hHenhouse = nullptr, m_hPump = nullptr;
  math::Float3 m_vPump;
  float m_fBaleTimer = 0.0f, m_fPumpFxTimer = 0.0f;
  char m_szPendingMessage[256] = {};

 private:
  void Recount();
  void UpdatePump();
  void TakeBales();
  void UpdateRecord(FarmAnimal& animal, int32_t index, int32_t kind);
  void CreateObject(FarmAnimal& animal, int32_t index, int32_t kind);
  void AdvanceAnimation(FarmAnimal& animal, int32_t index, int32_t kind);
  void AdvanceCow(FarmAnimal& cow, const AnimalDef& def, bool milked, float speed);
  void StartIdle(FarmAnimal& animal, const AnimalDef& def, float speed);
  void LayEggObjects();
  // Visits every record of the six tables.
  template <typename F>
  void ForEachRecord(F&& visit);
};

constexpr int32_t kMaxWildAnimals = 32;

// Eagle, stork, deer, boar.
enum WildAnimalKind : uint8_t { WILD_EAGLE, WILD_STORK, WILD_DEER, WILD_BOAR };

// A wild animal. Its in-use byte, state, position, destination and walk
// points are those of its path request: a deer or boar in state -1
// (PATH_PENDING) belongs to the path worker, which writes the points and
// then the state 1 or -2; until then the main thread leaves the record's
// position, destination and points alone. Eagles and storks use the state
// for their own modes (0, 1), which the worker never serves.
struct WildAnimal {
  PathRequest path;
  bool bPlacementPending = true;
  uint8_t nKind = WILD_EAGLE;
  int32_t nIndex = 0;
  HOBJECT hObject = nullptr;
  Orientation orientation;
  math::Float3 vCentre;  // an eagle's circle centre (y its flight height), else the placement spot
  float fAngle = 0.0f;   // an eagle's heading around its circle
  float fCircleRadius = 0.0f;
  float fLeashRadius = 0.0f;
  float fFleeDistance = 0.0f;
  float fMinPlacement = 0.0f, fMaxPlacement = 0.0f;
  float fFlightHeight = 0.0f;
  float fTargetHeight = 0.0f;
  float fGroundTimer = 0.0f;
  float fTakeOff = 0.0f;  // a stork's take-off factor 0..0.6
  float fSegmentLength = 0.0f, fSegmentWalked = 0.0f, fTotalWalked = 0.0f;
  math::Float3 vSegmentDirection;

  int32_t State() const { return path.State(); }
  void SetState(int32_t state) { path.PathRequestState.store(state, std::memory_order_release); }
  bool InUse() const { return path.bInUse != 0; }
};

class CWildAnimals {
 public:
  // Numbers the records and clears the spawned and perch-search flags; the
  // records are made at the first entry, before the path worker first runs.
  void OnEnterWorld();
  // Deletes every animal's object.
  void OnLeaveWorld();
  // Per game frame from the 50th: spawns the fourteen animals (removes them
  // in the fast render mode), places the pending ones, steers each.
  void Update();
  void RemoveAll();
  // The records (kMaxWildAnimals), null before the first world entry.
  WildAnimal* Animals() const { return m_pAnimals.get(); }
  bool m_bSpawned = false;
  bool m_bPerchSearched = false;

 private:
  void SpawnAll();
  void Spawn(uint8_t kind);
  bool Place(WildAnimal& animal);
  bool PlaceEagle(WildAnimal& animal);
  bool PlaceStork(WildAnimal& animal);
  bool PlaceGrazer(WildAnimal& animal);
  bool FindGrazingSpot(math::Float3* spot) const;
  void UpdateAnimal(WildAnimal& animal);
  void UpdateEagle(WildAnimal& animal);
  void UpdateStork(WildAnimal& animal);
  void UpdateGrazer(WildAnimal& animal);
  void ChooseDestination(WildAnimal& animal);
  void StartSegment(WildAnimal& animal, int32_t from, int32_t to);

  std::unique_ptr<WildAnimal[]> m_pAnimals;
};

extern CAnimals Animals;
extern CWildAnimals WildAnimals;
