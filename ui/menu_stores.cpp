// The village's stores: the gas station (fuel for the vehicle and the farm's
// tank), the agricultural store (seed; and on its second page seedlings,
// hens, cows, their feed and fertiliser) and the building store (furniture
// for the farm house).
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "people/animals.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/player_data.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "ui/menu_shops.h"
#include "ui/panel.h"
#include "world/field_mgr.h"
#include "world/orchards.h"

using namespace menu_shop;

namespace {

// Serves four menu pages through three entry points: setup places the labels, buttons and sliders,
// drawing paints the frames and changing figures, and a click carries out a purchase by item id.
// Ids follow the order in which setup adds items, so setup and click code must change together. On
// the two agricultural pages the sliders write fractions into Menu.m_fQuantity; PageRow turns each
// fraction into an amount and a cost, drawing snaps and totals them, and buying snaps them again
// before it changes the stocks. Purchases on these pages are paid from the player's one money
// balance.
enum : MenuPage { kGasStation = 20, kAgroStore = 60, kLivestock = 61, kBuildingStore = 72 };

constexpr float kFuelPrice = 1.5f, kFarmFuelPrice = 1.2f;
// The batch price is the batch size times the farm fuel price, 1000 x 1.2 = 1200. The page shows
// the unit price while the click takes the batch price, so change them together.
constexpr float kFarmFuelBatch = 1000.0f, kFarmFuelBatchPrice = 1200.0f, kFarmTankFull = 10000.0f;
constexpr int kSeedRows = 8;
constexpr float kRowStep = 51.75f;
// The three heads and eight rows of two labels take ids 0 to 18, which leaves 19 and 20 for the
// buttons. Adding or removing a label on either page shifts both.
constexpr int kBuyButton = 19, kSwitchButton = 20;  // ids on both agricultural pages
constexpr float kSeedlingPrices[3] = {2.0f, 5.0f, 3.0f};
constexpr int kMaxHens = 10, kMaxCows = 9;
constexpr float kHenPrice = 12.0f, kHenFeedPrice = 1.2f, kCowPrice = 500.0f, kCowFeedPrice = 1.0f,
                kFertiliserPrice = 1.0f;
constexpr int kFurnitureButtons = 6;

float& Money() { return g_PlayerData.money; }

// The fuel the gas station would sell now: what the tank takes, at most
// two thirds of the money.
float FuelToBuy(const HTRUCK& t) {
  // Two thirds is the inverse of the 1.5 price, so the fuel bought never costs more than the money
  // held: 30 in money allows 20 units, and 20 x 1.5 = 30. A new kFuelPrice needs a new fraction
  // here. The inner max gives 0 for a tank holding more than its nominal size.
  return std::min(std::max(t.pDsc->Tank - t.fFuel, 0.0f), Money() * 2.0f / 3.0f);
}

// --- the gas station ---

void SetupGasStation() {
  HTRUCK* t = CurrentTruck();
  if (!t || !t->pDsc) return Menu.Off();
  StackedRows rows{H(512) - V(240), V(248), 0.8f, V(20), V(220), V(38), V(8)};
  rows.Label(Format("%s: %s.", T(">MS35"), FirstUpper(t->pDsc->szName).c_str()));
  rows.Label(Format("%s %.0f %s (%s: %i %s).", T(">MS39"), static_cast<double>(t->fFuel), T(">MS36"), T(">MS37"),
               static_cast<int>(t->pDsc->Tank), T(">MS38")));
  rows.Label(Format("%s: %s %s.", T(">M04"), FormatMoney(Money()).c_str(), T(">MCash")));
  rows.Label(Format("%s %s %s/%s.", T(">MS42"), FormatMoney(kFuelPrice).c_str(), T(">MCash"), T(">MS44")));
  const float amount = FuelToBuy(*t);
  // This is the fifth item, so its id is 4, the one ClickGasStation tests. It is disabled when the
  // tank is full or the money is gone.
  rows.Button(Format("%s %.1f %s %s %s", T(">MS40"), static_cast<double>(amount), T(">MS41"),
                FormatMoney(amount * kFuelPrice).c_str(), T(">MCash")),
         amount <= 0.0f);
  rows.Label(Format("%s %s %s/%s.", T(">MS43"), FormatMoney(kFarmFuelPrice).c_str(), T(">MCash"), T(">MS44")));
  rows.Label(Format("%s: %.0f %s.", T(">MS46"), static_cast<double>(Action.m_fFuelTank), T(">MS38")));
  // Id 7 in the click handler. The batch is sold whole or not at all, so the button needs the full
  // 1200, unlike the vehicle's fuel, which shrinks to fit the money.
  rows.Button(Format("%s 1000 %s", T(">MS40"), T(">MS45")),
         Money() < kFarmFuelBatchPrice || Action.m_fFuelTank >= kFarmTankFull);
}

void ClickGasStation(int id) {
  if (id == 4) {
    HTRUCK* t = CurrentTruck();
    if (!t || !t->pDsc) return Menu.Off();
    // Worked out again from the present tank and money instead of being kept from setup. The fuel
    // and the charge below both use this one value, taken before either changes.
    const float amount = FuelToBuy(*t);
    t->fFuel += amount;
    Money() -= amount * kFuelPrice;
  } else if (id == 7) {
    Action.m_fFuelTank += kFarmFuelBatch;
    Money() -= kFarmFuelBatchPrice;
  } else {
    return;
  }
  // The labels hold text formatted during setup, so the page is set again after a sale to show the
  // new fuel, money and button states.
  Menu.SetPage(kGasStation, true);
}

// --- the agricultural store's pages ---

float SeedPricePerThousand(int kind) { return FieldMgr.CropPurchasePrice[kind] * FieldMgr.YearPriceFactor[kind]; }

// A row of either page: what its slider buys and what that costs.
struct Row {
  int amount = 0;
  float cost = 0.0f;
};

// The cast drops the fraction, so a slider share never yields more than it covers: 0.5 of 25 is
// 12.
int WholePart(float quantity, float of) { return static_cast<int>(quantity * of); }

// Up to the limit when fewer are held; none at or above it.
int UpTo(float quantity, int held, int limit) { return held >= limit ? 0 : WholePart(quantity, static_cast<float>(limit - held)); }

// Shown at the units bought; charged at the slider's share of 1000 units.
Row SeedRow(int kind) {
  const int amount = WholePart(Menu.m_fQuantity[kind], 1000.0f);
  return {amount, SeedPricePerThousand(kind) * static_cast<float>(amount) / 1000.0f};
}

// The row numbers here must match the order of the AddRow calls in SetupLivestock and the indices
// in BuyLivestock. Hens, cows and feed scale the slider to the room left, the other rows to 1000
// units. With 150 of 200 bird feed held, a slider at 0.5 buys 25 units for 25 x 1.2 = 30.
Row LivestockRow(int row) {
  const float q = Menu.m_fQuantity[row];
  auto priced = [](int amount, float price) { return Row{amount, price * static_cast<float>(amount)}; };
  switch (row) {
    case 0:
    case 1:
    case 2:
      return priced(WholePart(q, 1000.0f), kSeedlingPrices[row]);
    case 3:
      return priced(UpTo(q, Animals.m_nHens, kMaxHens), kHenPrice);
    case 4:
      return priced(WholePart(q, std::max(Animals.m_fBirdFoodCapacity - Animals.m_fBirdFood, 0.0f)), kHenFeedPrice);
    case 5:
      return priced(UpTo(q, Animals.m_nCows, kMaxCows), kCowPrice);
    case 6:
      return priced(WholePart(q, std::max(Animals.m_fCowHayCapacity - Animals.m_fCowHay, 0.0f)), kCowFeedPrice);
    default:
      return priced(WholePart(q, 1000.0f), kFertiliserPrice);
  }
}

Row PageRow(MenuPage page, int row) { return page == kAgroStore ? SeedRow(row) : LivestockRow(row); }

// Row 8, one past the last, is also used: it gives 150 + 8 x 51.75 = 564 units, where the buttons
// and the total line stand.
float RowTop(int row) { return V(150) + V(kRowStep) * static_cast<float>(row); }
// Columns, from the middle of the screen.
constexpr float kPictureLeft = -440, kTextLeft = -385, kPriceLeft = -175, kSliderLeft = 70, kSliderWidth = 230;
// Only the middle goes through H; the offset uses V like the row heights, so the columns keep
// their proportions to the rows.
float Column(float offset) { return H(512) + V(offset); }

void AddStoreHeads() {
  AddLabel(Column(kPictureLeft), FirstUpper(T(">MS53")), V(80), 1.0f);
  // The two empty labels still take ids, and the button ids count on them.
  AddLabel(Column(kTextLeft), "", V(112), 0.8f, EMenu::kPanelColour);
  AddLabel(Column(kPriceLeft), "", V(112), 0.8f, EMenu::kPanelColour);
}

void AddRow(int row, const std::string& text, const std::string& price) {
  const float top = RowTop(row);
  AddLabel(Column(kTextLeft), text, top, 0.8f);
  AddLabel(Column(kPriceLeft), price, top, 0.8f);
  // Cleared on every setup because both pages share these eight slots; otherwise the seed amounts
  // would carry over to the livestock page. The slider keeps the slot's address and writes to it
  // directly.
  Menu.m_fQuantity[row] = 0.0f;
  Menu.AddSlider(Column(kSliderLeft), top + V(4), V(kSliderWidth), V(16), &Menu.m_fQuantity[row], "");
}

void AddStoreButtons(const char* second) {
  const float top = RowTop(kSeedRows) + V(10);
  AddButton(T(">NT14"), Column(kSliderLeft), top, Column(kSliderLeft) + V(110), top + V(36), 1.1f, false, Menu.m_nTextColor);
  AddButton(T(second), Column(kSliderLeft) + V(130), top, Column(kSliderLeft) + V(240), top + V(36), 1.1f, false,
            Menu.m_nTextColor);
}

void SetupAgroStore() {
  AddStoreHeads();
  for (int k = 0; k < kSeedRows; ++k)
    AddRow(k,
           Format("%s. %s: %i %s.", Menu.m_szCropNames[k], T(">MS55"), static_cast<int>(Action.m_fSeedStock[k]),
                  T(">MS30")),
           Format("%s: %s %s.", T(">MS51"), FormatMoney(SeedPricePerThousand(k) * 0.1f).c_str(), T(">MCash")));
  AddStoreButtons(">MMMore");
}

std::string FeedRow(const char* key, float feed, float capacity) {
  return Format("%s: %i %s (%s %i %s).", T(key), static_cast<int>(feed), T(">MS28"), T(">MS06"),
                static_cast<int>(capacity), T(">MS28"));
}

std::string UnitPrice(float price) {
  return Format("%s/%s: %s %s.", T(">MS57"), T(">MS28"), FormatMoney(price).c_str(), T(">MCash"));
}

std::string Price(float price) { return Format("%s: %s %s.", T(">MS57"), FormatMoney(price).c_str(), T(">MCash")); }

void SetupLivestock() {
  AddStoreHeads();
  for (int k = 0; k < 3; ++k) {
    // A seedling without a loaded definition gets an empty name, but its row is still added so
    // that the later rows keep their numbers.
    const char* name = static_cast<uint32_t>(k) < Trees.m_dwDefs ? Trees.m_Defs[k].szName : "";
    AddRow(k, Format("%s. %s", name, Price(kSeedlingPrices[k]).c_str()),
           Format("%s: %i %s.", T(">MS55a"), Trees.m_nStock[k], T(">MS30b")));
  }
  AddRow(3, Format("%s: %i.", T(">NT12"), Animals.m_nHens), Price(kHenPrice));
  AddRow(4, FeedRow(">AT08", Animals.m_fBirdFood, Animals.m_fBirdFoodCapacity), UnitPrice(kHenFeedPrice));
  AddRow(5, Format("%s: %i.", T(">NT10"), Animals.m_nCows), Price(kCowPrice));
  AddRow(6, FeedRow(">AT07", Animals.m_fCowHay, Animals.m_fCowHayCapacity), UnitPrice(kCowFeedPrice));
  AddRow(7, Format("%s. %s", T(">NT09"), UnitPrice(kFertiliserPrice).c_str()),
         Format("%s: %.0f %s.", T(">MS33"), static_cast<double>(Action.m_fFertiliser), T(">MS28")));
  AddStoreButtons(">MBack");
}

float SnapTop(MenuPage page) { return page == kAgroStore ? 0.991f : 0.9f; }

void SnapQuantities(MenuPage page) {
  for (float& q : Menu.m_fQuantity) SnapQuantity(&q, SnapTop(page));
}

// The livestock total is rounded down, so 3 hens and 4 units of bird feed, 36 + 4.8 = 40.8, show
// as 40. The buy button is judged by this same figure.
float PageTotal(MenuPage page) {
  float total = 0.0f;
  for (int k = 0; k < kSeedRows; ++k) total += PageRow(page, k).cost;
  return page == kAgroStore ? total : std::floor(total);
}

void DrawAgroPage(MenuPage page) {
  const float left = H(512) - V(450), right = H(512) + V(345);
  DrawTitledFrame(left, V(68.5f), right, V(695), Action.GetActionName(g_AAgroStore), 1.5f);
  DrawMoney(right - V(10), V(68.5f) - V(30), 16.0f);
  const float sliderRight = Column(kSliderLeft) + V(kSliderWidth);
  DrawLine(T(">MS25"), sliderRight, RowTop(0) - V(26), 16.0f, Menu.m_nTextColor, true);
  // Snapped before any row is worked out, so that the amounts, the costs and the total in this
  // pass all come from the same slider values.
  SnapQuantities(page);
  for (int k = 0; k < kSeedRows; ++k) {
    const float top = RowTop(k);
    // Stays null on the livestock page except for hens and cows, which use animal icons 0 and 1.
    ERect* picture = nullptr;
    if (page == kAgroStore) picture = &Panel.m_CropIcons[k];
    if (page == kLivestock && (k == 3 || k == 5)) picture = &Menu.m_AnimalIcons[k == 3 ? 0 : 1];
    DrawMenuTexture(Column(kPictureLeft), top - V(8), Column(kPictureLeft) + V(48), top + V(40), 0xffffffff, picture);
    const Row row = PageRow(page, k);
    DrawLine(Format("%i %s.", row.amount, T(page == kAgroStore ? ">MS30" : ">MS28")), Column(kSliderLeft), top + V(20),
             12.0f, Menu.m_nTextColor);
    DrawLine(Format("%s %s", FormatMoney(row.cost).c_str(), T(">MCash")), sliderRight, top + V(20), 12.0f,
             Menu.m_nTextColor, true);
  }
  const float total = PageTotal(page);
  DrawLine(Format("%s: %s %s", T(">M66"), FormatMoney(total).c_str(), T(">MCash")), Column(kTextLeft),
           RowTop(kSeedRows) + V(16), 18.0f, Menu.m_nHighlightColor);
  // The buy functions do not compare the total with the money themselves; they expect this test to
  // have been passed. A total of 0 hides the button too, so an empty order is not offered.
  Menu.SetItemHidden(kBuyButton, Money() < total || total == 0.0f);
}

void Charge(float amount) {
  if (amount > 0.0f) Console.PrintStrFloat("Zabieram euro: ", amount);
  Money() -= amount;
}

void BuySeed() {
  SnapQuantities(kAgroStore);
  for (int k = 0; k < kSeedRows; ++k) {
    Action.m_fSeedStock[k] += static_cast<float>(SeedRow(k).amount);
    // Charges the slider's share, not the whole units. At a price of 100 and a snapped quantity of
    // 0.5005, the page shows 500 units for 50.00 and 50.05 is taken. The clamp after the loop
    // absorbs such a remainder when the money only just covers the total.
    Charge(SeedPricePerThousand(k) * Menu.m_fQuantity[k]);
  }
  Money() = std::max(Money(), 0.0f);
  Menu.Off();
}

void BuyLivestock() {
  SnapQuantities(kLivestock);
  Row rows[kSeedRows];
  // All rows are worked out before anything is added, because LivestockRow reads the present
  // stock: asked again after the hens arrive, it would give a smaller amount and cost.
  for (int k = 0; k < kSeedRows; ++k) rows[k] = LivestockRow(k);
  for (int k = 0; k < 3; ++k) {
    if (static_cast<uint32_t>(k) < kOrchardDefs) Trees.m_nStock[k] += rows[k].amount;
    Charge(rows[k].cost);
  }
  if (rows[3].amount > 0) Animals.AddFarmHens(rows[3].amount);
  Charge(rows[3].cost);
  // The amount is already cut to whole units of the free space, so 30.5 free takes at most 30; the
  // min holds the capacity as the upper bound.
  Animals.m_fBirdFood = std::min(Animals.m_fBirdFood + static_cast<float>(rows[4].amount), Animals.m_fBirdFoodCapacity);
  Charge(rows[4].cost);
  if (rows[5].amount > 0) Animals.AddFarmCows(rows[5].amount);
  Charge(rows[5].cost);
  Animals.m_fCowHay = std::min(Animals.m_fCowHay + static_cast<float>(rows[6].amount), Animals.m_fCowHayCapacity);
  Charge(rows[6].cost);
  Action.m_fFertiliser += static_cast<float>(rows[7].amount);
  Charge(rows[7].cost);
  // Clamped after the last charge: clamping before the fertiliser could
  // leave the money below 0.
  Money() = std::max(Money(), 0.0f);
  Menu.Off();
}

// --- the building store ---

const FurnitureDef* Furniture(int index) {
  // The cast turns a negative index into a huge one, so a single comparison rejects both ends of
  // the range.
  return static_cast<uint32_t>(index) < Action.m_dwFurniture ? &Action.m_Furniture[index] : nullptr;
}

bool Affordable(const FurnitureDef& f) { return !f.bBought && f.fPrice <= Money(); }

void SetupBuildingStore() {
  for (int i = 0; i < kFurnitureButtons; ++i) {
    const FurnitureDef* f = Furniture(i);
    const float top = V(152) + V(kRowStep) * static_cast<float>(i);
    const std::string text =
        f ? Format("%s:  %.2f %s.", f->szTitle, static_cast<double>(f->fPrice), T(">MCash")) : std::string();
    // A slot without furniture still gets a disabled, blank button, which keeps each id equal to
    // its furniture index and the back button at 6.
    AddButton(text, H(512) - V(240), top, H(512) + V(240), top + V(46), 1.0f, !f || !Affordable(*f));
  }
  AddButton(T(">MBack"), H(512), V(554), H(512) + V(120), V(592), 1.1f, false, Menu.m_nTextColor);
}

void ClickBuildingStore(int id) {
  if (id == kFurnitureButtons) return Menu.Off();
  // Dropping const is allowed because the pointer leads into Action's own modifiable array.
  FurnitureDef* f = const_cast<FurnitureDef*>(Furniture(id));
  // Affordable also refuses a piece already bought, so a repeated click cannot charge for it
  // twice.
  if (!f || !Affordable(*f)) return;
  Money() -= f->fPrice;
  f->bBought = true;
  Action.ApplyBoughtFurniture();
  Menu.Off();
  AddPanelInfo(Format("%s %s.", T(">AT138"), f->szTitle).c_str(), 1, nullptr, false, 0, Menu.m_nTextColor);
}

void DrawBuildingStore() {
  const float left = H(512) - V(270), right = H(512) + V(270), top = V(106), bottom = V(605);
  DrawTitledFrame(left, top, right, bottom, T(">AT135"), 1.5f);
  DrawMoney(right - V(10), top - V(30), 16.0f);
  DrawLine(T(">AT137"), left + V(16), V(116), 16.0f, Menu.m_nTextColor);
  DrawLine(T(">AT136"), left + V(16), V(500), 16.0f, Menu.m_nTextColor);
  DrawAccentBar(left, top, bottom);
}

}  // namespace

void SetupStorePage(MenuPage page) {
  switch (page) {
    case kGasStation:
      return SetupGasStation();
    case kAgroStore:
      return SetupAgroStore();
    case kLivestock:
      return SetupLivestock();
    default:
      return SetupBuildingStore();
  }
}

void ClickStorePage(MenuPage page, int id) {
  switch (page) {
    case kGasStation:
      return ClickGasStation(id);
    case kAgroStore:
    case kLivestock:
      if (id == kSwitchButton) return Menu.SetPage(page == kAgroStore ? kLivestock : kAgroStore, true);
      if (id == kBuyButton) return page == kAgroStore ? BuySeed() : BuyLivestock();
      return;
    default:
      return ClickBuildingStore(id);
  }
}

void DrawStorePage(MenuPage page) {
  switch (page) {
    case kGasStation: {
      DrawMenuRect(0, 0, static_cast<float>(g_D3DMain.ScreenWidth), static_cast<float>(g_D3DMain.ScreenHeight),
                   0xa0000008);
      DrawTitledFrame(H(512) - V(304), V(224), H(512) + V(304), V(564), Action.GetActionName(g_AGasStation), 1.5f);
      return;
    }
    case kAgroStore:
    case kLivestock:
      return DrawAgroPage(page);
    default:
      return DrawBuildingStore();
  }
}
