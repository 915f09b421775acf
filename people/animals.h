#pragma once
// Farm animals with the farm's stores, and wild animals.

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

class CWildAnimals {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
};

extern CAnimals Animals;
extern CWildAnimals WildAnimals;
