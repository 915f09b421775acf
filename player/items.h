#pragma once
// Items the player can hold and keep.

class CItemMgr {
 public:
  void Load();
  // Clears the item table.
  void Reset();
};

extern CItemMgr ItemMgr;
