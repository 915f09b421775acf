#pragma once
// The physics section of a save slot as records: the vehicles with their
// state and cargo, the couplings, the round and square bales, the loose
// goods and the objects with actions, in six lists. `EPhysics::Save` writes
// the world's, `EPhysics::Load` reads them back into the world; the save
// manager's check and the tests read a section into these records without
// touching the world.
//
// On disk each list is a run of records, each led by a non-zero tag byte,
// ended by a 0 byte; strings are a uint32 length and the characters (at
// most 255 kept on reading); an orientation is its 116 raw bytes, an id 12.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/vector.h"
#include "render/mesh_mgr.h"

class SaveStream;

constexpr uint32_t kMaxSavedItems = 127;      // one per item slot "x1".."x127"
constexpr uint32_t kMaxSavedItemSlots = 128;  // the record's table
constexpr int kContentsWords = 11;

struct PhysicsSaveItem {
  uint8_t bHasContents = 0;
  int32_t nContents[kContentsWords] = {};
};

struct PhysicsSaveVehicle {
  std::string name, file;
  math::Float3 position;
  Orientation orientation;
  double dOdometer = 0.0, dEngineHours = 0.0, dSupply = 0.0, dSupplyRatio = 0.0, dBalerFill = 0.0;
  double dFill = 0.0, dFillRatio = 0.0;  // the load amount and its ratio
  float fFuel = 0.0f, fStartState = 0.0f;
  int32_t iGear = 0, iCargoKind = 0;
  uint8_t bUsable = 0;
  uint8_t flags = 0;  // bit 0 manure loader, bit 1 rear wheel stage -1, bit 2 stage +1
  int32_t nItemSlots = 0;
  math::Float3 vItemSlots[kMaxSavedItemSlots] = {};  // in the vehicle's mesh space
  std::string itemKind;
  float fItemScale = 1.0f;
  std::vector<PhysicsSaveItem> items;
  // The heap of the first grain attachment: the drawn vertices and the
  // base shape, equally many; empty without one.
  std::vector<AR_VERTEX> surface, surfaceBase;
};

struct PhysicsSaveCoupling {
  uint8_t tag = 0;  // 1 a three-point coupling, 2 any other
  std::string vehicle, partner;
};

struct PhysicsSaveBale {
  uint8_t tag = 0;  // 2 a bale pressed from grass
  std::string file;
  math::Float3 position;
  Orientation orientation;
  float fWrapProgress = 0.0f;  // round bales only
};

struct PhysicsSaveGoods {
  std::string file;
  math::Float3 position;
  Orientation orientation;
  int32_t nContents[kContentsWords] = {};
  int32_t nTotal = 0;
};

// An object with an action; only its id and the state byte that asks for
// the action to run again are applied on loading, the rest is kept.
struct PhysicsSaveAction {
  Pesel id;
  math::Float3 position;
  Orientation orientation;
  // Running, the state (1 at the destination), has run, hand-over pending,
  // camera positioned, the light on.
  uint8_t state[6] = {};
  // Since the last run, the current run's time, the three action angles
  // (degrees), the hand-over timer, the distance moved.
  float values[7] = {};
  math::Float3 offset;  // the movement offset
};

struct PhysicsSaveSection {
  std::vector<PhysicsSaveVehicle> vehicles;
  std::vector<PhysicsSaveCoupling> couplings;
  std::vector<PhysicsSaveBale> roundBales, squareBales;
  std::vector<PhysicsSaveGoods> goods;
  std::vector<PhysicsSaveAction> actions;
  // The lists read to their end (an end of the stream where a tag is due
  // ends the list); a record that failed leaves the later lists unread.
  int nListsEnded = 0;
  bool bDamaged = false;  // a record failed; `szDamage` says why
  std::string szDamage;
};

// Reads a section written by `EPhysics::Save`: every record until a list's
// 0 tag or the end of the stream. A record whose tag is unknown to its
// list, whose count or length exceeds its table or the bytes left, or
// whose position lies outside the world's saved bounds
// (`EPhysics::SavedPositionMin`..`Max`) ends the section (damaged),
// keeping the records before it.
void ReadPhysicsSaveSection(SaveStream* stream, PhysicsSaveSection* section);
// Writes the records as `EPhysics::Save` does.
void WritePhysicsSaveSection(SaveStream* stream, const PhysicsSaveSection& section);
// The section as the world holds it now (what `EPhysics::Save` writes).
void CollectPhysicsSaveSection(PhysicsSaveSection* section);
// The save manager's check: the section reads whole, each of its six lists
// ended by its 0 tag.
bool CheckPhysicsSaveSection(SaveStream* stream);
