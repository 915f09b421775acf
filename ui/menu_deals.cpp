// Deals closed in one click: the neighbour's field the player stands in,
// bought for money or for half the money and social points, and the bale
// market buying the bales and goods brought to it.
#include <algorithm>

#include "engine/core/strings.h"
#include "player/action.h"
#include "player/player_data.h"
#include "ui/menu_shops.h"
#include "ui/panel.h"
#include "world/field_mgr.h"

using namespace menu_shop;

namespace {

// SetupDealPage, ClickDealPage and DrawDealPage take kField to the field functions and send any
// other page value to the bale market, so a third page needs its own branch in those three.
enum : MenuPage { kBaleMarket = 65, kField = 70 };

constexpr float kPricePerArea = 8000.0f, kLeastFieldPrice = 200.0f;
// Ids follow the order in which a page's items are added, labels included: in SetupField labels
// come at 0, 1 and 3, which leaves 2 and 4 for the buttons. An item inserted there shifts them.
constexpr int kMoneyButton = 2, kPointsButton = 4, kSellButton = 0;

// --- the neighbour's field ---

FieldRec* SaleField() {
  const int32_t field = Menu.m_nSaleField;
  return field >= 0 && static_cast<uint32_t>(field) < FieldMgr.m_dwFields ? &FieldMgr.m_Fields[field] : nullptr;
}

void SetupField() {
  const uint32_t field = FieldMgr.m_iCurrentField;
  if (field >= FieldMgr.m_dwFields) return Menu.Off();
  Menu.m_nSaleField = static_cast<int32_t>(field);
  const float area = FieldMgr.m_FieldInfo[field].fHectares;
  // Cut to a whole amount, then raised to the least price: an area of 1.23456 costs 9876, while
  // 0.01 gives 80 and so costs 200.
  const float price = std::max(static_cast<float>(static_cast<int>(area * kPricePerArea)), kLeastFieldPrice);
  // Kept with the field index so that ClickField charges the price shown here without working it
  // out again.
  Menu.m_fFieldPrice = price;
  const float x = H(512) - V(247 - 10);
  AddLabel(x, Format("%s: %.2f %s.", T(">MS90"), static_cast<double>(area), T(">MS91")), V(298), 0.8f);
  AddLabel(x, FirstUpper(T(">MSRetail")), V(322), 0.8f);
  const float money = g_PlayerData.money;
  AddButton(Format("%s: %s %s.", T(">MS40"), FormatMoney(price).c_str(), T(">MCash")), H(512) - V(200), V(346),
            H(512) + V(200), V(378), 0.8f, price > money);
  AddLabel(x, T(">MSRetailSP"), V(390), 0.8f);
  const int points = static_cast<int>(price);
  // Half the money goes with points for the full price, not half of it: at 9876 that is 4938 in
  // money and 9876 points. The last argument is true if either falls short.
  AddButton(Format("%s: %s %s  +  %i %s.", T(">MS40"), FormatMoney(price * 0.5f).c_str(), T(">MCash"), points,
                   T(">MSP")),
            H(512) - V(200), V(414), H(512) + V(200), V(446), 0.8f,
            price * 0.5f > money || g_PlayerData.socialPoints < points);
}

void ClickField(int id) {
  FieldRec* field = SaleField();
  // Other ids, or an index that names no field, change nothing and leave the menu open.
  if (!field || (id != kMoneyButton && id != kPointsButton)) return;
  const float price = Menu.m_fFieldPrice;
  if (id == kMoneyButton) {
    g_PlayerData.money -= price;
  } else {
    g_PlayerData.money -= price * 0.5f;
    g_PlayerData.socialPoints -= static_cast<int32_t>(price);
  }
  field->bOwned = 1;
  Menu.Off();
  AddPanelInfo(T(">MS931"), 1, nullptr, false, 0, Menu.m_nTextColor);
}

void DrawField() {
  const float right = H(512) + V(260);
  DrawTitledFrame(H(512) - V(260), V(278), right, V(474), T(">MS89"), 1.5f);
  DrawMoney(right - V(26), V(260), 16.0f);
}

// --- the bale market ---

void SetupBaleMarket() {
  AddButton(Format("%s!", T(">NT39")), H(512) - V(100), V(338), H(512) + V(100), V(370), 1.2f);
}

void ClickBaleMarket(int id) {
  if (id != kSellButton) return;
  // Bales and crates are paid as separate sums before the goods around the sale place are removed.
  g_PlayerData.money += static_cast<float>(Action.m_nSaleBaleValue);
  g_PlayerData.money += static_cast<float>(Action.m_nSaleCrateValue);
  Action.RemoveSoldGoodsNear(Action.m_hSalePlace);
  Action.RemoveSoldCargoNear(Action.m_hSalePlace);
  Menu.Off();
}

void DrawBaleMarket() {
  const float left = H(512) - V(270);
  DrawTitledFrame(left, V(228), H(512) + V(270), V(411.6f), T(">OBJ26"), 1.5f);
  const int bales = Action.m_nSaleBales;
  const std::string line =
      bales > 0 ? Format("%s %u %s %s %s %s.", T(">NT39"), static_cast<unsigned>(bales), T(">NT35"), T(">NT36"),
                         FormatThousands(Action.m_nSaleBaleValue).c_str(), T(">MCash"))
                : Format("%s: 0.", T(">NT35"));
  DrawLine(FirstUpper(line.c_str()), left + V(10), V(256), 18.0f, Menu.m_nTextColor);
}

}  // namespace

void SetupDealPage(MenuPage page) { return page == kField ? SetupField() : SetupBaleMarket(); }
void ClickDealPage(MenuPage page, int id) { return page == kField ? ClickField(id) : ClickBaleMarket(id); }
void DrawDealPage(MenuPage page) { return page == kField ? DrawField() : DrawBaleMarket(); }
