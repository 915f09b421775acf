// The materials' part of a save: the section of the slot file that keeps
// which part every building part outside a marker shows, and the slot's
// ".mts" file with the material sources (also those a crane truck holds),
// the fireplace, the cut bushes, the owned vehicles' looks, the treasure
// chests, the wild plants, the bought furniture and the player's source.
// Every block of the file after the first is led by a byte 1, and an older
// file may end before any of them.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/program.h"
#include "engine/core/save_files.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/save_mgr.h"
#include "physics/physics.h"
#include "player/action.h"
#include "player/fireplace.h"
#include "player/materials.h"
#include "player/player.h"
#include "player/player_helpers.h"
#include "world/wild_plants.h"

namespace {

constexpr uint8_t kLiesFree = 0, kInLoadSlot = 1, kOnCrane = 2;
constexpr uint8_t kCraneLoadSlots = 9;
constexpr float kRecreatedPileMass = 260.0f;
constexpr uint32_t kPileFlags = 13;  // a world file's pile: visible, matrices at once, a body

void WritePesel(SaveStream* s, const Pesel& id) { WriteBytes(s, &id, sizeof id); }
void ReadPesel(SaveStream* s, Pesel* id) { ReadBytes(s, id, sizeof *id); }

bool Damaged(SaveStream* s) { return s->ShortRead() || s->OutOfRange(); }

// The next lead byte is 1; the end of the stream or a 0 is not.
bool LeadFollows(SaveStream* s) { return !s->AtEnd() && ReadChar(s) == 1; }

// --- the slot file's section ---

struct ShownPart {
  Pesel id;
  int32_t nPartId = 0;
};

struct MaterialsSection {
  int32_t nValues[MAX_MATERIALS] = {};
  std::vector<ShownPart> parts;
};

// The section as written; stops at the first lead byte that is neither
// record (1) nor end (0).
void ReadSection(SaveStream* s, MaterialsSection* section) {
  for (int32_t& value : section->nValues) ReadInt(s, &value);
  for (;;) {
    uint8_t lead = 0;
    ReadWithin(s, &lead, 0, 1);
    if (lead != 1 || Damaged(s)) return;
    ShownPart part;
    ReadPesel(s, &part.id);
    ReadInt(s, &part.nPartId);
    if (Damaged(s)) return;
    section->parts.push_back(part);
  }
}

bool IsDebugObject(HOBJECT o) { return CompareNoCase(o->szName, "dbg") == 0; }

// --- the .mts file ---

// Where a material source lies: free, in a crane truck's load slot, or on
// its crane, with the holding truck.
struct SourceHold {
  uint8_t kind = kLiesFree;
  uint8_t slot = 0;
  HOBJECT vehicle = nullptr;
};

// The first crane truck in slot order that holds the source.
SourceHold FindHold(HOBJECT source) {
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    const HTRUCK* t = o.type == OBJ_MESH ? CraneOf(&o) : nullptr;
    if (!t) continue;
    if (t->hCraneHook == source) return {kOnCrane, 0, &o};
    for (uint8_t i = 0; i < kCraneLoadSlots; ++i)
      if (t->hCraneSlotObjects[i] == source) return {kInLoadSlot, i, &o};
  }
  return {};
}

struct SourceRecord {
  uint8_t kind = kLiesFree;
  uint8_t slot = 0;
  char szVehicle[sizeof StrObject::szName] = {};
  char szFile[sizeof StrObject::szFileName] = {};
  Pesel id;
  math::Float3 position;
  Orientation orientation;
  float fCraneTurn = 0.0f, fCraneReach = 0.0f;
  uint32_t nCount = 0;
};

void ReadSourceRecord(SaveStream* s, SourceRecord* r) {
  ReadWithin(s, &r->kind, kLiesFree, kOnCrane);
  ReadByte(s, &r->slot);
  ReadStringWithin(s, r->szVehicle, sizeof r->szVehicle);
  ReadStringWithin(s, r->szFile, sizeof r->szFile);
  ReadPesel(s, &r->id);
  ReadFinite(s, &r->position);
  ReadFiniteOrientation(s, &r->orientation);
  ReadFinite(s, &r->fCraneTurn);
  ReadFinite(s, &r->fCraneReach);
  ReadInt(s, &r->nCount);
  int32_t reserved = 0;
  for (int i = 0; i < 3; ++i) ReadInt(s, &reserved);
}

// The holding truck takes the source back into its slot or onto its crane.
void AttachToCrane(HOBJECT source, const SourceRecord& r) {
  HOBJECT vehicle = Engine.FindObject(r.szVehicle);
  if (!vehicle) {
    Console.Print("ERROR: vehicle to attach material source to does not exist!");
    return;
  }
  HTRUCK* t = CraneOf(vehicle);
  if (!t) {
    Console.Print("ERROR: vehicle to attach material to is NOT a HTRUCK!");
    return;
  }
  t->fCraneTurn = r.fCraneTurn;
  t->fCraneReach = r.fCraneReach;
  // Held loads have no body, as the hook leaves them: one would fall away
  // from the place the truck puts it every frame.
  if (r.kind == kInLoadSlot) {
    if (r.slot >= kCraneLoadSlots) return;
    Physics.RemoveObjectBody(source);
    t->hCraneSlotObjects[r.slot] = source;
  } else {
    Physics.RemoveObjectBody(source);
    t->hCraneHook = source;
  }
}

void ApplySourceRecord(const SourceRecord& r) {
  HOBJECT o = Engine.FindObjectById(r.id);
  const bool created = !o;
  if (created) {
    const math::Float3 one{1.0f, 1.0f, 1.0f};
    o = Engine.CreateObject(OBJ_MESH, r.szFile, kPileFlags, 0, &r.position, &one, &r.orientation);
    if (!o) {
      Console.PrintStr2("FAILED to recreate ", r.szFile);
      return;
    }
    o->pesel = r.id;
  }
  o->nMaterialCount = r.nCount;
  Engine.SetObjectTransform(o, r.position, r.orientation, true);
  if (r.kind != kLiesFree) {
    AttachToCrane(o, r);
  } else if (created) {
    Physics.AddBoxBody(o, kRecreatedPileMass);
    Physics.PushObjectBody(o, nullptr);
  }
}

struct VehicleLook {
  char szName[sizeof StrObject::szName] = {};
  float fDirt = 0.0f, fWear = 0.0f;
  math::Float3 colour;
};

void ReadVehicleLook(SaveStream* s, VehicleLook* look) {
  ReadStringWithin(s, look->szName, sizeof look->szName);
  ReadWithin(s, &look->fDirt, 0.0f, 1.0f);
  ReadWithin(s, &look->colour, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
  ReadWithin(s, &look->fWear, 0.0f, 1.0f);
  float unused = 0.0f;
  for (int i = 0; i < 3; ++i) ReadInt(s, &unused);
}

}  // namespace

// --- the slot file's section ---

void CMaterials::Save(SaveStream* stream) {
  if (!stream) return;
  for (int32_t i = 0; i < MAX_MATERIALS; ++i) WriteInt(stream, m_pMaterials[i].nReserved);
  // The parts of a marker are kept by the building file.
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.type != OBJ_MESH || !o.pBuilding || o.pBuildingPart || o.hBuildingMarker) continue;
    WriteByte(stream, 1);
    WritePesel(stream, o.pesel);
    WriteInt(stream, o.nBuildingPartId);
  }
  WriteByte(stream, 0);
}

bool CMaterials::CheckSection(SaveStream* stream) {
  if (!stream) return false;
  MaterialsSection section;
  ReadSection(stream, &section);
  return !Damaged(stream);
}

void CMaterials::Load(SaveStream* stream) {
  if (!stream) return;
  MaterialsSection section;
  ReadSection(stream, &section);
  for (int32_t i = 0; i < MAX_MATERIALS; ++i) m_pMaterials[i].nReserved = section.nValues[i];
  Console.Print("**** CMaterials::Load");
  for (const ShownPart& shown : section.parts) {
    HOBJECT o = Engine.FindObjectById(shown.id);
    if (!o || o->type != OBJ_MESH) {
      Console.Print("Not found file for pesel");
      continue;
    }
    const bool debug = IsDebugObject(o);
    if (debug) Console.PrintStr4("Podmieniam ", o->szFileName, " na ", std::to_string(shown.nPartId).c_str());
    EngineObject.SetupObject(o);
    if (shown.nPartId == o->nBuildingPartId) continue;
    if (!o->pBuilding) {
      Console.Print("No h->pBuilding!");
      continue;
    }
    const BuildingPartDef* part = FindBuildingPart(o->pBuilding, shown.nPartId);
    if (!part) {
      Console.Printf("CMaterials ERROR: %s no part #%d", o->szFileName, shown.nPartId);
      continue;
    }
    // The mesh first: an object taken out of use for a mesh that cannot be
    // had would lose the part for good at the next save.
    if (!EngineObject.ReplaceObjectMesh(o, part->szMesh)) {
      Console.Printf("CMaterials::Load Failed to create mesh %s", part->szMesh);
      LogErrorf("CMaterials::Load Failed to create mesh %s", part->szMesh);
      continue;
    }
    o->nBuildingPartId = shown.nPartId;
    if (debug) Console.PrintStr4("  Zamieniam ", o->szFileName, " na ", part->szMesh);
  }
  AbandonChange();
}

// --- the .mts file ---

bool CMaterials::SaveMts() {
  if (g_UserFolder.empty()) return false;
  return WriteSaveFile(SaveMgr.GetMtsPath(), [this](SaveStream* stream) { WriteMts(stream); });
}

void CMaterials::LoadMts() {
  std::unique_ptr<SaveStream> file = SaveStream::Open(SaveMgr.GetMtsPath(), "rb");
  if (file) ReadMts(file.get());
}

void CMaterials::WriteMts(SaveStream* s) const {
  if (!s) return;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.type != OBJ_MESH || FindMaterialBySource(&o) < 0) continue;
    const SourceHold hold = FindHold(&o);
    const HTRUCK* truck = hold.vehicle ? hold.vehicle->hTruck : nullptr;
    WriteByte(s, 1);
    WriteByte(s, hold.kind);
    WriteByte(s, hold.slot);
    WriteString(s, hold.vehicle ? hold.vehicle->szName : "");
    WriteString(s, o.szFileName);
    WritePesel(s, o.pesel);
    WriteVector3(s, o.position);
    WriteOrientation(s, &o.orientation);
    WriteFloat(s, truck ? truck->fCraneTurn : 0.0f);
    WriteFloat(s, truck ? truck->fCraneReach : 0.0f);
    WriteInt(s, static_cast<int32_t>(o.nMaterialCount));
    for (int i = 0; i < 3; ++i) WriteInt(s, 0);
  }
  WriteByte(s, 0);

  WriteByte(s, 1);
  Fireplace.Save(s);
  WriteInt(s, m_nCutBushes);
  for (int32_t i = 0; i < m_nCutBushes; ++i) {
    const CutBush& bush = m_pCutBushes[i];
    WriteVector3(s, bush.position);
    WriteInt(s, bush.nDay);
    WriteBytes(s, bush.bFlags, sizeof bush.bFlags);
    WriteBytes(s, "\0\0", 2);
  }
  WriteByte(s, 1);
  for (StrObject& o : Engine.UsedObjects(0, MAX_OBJECTS)) {
    if (!o.hTruck || !o.hTruck->bOwnedByPlayer) continue;
    WriteByte(s, 1);
    WriteString(s, o.szName);
    WriteFloat(s, o.fDirt);
    WriteVector3(s, o.paintColour);
    WriteFloat(s, o.fWear);
    for (int i = 0; i < 3; ++i) WriteFloat(s, 0.0f);
  }
  WriteByte(s, 0);

  WriteByte(s, 1);
  for (const TreasureChest& chest : Action.m_Chests) WriteTreasureChest(s, chest);
  WriteByte(s, 1);
  WildPlants.SaveBlock(s);
  WriteByte(s, 1);
  Action.WriteFurniturePurchases(s);

  WriteByte(s, 1);
  HOBJECT from = Player.m_hMaterialsFrom;
  if (from && from->bUsed) {
    WriteByte(s, 1);
    WritePesel(s, from->pesel);
  } else {
    WriteByte(s, 0);
  }
  WriteByte(s, 0);
}

void CMaterials::ReadMts(SaveStream* s) {
  if (!s) return;
  ReadSources(s);
  if (Damaged(s) || !ReadWorldExtras(s) || !ReadChests(s)) return;

  if (LeadFollows(s) && !s->AtEnd()) {
    Console.Print("Loading WildPlants data");
    WildPlants.LoadBlock(s);
    if (Damaged(s)) return;
  } else {
    Console.Print("NOT loading WildPlants data, no data in file.");
  }
  if (LeadFollows(s) && !s->AtEnd()) {
    Console.Print("Loading Furniture data");
    Action.ReadFurniturePurchases(s);
    if (Damaged(s)) return;
  } else {
    Console.Print("NOT loading Furniture data, no data in file.");
  }
  ReadMaterialsFrom(s);
}

void CMaterials::ReadSources(SaveStream* s) {
  while (ReadChar(s) == 1) {
    SourceRecord record;
    ReadSourceRecord(s, &record);
    if (Damaged(s)) return;
    ApplySourceRecord(record);
  }
}

bool CMaterials::ReadWorldExtras(SaveStream* s) {
  if (!LeadFollows(s)) {
    Console.Print("NOT loading fireplace/cut bushes, no data in file.");
    Console.Print("NOT loading vehicle additional data, no data in file.");
    return true;
  }
  Fireplace.Load(s);
  if (Damaged(s) || !ReadCutBushes(s)) return false;
  if (LeadFollows(s)) {
    ReadVehicleLooks(s);
  } else {
    Console.Print("NOT loading vehicle additional data, no data in file.");
  }
  return !Damaged(s);
}

bool CMaterials::ReadCutBushes(SaveStream* s) {
  int32_t count = 0;
  ReadWithin(s, &count, 0, MAX_CUT_BUSH);
  if (Damaged(s)) return false;
  auto bushes = std::make_unique<CutBush[]>(MAX_CUT_BUSH);
  for (int32_t i = 0; i < count; ++i) {
    CutBush& bush = bushes[i];
    ReadVector3(s, &bush.position);
    ReadInt(s, &bush.nDay);
    ReadBytes(s, bush.bFlags, sizeof bush.bFlags);
    uint8_t padding[2];
    ReadBytes(s, padding, sizeof padding);
  }
  if (Damaged(s)) return false;
  m_pCutBushes = std::move(bushes);
  m_nCutBushes = count;
  Console.PrintStrInt("m_dwCutBush loaded: ", count);
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
    if (o.type == OBJ_MESH && o.bTree && FindCutBush(o.position)) o.bCut = true;
  return true;
}

void CMaterials::ReadVehicleLooks(SaveStream* s) {
  while (LeadFollows(s)) {
    VehicleLook look;
    ReadVehicleLook(s, &look);
    if (Damaged(s)) return;
    HOBJECT o = Engine.FindObject(look.szName);
    if (!o) {
      Console.PrintStr2("NOT FOUND vehicle for dirt/color: ", look.szName);
      continue;
    }
    o->fDirt = look.fDirt;
    o->fWear = look.fWear;
    o->paintColour = look.colour;
    // As the console's colour does: the vehicle's parts look as it does.
    CopyTruckAppearanceToParts(o, true);
  }
}

bool CMaterials::ReadChests(SaveStream* s) {
  if (!LeadFollows(s)) {
    Console.Print("NOT loading treasure chest data, no data in file.");
    return true;
  }
  Console.Print("Loading treasure chest data.");
  for (TreasureChest& chest : Action.m_Chests) {
    TreasureChest read;
    ReadTreasureChest(s, &read);
    if (Damaged(s)) return false;
    chest = read;
  }
  return true;
}

void CMaterials::ReadMaterialsFrom(SaveStream* s) {
  if (!LeadFollows(s) || s->AtEnd()) {
    Console.Print("NOT Loading Player.m_hMaterialsFrom");
    return;
  }
  HOBJECT from = nullptr;
  if (ReadChar(s) == 1) {
    Pesel id;
    ReadPesel(s, &id);
    if (Damaged(s)) return;
    from = Engine.FindObjectById(id);
  }
  Player.m_hMaterialsFrom = from;
  m_iCurrentMaterial = FindMaterialBySource(from);
  if (!s->AtEnd()) ReadChar(s);  // the block's closing byte
}
