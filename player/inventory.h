#pragma once
// Inventories: 256 item slots by item id (the name hash of the item's name,
// see player/items.h) and the block that gives them an owner. The player,
// the home storage, every treasure chest and every villager hold a block;
// the player's is a save slot's ".inv" file, the others go into the slot's
// other files, always through the serialisers below.
//
// Used slots stay at the front in the order their items first came; a slot
// emptied by a removal is closed up at once. No count is above 9999 after an
// operation of this file.
#include <cstddef>
#include <cstdint>

class SaveStream;

// The owner id of the player's, the home storage's and the chests' blocks.
constexpr int32_t kInventoryOwner = 1000;

struct CInventory {
  static constexpr int kSlots = 256;
  static constexpr uint32_t kMaxCount = 9999;

  // Adds to the slot holding the id, else takes the first free slot; the
  // count is capped at 9999 either way. False when the item found no slot
  // (the inventory is full, or the id is 0): the caller keeps the thing.
  bool AddById(uint32_t id, uint32_t amount);
  // By item name; a name the item table does not know logs "Inventory
  // FAILED to add <name> - not an inventory item!" and is refused.
  bool Add(const char* name, uint32_t amount);
  // Takes up to `amount` from the first slot of the id (the rest capped at
  // 9999); an emptied slot is closed up. Nothing for id 0 or one not held.
  void TakeAwayById(uint32_t id, uint32_t amount);
  // One of the named item ("Inventory FAILED to take away <name> - not an
  // inventory item!" for an unknown name).
  void TakeAway(const char* name);
  // The count of the first slot of the id, 0 when none.
  uint32_t CountById(uint32_t id) const;
  // By name; 0 with "Inventory FAILED to count <name> - not an inventory
  // item!" for an unknown name.
  uint32_t Count(const char* name) const;
  // One forward pass: a slot of count 0 is freed, and every free slot takes
  // the next used one after it, so the used slots keep their order.
  void Compact();

  uint32_t ids[kSlots];
  uint32_t counts[kSlots];
};

// The layout is that of the file (2372 bytes, little-endian).
struct InventoryBlock {
  static constexpr size_t kFileBytes = 2372;

  // Empties the items and gives the inventory its owner (the name cut to
  // its 63 characters).
  void Reset(int32_t owner, const char* name);

  CInventory items;
  uint8_t reserved[256];  // zero in files
  int32_t ownerId;
  char ownerName[64];  // ends within its 64 bytes
};
static_assert(sizeof(InventoryBlock) == InventoryBlock::kFileBytes);
static_assert(offsetof(InventoryBlock, ownerId) == 2304 && offsetof(InventoryBlock, ownerName) == 2308);

// The block's 2372 bytes. The reader ends the owner name within its field
// (a damaged file cannot leave it unterminated) and clears the reserved
// bytes; a short stream sets the stream's short-read flag.
void WriteInventoryBlock(SaveStream* stream, const InventoryBlock& block);
void ReadInventoryBlock(SaveStream* stream, InventoryBlock* block);
