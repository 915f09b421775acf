// The vehicle store: the vehicle or implement the player stands at, its
// data, and its purchase for money or for half the money plus social points.
#include <algorithm>
#include <string>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "people/quests.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/player.h"
#include "player/player_data.h"
#include "ui/menu_shops.h"
#include "ui/panel.h"

using namespace menu_shop;

namespace {

// Sells the one vehicle or implement that Player.m_hKupVehicle points at. Setup shows its data and
// two ways to pay, disabling those the player cannot afford; a click looks the vehicle up again,
// marks it as owned, announces it and takes the payment. The two ids are positions in setup's list
// of rows, so each path through setup must add the same number of rows.
constexpr int kMoneyButton = 4, kPointsButton = 6;

// The vehicle on sale with its record and definition, or null with the
// reason logged.
HTRUCK* VehicleOnSale() {
  // Checked link by link, so callers that get a non-null result may use its pDsc without a test of
  // their own.
  HOBJECT o = Player.m_hKupVehicle;
  if (!o) {
    Console.Print("SetupBuyVehicleMenu !Player.m_hKupVehicle");
    return nullptr;
  }
  if (!o->hTruck || !o->hTruck->pDsc) {
    Console.Print("SetupBuyVehicleMenu !Player.m_hKupVehicle->hTruck");
    return nullptr;
  }
  return o->hTruck;
}

// The store shows a motor vehicle's engine and tank, an implement's load.
bool Implement(const VehicleDsc& d) { return !d.player_can_drive; }
bool CarriesCargo(const HTRUCK& t) { return t.bGrain || t.bSiewnik || t.bNawoz; }
// Also the price in social points; the fraction is dropped, so 1500.9 costs 1500 points.
int WholePrice(const VehicleDsc& d) { return static_cast<int>(d.Price); }

std::string Capacity(const VehicleDsc& d) {
  return Format("%s %u %s.", T(">MS06"), static_cast<unsigned>(d.grain_capacity), T(">MS28"));
}

// Returns a text key, which the caller still has to pass through T.
const char* Gearbox(const VehicleDsc& d) {
  if (!d.CVT) return ">MS72";
  return d.bCVTValue ? ">MS71" : ">MS70";
}

void Announce(const VehicleDsc& d) {
  AddPanelInfo(Format("%s %s", T(">M64"), d.szName).c_str(), 1, nullptr, false, 0, Menu.m_nTextColor);
}

}  // namespace

void SetupBuyVehicleMenu(MenuPage) {
  HTRUCK* truck = VehicleOnSale();
  if (!truck) return Menu.Off();
  // Reported only once a vehicle has been found, so a menu that closes at once does not count as
  // entering the shop.
  QuestSystem.HandleEnterShop();
  const HTRUCK& t = *truck;
  const VehicleDsc& d = *t.pDsc;
  StackedRows rows{H(512) - V(360) + V(10), V(170), 0.8f, V(26), V(220), V(32), V(12)};
  // Skips the tag's first character; the test keeps an empty tag from being read past its end.
  const char* tag = d.tag[0] ? d.tag + 1 : d.tag;
  rows.Label(FirstUpper(
      Format("%s: %s. %s: %s %s", tag, d.szName, T(">MS57"), FormatMoney(d.Price).c_str(), T(">MCash")).c_str()));
  if (Implement(d)) {
    rows.Label(CarriesCargo(t) ? Capacity(d) : std::string());
    // An empty row that matches the motor vehicle's third one and keeps the buttons at ids 4 and
    // 6.
    rows.Label("");
  } else {
    rows.Label(Format("%s: %u, %s: %u ", T(">MS67"), static_cast<unsigned>(d.BHP), T(">MS68"),
                 static_cast<unsigned>(d.Tank)));
    // A motor vehicle with a load capacity shows that in place of its gearbox.
    rows.Label(d.grain_capacity > 0.0 ? Capacity(d) : Format("%s: %s.", T(">MS69"), T(Gearbox(d))));
  }
  const float money = g_PlayerData.money, half = d.Price * 0.5f;
  rows.Label(T(">MSRetail"));
  rows.Button(Format("%s: %s %s.", T(">MS40"), FormatMoney(d.Price).c_str(), T(">MCash")), d.Price > money);
  rows.Label(T(">MSRetailSP"));
  // This way needs both halves of the deal: at a price of 1501, 750.5 in money and 1501 points.
  rows.Button(Format("%s: %s %s  +  %i %s.", T(">MS40"), FormatMoney(half).c_str(), T(">MCash"), WholePrice(d), T(">MSP")),
         half > money || g_PlayerData.socialPoints < WholePrice(d));
}

void ClickVehicleStorePage(MenuPage, int id) {
  if (id != kMoneyButton && id != kPointsButton) return;
  HTRUCK* truck = VehicleOnSale();
  if (!truck) return Menu.Off();
  const VehicleDsc& d = *truck->pDsc;
  truck->bOwnedByPlayer = 1;
  Announce(d);
  if (id == kMoneyButton) {
    g_PlayerData.money = std::max(g_PlayerData.money - d.Price, 0.0f);
  } else {
    // The half is cut to whole money, so a price of 1501 takes 750. The clamps here and below keep
    // both balances from going under 0.
    g_PlayerData.money = std::max(g_PlayerData.money - static_cast<float>(static_cast<int>(d.Price * 0.5f)), 0.0f);
    g_PlayerData.socialPoints = std::max(g_PlayerData.socialPoints - WholePrice(d), 0);
  }
  Menu.Off();
}

void DrawVehicleStorePage(MenuPage) {
  DrawMenuFrame(H(512) - V(360), V(144), H(512) + V(360), V(460.8f), T(">OBJ21"), 1.0f, EMenu::kPanelColour, false);
}
