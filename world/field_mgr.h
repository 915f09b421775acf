#pragma once
// Fields, their plants and field work.

#include <cstdint>

#include "platform/math/vector.h"

class SaveStream;

class EFieldMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // One tick of the field worker, under its mutex.
  void ThreadUpdate();

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
  // The fields' block of a save slot; saving also writes the ".fld" file.
  void SaveState(SaveStream* stream);
  void LoadState(SaveStream* stream);
  void SaveFieldFile();
  // New year: the yearly factors move.
  void RandomizeYearFactors();
  // New year: the fields the player does not own are sown again.
  void ReplantForeignFields();
  // Console work on the field under the camera: sow every arable plant with
  // the crop kind ("Sown OK."), or harvest it.
  void DebugSowField(int32_t cropKind);
  void DebugHarvestField();
  // The first field holding the point, its index written; false outside
  // every field.
  bool FindFieldAt(const math::Float3& point, int32_t* field) const;

  // The price tables of the cargo kinds: a base price and the market's
  // current factor (0.7..1.4).
  static constexpr int32_t kCargoKinds = 16;
  float m_fBasePrice[kCargoKinds] = {};
  float m_fMarketFactor[kCargoKinds] = {};
};

extern EFieldMgr FieldMgr;
