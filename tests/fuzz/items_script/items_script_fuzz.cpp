// Any bytes as "scripts\items.txt", read as the world's pre-enter step reads
// it: at most 256 items, each name, title and description ending within its
// field, each id the hash of its name, every item found by its name and its
// id, and an inventory of the first item counting what it was given.
#include <cstddef>
#include <cstdint>

#include "engine/core/strings.h"
#include "player/inventory.h"
#include "player/items.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/script_game.h"

namespace {

using fuzzing::Terminated;

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckTable() {
  Check(ItemMgr.m_nItems >= 0 && ItemMgr.m_nItems <= MAX_ITEMS);
  for (int32_t i = 0; i < ItemMgr.m_nItems; ++i) {
    const ItemDef& item = ItemMgr.m_Items[i];
    Check(Terminated(item.szName) && Terminated(item.szTitle) && Terminated(item.szDescription));
    Check(item.nId == HashName(item.szName));
    const ItemDef* byName = ItemMgr.FindItem(item.szName);
    Check(byName && byName <= &item && CompareNoCase(byName->szName, item.szName) == 0);
    const ItemDef* byId = ItemMgr.FindItemById(item.nId);
    Check(byId && byId <= &item);
    Check(item.bMotorsense <= 1 && item.bFishingrod <= 1 && item.bChainsaw <= 1 && item.bBeer <= 1 && item.bDrink <= 1);
  }
  for (int32_t i = ItemMgr.m_nItems; i < MAX_ITEMS; ++i) Check(ItemMgr.m_Items[i].szName[0] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  const fuzzing::Container& container = fuzzing::EnterScriptGame();
  container.Reset();
  container.Add("scripts\\items.txt", data, size, true);
  ItemMgr.Load();
  CheckTable();
  if (ItemMgr.m_nItems > 0) {
    InventoryBlock block;
    block.Reset(kInventoryOwner, "fuzz");
    const ItemDef& first = ItemMgr.m_Items[0];
    Check(block.items.Add(first.szName, 3) && block.items.Count(first.szName) == 3);
    block.items.TakeAway(first.szName);
    Check(block.items.CountById(first.nId) == 2);
  }
  ItemMgr.Reset();
  Check(ItemMgr.m_nItems == 0);
  return 0;
}
