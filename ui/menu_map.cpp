// The menu's map page: the map screen's target full screen, panned by
// dragging or the pad's stick and zoomed by the wheel or the pad; the
// markers of the current filter that the pad's cursor steps through; the
// player's own map marker; the quest list; the tooltip of what lies under
// the pointer; and the choice of a vehicle to enter or a bus stop to travel
// to.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "engine/input_devices.h"
#include "engine/mouse.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/action_places.h"
#include "player/player_data.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/renderer.h"
#include "ui/auto_map.h"
#include "ui/menu.h"
#include "world/field_mgr.h"

namespace {

// The pad cycles through filters 1 to 4 and can return to -1, the quest view. The bus stop filter
// lies outside that cycle, and while it is on the pad's filter buttons are ignored.
constexpr int32_t kFilterAll = -1, kFilterFields = 1, kFilterPlaces = 2, kFilterQuests = 3, kFilterVehicles = 4,
                  kFilterBusStops = 6;
// Slightly wider than a diagonal (slope 1), so the sideways and the up and down sectors overlap
// and a marker lying exactly diagonal can be reached by either kind of step.
constexpr float kStepSlope = 1.26f;
constexpr float kPadZoomRepeat = 0.08f, kPadPanelRepeat = 0.7f;
constexpr int kPadZoomIn = 9, kPadZoomOut = 8, kPadClearMarker = 6, kPadSetMarker = 7, kPadConfirm = 12;
constexpr int kPadNextFilter = 14, kPadAllFilter = 15;
constexpr float kHeaderHeight = 36.0f, kPanelRight = 260.0f;

const char* T(const char* key) { return TextMgr.GetText(key); }
float V(float n) { return n * g_D3DMain.ScaleY; }
// Devices 0 to 3 count as pads. Any other value takes the mouse path throughout the page.
bool PadActive() { return g_Input.activeDevice >= 0 && g_Input.activeDevice < 4; }

float Distance(const math::Float3& a, const math::Float3& b) {
  const math::Float3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The quests the list shows: active, unfinished and titled.
bool Listed(const QuestRecord& quest) {
  return quest.pFirstCommand && quest.bActive && !quest.bFinished && quest.szTitle[0];
}

// Wrapped lines of a text into the tooltip.
void AddWrapped(const char* text, int width, int maxLines, float scale) {
  // Rows are `width` characters apart, so width times maxLines must not exceed 640. The calls here
  // use 32 by 10 and 64 by 5, which take 320 each.
  char lines[64 * 10];
  const int n = WrapText(text, lines, width, maxLines);
  for (int i = 0; i < n; ++i) Menu.AddTooltipLine(scale, lines + i * width, false);
}

// "<crop> <for>: <price> <cash>/<unit>" at the year's sale price.
void AddPriceLine(int kind, float factor) {
  const float price = FieldMgr.CropSalePrice[kind] * FieldMgr.YearPriceFactor[kind] * factor;
  char line[256];
  std::snprintf(line, sizeof line, "%s %s: %s %s/%s", FieldMgr.GetCropName(kind), T(">MS571"),
                FormatMoney(price).c_str(), T(">MCash"), T(">MS05"));
  Menu.AddTooltipLine(1.0f, line, false);
}

}  // namespace

// --- the markers and the pad's cursor ---

void EMenu::CollectMapMarkers() {
  // Rebuilds the list from nothing for the current filter. Points beyond kMaxMapMarkers are
  // dropped silently, and a filter without a case leaves the list empty. The selected index is not
  // touched here; SetMapFilter snaps right afterwards to renew it.
  m_nMapMarkers = 0;
  const auto add = [this](const math::Float3& point) {
    if (m_nMapMarkers < kMaxMapMarkers) m_MapMarkers[m_nMapMarkers++] = point;
  };
  switch (m_nMapFilter) {
    // Both filters list quest waypoints; the quest filter adds the people who have a job to offer.
    case kFilterAll:
    case kFilterQuests:
      for (QuestRecord& quest : QuestSystem.m_Quests)
        if (const StrObject* waypoint = QuestMapWaypoint(quest)) add(waypoint->position);
      if (m_nMapFilter == kFilterQuests && PMgr.NPCs())
        for (int32_t i = 0; i < kMaxNPCs; ++i)
          if (ShowsJobOfferOnMap(PMgr.NPCs()[i])) add(PMgr.NPCs()[i].vPosition);
      return Console.PrintStrInt("Quest list items: ", m_nMapMarkers);
    case kFilterFields:
      for (uint32_t i = 0; i < FieldMgr.m_dwFields; ++i) add(FieldMgr.m_Fields[i].vCentre);
      return Console.PrintStrInt("Field list items: ", m_nMapMarkers);
    case kFilterPlaces:
      for (const StrObject& o : Engine.UsedObjects()) {
        // Bus stops are action places too, but they have a filter of their own.
        if (!o.nActionPlace || o.nActionPlace == g_ABusStop) continue;
        const ActionDef* def = Action.FindActionDefById(o.nActionPlace);
        if (def && def->icon_map[0]) add(o.position);
      }
      return Console.PrintStrInt("Hotspot list items: ", m_nMapMarkers);
    case kFilterVehicles:
      for (const StrObject& o : Engine.UsedObjects())
        if (IsOwnedMapVehicle(o)) add(o.position);
      return Console.PrintStrInt("vehicle list items: ", m_nMapMarkers);
    case kFilterBusStops:
      for (const StrObject& o : Engine.UsedObjects())
        if (o.nActionPlace == g_ABusStop) add(o.position);
      return;
    default:
      return;
  }
}

// Puts the cursor exactly on a marker, so later steps are measured from there. On a tie the
// earlier marker stays. With no markers the cursor and the selected index keep their old values.
void EMenu::SnapToNearestMapMarker() {
  int32_t best = -1;
  for (int32_t i = 0; i < m_nMapMarkers; ++i)
    if (best < 0 || Distance(m_MapMarkers[i], m_vMapCursor) < Distance(m_MapMarkers[best], m_vMapCursor)) best = i;
  if (best < 0) return;
  m_vMapCursor = m_MapMarkers[best];
  m_nSelectedMapMarker = best;
}

// A step toward the side: along the axis the markers on that side (or on
// the line) are measured by their distance d, and only those within the
// slope across (1.26 d) count; the nearest wins, the later on a tie.
void EMenu::StepMapCursor(bool alongX, float sign) {
  int32_t best = -1;
  float bestD = 0.0f;
  for (int32_t i = 0; i < m_nMapMarkers; ++i) {
    // The cursor normally stands on the selected marker, which at distance 0 would win every step
    // and hold the cursor in place.
    if (i == m_nSelectedMapMarker) continue;
    const math::Float3& m = m_MapMarkers[i];
    const float along = alongX ? m.x - m_vMapCursor.x : m.z - m_vMapCursor.z;
    const float across = alongX ? m.z - m_vMapCursor.z : m.x - m_vMapCursor.x;
    if (along * sign < 0.0f) continue;
    const float d = std::fabs(along);
    // With the cursor at 0, 0 and a step to the right, a marker at x 100, z 120 passes because 120
    // is under 126, and one at z 130 does not.
    if (std::fabs(across) > kStepSlope * d) continue;
    // Nearness is measured along the axis alone: x 50, z 60 beats x 60, z 0, though the second is
    // closer in a straight line.
    if (best >= 0 && d > bestD) continue;
    best = i;
    bestD = d;
  }
  if (best < 0) return;
  m_vMapCursor = m_MapMarkers[best];
  m_nSelectedMapMarker = best;
}

// Left and right step along x, down and up along z, where a larger z is further up the map.
void EMenu::MoveMapCursorLeft() { StepMapCursor(true, -1.0f); }
void EMenu::MoveMapCursorRight() { StepMapCursor(true, 1.0f); }
void EMenu::MoveMapCursorDown() { StepMapCursor(false, -1.0f); }
void EMenu::MoveMapCursorUp() { StepMapCursor(false, 1.0f); }

void EMenu::CenterMapOnCursor() {
  // The map's centre is held at twice the world scale: a cursor at x 300 needs a centre of 600.
  // RenderMapPage halves it again when it turns the pointer into a world position.
  PAutoMap.m_vCentre.x = 2.0f * m_vMapCursor.x;
  PAutoMap.m_vCentre.z = 2.0f * m_vMapCursor.z;
  PAutoMap.ClampView();
}

// --- the page ---

void EMenu::SetupMapPage() {
  PAutoMap.RequestSize(1024, 1024);
  m_bMapUnderMenu = true;
  m_bMapMode = true;
  PAutoMap.m_bDrawn = false;
  LayOutMapRect();
  const float width = static_cast<float>(g_D3DMain.ScreenWidth), height = static_cast<float>(g_D3DMain.ScreenHeight);
  // Sets the mouse angles from the cursor, with the screen's full width and height each spanning
  // pi, so a cursor in the middle gives half of pi for both.
  Mouse.m_State.yaw = m_fCursorX / width * std::numbers::pi;
  Mouse.m_State.pitch = m_fCursorY / height * std::numbers::pi;
}

void EMenu::LayOutMapRect() {
  const float width = static_cast<float>(g_D3DMain.ScreenWidth), height = static_cast<float>(g_D3DMain.ScreenHeight);
  // The area between the header and a margin of 8 units at the bottom. RenderMapPage stretches the
  // same rectangle for drawing, so this layout must be restored before Area() is used for
  // dragging.
  m_MapRect.SetPositionInArea(0.0f, width, V(kHeaderHeight), height - V(8), 0.0f, 0.0f, 2048.0f, 1024.0f);
}

void EMenu::UpdateMapPage() {
  const float dt = m_fFrameTime;
  // m_dMapWheel holds the wheel position last acted on. Moves below 0.5 leave it alone and so add
  // up over frames; a larger move changes the zoom by one level however far the wheel went.
  if (std::fabs(Mouse.m_State.wheel - m_dMapWheel) >= 0.5) {
    const bool up = Mouse.m_State.wheel > m_dMapWheel;
    PAutoMap.m_nZoomLevel = std::clamp(PAutoMap.m_nZoomLevel + (up ? 1 : -1), 0, CPautoMap::kZoomLevels - 1);
    PAutoMap.m_bDrawn = false;
    m_dMapWheel = Mouse.m_State.wheel;
  }
  // The timer runs on in frames without a press, so the first press after a pause acts at once,
  // and a held button then repeats every 0.08.
  m_fMapZoomTimer += dt;
  if (PadActive() && m_fMapZoomTimer >= kPadZoomRepeat) {
    if (g_Input.buttons[kPadZoomIn] && PAutoMap.m_nZoomLevel <= 7) {
      ++PAutoMap.m_nZoomLevel;
      m_fMapZoomTimer = 0.0f;
    } else if (g_Input.buttons[kPadZoomOut] && PAutoMap.m_nZoomLevel > 0) {
      --PAutoMap.m_nZoomLevel;
      m_fMapZoomTimer = 0.0f;
    }
  }
  LayOutMapRect();
  const float* area = m_MapRect.Area();
  const float rectWidth = area[2] - area[0], rectHeight = area[3] - area[1];
  const float aspect = static_cast<float>(g_D3DMain.ScreenWidth) / static_cast<float>(g_D3DMain.ScreenHeight);
  const float zoom = PAutoMap.m_fZoom;
  if (!PadActive()) {
    if (!Mouse.m_State.buttons[0]) {
      m_bMapDrag = false;
    } else {
      const bool inside =
          m_fCursorX >= area[0] && m_fCursorX <= area[2] && m_fCursorY >= area[1] && m_fCursorY <= area[3];
      // A drag can begin only inside the map area, but once begun it goes on outside it until the
      // button is released.
      if (!m_bMapDrag && inside) {
        m_bMapDrag = true;
        m_fMapDragX = m_fCursorX;
        m_fMapDragY = m_fCursorY;
      }
      if (m_bMapDrag) {
        // The view spans 8192 / zoom centre units. At zoom 2 on an area 1024 wide, dragging 100
        // pixels to the left moves the centre by 400, which is 200 in the world.
        PAutoMap.m_vCentre.x += (m_fMapDragX - m_fCursorX) * 8192.0f / zoom / rectWidth;
        // Screen y grows downward while z grows upward, hence the opposite sign. Dividing by the
        // aspect matches the square map, of which a wide screen shows just a middle band.
        PAutoMap.m_vCentre.z -= (m_fMapDragY - m_fCursorY) * 8192.0f / zoom / rectHeight / aspect;
        PAutoMap.ClampView();
        // The anchor follows the cursor, so each frame adds its own movement and not the whole
        // distance since the press.
        m_fMapDragX = m_fCursorX;
        m_fMapDragY = m_fCursorY;
      }
    }
    return;
  }
  const float x = g_Input.analog[ANALOG_MOVE_X], y = g_Input.analog[ANALOG_MOVE_Y];
  // 4096000 is 500 times 8192, so a stick held fully over pans like a drag of 500 pixels per unit
  // of frame time, at any zoom. Deflections up to 0.1 are ignored as a dead zone.
  if (std::fabs(x) > 0.1f) PAutoMap.m_vCentre.x += x * 4096000.0f * dt / zoom / rectWidth;
  // The stick down (positive) pans south.
  if (std::fabs(y) > 0.1f) PAutoMap.m_vCentre.z -= y * 4096000.0f * dt / zoom / rectHeight / aspect;
  PAutoMap.ClampView();
}

void EMenu::RenderMapPage() {
  PAutoMap.RequestSize(1024, 1024);
  const float width = static_cast<float>(g_D3DMain.ScreenWidth), height = static_cast<float>(g_D3DMain.ScreenHeight);
  // The square target across the screen's width, centred vertically.
  const float top = -(width - height) * 0.5f, bottom = top + width;
  // Without a view or a ready rectangle the map picture is skipped, but the header, panel and
  // tooltip are still drawn.
  if (gpu::ShaderResourceView* view = PAutoMap.View(); view && m_MapRect.IsInit()) {
    BindShaderResource(g_D3DMain.g_pImmediateContext, 0, view);
    // On a 1920 by 1080 screen the square runs from -420 to 1500, so its top and bottom lie off
    // the screen and the map keeps its proportions.
    m_MapRect.SetPosition(0.0f, top, width, bottom);
    m_MapRect.SetColor(0xffffffff);
    m_MapRect.Render(false);
  }
  LayOutMapRect();
  const float zoom = PAutoMap.m_fZoom;
  const math::Float3& centre = PAutoMap.m_vCentre;
  m_bPointerOnMap = m_fCursorX >= 0.0f && m_fCursorX <= width && m_fCursorY > V(kHeaderHeight);
  // The quest list covers part of the map, and the pointer over it must not act on what lies
  // beneath. Its count and bottom edge come from the last DrawQuestPanel, which runs later in this
  // function.
  if (m_bPointerOnMap && !PadActive() && m_fCursorX < V(kPanelRight) && m_nListedQuests > 0 &&
      m_fCursorY < m_fQuestPanelBottom)
    m_bPointerOnMap = false;
  if (m_bPointerOnMap) {
    // Screen position to world position: the middle of the screen gives half the map's centre. At
    // zoom 2 and width 1920, x 1440 gives 1536 - 1024, so 512 to the right of it.
    m_vMapPointer.x = m_fCursorX / width * 4096.0f / zoom - 2048.0f / zoom + centre.x * 0.5f;
    // Measured within the drawn square, not the visible screen, and subtracted because z falls
    // toward the bottom.
    m_vMapPointer.z = centre.z * 0.5f - ((m_fCursorY - top) / (bottom - top) * 4096.0f / zoom - 2048.0f / zoom);
    m_vMapPointer.y = 0.0f;
  }
  DrawMapHeader();
  // True in the first frame of a press alone, so holding the button does not choose again.
  const bool click = m_bButton && !m_bButtonBefore;
  // The marker and the tooltip both read m_bPointerOnMap and m_vMapPointer, so they must come
  // after the pointer has been worked out.
  UpdateMapMarker();
  DrawQuestPanel(click);
  FillMapTooltip();
  if (!click) return;
  // With this filter a click can choose nothing but a stop; the return keeps a vehicle under the
  // pointer from being chosen as well.
  if (m_nMapFilter == kFilterBusStops) {
    Console.PrintStrUint("Click on bus stop menu: ", Engine.m_nFrame);
    StrObject* stop = PAutoMap.m_hHoverBusStop;
    if (stop && stop->bUsed && stop->nActionPlace == g_ABusStop) {
      Console.PrintStr2("Setting BusStop to ", stop->szName);
      m_hChosenBusStop = stop;
    }
    return;
  }
  // The mouse may choose a vehicle under any filter but the bus stops; the pad needs the vehicle
  // filter.
  if (!PadActive() || m_nMapFilter == kFilterVehicles) {
    StrObject* vehicle = PAutoMap.m_hHoverVehicle;
    // The tests run left to right, so each pointer is checked before it is followed. A vehicle the
    // player cannot drive is not chosen.
    if (vehicle && vehicle->bUsed && vehicle->hTruck && vehicle->hTruck->pDsc && vehicle->hTruck->pDsc->player_can_drive)
      m_hChosenVehicle = vehicle;
  }
}

void EMenu::DrawMapHeader() {
  const float width = static_cast<float>(g_D3DMain.ScreenWidth);
  char title[128];
  std::snprintf(title, sizeof title, "%s", T(">MINFO"));
  ToUpperString(title);
  DrawMenuFrame(0.0f, V(kHeaderHeight) - V(4), width, V(kHeaderHeight) - V(2), title, 1.0f, kPanelColour, false);
  char cash[256];
  std::snprintf(cash, sizeof cash, "%s %s / %s %s", FormatMoney(g_PlayerData.money).c_str(), T(">MCash"),
                FormatThousands(g_PlayerData.socialPoints).c_str(), T(">MSP"));
  const float x = width - V(16), y = V(kHeaderHeight) - V(28);
  // The shadow goes first, two pixels down and right, so that the text covers it.
  Font.DrawText(cash, m_nShadowColor, 18.0f, 4, false, true, x + 2.0f, y + 2.0f);
  Font.DrawText(cash, m_nTextColor, 18.0f, 4, false, true, x, y);
}

// The player's own map marker: set at the ground under the pointer (or the
// pad's cursor), cleared by the next press.
void EMenu::UpdateMapMarker() {
  // Uses the ground point if one is found, else the point as given, and raises either by 2.
  const auto setAt = [](math::Float3 point) {
    math::Float3 ground;
    if (GetGroundPoint(point, &ground, nullptr)) point = ground;
    point.y += 2.0f;
    EngineObject.SetDirectionPoint(&point, true);
  };
  if (PadActive()) {
    // With both buttons held the marker is cleared and then set, so setting wins.
    if (g_Input.buttons[kPadClearMarker]) EngineObject.SetDirectionPoint(nullptr, false);
    if (g_Input.buttons[kPadSetMarker]) setAt(m_vMapCursor);
    return;
  }
  const bool down = Mouse.m_State.buttons[1] != 0;
  if (!down) {
    m_bMapRightLatch = false;
    return;
  }
  // The latch makes one press act once. It is set only after these tests pass, so a press begun
  // off the map takes effect when the pointer, still held, comes onto it.
  if (m_bMapRightLatch || !m_bPointerOnMap || m_bMapDrag) return;
  m_bMapRightLatch = true;
  if (EngineObject.m_bDirectionPoint) return EngineObject.SetDirectionPoint(nullptr, false);
  // The pointer's own height is 0, so 200 is given as the height for the ground search.
  setAt(math::Float3{m_vMapPointer.x, 200.0f, m_vMapPointer.z});
}

void EMenu::DrawQuestPanel(bool click) {
  m_nListedQuests = 0;
  for (const QuestRecord& quest : QuestSystem.m_Quests) m_nListedQuests += Listed(quest);
  // Quests can leave the list between frames, so the index is brought back into range; an empty
  // list gives 0.
  m_nQuestListIndex = std::clamp(m_nQuestListIndex, 0, std::max(0, m_nListedQuests - 1));
  // Taken after the clamp, so that the map recentres below only when the pad moved the index and
  // not when the list shrank.
  const int32_t before = m_nQuestListIndex;
  const bool pad = PadActive();
  m_fMapPanelTimer += m_fFrameTime;
  if (pad) DrawMapFilterBoxes();
  // One action per 0.7. The timer restarts only if something was done, so a press after a pause is
  // answered at once.
  if (pad && m_fMapPanelTimer >= kPadPanelRepeat) {
    const float sx = g_Input.analog[ANALOG_MOVE_X], sy = g_Input.analog[ANALOG_MOVE_Y];
    bool acted = true;
    if (m_nMapFilter != kFilterBusStops && g_Input.buttons[kPadAllFilter]) {
      SetMapFilter(kFilterAll);
    } else if (m_nMapFilter != kFilterBusStops && g_Input.buttons[kPadNextFilter]) {
      // From -1 the button goes to 1, then 2, 3 and 4, and from 4 back to 1.
      SetMapFilter(m_nMapFilter >= 1 && m_nMapFilter < 4 ? m_nMapFilter + 1 : 1);
    } else if (m_nMapFilter == kFilterAll) {
      // In the quest view up and down move through the list; under the other filters the same
      // inputs step the cursor between markers. Buttons 0 to 3 are up, down, left and right.
      if (g_Input.buttons[1] || sy > 0.5f)
        m_nQuestListIndex = std::min(m_nQuestListIndex + 1, std::max(0, m_nListedQuests - 1));
      else if (g_Input.buttons[0] || sy < -0.5f)
        m_nQuestListIndex = std::max(m_nQuestListIndex - 1, 0);
      else
        acted = false;
    } else if (m_nMapFilter >= 1) {
      if (g_Input.buttons[2] || sx < -0.5f)
        MoveMapCursorLeft();
      else if (g_Input.buttons[3] || sx > 0.5f)
        MoveMapCursorRight();
      else if (g_Input.buttons[1] || sy > 0.5f)
        MoveMapCursorDown();
      else if (g_Input.buttons[0] || sy < -0.5f)
        MoveMapCursorUp();
      else
        acted = false;
      if (acted) CenterMapOnCursor();
    } else {
      acted = false;
    }
    if (acted) m_fMapPanelTimer = 0.0f;
  }
  const bool confirm = pad ? g_Input.buttons[kPadConfirm] != 0
                           : (g_Input.activeDevice == 4 && g_Input.buttons[0]) || click;

  float y = V(kHeaderHeight + 14);
  int32_t row = 0;
  for (QuestRecord& quest : QuestSystem.m_Quests) {
    if (!Listed(quest)) continue;
    const bool selected = &quest == QuestSystem.m_pSelectedQuest;
    char lines[34 * 10];
    // Only the selected quest unfolds its objective. Three wrapped lines make its row 30 + 48 = 78
    // units high, against 30 for a closed row.
    const int n = selected ? WrapText(quest.szObjective, lines, 34, 10) : 0;
    const float rowHeight = V(30) + static_cast<float>(n) * V(16);
    // `row` counts listed quests alone, as m_nQuestListIndex does, so the two can be compared
    // although the loop passes over other records.
    const bool framed = pad && m_nMapFilter == kFilterAll && row == m_nQuestListIndex;
    const bool hovered = !pad && m_fCursorX < V(kPanelRight) && m_fCursorY >= y && m_fCursorY < y + rowHeight;
    DrawMenuRect(V(8), y, V(kPanelRight), y + rowHeight - V(2),
                 framed || hovered ? kSelectionColour : kPanelColour);
    if (framed) {
      if (m_nQuestListIndex != before) {
        // A quest without a waypoint leaves the map where it is.
        if (const StrObject* waypoint = QuestMapWaypoint(quest)) {
          m_vMapCursor = waypoint->position;
          CenterMapOnCursor();
        }
      }
      if (confirm) QuestSystem.SelectQuest(&quest);
    }
    if (hovered && click) QuestSystem.SelectQuest(&quest);
    DrawMenuIcon(V(12), y + V(3), V(36), y + V(27), 0xffffffff, quest.hIcon);
    const uint32_t colour = selected ? m_nHighlightColor : m_nTextColor;
    Font.DrawText(quest.szTitle, m_nShadowColor, 22.0f, 4, false, false, V(42) + 2.0f, y + V(2) + 2.0f);
    Font.DrawText(quest.szTitle, colour, 22.0f, 4, false, false, V(42), y + V(2));
    for (int i = 0; i < n; ++i)
      Font.DrawText(lines + i * 34, m_nTextColor, 14.0f, 4, false, false, V(42), y + V(30) + V(16) * static_cast<float>(i));
    y += rowHeight;
    ++row;
  }
  // Kept for the next frame's test of whether the pointer is over the list.
  m_fQuestPanelBottom = y;
}

void EMenu::SetMapFilter(int32_t filter) {
  m_nMapFilter = filter;
  // The order matters: the snap needs the new filter's markers, and the centring needs the cursor
  // it leaves. With no markers the view goes back to the old cursor.
  CollectMapMarkers();
  SnapToNearestMapMarker();
  CenterMapOnCursor();
}

void EMenu::DrawMapFilterBoxes() {
  // Indexed by the filter. Entry 0 repeats entry 1, so in the quest view, where -1 is clamped to
  // 0, the box names the filter that the next button would pick.
  static constexpr const char* kNames[7] = {">AT100", ">AT100", ">AT101", ">AT102", ">AT103", ">AT104", ">AT105"};
  const float top = V(700), boxBottom = V(728);
  DrawMenuRect(V(8), top, V(160), boxBottom, m_nMapFilter == kFilterAll ? kSelectionColour : kPanelColour);
  Font.DrawText(T(">AT99"), m_nTextColor, 16.0f, 4, true, false, V(84), top + V(4));
  const int32_t filter = std::clamp(m_nMapFilter, 0, 6);
  DrawMenuRect(V(168), top, V(360), boxBottom, m_nMapFilter >= 1 ? kSelectionColour : kPanelColour);
  Font.DrawText(T(kNames[filter]), m_nTextColor, 16.0f, 4, true, false, V(264), top + V(4));
}

// --- the tooltip ---

void EMenu::FillMapTooltip() {
  ClearTooltip();
  const bool pad = PadActive();
  if (!m_bPointerOnMap && !pad) return;
  // Quest markers come first, then the place under the pointer, then the field; the first that
  // applies ends the search.
  if (AddQuestTooltip()) return;
  if (PAutoMap.m_szHoverTitle[0]) {
    AddTooltipLine(1.0f, PAutoMap.m_szHoverTitle, false);
    AddWrapped(PAutoMap.m_szHoverDescription, 32, 10, 1.0f);
    // The sale market lists crops 0 to 6 at the plain yearly price. The mill pays more for two of
    // them: a price of 100 becomes 160 for crop 0 and 150 for crop 2.
    if (PAutoMap.m_nHoverPlace == g_AAgroSaleMarket)
      for (int kind = 0; kind < 7; ++kind) AddPriceLine(kind, 1.0f);
    if (PAutoMap.m_nHoverPlace == g_AOldMill) {
      AddPriceLine(0, 1.6f);
      AddPriceLine(2, 1.5f);
    }
    return;
  }
  // With the pad, field details appear under the field filter alone, and are taken at the cursor
  // instead of the pointer.
  if ((pad && m_nMapFilter != kFilterFields) || m_nMapFilter == kFilterBusStops) return;
  AddFieldTooltip(pad ? m_vMapCursor : m_vMapPointer);
}

bool EMenu::AddQuestTooltip() {
  const bool pad = PadActive();
  if (pad && m_nMapFilter != kFilterAll && m_nMapFilter != kFilterQuests) return false;
  const math::Float3 point = pad ? m_vMapCursor : m_vMapPointer;
  const float zoom = PAutoMap.m_fZoom;
  QuestRecord* best = nullptr;
  // The reach shrinks as the map is enlarged, so it covers the same distance on the screen: 140 at
  // zoom 1, 70 at zoom 2.
  float bestDistance = 140.0f / zoom;
  for (uint32_t i = 0; i < MAX_QUESTS; ++i) {
    const CPautoMap::QuestMarker& marker = PAutoMap.m_QuestMarkers[i];
    if (!marker.bShown) continue;
    // The distance is taken to a spot 70 / zoom above the marker's position on the map, not to the
    // position itself.
    const float d = std::hypot(marker.vPosition.x - point.x, marker.vPosition.z + 70.0f / zoom - point.z);
    if (d > bestDistance || (best && d >= bestDistance)) continue;
    // Marker i belongs to quest i, so both arrays must keep the same order.
    best = &QuestSystem.m_Quests[i];
    bestDistance = d;
  }
  if (!best) return false;
  // If no actor matches the giver's name, the tooltip shows that name as stored, with the giver's
  // icon or, lacking one, the quest's own.
  if (const Postac* giver = PMgr.FindActor(best->szGivenBy)) {
    SetTooltipHeaderLeft(PMgr.GetName(giver));
    SetTooltipIcon(giver->hIcon);
  } else {
    SetTooltipHeaderLeft(best->szGivenBy);
    SetTooltipIcon(best->hGivenByIcon ? best->hGivenByIcon : best->hIcon);
  }
  AddWrapped(best->szObjective, 32, 10, 1.0f);
  // Counts the kinds of reward, 0 to 2, to choose between two headings. The joining word is added
  // only when money and points are both given.
  const int rewards = (best->iCashAward > 0) + (best->iSocialAward > 0);
  if (rewards > 0) {
    std::string line = std::string(T(rewards == 1 ? ">GP01" : ">GP01a")) + ": ";
    char part[128];
    if (best->iCashAward > 0) {
      std::snprintf(part, sizeof part, "%i %s", best->iCashAward, T(">MCash"));
      line += part;
    }
    if (best->iSocialAward > 0) {
      if (best->iCashAward > 0) line += std::string(" ") + T(">MAnd") + " ";
      std::snprintf(part, sizeof part, "%i %s", best->iSocialAward, T(">MSP"));
      line += part;
    }
    line += ".";
    AddWrapped(line.c_str(), 64, 5, 1.0f);
  }
  AddTooltipLine(0.5f, "", false);
  if (best == QuestSystem.m_pSelectedQuest) AddTooltipLine(1.0f, T(">GP05"), false);
  // Tells FillMapTooltip to stop, so that place and field details do not follow.
  return true;
}

void EMenu::AddFieldTooltip(const math::Float3& point) {
  uint32_t index = 0;
  if (!FieldMgr.FindFieldAt(point, &index)) return;
  const FieldRec& field = FieldMgr.m_Fields[index];
  const FieldInfo& info = FieldMgr.m_FieldInfo[index];
  char line[256];
  SetTooltipHeaderLeft(T(">G37"));
  std::snprintf(line, sizeof line, "%s: %s", T(">G38"), T(field.bOwned ? ">G41" : ">G39"));
  AddTooltipLine(1.0f, line, false);
  std::snprintf(line, sizeof line, "%s: %.2f %s", T(">MS90"), static_cast<double>(info.fHectares), T(">MS91"));
  AddTooltipLine(1.0f, line, false);
  // For a field the player does not own, the tooltip ends with the owner and the area.
  if (!field.bOwned) return;
  // Values are fractions: 0.256 with a format of no decimals is shown as 26%. The shared `line`
  // buffer is overwritten on each call.
  const auto share = [&](const char* format, const char* label, float value) {
    std::snprintf(line, sizeof line, format, label, static_cast<double>(value) * 100.0);
    AddTooltipLine(1.0f, line, false);
  };
  share("%s: %.0f%%", T(">MP03"), info.fPloughed);
  share("%s: %.0f%%", T(">MP04"), info.fCultivated);
  // Sown and ripe parts are added, so 0.7 and 0.3 show as 100%. The sum is limited to 2, which
  // allows up to 200%.
  share("%s: %.0f%%", T(">MP06"), std::clamp(info.fSown + info.fRipe, 0.0f, 2.0f));
  bool header = false;
  for (uint32_t kind = 0; kind < kCropKinds; ++kind) {
    const float value = info.afCrop[kind];
    if (value <= 0.0f) continue;
    // The heading waits for the first crop with a value above 0, so a bare field shows no empty
    // list.
    if (!header) {
      std::snprintf(line, sizeof line, "%s:", T(">MP08"));
      AddTooltipLine(1.0f, line, false);
      header = true;
    }
    share("    %s: %.2f%%", FieldMgr.GetCropName(static_cast<int32_t>(kind)), value);
  }
  if (info.fSpread > 0.0f) share("%s: %.2f%%", T(">MP09"), info.fSpread);
  if (info.fSprayed > 0.0f) share("%s: %.2f%%", T(">MP10"), info.fSprayed);
}
