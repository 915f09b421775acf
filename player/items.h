#pragma once
// The item table (`ItemMgr`): every counted thing an inventory can hold,
// defined once per world by "scripts\items.txt" and read at the world's
// pre-enter step. Inventories hold items by id, the name hash of the item's
// name, so a saved inventory matches a later run's table by name alone.
#include <cstdint>

constexpr int32_t MAX_ITEMS = 256;

struct ItemDef {
  char szName[64];  // the word after "item"
  uint32_t nId;     // the name hash of the name
  char szTitle[64];  // the text of ">" + the "title" key, its first letter upper-cased
  char szDescription[256];  // the text of ">" + the "description" key
  int32_t nIcon;  // texture handle, 0 for none
  float fFood;
  float fPrice;
  int32_t nFondness;
  uint8_t bMotorsense, bFishingrod, bChainsaw, bBeer, bDrink;
};

class CItemMgr {
 public:
  // Clears the table and reads "scripts\items.txt" from GameData; a missing
  // file leaves the table empty. An "item" line past the 256th is refused
  // ("MAX_ITEMS EXCEEDED!") with the lines of its record; names and texts
  // longer than their fields are cut.
  void Load();
  // Clears every record and the count (leaving a world).
  void Reset();
  // The first item of that name without regard to case (ASCII); null for a
  // null name or none.
  const ItemDef* FindItem(const char* name) const;
  // The first item of the id; null for none.
  const ItemDef* FindItemById(uint32_t id) const;

  ItemDef m_Items[MAX_ITEMS] = {};
  int32_t m_nItems = 0;
};

extern CItemMgr ItemMgr;
