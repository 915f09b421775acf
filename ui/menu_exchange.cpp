// The exchange page: the player's items beside a partner's (a chest, the
// home food storage, a trading villager or a villager receiving a gift).
// Items move on a press of the give or take button in the drawing step;
// the latch lets each press move one batch.
#include <algorithm>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "people/pmgr.h"
#include "platform/os/random.h"
#include "player/inventory.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/font.h"
#include "ui/menu_shops.h"
#include "ui/panel.h"

using namespace menu_shop;

namespace {

constexpr float kSellFactor = 0.8f, kBuyFactor = 1.2f;
constexpr float kGiftFondnessScale = 0.001f;
constexpr int32_t kGiftSocialPoints = 50;
constexpr const char* kThanks[3] = {"DL2L41", "DL2L54", "DL2L55"};

float GridCentre(int side) { return H(512) + (side == 0 ? -H(180) : H(180)); }

struct Grid {
  float left = 0, right = 0, top = 0, bottom = 0;
};

Grid Layout(int side, InventoryBlock* block, bool draw) {
  Grid g;
  Menu.DrawInventoryGrid(GridCentre(side), block, &Menu.m_nTradeSlot[side], &g.left, &g.right, &g.top, &g.bottom,
                         !draw);
  return g;
}

// How many of the item the inventory can still take: a slot grows to 9999,
// and a new item needs a free slot.
uint32_t Room(const CInventory& items, uint32_t id) {
  bool free = false;
  for (int i = 0; i < CInventory::kSlots; ++i) {
    if (items.ids[i] == id) return CInventory::kMaxCount - std::min(items.counts[i], CInventory::kMaxCount);
    free = free || items.ids[i] == 0;
  }
  return free ? CInventory::kMaxCount : 0;
}

// Moves up to `count` of the item; the receiver's room bounds it, so nothing
// taken from one side is lost. Returns how many moved.
uint32_t Move(CInventory& from, CInventory& to, uint32_t id, uint32_t count) {
  const uint32_t moved = std::min(count, Room(to, id));
  if (moved == 0) return 0;
  from.TakeAwayById(id, moved);
  to.AddById(id, moved);
  return moved;
}

// The item in the side's selected slot, or null (the slot is then cleared).
const ItemDef* Selected(int side, InventoryBlock* block, uint32_t* count) {
  int& slot = Menu.m_nTradeSlot[side];
  if (slot < 0 || slot >= CInventory::kSlots || block->items.counts[slot] == 0) return nullptr;
  *count = block->items.counts[slot];
  return ItemMgr.FindItemById(block->items.ids[slot]);
}

// One side's slider, title and value; the quantity it would move.
uint32_t ShowSide(int side, const Grid& g, const ItemDef& item, uint32_t count, float factor, float* value) {
  MenuSlider& slider = Menu.m_Sliders[side];
  slider.bHidden = false;
  DrawLine(item.szTitle, g.left, g.bottom + V(10), 18.0f, Menu.m_nTextColor);
  const int n = static_cast<int>(Menu.m_fTradeSlider[side] * static_cast<float>(count) + 1.0f);
  const uint32_t quantity = static_cast<uint32_t>(std::clamp(n, 1, static_cast<int>(count)));
  std::snprintf(slider.szLabel, sizeof slider.szLabel, "%s %u", T(">NT101"), quantity);
  *value = 0.0f;
  if (Menu.m_bTradePrices) {
    *value = factor * static_cast<float>(quantity) * item.fPrice;
    DrawLine(Format("%.2f %s", static_cast<double>(*value), T(">MCash")), g.right, g.bottom + V(92), 18.0f,
             Menu.m_nTextColor, true);
  }
  Menu.m_nTradeCount[side] = static_cast<int32_t>(quantity);
  return quantity;
}

void HideSide(int side) {
  Menu.m_Sliders[side].bHidden = true;
  Menu.m_Sliders[side].szLabel[0] = 0;
  Menu.m_nTradeCount[side] = 0;
}

// The give or take button under a grid; true on a new press inside it.
bool TradeButton(const Grid& g, const std::string& text, bool pressed) {
  const float top = g.bottom + V(92) + (Menu.m_bTradePrices ? V(32) : 0.0f), bottom = top + V(32);
  const bool inside =
      Menu.m_fCursorX >= g.left && Menu.m_fCursorX < g.right && Menu.m_fCursorY >= top && Menu.m_fCursorY < bottom;
  DrawMenuRect(g.left, top, g.right, bottom, inside ? EMenu::kSelectionColour : EMenu::kPanelColour);
  Font.DrawText(text.c_str(), inside && pressed ? Menu.m_nHighlightColor : Menu.m_nTextColor, 18.0f, 4, true, false,
                (g.left + g.right) * 0.5f, top + V(6));
  return inside && pressed && !Menu.m_bTradeLatch;
}

// A gift: refused (the villager says so) for an item it cares nothing for;
// else the villager's fondness grows and it thanks the player. False when
// refused. The menu closes either way.
bool Gift(Postac* villager, const ItemDef& item) {
  const int32_t fondness = item.nFondness;
  Menu.Off();
  if (fondness < 1) {
    PMgr.ActorSay(villager, os::rand() % 2 ? "DL2L63" : "DL2L64");
    return false;
  }
  const float increase = static_cast<float>(fondness) * kGiftFondnessScale;
  PMgr.ChangeLiking(increase, villager);
  Console.PrintStrFloat("Fondness increase: ", increase);
  g_PlayerData.socialPoints += kGiftSocialPoints;
  villager->bGiftToday = 1;
  PMgr.ActorSay(villager, kThanks[os::rand() % 3]);
  return true;
}

void GiveSide(InventoryBlock* partner, bool pressed) {
  InventoryBlock& player = Player.m_Inventory;
  const Grid g = Layout(0, &player, false);
  uint32_t count = 0;
  const ItemDef* item = Selected(0, &player, &count);
  if (!item) return HideSide(0);
  const uint32_t n = ShowSide(0, g, *item, count, kSellFactor, &Menu.m_fSaleValue);
  const std::string text = Menu.m_bTradePrices
                               ? std::string(T(">NT39"))
                               : Format("%s %s", T(Menu.m_bTradeGift ? ">GP29" : ">NT111"), partner->ownerName);
  if (!TradeButton(g, text, pressed)) return;
  Postac* villager = Menu.m_pTradeVillager;
  if (Menu.m_bTradeGift && villager && !Gift(villager, *item)) return;
  const uint32_t moved = Move(player.items, partner->items, item->nId, n);
  if (Menu.m_bTradePrices) g_PlayerData.money += kSellFactor * static_cast<float>(moved) * item->fPrice;
}

void TakeSide(InventoryBlock* partner, bool pressed) {
  const Grid g = Layout(1, partner, false);
  uint32_t count = 0;
  const ItemDef* item = Selected(1, partner, &count);
  if (!item) return HideSide(1);
  const uint32_t u = ShowSide(1, g, *item, count, kBuyFactor, &Menu.m_fPurchaseCost);
  if (Menu.m_bTradeGift || (Menu.m_bTradePrices && g_PlayerData.money < Menu.m_fPurchaseCost)) return;
  InventoryBlock& player = Player.m_Inventory;
  const std::string text =
      Menu.m_bTradePrices ? std::string(T(">NT14")) : Format("%s %s", T(">NT111"), player.ownerName);
  if (!TradeButton(g, text, pressed)) return;
  const uint32_t moved = Move(partner->items, player.items, item->nId, u);
  if (Menu.m_bTradePrices) g_PlayerData.money -= kBuyFactor * static_cast<float>(moved) * item->fPrice;
}

}  // namespace

void SetupExchangePage(MenuPage) {
  InventoryBlock* partner = Menu.m_pTradePartner;
  if (!partner) return Menu.Off();
  Menu.m_nTradeSlot[0] = Menu.m_nTradeSlot[1] = -1;
  InventoryBlock* blocks[2] = {&Player.m_Inventory, partner};
  for (int side = 0; side < 2; ++side) {
    const Grid g = Layout(side, blocks[side], false);
    Menu.m_fTradeSlider[side] = 0.0f;
    MenuSlider* slider =
        Menu.AddSlider(g.left, g.bottom + V(36), g.right - g.left, V(26), &Menu.m_fTradeSlider[side], "");
    if (slider) slider->bHidden = true;
  }
  AddLabel(H(512), "", V(40), 1.0f);
}

void ClickExchangePage(MenuPage, int) {
  if (!Menu.m_pTradePartner) Menu.Off();
}

void DrawExchangePage(MenuPage) {
  InventoryBlock* partner = Menu.m_pTradePartner;
  if (!partner) return;
  Layout(0, &Player.m_Inventory, true);
  Layout(1, partner, true);
  if (!Menu.m_bActive) return;
  DrawPanelClockBox();
  DrawPanelMoneyBox(true);
  const bool pressed = Menu.m_bButton;
  GiveSide(partner, pressed);
  if (Menu.m_bActive) TakeSide(partner, pressed);
  Menu.m_bTradeLatch = pressed;
}
