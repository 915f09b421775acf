#include "player/items.h"

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "player/inventory.h"

CItemMgr ItemMgr;

void CItemMgr::Load() {}
void CItemMgr::Reset() {}

// The item table is read with the player's items; until then it is empty.
const ItemDef* CItemMgr::FindItem(const char*) const { return nullptr; }
const ItemDef* CItemMgr::FindItemById(uint32_t) const { return nullptr; }

void CInventory::AddById(uint32_t id, uint32_t amount) {
  if (id == 0) return;
  for (int i = 0; i < kSlots; ++i) {
    if (ids[i] == id) {
      counts[i] = counts[i] + amount > kMaxCount ? kMaxCount : counts[i] + amount;
      return;
    }
  }
  for (int i = 0; i < kSlots; ++i) {
    if (ids[i] == 0) {
      ids[i] = id;
      counts[i] = amount;
      return;
    }
  }
}

void CInventory::Add(const char* name, uint32_t amount) {
  if (!name) return;
  const ItemDef* item = ItemMgr.FindItem(name);
  if (!item) {
    Console.PrintStr3("Inventory FAILED to add ", name, " - not an inventory item!");
    return;
  }
  AddById(item->nId, amount);
}

void InventoryBlock::Reset(int32_t owner, const char* name) {
  *this = InventoryBlock{};
  ownerId = owner;
  CopyLeft(ownerName, name, sizeof ownerName - 1);
}
