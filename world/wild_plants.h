#pragma once
// Wild plants: mushrooms and wild strawberries scattered round the world's
// "WILD_MUSHROOMS" markers. Only those within 64 units of the camera exist
// as engine objects; a picked plant grows again at a new spot near its
// marker 25 days later. The records are the wild-plant block of the slot's
// ".mts" file.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;

constexpr uint32_t MAX_WILD_PLANTS = 2048;
constexpr uint32_t kWildPlantKinds = 5;  // 0-3 mushrooms, 4 wild strawberry
constexpr uint32_t kWildPlantRecordBytes = 36;

// A plant, laid out as the block's record, so that the table goes to and
// from the block in one transfer: moved record by record, 2048 of them cost
// more than the rest of a save or load.
struct WildPlantRec {
  Pesel marker;
  int32_t nKind = 0;
  int32_t nObjectPlace = 0;  // always 0: the block's place of the object, whose address means nothing in another run
  math::Float3 vPosition;
  int32_t nPickedDay = -1;  // day of the year; -1 while it stands
};
static_assert(sizeof(WildPlantRec) == kWildPlantRecordBytes);

class CWildPlants {
 public:
  // Forgets the camera's place and scatters the plants.
  void OnEnterWorld();
  void OnLeaveWorld();
  // New year: the plants are scattered anew.
  void OnNewYear();
  void CreatePlants();
  // Deletes the plant objects and empties the table.
  void Clear();
  // A new spot round the plant's marker, on the terrain.
  void PlacePlant(uint32_t index);
  // From frame 60, after 6-unit camera moves: regrowth and the objects
  // within 64 units.
  void Update();
  // The player takes a plant object: its item and the HUD line.
  void PickUp(HOBJECT object);
  // The glow of nearby plants at a high highlight value.
  void Render();
  // The count and all 2048 records of 36 bytes.
  void SaveBlock(SaveStream* stream);
  // At most 2048 are counted; the objects come with the next update.
  void LoadBlock(SaveStream* stream);

  // The records past the first m_dwCount are kept for the block.
  WildPlantRec m_Plants[MAX_WILD_PLANTS];
  // Each plant's object while it stands near the camera; only the first
  // m_dwCount plants ever have one (the update makes them).
  HOBJECT m_hObjects[MAX_WILD_PLANTS] = {};
  uint32_t m_dwCount = 0;
  math::Float3 m_vLastCamera{9999.0f, 9999.0f, 9999.0f};
};

extern CWildPlants WildPlants;
