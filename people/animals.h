#pragma once
// Farm animals with the farm's stores, and wild animals.
#include <cstdint>
#include <memory>

#include "people/path_mgr.h"

#include "engine/object.h"

class SaveStream;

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
