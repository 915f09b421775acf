// The pages of the player's own farm: the farm magazine (seed and
// fertiliser into an implement and back), the farm fuel tank (refuelling,
// washing, painting), the seedling storage and the cook.
#include <algorithm>
#include <cmath>

#include "engine/core/strings.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/items.h"
#include "player/player.h"
#include "ui/menu_shops.h"
#include "ui/panel.h"
#include "world/field_mgr.h"
#include "world/orchards.h"

using namespace menu_shop;

namespace {

// The three dispatchers at the end of the file name the first three pages and send any other id to
// the cook through their default case.
enum : MenuPage { kMagazine = 10, kFuelTank = 30, kSeedlings = 63, kCook = 75 };

constexpr int kCropRows = 8;
constexpr float kCropRowStep = 52.8f, kListStep = 51.75f;
// Ids follow the order in which SetupMagazine adds its items: the machine label is 0 and its
// button 1, then each crop row adds three. The button of row k is therefore 4 + 3k, the fertiliser
// label 26 and its button 27. Adding or moving an item there means changing these numbers and
// ClickMagazine.
constexpr int kEmptyButton = 1, kFertiliserButton = 27;
constexpr float kEmpty = 0.001f;  // a fill fraction below this counts as empty
constexpr float kPaintedWear = 0.6f;

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }
bool Described(const HTRUCK* t) { return t && t->pDsc; }

// --- the farm magazine ---

// The machine the magazine fills: a sprayer itself, else the implement
// hitched to the current vehicle.
HTRUCK* MagazineTarget() {
  // A non-null result has a description, so callers read pDsc without a check. A missing hitch
  // partner passes through TruckOf as null and ends in the last test.
  HTRUCK* t = CurrentTruck();
  if (!Described(t)) return nullptr;
  if (!t->pDsc->sprayer) t = TruckOf(t->hRearPartner);
  return Described(t) ? t : nullptr;
}

// The record keeps no loaded flags of its own: a machine is loaded while
// its first cargo holds something.
bool Loaded(const HTRUCK& t) { return t.dCargo > 0.0; }
bool FertiliserMachine(const VehicleDsc& d) { return d.sprayer || (d.nawoz && !d.dung); }
// Guards the index into m_fSeedStock, which has to hold before a cargo kind or a clicked row is
// used there.
bool ValidCrop(int kind) { return kind >= 0 && kind < kCropRows; }
bool ValidTree(int kind) { return kind >= 0 && static_cast<uint32_t>(kind) < kOrchardDefs; }

// The centre uses the horizontal scale and the distance from it the vertical one. The page so
// keeps its proportions and stays centred on wide screens.
float RowsLeft() { return H(512) - V(390); }
float CropRowTop(int k) { return V(200) + V(kCropRowStep) * static_cast<float>(k); }

// Buttons that do not apply are added hidden rather than left out, because ClickMagazine finds its
// rows by item number.
void SetupMagazine() {
  HTRUCK* target = MagazineTarget();
  if (!target) return Menu.Off();
  const HTRUCK& t = *target;
  const VehicleDsc& d = *t.pDsc;
  std::string label;
  const char* button = ">MS31";
  bool buttonHidden = true;
  if (Loaded(t)) {
    const int kind = t.dwCargoKind;
    if (d.orchard) {
      label = Format("%s: %s %s %s %.0f %s.", T(">MS26"), d.szName, T(">MS27"), ValidTree(kind) ? Trees.m_Defs[kind].szName : "",
                     t.dCargo, T(">MS30b"));
      button = ">MS31a";
    } else {
      label = Format("%s: %s %s %.2f %s %s.", T(">MS26"), d.szName, T(">MS27"), t.dCargo, T(">MS28"),
                     FieldMgr.GetCropName(kind));
    }
    buttonHidden = t.dFill < kEmpty;
  } else if (FertiliserMachine(d)) {
    label = Format("%s: %s", T(">MS26"), d.szName);
    button = d.sprayer ? ">MS31b" : ">MS31c";
    buttonHidden = t.dSupplyRatio < kEmpty;
  } else {
    label = Format("%s: %s.", T(">MS26"), d.szName);
  }
  const float left = RowsLeft(), top = V(106);
  AddLabel(left, FirstUpper(label.c_str()), top + V(6), 1.0f, Menu.m_nTextColor);
  AddButton(T(button), left + V(380), top + V(40), left + V(580), top + V(70), 1.0f, buttonHidden);
  const float right = H(512) + V(370);
  for (int k = 0; k < kCropRows; ++k) {
    const float y = CropRowTop(k);
    const float stock = Action.m_fSeedStock[k];
    AddLabel(left, Menu.m_szCropNames[k], y, 0.9f);
    AddRightLabel(right - V(150), Format("%s: %.2f %s.", T(">MS29"), static_cast<double>(stock), T(">MS30")), y, 0.8f);
    // A different crop may go only into an empty machine, while the same crop can be topped up.
    // With kind 2 aboard at a fill of 0.4, only row 2 can offer its button.
    const bool fits = t.dFill < kEmpty || t.dwCargoKind == k;
    AddButton(T(">MS32"), right - V(140), y - V(4), right, y + V(28), 0.9f, d.orchard || !(stock > 0.01f && fits));
  }
  const float y = CropRowTop(kCropRows);
  AddLabel(left, Format("%s: %.2f %s.", T(">MS33"), static_cast<double>(Action.m_fFertiliser), T(">MS30")), y, 0.9f);
  // Loaded looks at dCargo, while fertiliser is held in dSupply, so a part load of fertiliser does
  // not hide this button and can be topped up.
  AddButton(T(">MS34"), right - V(140), y - V(4), right, y + V(28), 0.9f,
            Loaded(t) || (d.sprayer && !d.orchard) || Action.m_fFertiliser <= 0.0f);
}

// The first branch that matches decides which stock gets the load back. Fertiliser is recognised
// by cargo kind 0 on a fertiliser machine and is read from dSupply; seedlings and seed come from
// dCargo.
void EmptyMachine(HTRUCK& t) {
  const VehicleDsc& d = *t.pDsc;
  if (FertiliserMachine(d) && t.dwCargoKind == 0) {
    Action.m_fFertiliser += static_cast<float>(t.dSupply);
  } else if (d.orchard) {
    // Only whole seedlings return to the stock: a cargo of 12.7 gives back 12.
    if (ValidTree(t.dwCargoKind)) Trees.m_nStock[t.dwCargoKind] += static_cast<int32_t>(std::floor(t.dCargo));
  } else if (d.siewnik && ValidCrop(t.dwCargoKind)) {
    Action.m_fSeedStock[t.dwCargoKind] += static_cast<float>(t.dCargo);
  }
  // Amounts and their ratios are cleared together, since the page judges emptiness by both. The
  // old cargo kind may stay, because the fit test accepts any crop once dFill is near 0.
  t.dCargo = t.dFill = t.dSupply = t.dSupplyRatio = 0.0;
}

// Moves as much as both the free space and the stock allow. With a capacity of 400, 250 aboard and
// 200 in stock, 150 move, the fill becomes 1 and 50 stay in stock. The kind must be a valid crop
// index, which ClickMagazine checks.
void LoadCrop(HTRUCK& t, int kind) {
  const double capacity = t.pDsc->grain_capacity;
  const double moved = std::min(std::max(capacity - t.dCargo, 0.0), static_cast<double>(Action.m_fSeedStock[kind]));
  // Leaving here keeps the cargo kind unchanged when nothing moves. It also protects the division
  // below: with a cargo of 0 or more, something can move only if the capacity is above 0.
  if (moved <= 0.0) return;
  t.dCargo += moved;
  t.dFill = t.dCargo / capacity;
  Action.m_fSeedStock[kind] -= static_cast<float>(moved);
  t.dwCargoKind = kind;
}

void LoadFertiliser(HTRUCK& t) {
  const double free = std::max(t.pDsc->grain_capacity - t.dSupply, 0.0);
  const double moved = std::min(free, static_cast<double>(Action.m_fFertiliser));
  if (moved <= 0.0) return;
  // At least 1 for this load only: raised in the shared definition it
  // would change every vehicle of the kind.
  const double capacity = std::max(t.pDsc->grain_capacity, 1.0);
  t.dSupply = std::min(t.dSupply + moved, capacity);
  t.dSupplyRatio = std::min(t.dSupply / capacity, 1.0);
  // Kind 0 is what EmptyMachine looks for when it returns the supply to the fertiliser stock.
  t.dwCargoKind = 0;
  Action.m_fFertiliser -= static_cast<float>(moved);
}

// Turns an item id back into a crop row: id 10 gives (10 - 4) / 3 = row 2, and the last row is id
// 25. The fertiliser button cannot be mistaken for a row, as 27 - 4 is not a multiple of 3.
void ClickMagazine(int id) {
  HTRUCK* t = MagazineTarget();
  if (!t) return Menu.Off();
  if (id == kEmptyButton) {
    EmptyMachine(*t);
  } else if (id == kFertiliserButton) {
    LoadFertiliser(*t);
  } else if (id >= 4 && (id - 4) % 3 == 0 && ValidCrop((id - 4) / 3)) {
    LoadCrop(*t, (id - 4) / 3);
  } else {
    return;
  }
  // The labels and hidden flags were worked out from the old amounts, so the page is set again
  // after a click that was handled. Other ids return before this.
  Menu.SetPage(kMagazine, true);
}

void DrawMagazine() {
  DrawTitledFrame(H(512) - V(465), V(106), H(512) + V(387.5f), V(710), Action.GetActionName(g_AHomeAgroMagazine),
                  1.5f);
  for (int k = 0; k < kCropRows; ++k) {
    const float y = CropRowTop(k) - V(12);
    DrawMenuTexture(RowsLeft() - V(56), y, RowsLeft() - V(8), y + V(48), 0xffffffff, &Panel.m_CropIcons[k]);
  }
}

// --- the farm fuel tank ---

HOBJECT FuelTankVehicle() {
  // An explicit fuel target goes before the vehicle the player controls. Setup, click and drawing
  // each ask again, so each has to handle null; a non-null result has a truck with a description.
  HOBJECT o = Action.m_hFuelTarget ? Action.m_hFuelTarget : CurrentVehicle();
  return o && Described(o->hTruck) ? o : nullptr;
}

// A motor vehicle has a tank to fill.
bool HasTank(const HTRUCK& t) { return t.pDsc->player_can_drive; }

// The transfer is limited by the room in the vehicle and by the farm tank: a 200 tank holding 150
// with 30 in store takes 30. An overfull vehicle gives 0, never a negative amount.
float FuelFromTank(const HTRUCK& t) {
  return std::min(std::max(t.pDsc->Tank - t.fFuel, 0.0f), Action.m_fFuelTank);
}

void SetupFuelTank() {
  HOBJECT o = FuelTankVehicle();
  if (!o) return Menu.Off();
  const HTRUCK& t = *o->hTruck;
  const VehicleDsc& d = *t.pDsc;
  // Stored on the menu because DrawFuelTank needs the same choice to size its frame.
  Menu.m_bPaintable = d.bColorGiven;
  // The first row starts 10 units below the frame's top: at 254, or at 154 when the colour rows
  // make the page taller. DrawFuelTank computes the matching top, so change both together.
  StackedRows rows{H(512) - V(250), V(384 - 140) + (Menu.m_bPaintable ? -V(100) : 0.0f) + V(10), 0.8f, V(24),
                   V(140), V(30), V(8)};
  rows.Label(Format("%s: %s.", T(">MS35"), FirstUpper(d.szName).c_str()));
  // Both branches add exactly one label, which keeps the refuel button at id 3 and the wash button
  // at id 4 for ClickFuelTank.
  if (HasTank(t))
    rows.Label(Format("%s %.2f %s (%s: %i %s).", T(">MS39"), static_cast<double>(t.fFuel), T(">MS36"), T(">MS37"),
                static_cast<int>(d.Tank), T(">MS38")));
  else
    rows.Label(Format("%s: %s.", T(">MS68"), T(">MBrak")));
  rows.Label(Format("%s: %.2f %s", T(">MS46"), static_cast<double>(Action.m_fFuelTank), T(">MS38")));
  rows.Button(T(">MS47"), FuelFromTank(t) <= 0.0f || !HasTank(t));
  rows.Button(T(">AT78"), false);
  if (!Menu.m_bPaintable) return;
  rows.Label(Format("%s: %.2f %s", T(">MS46"), static_cast<double>(Action.m_fFuelTank), T(">AT79")));
  // The sliders get pointers into the vehicle's own colour, not copies. The paint click therefore
  // sets no colour itself, and the swatch in DrawFuelTank reads the same field.
  float* colour[3] = {&o->paintColour.x, &o->paintColour.y, &o->paintColour.z};
  const char* names[3] = {"Red", "Green", "Blue"};
  for (int i = 0; i < 3; ++i)
    Menu.AddSlider(H(302), rows.y + V(39.2f) * static_cast<float>(i), V(210), V(23.8f), colour[i], names[i]);
  // Skips the three sliders by hand, as they are not added through the row helper. They take no
  // item ids either: the label above them is 5 and the paint button 6.
  rows.y += V(39.2f) * 3;
  rows.Button(T(">AT80"), false);
}

void ClickFuelTank(int id) {
  HOBJECT o = FuelTankVehicle();
  if (!o) return Menu.Off();
  HTRUCK& t = *o->hTruck;
  switch (id) {
    case 3: {
      const float moved = FuelFromTank(t);
      t.fFuel += moved;
      // The floor at 0 keeps rounding in the subtraction from leaving a tiny negative amount.
      Action.m_fFuelTank = std::max(Action.m_fFuelTank - moved, 0.0f);
      return Menu.Off();
    }
    // Washing clears the dirt and then does all that painting does, so it also sets the wear.
    case 4:
      o->fDirt = 0.0f;
      [[fallthrough]];
    case 6:
      o->fWear = kPaintedWear;
      // Runs after dirt and wear are written, so that the parts receive the new values.
      CopyTruckAppearanceToParts(o, true);
      WakeTruck(o);
      return Menu.Off();
    default:
      return;
  }
}

void DrawFuelTank() {
  const float grow = Menu.m_bPaintable ? V(100) : 0.0f;
  const float right = H(512) + V(266), top = V(384 - 140) - grow;
  DrawTitledFrame(H(512) - V(266), top, right, V(384 + 70) + grow, Action.GetActionName(g_AHomeFuelTank), 1.0f);
  HOBJECT o = FuelTankVehicle();
  // The sliders exist only on a paintable vehicle's page, so this return must come before the
  // first one is read below.
  if (!Menu.m_bPaintable || !o) return;
  const math::Float3 c = o->paintColour;
  // Clamping keeps a channel from spilling into its neighbour's bits, and adding 0.5 rounds to the
  // nearest step. The colour (1, 0.5, 0) gives 255, 128 and 0, packed as 0xffff8000.
  const auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  const uint32_t colour = 0xff000000 | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
  const MenuSlider& red = Menu.m_Sliders[0];
  // The swatch reaches from the top of the first slider to the bottom of the third, two steps plus
  // one slider height.
  DrawMenuRect(H(512) + V(20), red.fTop, right - V(20), red.fTop + V(39.2f) * 2 + red.fHeight, colour);
}

// --- the seedling storage ---

void SetupSeedlings() {
  if (!CurrentVehicle()) return;
  // The empty label takes id 0 and the current choice id 1, so the button for tree k gets id 2 +
  // 2k.
  AddLabel(H(512) - V(250), "", V(130), 1.0f);
  const int chosen = Player.m_iSelectedSeedling;
  const bool valid = chosen >= 0 && static_cast<uint32_t>(chosen) < Trees.m_dwDefs;
  AddLabel(H(512) - V(250), Format("%s %s.", T(">MP43"), valid ? Trees.m_Defs[chosen].szName : T(">MBrak")), V(150),
           1.0f);
  for (uint32_t k = 0; k < Trees.m_dwDefs; ++k) {
    const float top = V(190) + V(kListStep) * static_cast<float>(k);
    const bool none = Trees.m_nStock[k] <= 0;
    AddButton(Format("%s %s. %s: %i %s", T(">NT105"), Trees.m_Defs[k].szName, T(">MS55a"), Trees.m_nStock[k],
                     T(">MS30b")),
              H(512) - V(250), top, H(512) + V(180), top + V(46), 0.9f, none);
    // This empty box is the second item of each row, which is why ClickSeedlings steps by two and
    // ignores odd ids.
    Menu.AddFramedItem(H(512) + V(190), MENU_LABEL, "", top, H(512) + V(250), top + V(46), 1.0f, -1, none, 0);
  }
}

void ClickSeedlings(int id) {
  // Ids below 2 are refused first, so the cast never sees a negative number. Id 6 passes and
  // selects tree 2.
  if (id < 2 || id % 2 != 0 || static_cast<uint32_t>((id - 2) / 2) >= Trees.m_dwDefs) return;
  Player.m_iSelectedSeedling = (id - 2) / 2;
  Menu.Off();
  Player.SetHandMode(0);
}

void DrawSeedlings() {
  // The panel keeps room for at least one row when no trees are defined. With four it ends at 190
  // + 207 + 20 = 417 units.
  const float bottom = V(190) + V(kListStep) * static_cast<float>(std::max(Trees.m_dwDefs, 1u)) + V(20);
  DrawTitledFrame(H(512) - V(270), V(110), H(512) + V(270), bottom, T(">OBJ10"), 1.5f);
}

// --- the cook ---

struct Dish {
  const char* ingredient;
  const char* text;
};
// The position of a dish is its button id, the number given to StartCooking and the index for
// DishItem, so the order must agree with CAction.
constexpr Dish kDishes[CAction::kDishes] = {{"apple", ">IT012"},  {"zucchini", ">IT022"}, {"tomato", ">IT032"},
                                            {"pumpkin", ">IT042"}, {"fish1", ">IT052"},    {"fish2", ">IT062"},
                                            {"milk", ">IT072"}};
// The Back button is added right after the dishes, so its id equals their number.
constexpr int kCookBack = CAction::kDishes;

float DishTop(int row) { return V(114.5f) + V(kListStep) * static_cast<float>(row); }

// An unknown item counts as none held, which hides its dish instead of failing.
uint32_t Held(const char* item) {
  const ItemDef* def = ItemMgr.FindItem(item);
  return def ? Player.m_Inventory.items.CountById(def->nId) : 0;
}

void SetupCook() {
  for (int i = 0; i < CAction::kDishes; ++i)
    AddButton(Format("%s %s", T(">AT127"), T(kDishes[i].text)), H(512) - V(240), DishTop(i), H(512) + V(240),
              DishTop(i) + V(46), 1.0f, Held(kDishes[i].ingredient) == 0);
  AddButton(T(">MBack"), H(512), V(554), H(512) + V(120), V(592), 1.1f, false, Menu.m_nTextColor);
}

void ClickCook(int id) {
  if (id == kCookBack) {
    Action.m_fCookingTimer = 0.0f;
    return Menu.Off();
  }
  if (id < 0 || id >= CAction::kDishes) return;
  if (Held(kDishes[id].ingredient) > 0) {
    // The ingredient is taken by its hashed name but counted in Held by the definition's nId, so
    // the two ids must be equal.
    Player.m_Inventory.items.TakeAwayById(HashName(kDishes[id].ingredient), 1);
    Action.StartCooking(id);
  }
  Menu.Off();
}

void DrawIcon(const char* item, float left, float top) {
  const ItemDef* def = ItemMgr.FindItem(item);
  if (def) DrawMenuIcon(left, top, left + V(54), top + V(54), 0xffffffff, def->nIcon);
}

void DrawCook() {
  const float left = H(512) - V(300), right = H(512) + V(300), top = V(90), bottom = V(610);
  DrawTitledFrame(left, top, right, bottom, T(">AT126"), 1.5f);
  DrawAccentBar(left, top, bottom);
  for (int i = 0; i < CAction::kDishes; ++i) {
    // The ingredient stands left of the button and the finished dish right of it. Icons are 54
    // units high and buttons 46, so starting 4 units higher centres them on the row.
    DrawIcon(kDishes[i].ingredient, H(512) - V(298), DishTop(i) - V(4));
    DrawIcon(CAction::DishItem(i), H(512) + V(244), DishTop(i) - V(4));
  }
}

}  // namespace

void SetupStoragePage(MenuPage page) {
  switch (page) {
    case kMagazine:
      return SetupMagazine();
    case kFuelTank:
      return SetupFuelTank();
    case kSeedlings:
      return SetupSeedlings();
    default:
      return SetupCook();
  }
}

void ClickStoragePage(MenuPage page, int id) {
  switch (page) {
    case kMagazine:
      return ClickMagazine(id);
    case kFuelTank:
      return ClickFuelTank(id);
    case kSeedlings:
      return ClickSeedlings(id);
    default:
      return ClickCook(id);
  }
}

void DrawStoragePage(MenuPage page) {
  switch (page) {
    case kMagazine:
      return DrawMagazine();
    case kFuelTank:
      return DrawFuelTank();
    case kSeedlings:
      return DrawSeedlings();
    default:
      return DrawCook();
  }
}
