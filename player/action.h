#pragma once
// Action places and the actions the player runs at them.

#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;

// An action place's definition; its id is the name hash of its text id.
struct CActionDef {
  int32_t nId = 0;
};

// A storage of the player's home; records 2 and 3 are the sale points.
struct HomeStorage {
  math::Float3 position;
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
  // The definition of the text id, or null.
  const CActionDef* FindActionDef(const char* textId) const;
  // Gives the object its action-place id from the definitions whose prefab
  // lists hold its mesh.
  void AssignObjectAction(HOBJECT object);
  void PreEnterWorld();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The actions' block of a save slot (home storage and the rest).
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);

  bool m_bActionRunning = false;  // an action of the player runs (no saving meanwhile)
  bool m_bFirstHintShown = false;  // the first once-only hint (">NT181") was shown
  // The objects that asked for their action-place id; until the
  // definitions are read none gets one.
  std::vector<HOBJECT> m_hAssigned;
  HomeStorage m_HomeStorage[kHomeStorages];
};

extern CAction Action;
