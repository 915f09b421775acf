/*
 * Keeps item counts in two parallel arrays, where ids[i] and counts[i] describe one slot and id 0
 * marks a free one. The calls by name look the id up in ItemMgr, so the item table must be loaded
 * first, and then work by id. The block functions give an inventory its owner and move it to and
 * from a save stream field by field.
 */
#include "player/inventory.h"

#include <algorithm>

#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "player/items.h"

namespace {

// The item's id, or 0 with "Inventory FAILED to <what> <name> - not an
// inventory item!" for a name the table does not know.
uint32_t KnownItemId(const char* name, const char* what) {
  if (const ItemDef* item = ItemMgr.FindItem(name)) return item->nId;
  Console.Printf("Inventory FAILED to %s %s - not an inventory item!", what, name);
  return 0;
}

}  // namespace

bool CInventory::AddById(uint32_t id, uint32_t amount) {
  if (id == 0) return false;
  // The whole table is searched for the id before a free slot is taken, so an item already held
  // gets no second slot.
  for (int i = 0; i < kSlots; ++i)
    if (ids[i] == id) {
      // Summed in 64 bits because 5 + 4294967295 would wrap to 4 in 32 bits; here it is capped at
      // 9999.
      counts[i] = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{counts[i]} + amount, kMaxCount));
      return true;
    }
  for (int i = 0; i < kSlots; ++i)
    if (ids[i] == 0) {
      ids[i] = id;
      // Capped as a grown slot is: uncapped, taking one from 20000 would
      // leave 9999 and lose the other 10000.
      counts[i] = std::min(amount, kMaxCount);
      return true;
    }
  return false;
}

bool CInventory::Add(const char* name, uint32_t amount) {
  if (!name) return false;
  const uint32_t id = KnownItemId(name, "add");
  return id != 0 && AddById(id, amount);
}

void CInventory::TakeAwayById(uint32_t id, uint32_t amount) {
  if (id == 0) return;
  for (int i = 0; i < kSlots; ++i) {
    if (ids[i] != id) continue;
    // The inner min stops the unsigned subtraction from wrapping: taking 5 from 3 takes 3 and
    // leaves 0.
    counts[i] = std::min(counts[i] - std::min(amount, counts[i]), kMaxCount);
    if (counts[i] == 0) {
      ids[i] = 0;
      Compact();
    }
    return;
  }
}

void CInventory::TakeAway(const char* name) {
  if (!name) return;
  if (const uint32_t id = KnownItemId(name, "take away")) TakeAwayById(id, 1);
}

uint32_t CInventory::CountById(uint32_t id) const {
  for (int i = 0; i < kSlots; ++i)
    if (ids[i] == id) return counts[i];
  return 0;
}

uint32_t CInventory::Count(const char* name) const {
  if (!name) return 0;
  const uint32_t id = KnownItemId(name, "count");
  return id ? CountById(id) : 0;
}

void CInventory::Compact() {
  for (int i = 0; i < kSlots; ++i) {
    if (counts[i] == 0) ids[i] = 0;
    if (ids[i] != 0) continue;
    // With ids A, 0, B, C, slot 1 takes B and frees slot 2, which takes C on the next step.
    for (int j = i + 1; j < kSlots; ++j)
      if (ids[j] != 0) {
        ids[i] = ids[j];
        counts[i] = counts[j];
        ids[j] = counts[j] = 0;
        break;
      }
  }
}

void InventoryBlock::Reset(int32_t owner, const char* name) {
  *this = InventoryBlock{};
  ownerId = owner;
  CopyLeft(ownerName, name ? name : "", sizeof ownerName - 1);
}

void WriteInventoryBlock(SaveStream* stream, const InventoryBlock& block) {
  for (uint32_t id : block.items.ids) WriteInt(stream, static_cast<int32_t>(id));
  for (uint32_t count : block.items.counts) WriteInt(stream, static_cast<int32_t>(count));
  const uint8_t reserved[sizeof block.reserved] = {};
  WriteBytes(stream, reserved, sizeof reserved);
  WriteInt(stream, block.ownerId);
  WriteBytes(stream, block.ownerName, sizeof block.ownerName);
}

// Must read in the order WriteInventoryBlock writes: 1024 bytes of ids, 1024 of counts, 256
// reserved, 4 of owner id, 64 of name. Counts are taken as they stand, not capped here.
void ReadInventoryBlock(SaveStream* stream, InventoryBlock* block) {
  for (uint32_t& id : block->items.ids) ReadInt(stream, &id);
  for (uint32_t& count : block->items.counts) ReadInt(stream, &count);
  ReadBytes(stream, block->reserved, sizeof block->reserved);
  std::fill(std::begin(block->reserved), std::end(block->reserved), uint8_t{0});
  ReadInt(stream, &block->ownerId);
  ReadBytes(stream, block->ownerName, sizeof block->ownerName);
  // A file's name without its terminator would run into whatever follows.
  block->ownerName[sizeof block->ownerName - 1] = '\0';
}
