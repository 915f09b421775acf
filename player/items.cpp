#include "player/items.h"

CItemMgr ItemMgr;

void CItemMgr::Load() {}
void CItemMgr::Reset() {}
