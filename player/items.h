#pragma once
// Items the player can hold and keep.

class CItemMgr {
 public:
  void Load();
};

extern CItemMgr ItemMgr;
