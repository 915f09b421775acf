#pragma once
// Action places and the actions the player runs at them.

#include <cstdint>
#include <list>
#include <vector>

#include "engine/object.h"
#include "player/inventory.h"
#include "platform/math/vector.h"

class SaveStream;
struct Postac;

// An action place's definition, one "action" block of
// "scripts\action_params.txt"; its id is the name hash of its text id.
constexpr uint32_t MAX_ACTION_PREFABS = 8;
struct CActionDef {
  char text_id[64] = {};
  int32_t nId = 0;
  char szNameKey[32] = {};
  uint32_t dwPrefabs = 0;
  char szPrefabs[MAX_ACTION_PREFABS][256] = {};
  char szLabelKey[32] = {};
  char socket_NPC[32] = {};
  char socket_camera[32] = {};
  char icon[64] = {};
  char icon_map[64] = {};
  bool icon_map_social = false;
  char szDescriptionKey[32] = {};
  float icon_distance = 0.0f;
  float description_distance = 0.0f;
};

// A storage of the player's home; records 2 and 3 are the sale points.
struct HomeStorage {
  math::Float3 position;  // the fill point: grain poured near it goes in
  bool bUsed = false;
  int32_t nKind = 0;
  float fAmount = 0.0f;
  float fCapacity = 0.0f;
};
constexpr int kHomeStorages = 4;

class CAction {
 public:
  // Grain poured at the point goes into the first of the two storages
  // within 9 units (x and z); false when neither is near.
  bool PourIntoStorage(const math::Float3& point, int32_t kind, HOBJECT source);
  // The storage at the point for a pour of `amount` (the caller fills it):
  // true, with the index of its record, when the point lies within 9 units
  // (x and z) of one of the two storages.
  bool PourIntoStorage(const math::Float3& point, float amount, int32_t* index);
  // (Re)reads the definitions of "scripts\action_params.txt" from GameData;
  // a missing script leaves none.
  void ReadActions();
  // Appends a definition of the text id; null (with its log line) for a
  // null or empty id, or one whose text or hash is already held.
  CActionDef* AddAction(const char* textId);
  // The definition of the text id (without regard to case), or null.
  const CActionDef* FindActionDef(const char* textId) const;
  // The definition of the id, or null (also for 0).
  const CActionDef* FindActionDefById(int32_t id) const;
  // Gives the object its action-place id from the definitions whose prefab
  // lists hold its mesh.
  void AssignObjectAction(HOBJECT object);
  void PreEnterWorld();
  // The world's starting state; the storages take their fill and take
  // points from the place objects of the world.
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The actions' block of a save slot (home storage and the rest).
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Starts a timed action of the place id (0: the place detected on foot)
  // with its villager target, as a long rest when asked.
  void StartAction(int32_t placeId, Postac* target, bool longRest);
  // The poses: a cow milked, a seat sat on (null ends them).
  void SetMilking(HOBJECT cow);
  void SetSitting(HOBJECT seat);
  bool IsSittingOrMilking() const { return m_hMilkedCow || m_hSeat; }
  // Pours grain out of a home storage (0 the silo, 1 the grain storage).
  void StartGrainDump(uint32_t storage);

  // What the detection found: the place seen from the vehicle or the
  // player's position, and the one on foot in front of the camera.
  HOBJECT m_hPlaceObject = nullptr;
  int32_t m_nPlaceId = 0;
  HOBJECT m_hFootObject = nullptr;
  int32_t m_nFootId = 0;
  HOBJECT m_hMilkedCow = nullptr;
  HOBJECT m_hSeat = nullptr;
  InventoryBlock m_HomeFoodStorage{};

  // The HUD's part: the running action's overlay, else the places' icons
  // and boxes, then the cooking indicator.
  void DrawHud();

  bool m_bActionRunning = false;  // an action of the player runs (no saving meanwhile)
  bool m_bFirstHintShown = false;  // the first once-only hint (">NT181") was shown
  // The objects that asked for their action-place id; until the
  // definitions are read none gets one.
  std::vector<HOBJECT> m_hAssigned;
  std::list<CActionDef> m_Defs;  // in file order; freed on leaving a world
  HomeStorage m_HomeStorage[kHomeStorages];
  math::Float3 m_vStorageTakePoint[kHomeStorages];  // where each storage pours grain out into a trailer
};

extern CAction Action;
