#pragma once
// The inventory block: 256 item slots and an owner. The player's is written
// raw as a save slot's ".inv" file, so its layout is a file format.
#include <cstddef>
#include <cstdint>

// 256 item slots: an item id (the name hash of the item's name) and a count.
struct CInventory {
  static constexpr int kSlots = 256;
  static constexpr uint32_t kMaxCount = 9999;

  // Adds to the slot holding the id (capped at 9999), else takes the first
  // free slot; nothing when the inventory is full or the id is 0.
  void AddById(uint32_t id, uint32_t amount);
  // By item name: "Inventory FAILED to add <name> - not an inventory item!"
  // for a name the item table does not know.
  void Add(const char* name, uint32_t amount);

  uint32_t ids[kSlots];
  uint32_t counts[kSlots];
};

struct InventoryBlock {
  // Empties the items and gives the inventory its owner.
  void Reset(int32_t owner, const char* name);

  CInventory items;
  uint8_t reserved[256];
  int32_t ownerId;
  char ownerName[64];
};
static_assert(sizeof(InventoryBlock) == 2372);
static_assert(offsetof(InventoryBlock, ownerId) == 2304 && offsetof(InventoryBlock, ownerName) == 2308);
