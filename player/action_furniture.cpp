// Furniture bought for the farmhouse, which swaps the mesh of every matching
// object, and the treasure chests with their loot.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/main_game.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "render/mesh_mgr.h"
#include "render/renderer.h"

namespace {

// The longest script line read at once; the buffer in ReadFurniture holds one byte more.
constexpr size_t kFurnitureLineLength = 512;
constexpr const char* kOldCrib = "prefabs\\Buildings\\furniture\\f_crib_old_nocenter.X";
constexpr const char* kNewCrib = "prefabs\\Buildings\\furniture\\f_crib_new_nocenter.X";
// Mesh swaps made in frames 0 to 18 each move the loading progress on by one step; later ones
// leave it alone.
constexpr uint32_t kLoadingStepsBelowFrame = 19;
constexpr uint32_t kKindVehicle = 0x800, kKindVehiclePart = 0x2000;

// Objects that the instanced-object manager or a vehicle owns keep their
// meshes.
bool IsOwned(const StrObject& o) { return o.bPlaced || o.bInstance || (o.flags3 & (kKindVehicle | kKindVehiclePart)); }

// A remainder, so the result stays below n and can index a table of n entries; n must not be 0.
int Roll(int n) { return os::rand() % n; }

}  // namespace

// Resets all 32 records, purchase flags included, so a save's purchases have to be read after the
// definitions, not before.
void CAction::ClearFurniture() {
  for (FurnitureDef& f : m_Furniture) f = FurnitureDef{};
  m_dwFurniture = 0;
  Console.Print("Furniture defs deleted ok.");
}

void CAction::ReadFurniture() {
  ClearFurniture();
  // The table has been cleared by now, so a missing script leaves no furniture rather than the
  // previous set.
  if (!FileMgr.OpenTextFile("GameData", "scripts\\furniture.txt")) {
    Console.Print("furniture.txt NOT FOUND!");
    return;
  }
  FurnitureDef* current = nullptr;
  char line[kFurnitureLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kFurnitureLineLength);
    if (IsKeyword(line, "furniture")) {
      // The 30th piece is read whole (stopping at its first line would
      // leave it without price and meshes); a 31st ends the reading.
      if (m_dwFurniture >= kFurnitureRead) break;
      // Later "price", "old" and "new" lines go to this record until the next "furniture" line
      // moves the pointer on.
      current = &m_Furniture[m_dwFurniture++];
      const std::string key = ">" + GetWord(line, 1);
      CopyLeft(current->szTitle, TextMgr.GetText(key.c_str()), sizeof current->szTitle - 1);
    } else if (!current) {
      // Lines ahead of the first "furniture" line have no record to fill and are skipped.
      continue;
    } else if (IsKeyword(line, "price")) {
      current->fPrice = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "old")) {
      CopyLeft(current->szOldMesh, std::string(LineValue(line)).c_str(), sizeof current->szOldMesh - 1);
    } else if (IsKeyword(line, "new")) {
      CopyLeft(current->szNewMesh, std::string(LineValue(line)).c_str(), sizeof current->szNewMesh - 1);
    }
  }
  FileMgr.CloseTextFile();
  Console.PrintStrUint("Furniture defs read: ", m_dwFurniture);
}

// Compares the mesh file name of every mesh object in use with the old mesh of each bought piece,
// ignoring case. The cost is objects times pieces, so it suits loading or a purchase rather than
// each frame.
void CAction::ApplyBoughtFurniture() {
  uint32_t replaced = 0;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    // The crib needs no purchase, is swapped before the ownership test and is left out of the
    // count logged below.
    if (CompareNoCase(o.szFileName, kOldCrib) == 0) {
      ReplaceFurnitureObject(&o, kNewCrib);
      Console.Print("New crib in place.");
    }
    if (IsOwned(o)) continue;
    for (uint32_t i = 0; i < m_dwFurniture; ++i) {
      const FurnitureDef& f = m_Furniture[i];
      // The loop goes on after a match, so a later bought piece is compared with the file name the
      // object has by then; the order in the script can matter.
      if (!f.bBought || CompareNoCase(f.szOldMesh, o.szFileName) != 0) continue;
      ReplaceFurnitureObject(&o, f.szNewMesh);
      ++replaced;
    }
  }
  if (replaced) Console.PrintStrUint("Replaced furniture objects: ", replaced);
}

void CAction::ReplaceFurnitureObject(HOBJECT object, const char* mesh) {
  if (!object || !mesh) return;
  Console.PrintStr4("Action replaces ", object->szFileName, " with ", mesh);
  if (MainGame.m_nFrame < kLoadingStepsBelowFrame) Console.AddLoadingProgress(1);
  // The mesh first: taking the object out of use for a mesh that cannot be
  // had would delete the furniture the player paid for.
  if (!EngineObject.ReplaceObjectMesh(object, mesh)) {
    LogErrorf("CAction::ReplaceFurnitureObject Failed to create mesh %s", mesh);
    Console.Printf("CAction::ReplaceFurnitureObject Failed to create mesh %s", mesh);
    return;
  }
  Console.Print("Action replace succesfull");
}

// Writes a byte for all 32 records, not just those defined, which keeps the block's size fixed.
// The flags go by position: the third byte belongs to the third piece of the script, so reordering
// the script hands purchases to other pieces.
void CAction::WriteFurniturePurchases(SaveStream* stream) const {
  for (const FurnitureDef& f : m_Furniture) WriteByte(stream, f.bBought ? 1 : 0);
}

void CAction::ReadFurniturePurchases(SaveStream* stream) {
  for (FurnitureDef& f : m_Furniture) {
    uint8_t bought = 0;
    f.bBought = ReadByte(stream, &bought) == 1;
  }
  // Swapping waits until all flags are in, and needs the definitions read and the objects made
  // beforehand.
  ApplyBoughtFurniture();
}

// Rolls loot for all 50 records before any belongs to an object. This also clears every id and
// used flag, so it has to run before chests are registered.
void CAction::FillTreasureChests() {
  const char* name = TextMgr.GetText(">AT109");
  for (TreasureChest& chest : m_Chests) {
    chest = TreasureChest{};
    CopyLeft(chest.szName, name, sizeof chest.szName - 1);
    chest.loot.Reset(kInventoryOwner, name);
    CInventory& loot = chest.loot.items;
    // Rolls 0, 1 and 2 each give one item, 3 and 4 none: a valuable in three chests of five.
    if (const int r = Roll(5); r < 3) loot.Add(r == 0 ? "jewel1" : r == 1 ? "jewel2" : "perfume", 1);
    // Three rolls of 15 give a tool, so one chest in five has one.
    if (const int r = Roll(15); r < 3) loot.Add(r == 0 ? "motorsense" : r == 1 ? "fishingrod" : "chainsaw", 1);
    // One chest in four holds beer, 1 to 5 of it.
    if (Roll(4) == 0) loot.Add("beer", static_cast<uint32_t>(Roll(5) + 1));
    constexpr const char* kFood[] = {"milk2", "fish12", "fish22", "tomato2"};
    // Two independent picks of 1 or 2 pieces; both may land on the same food.
    for (int i = 0; i < 2; ++i) {
      const char* food = kFood[Roll(4)];
      loot.Add(food, static_cast<uint32_t>(Roll(2) + 1));
    }
  }
}

// The object's place id must be set before this call. An object whose id a record already holds
// keeps that record, so registering twice takes no second slot.
void CAction::RegisterChest(HOBJECT object) {
  if (!object || !object->bUsed || object->nActionPlace != g_ATreasureChest || FindChest(object)) return;
  for (uint32_t i = 0; i < MAX_TREASURE_CHESTS; ++i) {
    TreasureChest& chest = m_Chests[i];
    if (chest.bUsed) continue;
    // Only the id and the flag are set: the chest takes over the loot and name already in the free
    // record.
    chest.id = object->pesel;
    chest.bUsed = true;
    Console.Printf("Registering chest %s #%u", object->szName, i);
    return;
  }
  Console.PrintError("MAX_TREASURE_CHESTS EXCEEDED!");
}

// Matches by the object's id, not its address, so a record read from a save finds its object
// again. The pointer leads into m_Chests, whose contents FillTreasureChests overwrites.
TreasureChest* CAction::FindChest(HOBJECT object) {
  if (!object || !object->bUsed) return nullptr;
  for (TreasureChest& chest : m_Chests)
    if (chest.bUsed && chest.id == object->pesel) return &chest;
  return nullptr;
}

uint32_t CAction::OpenedChests() const {
  return static_cast<uint32_t>(
      std::count_if(std::begin(m_Chests), std::end(m_Chests), [](const TreasureChest& c) { return c.bUsed && c.bOpened; }));
}

bool CAction::FarmBuildingsDone() const {
  // FB_GARAGE is not in this list, so an unrepaired garage does not hold the result back.
  for (FarmBuilding b : {FB_GREENHOUSE, FB_COWSHED, FB_HENHOUSE, FB_BARN, FB_HOME, FB_SILO})
    if (!m_bFarmBuildingDone[b]) return false;
  return true;
}

void WriteTreasureChest(SaveStream* stream, const TreasureChest& chest) {
  // The flag is padded to four bytes so that the id starts at offset 4, as in the struct.
  const uint8_t used[4] = {static_cast<uint8_t>(chest.bUsed ? 1 : 0), 0, 0, 0};
  WriteBytes(stream, used, sizeof used);
  WriteInt(stream, static_cast<int32_t>(chest.id.time));
  WriteInt(stream, chest.id.random);
  WriteInt(stream, static_cast<int32_t>(chest.id.slot));
  WriteInventoryBlock(stream, chest.loot);
  WriteByte(stream, chest.bOpened ? 1 : 0);
  WriteBytes(stream, chest.szName, sizeof chest.szName);
}

// Reads the fields in the order WriteTreasureChest writes them; a change to one needs the same
// change in the other.
void ReadTreasureChest(SaveStream* stream, TreasureChest* chest) {
  uint8_t used[4] = {};
  ReadBytes(stream, used, sizeof used);
  // Only the first of the four bytes counts; the padding is ignored.
  chest->bUsed = used[0] != 0;
  ReadInt(stream, &chest->id.time);
  ReadInt(stream, &chest->id.random);
  ReadInt(stream, &chest->id.slot);
  ReadInventoryBlock(stream, &chest->loot);
  ReadBool(stream, &chest->bOpened);
  ReadBytes(stream, chest->szName, sizeof chest->szName);
  // A name without its end is no record this game wrote: the bytes after it
  // are no chest either.
  CheckRange(stream, std::memchr(chest->szName, 0, sizeof chest->szName) != nullptr);
  // Set even when the check above fails, so the name can still be handled as a C string.
  chest->szName[sizeof chest->szName - 1] = '\0';
}
