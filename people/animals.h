#pragma once
// Farm animals with the farm's stores, and wild animals.
#include <cstdint>
#include <memory>

#include "engine/object.h"
#include "people/path_mgr.h"
#include "platform/math/vector.h"

#include "engine/object.h"

class SaveStream;

// A cow, a hen or a nest of the farm (36 bytes in the save, its object's
// slot written as 0).
struct FarmAnimal {
  bool bPresent = false;  // bought
  HOBJECT hObject = nullptr;
  int32_t nAnimation = 0;
  int32_t nAgeMonths = 0;
  int32_t nMilk = 0;  // a cow's milk units ready, 0..3
  int32_t nDaysUnfed = 0;
  math::Float3 vPosition;
};
constexpr int32_t MAX_COWS = 50;
constexpr int32_t kCowPlaces = 9;  // the records in use

class CAnimals {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // Six o'clock: the farm animals' morning.
  void MorningUpdate();
  // Every month change: the animals age.
  void MonthlyAging();
  // The farm animals' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);

  // The cows (filled with the farm animals' own work).
  FarmAnimal m_Cows[MAX_COWS];

  // Stores and their capacities (kg).
  float m_fBirdFood = 0.0f, m_fBirdFoodCapacity = 0.0f;
  float m_fCowHay = 0.0f, m_fCowHayCapacity = 0.0f;
  float m_fManure = 0.0f, m_fManureCapacity = 0.0f;
  float m_fSilo = 0.0f, m_fSiloCapacity = 0.0f;
  // The farm-animal buildings ("farm_cowshed", "farm_henhouse"); null without.
  HOBJECT m_hCowshed = nullptr, m_hHenhouse = nullptr;
};

constexpr int32_t kMaxWildAnimals = 32;

// A wild animal: so far its walk paths (its in-use byte and position are
// the request's).
struct WildAnimal {
  PathRequest path;
};

class CWildAnimals {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The animal slots (kMaxWildAnimals), made at the first world entry; null
  // before it.
  WildAnimal* Animals() const { return m_pAnimals.get(); }

 private:
  std::unique_ptr<WildAnimal[]> m_pAnimals;
};

extern CAnimals Animals;
extern CWildAnimals WildAnimals;
