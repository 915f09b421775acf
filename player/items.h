#pragma once
// Items the player can hold and keep.
#include <cstdint>

struct ItemDef {
  char szName[64];
  uint32_t nId;    // the name hash of the name
  int32_t hIcon;  // the texture handle of its icon; 0 none
};

class CItemMgr {
 public:
  void Load();
  // Clears the item table.
  void Reset();
  // The item of that name (without regard to case), or null.
  const ItemDef* FindItem(const char* name) const;
  // The first item of the id, or null.
  const ItemDef* FindItemById(uint32_t id) const;
};

extern CItemMgr ItemMgr;
