// The player's overlay: the tab panel of the cursor mode (the hand-mode
// tabs, the inventory with eating and tool taking, the vehicle service,
// the building reset and the way to the player menu) and the machine
// names. The panel's presses are handled while it draws.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/command_mgr.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/mouse.h"
#include "engine/object_filters.h"
#include "people/dialog.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "physics/vehicle_upkeep.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/materials.h"
#include "player/player.h"
#include "render/camera.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "ui/panel_layout.h"

namespace {

constexpr int kCmdRepairMode = 83, kCmdBuildMode = 84, kCmdLadderMode = 85, kCmdEmptyHands = 88;
constexpr float kServicePrice = 200.0f;
constexpr float kServiceFuel = 20.0f;
constexpr float kVehicleAhead = 4.0f;
constexpr float kNamesAhead = 40.0f;
// Given to m_iToolModeDelay when a tool is taken from the inventory.
constexpr int32_t kToolDelayFrames = 10;
constexpr int32_t kMenuPageDelay = 2;
constexpr uint32_t kWhite = 0xffffffff, kShadow = 0xff1e2225, kAccent = 0xffecbf1a, kGreyed = 0xff495261;
constexpr uint32_t kMachineNameColour = 0xff20a000;
constexpr int kTabCancel = 5;
// The titles and the texts below share one index, the tab number, so a new tab needs an entry in
// both.
const char* const kTabTitles[] = {">TABM01", ">TABM02", ">AT40", ">TABM03", ">TABM05", ">TABM06"};
const char* const kTabTexts[] = {">AT41", ">TABM12", ">AT42", ">TABM13", ">TABM15", ">TABM16"};

const char* T(const char* key) { return TextMgr.GetText(key); }

// A rectangle of the virtual 1024 x 768 screen.
struct Box {
  float x1, y1, x2, y2;
  // The left and top edges belong to the box and the right and bottom ones do not, so boxes that
  // share an edge are never hovered together. The corners are scaled to the screen before they are
  // compared with the cursor.
  bool Hovered() const {
    return Menu.m_fCursorX >= PanelX(x1) && Menu.m_fCursorX < PanelX(x2) && Menu.m_fCursorY >= PanelUnits(y1) &&
           Menu.m_fCursorY < PanelUnits(y2);
  }
  void Draw() const { DrawPanelBoxBackground(PanelX(x1), PanelUnits(y1), PanelX(x2), PanelUnits(y2)); }
  void Text(const char* text, float dy, float size, uint32_t colour) const {
    DrawPanelText(text, PanelX((x1 + x2) * 0.5f), PanelUnits(y1 + dy), size, colour, kShadow, PanelAlign::Centre);
  }
};

}  // namespace

// --- the overlay ---

void CPlayer::Render() {
  // In cursor mode the machine names are not drawn, even while a dialog or a running action hides
  // the panel.
  if (m_bCursorMode) {
    if (!Dialog.IsHeroDialogActive() && !Action.m_bActionRunning) DrawTabPanel();
    return;
  }
  if (!g_Settings.DrawMachineNames) return;
  SegmentHit hit;
  // Looks 40 ahead from the camera and passes over the player's own object. A hit without a truck,
  // or a truck without its description, shows no name.
  const math::Float3 end = Camera.m_vPosition + Camera.m_Orientation.forward * kNamesAhead;
  if (!TestSegment(Camera.m_vPosition, end, FilterNotSelf, m_hObject, &hit) || !hit.object->hTruck ||
      !hit.object->hTruck->pDsc)
    return;
  DrawPanelText(hit.object->hTruck->pDsc->szName, PanelX(1014.0f), PanelUnits(10.0f), 12.0f, kMachineNameColour,
                kShadow, PanelAlign::Right);
  DrawPanelText(hit.object->szFileName, PanelX(1014.0f), PanelUnits(24.0f), 12.0f, kMachineNameColour, kShadow,
                PanelAlign::Right);
}

// Callers return right after this, so nothing more of the panel is drawn or pressed in the same
// frame.
void CPlayer::CloseTabPanel() {
  m_bCursorMode = false;
  m_bCursorBlocked = true;
  Mouse.RestoreState();
}

void CPlayer::DrawTabPanel() {
  Menu.ClearTooltip();
  DrawPanelClockBox();
  DrawPanelMoneyBox(true);
  DrawPanelGreenhouseBox();
  // Each part draws itself and handles its own clicks. True means that it closed the panel, and
  // the parts after it are then skipped, so one click cannot act twice.
  if (DrawTabSelector() || DrawItemButtons() || DrawServiceBox()) return;
  const Box menuButton{412.0f, 700.0f, 612.0f, 730.0f};
  menuButton.Draw();
  menuButton.Text(T(">AT156"), 6.0f, 16.0f, menuButton.Hovered() ? kAccent : kWhite);
  // True in the first frame of a press only; holding the button does not repeat it.
  if (menuButton.Hovered() && m_bClickNow && !m_bClickBefore) {
    m_iMenuDelay = kMenuPageDelay;
    CloseTabPanel();
    return;
  }
  // The cursor is drawn after the boxes so that it lies on top of them, and the tooltip after the
  // cursor.
  m_CursorRect.SetPosition(Menu.m_fCursorX, Menu.m_fCursorY, Menu.m_fCursorX + PanelUnits(32.0f),
                           Menu.m_fCursorY + PanelUnits(32.0f));
  m_CursorRect.Render(true);
  Menu.DrawTooltip();
}

// The frame with the current tab's icon, the arrows beside it and the
// tab's title and description.
bool CPlayer::DrawTabSelector() {
  const bool pressed = m_bClickNow && !m_bClickBefore;
  // The icon shows the tab as it was before this frame's clicks and keys; the title and text below
  // ask again and already show the new one.
  const int current = CurrentTab();
  const Box frame{392.0f, 100.0f, 632.0f, 164.0f}, previous{344.0f, 100.0f, 392.0f, 164.0f},
      next{632.0f, 100.0f, 680.0f, 164.0f};
  m_TabFrameRect.SetPosition(PanelX(frame.x1), PanelUnits(frame.y1), PanelX(frame.x2), PanelUnits(frame.y2));
  m_TabFrameRect.Render(true);
  ERect& icon = m_TabIcons[current];
  icon.SetPosition(PanelX(480.0f), PanelUnits(100.0f), PanelX(544.0f), PanelUnits(164.0f));
  icon.SetColor(IsTabAvailable(current) ? kWhite : kGreyed);
  icon.Render(true);
  for (const auto& [arrow, text] : {std::pair{previous, "<"}, std::pair{next, ">"}}) {
    arrow.Draw();
    arrow.Text(text, 18.0f, 24.0f, arrow.Hovered() ? kAccent : kWhite);
  }
  // The arrows do nothing while driving.
  if (pressed && !m_bDrive && previous.Hovered()) SelectTab(PreviousTab(current));
  if (pressed && !m_bDrive && next.Hovered()) SelectTab(NextTab(current));
  // Pairs of command and tab number. The key for empty hands leads to the last tab.
  const std::pair<int, int> keys[] = {{kCmdRepairMode, 0}, {kCmdBuildMode, 1}, {kCmdLadderMode, 2},
                                      {kCmdEmptyHands, kTabCancel}};
  for (const auto& [command, tab] : keys)
    if (CommandMgr.IsCommandActive(command) && IsTabAvailable(tab)) SelectTab(tab);

  const int tab = CurrentTab();
  DrawPanelText(T(kTabTitles[tab]), PanelX(512.0f), PanelUnits(172.0f), 20.0f, kAccent, kShadow, PanelAlign::Centre);
  std::string text = T(kTabTexts[tab]);
  // For tab 0 the fixed text gives way to the current material, or to a text of its own when none
  // is chosen.
  if (tab == 0) {
    const MaterialDef* def = Materials.GetMaterialDef(Materials.m_iCurrentMaterial);
    if (Materials.m_iCurrentMaterial < 0 || !def) {
      text = T(">AT39");
    } else {
      char line[320];
      const std::string name = T((std::string(">") + def->szDescriptionKey).c_str());
      // With a source object the number left in it is added, as in "name x12"; without one the
      // name stands alone.
      if (m_hMaterialsFrom)
        std::snprintf(line, sizeof line, "%s x%u", name.c_str(), m_hMaterialsFrom->nMaterialCount);
      else
        std::snprintf(line, sizeof line, "%s", name.c_str());
      text = line;
    }
  }
  DrawPanelText(text.c_str(), PanelX(512.0f), PanelUnits(198.0f), 14.0f, kWhite, kShadow, PanelAlign::Centre);
  // Changing tabs leaves the panel open, so the other parts are still drawn.
  return false;
}

// The inventory grid and the buttons of the chosen item: eat or drink it,
// or take the tool (put it away while it is in the hands).
bool CPlayer::DrawItemButtons() {
  float left = 0, right = 0, top = 0, bottom = 0;
  // The grid reads its click from Menu.m_bButton. It is lent the first frame of the press, so a
  // held button chooses once, and the old value is put back for other users.
  const bool button = Menu.m_bButton;
  Menu.m_bButton = m_bClickNow && !m_bClickBefore;
  Menu.DrawInventoryGrid(PanelX(512.0f), &m_Inventory, &m_iTabItem, &left, &right, &top, &bottom, false);
  Menu.m_bButton = button;
  DrawPanelProgressBar(true);
  if (m_iTabItem < 0) return false;
  const ItemDef* item = ItemMgr.FindItemById(m_Inventory.items.ids[m_iTabItem]);
  if (!item) return false;
  // The grid returns its lower edge in screen pixels, but a Box takes virtual units and scales
  // them itself. With a ScaleY of 2, a bottom of 900 becomes 450 and the button starts at 460.
  const float y = bottom / g_D3DMain.ScaleY + 10.0f;
  const Box action{412.0f, y, 612.0f, y + 30.0f};
  const bool press = action.Hovered() && m_bClickNow && !m_bClickBefore;
  char text[320];
  // Food comes before the test for driving, so the player can eat at the wheel but not take a tool
  // there.
  if (item->fFood > 0.0f) {
    std::snprintf(text, sizeof text, "%s %s", T(item->bDrink ? ">NT107" : ">NT106"), item->szTitle);
    action.Draw();
    action.Text(text, 6.0f, 16.0f, action.Hovered() ? kAccent : kWhite);
    if (press) EatItem(*item);
    // The panel stays open after eating, so more can be eaten at once.
    return false;
  }
  const bool tool = item->bMotorsense || item->bChainsaw || item->bFishingrod;
  if (!tool || m_bDrive) return false;
  std::snprintf(text, sizeof text, "%s %s", T(m_iHandMode == HAND_TOOL ? ">AT53" : ">NT105"), item->szTitle);
  action.Draw();
  action.Text(text, 6.0f, 16.0f, action.Hovered() ? kAccent : kWhite);
  if (!press) return false;
  // The test is the hand mode alone: with a tool in the hands, the button puts it away whichever
  // tool is chosen in the grid.
  if (m_iHandMode == HAND_TOOL) {
    SetHandMode(HAND_EMPTY);
    return false;
  }
  // The hands go to repair mode, and the tool kind and the delay are left for the later change;
  // tool mode itself is not set here.
  SetHandMode(HAND_REPAIR);
  m_iToolModeDelay = kToolDelayFrames;
  // The kinds are 0 for a motorsense, 1 for a chainsaw and 2 for a fishing rod. An item with
  // several of these marks takes the first.
  m_iToolKind = item->bMotorsense ? 0 : item->bChainsaw ? 1 : 2;
  if (m_iToolKind == 2) RodIdle();
  CloseTabPanel();
  return true;
}

void CPlayer::EatItem(const ItemDef& item) {
  // The log shows whole points, so a food value of 12.5 reads +12, while the full value is eaten.
  const auto food = static_cast<uint32_t>(item.fFood);
  // Food points are hundredths: 25 adds 0.25. The sum stops at 1, so from 0.9 only 0.1 is gained,
  // though the log still names 25.
  g_PlayerData.eat = std::min(g_PlayerData.eat + item.fFood * 0.01f, 1.0f);
  m_Inventory.items.TakeAwayById(item.nId, 1);
  // With the last one gone, the chosen index could point at a different item.
  if (m_Inventory.items.CountById(item.nId) == 0) m_iTabItem = -1;  // its slot was closed up
  char line[256];
  if (g_PlayerData.eat >= 1.0f)
    std::snprintf(line, sizeof line, "%s +%u. %s", item.szTitle, food, T(">NT108"));
  else
    std::snprintf(line, sizeof line, "%s +%u", item.szTitle, food);
  AddPanelLogLine(line);
}

// The paid rescue of the player's vehicle in front, or else the reset of
// the building being worked on.
bool CPlayer::DrawServiceBox() {
  // This box acts when the button is let go, unlike the buttons above, which act on the press.
  const bool release = !m_bClickNow && m_bClickBefore;
  const Box box{700.0f, 250.0f, 1000.0f, 370.0f};
  // The vehicle and the building share one box on the screen. A vehicle in front comes first and
  // hides the building reset.
  if (HOBJECT vehicle = GetOwnVehicleInFront()) {
    const bool affordable = g_PlayerData.money >= kServicePrice;
    char title[320];
    std::snprintf(title, sizeof title, "%s %s", T(affordable ? ">M23" : ">M27"),
                  vehicle->hTruck && vehicle->hTruck->pDsc ? vehicle->hTruck->pDsc->szName : vehicle->szName);
    char price[320];
    // The price is written out here, so it has to change together with kServicePrice.
    std::snprintf(price, sizeof price, "%s %s %s.", T(">M26"), "200", T(">MCash"));
    box.Draw();
    box.Text(title, 8.0f, 16.0f, box.Hovered() ? kAccent : kWhite);
    box.Text(T(">M24"), 36.0f, 14.0f, kWhite);
    box.Text(T(">M25"), 58.0f, 14.0f, kWhite);
    box.Text(price, 84.0f, 14.0f, kWhite);
    // Without enough money the box is still drawn, with its other title, but a click does nothing.
    if (!release || !box.Hovered() || !affordable) return false;
    // Since the money was found to be at least 200, it cannot fall below zero: 300 becomes 100.
    g_PlayerData.money -= kServicePrice;
    RescueVehicle(vehicle);
    CloseTabPanel();
    return true;
  }
  const BuildingMarker* building = BuildingMgr.m_pWBuilding;
  // A repaired building offers no reset.
  if (!building || BuildingMgr.IsMarkerRepaired(*building)) return false;
  box.Draw();
  box.Text(T(">AT117"), 8.0f, 16.0f, box.Hovered() ? kAccent : kWhite);
  box.Text(T(">AT118"), 36.0f, 14.0f, kWhite);
  box.Text(T(">AT119"), 58.0f, 14.0f, kWhite);
  if (!release || !box.Hovered()) return false;
  // Only a request is left here; the reset itself is not done while the panel draws.
  m_bResetBuildingRequest = true;
  CloseTabPanel();
  return true;
}

void CPlayer::RescueVehicle(HOBJECT vehicle) {
  FindTeleportTarget(vehicle, nullptr);
  HTRUCK* t = vehicle->hTruck;
  if (!t) return;
  const float tank = t->pDsc ? t->pDsc->Tank : kServiceFuel;
  // Fuel is raised to 20 or to a smaller tank's size, and never lowered. With 5 in a tank of 50 it
  // becomes 20, in a tank of 12 it becomes 12, and 30 stays 30.
  t->fFuel = std::max(t->fFuel, std::min(kServiceFuel, tank));
  t->bEngineOn = 1;
}

// --- inventory and vehicle queries ---

bool CPlayer::HasFoodItem() const {
  for (int i = 0; i < CInventory::kSlots; ++i) {
    // The count decides whether a slot holds anything; the id of an empty slot is not looked up.
    if (m_Inventory.items.counts[i] == 0) continue;
    const ItemDef* item = ItemMgr.FindItemById(m_Inventory.items.ids[i]);
    if (item && item->fFood > 0.0f) return true;
  }
  return false;
}

// Finds the carried food with the highest value; among equals the first slot wins. With `take` one
// piece leaves the inventory, but the player's eat value is not changed here. Null means there is
// no food.
const ItemDef* CPlayer::TakeBestFoodItem(bool take) {
  const ItemDef* best = nullptr;
  for (int i = 0; i < CInventory::kSlots; ++i) {
    if (m_Inventory.items.counts[i] == 0) continue;
    const ItemDef* item = ItemMgr.FindItemById(m_Inventory.items.ids[i]);
    if (item && item->fFood > 0.0f && (!best || item->fFood > best->fFood)) best = item;
  }
  if (best && take) m_Inventory.items.TakeAwayById(best->nId, 1);
  return best;
}

HOBJECT CPlayer::GetOwnVehicleInFront() const {
  // While driving there is no probe: the answer is the player's own m_hObject.
  if (m_bDrive) return m_hObject;
  SegmentHit hit;
  const math::Float3 end = Camera.m_vPosition + Camera.m_Orientation.forward * kVehicleAhead;
  // The probe passes over the carried object, which would otherwise hide the vehicle behind it.
  if (!TestSegment(Camera.m_vPosition, end, FilterNotSelf, m_hCarried, &hit)) return nullptr;
  const HTRUCK* t = hit.object->hTruck;
  // A truck not marked usable gives null, so DrawServiceBox can offer the building reset instead.
  return t && t->bUsable ? hit.object : nullptr;
}
