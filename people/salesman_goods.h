#pragma once
// The goods villagers start with are drawn as random % spread + least of
// each item. A salesman's own goods are drawn so at his creation and again
// every morning for each he has none of; the three tools he always keeps
// one of.
#include <cstdint>

#include "player/inventory.h"

struct GoodsDraw {
  const char* item;
  int spread;
  uint32_t least;
};

inline constexpr GoodsDraw kSalesmanGoods[] = {{"flower1", 2, 4}, {"flower2", 3, 4},  {"jewel1", 2, 2},
                                               {"jewel2", 2, 2},  {"perfume", 5, 2}, {"chocolates", 4, 2}};

// One of each tool the inventory holds none of.
inline void AddMissingSalesmanTools(CInventory& items) {
  for (const char* tool : {"fishingrod", "motorsense", "chainsaw"})
    if (items.Count(tool) == 0) items.Add(tool, 1);
}
