// The menu's own pages: the main page, loading, saving and deleting a save,
// and the confirmations for a new game, for quitting and for resetting a
// building; and the dispatch of every page's setup, click and drawing.
#include <algorithm>
#include <cstdio>

#include "engine/core/color.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "people/dialog.h"
#include "people/quests.h"
#include "player/action.h"
#include "player/buildings.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "ui/menu.h"
#include "ui/menu_shops.h"
#include "ui/panel.h"

namespace {

// Builds, answers and draws the menu's pages, each known by a page number. SetupPage fills the
// item list, ClickPage gets the id of the chosen item, and DrawPageOverlay and DrawPageFrames add
// what surrounds the items. An id is the item's position in the order SetupPage added it, labels
// included, so a change of order there must be matched in ClickPage. The load, save and delete
// pages share the current slot in SaveMgr, one thumbnail, and a flag that tells which list the
// delete page returns to.
enum : MenuPage {
  kMainPage = 0,
  kOptionsPage = 1,
  kLoadPage = 2,
  kSavePage = 3,
  kDetailPage = 4,
  kControlsPage = 5,
  kDeletePage = 8,
  kNewGamePage = 12,
  kStatisticsPage = 85,
  kQuitPage = 100,
  kBuildingResetPage = 110,
};

// The pages of the world's places (ui/menu_shops.h): setup, click and
// drawing, and whether the setup first tells the quests a shop was entered.
struct PlacePage {
  MenuPage page;
  bool shopHook;
  void (*setup)(MenuPage);
  void (*click)(MenuPage, int);
  void (*draw)(MenuPage);
};
// The page number is passed on to the functions, so one set can serve several pages: 10, 30, 63
// and 75 share the storage functions. Each number appears once, as the search stops at the first
// match.
constexpr PlacePage kPlacePages[] = {
    {10, true, SetupStoragePage, ClickStoragePage, DrawStoragePage},
    {20, true, SetupStorePage, ClickStorePage, DrawStorePage},
    {30, true, SetupStoragePage, ClickStoragePage, DrawStoragePage},
    {40, false, SetupExchangePage, ClickExchangePage, DrawExchangePage},
    {60, true, SetupStorePage, ClickStorePage, DrawStorePage},
    {61, true, SetupStorePage, ClickStorePage, DrawStorePage},
    {63, true, SetupStoragePage, ClickStoragePage, DrawStoragePage},
    {65, false, SetupDealPage, ClickDealPage, DrawDealPage},
    {70, false, SetupDealPage, ClickDealPage, DrawDealPage},
    // The vehicle store calls the hook itself, once it has found the vehicle.
    {71, false, SetupBuyVehicleMenu, ClickVehicleStorePage, DrawVehicleStorePage},
    {72, true, SetupStorePage, ClickStorePage, DrawStorePage},
    {75, true, SetupStoragePage, ClickStoragePage, DrawStoragePage},
};

// Gives null for a page that has no entry; the callers then do nothing.
const PlacePage* FindPlacePage(MenuPage page) {
  for (const PlacePage& p : kPlacePages)
    if (p.page == page) return &p;
  return nullptr;
}

// Vertical units (also across), and horizontal units.
float V(float n) { return n * g_D3DMain.ScaleY; }
// H stretches with the screen's width and suits places around the centre line, H(512). V used
// across keeps a shape's proportions whatever the screen's width.
float H(float n) { return n * g_D3DMain.ScaleX; }
const char* T(const char* key) { return TextMgr.GetText(key); }

// Scaled with V in both directions. The thumbnail ends at 361.2, the divider stands 10 further on
// and the boxes begin 20 after that. The thumbnail's middle, (82 + 361.2) / 2 = 221.6, is where
// DrawSlotList centres its notes.
constexpr float kSlotLeft = 72, kSlotRight = 952, kSlotTop = 100, kSlotBottom = 740, kSlotSplit = 371.2f;
constexpr float kBoxLeft = 391.2f, kBoxRight = 932, kBoxTop = 120;
constexpr float kThumbLeft = 82, kThumbRight = 361.2f;

float SlotListBottom() { return V(kSlotBottom) + 20.0f; }
// Pixels from one box's top to the next; the box itself is V(8) shorter, which leaves the gap.
// With ScaleY at 1 the list ends at 760, so the boxes share 760 - 8 - 120 = 632. Drawing and hit
// test both use this step and must go on doing so to agree.
float SlotBoxStep() { return (SlotListBottom() - V(8) - V(kBoxTop)) / static_cast<float>(CSaveMgr::kSlots); }

bool CurrentSlotValid() {
  const int slot = SaveMgr.m_nCurrentSlot;
  // The range is tested first, so a slot number outside the array is never used as an index.
  return slot >= 0 && slot < CSaveMgr::kSlots && SaveMgr.m_Slots[slot].valid;
}

// A framed button across the left part of the load and save pages.
void AddSideButton(const char* key, float top, float bottom, bool hidden) {
  Menu.AddFramedItem(V(kThumbLeft), MENU_BUTTON, T(key), V(top), V(kThumbRight), V(bottom), 1.2f, 0, hidden, 0);
}

// Yes and No, centred, of the confirmation pages.
void AddYesNo(float y, float scale, int fadeGroup) {
  // Yes must be added before No, because ClickPage tells them apart by id: 2 and 3 after the two
  // labels of the new game page, 1 and 2 after the single label of the quit page.
  Menu.AddItem(H(352), MENU_BUTTON, T(">MYes"), V(y), scale, true, fadeGroup, false, false, 1.0f, 0);
  Menu.AddItem(H(672), MENU_BUTTON, T(">MNo"), V(y), scale, true, fadeGroup, false, false, 1.0f, 0);
}

void DrawCentredLine(const char* text, float x, float y, float size, uint32_t colour) {
  // The shadow goes first, one pixel right and down, so that the text covers it.
  Font.DrawText(text, Menu.m_nShadowColor, size, 4, true, false, x + 1.0f, y + 1.0f);
  Font.DrawText(text, colour, size, 4, true, false, x, y);
}

}  // namespace

// --- dispatch ---

void EMenu::SetupPage(MenuPage page) {
  const bool world = Engine.m_bWorldLoaded;
  switch (page) {
    case kMainPage: {
      // With a world loaded the rows start 26 lower to make room for Resume, which lands at 178 +
      // 26 = 204, exactly one row of 52 above the first at 256.
      const float top0 = world ? 256.0f : 230.0f;
      const struct {
        const char* key;
        int fade;
        bool hidden;
      } rows[6] = {
          {">MMStart", 1, false},
          {">MMLoad", 0, !SaveMgr.AnySaveExists()},
          {">MMSave", 0, !world || Dialog.IsHeroDialogActive() || Action.m_bActionRunning},
          {">MMOptions", 2, false},
          {">MOKeys", 2, false},
          {">MMQuit", 4, false},
      };
      // A hidden row is still added. Leaving it out would move the later ids, and ClickPage counts
      // on 0 to 5 for these rows, 6 for Resume and 7 for the language.
      for (int i = 0; i < 6; ++i) {
        const float top = top0 + 52.0f * static_cast<float>(i);
        AddFramedItem(V(80), MENU_BUTTON, T(rows[i].key), V(top), V(360), V(top + 48), 1.4f, rows[i].fade,
                      rows[i].hidden, 0);
      }
      const float shift = world ? 26.0f : 0.0f;
      // Without a world the button is placed far below the screen instead of being left out, so
      // the language button keeps id 7.
      const float resumeTop = world ? 178.0f + shift : 20000.0f;
      AddFramedItem(V(80), MENU_BUTTON, T(">MMResume"), V(resumeTop), V(360), V(resumeTop + 48), 1.3f, 4, false, 0);
      char language[160];
      // The clamp keeps the index within entries 0 to 15 of the language table, whatever the
      // current language number is.
      std::snprintf(language, sizeof language, "Current language: %s",
                    TextMgr.m_Languages[std::clamp(TextMgr.m_nCurrentLanguage, 0, 15)].code);
      const float languageTop = top0 + 52.0f * 6 + 96.0f;
      AddFramedItem(V(80), MENU_BUTTON, language, V(languageTop), V(360), V(languageTop + 48), 1.0f, 4, false, 0);
      return;
    }
    case kLoadPage:
    case kSavePage: {
      // Has to come before the validity test and the thumbnail, which both read the slots.
      SaveMgr.RefreshSlotList();
      const bool valid = CurrentSlotValid();
      // This label takes id 0, so the side buttons count from 1.
      AddItem(V(381.2f), MENU_LABEL, T(page == kLoadPage ? ">S04" : ">S01"), V(92), 1.0f, false, -1, false, false,
              1.0f, 0);
      // Delete is the second button on both pages and so has id 2 on both, which
      // ShowCurrentThumbnail relies on. The save page's first button stays available on an empty
      // slot, while the load page hides all but Back there.
      if (page == kLoadPage) {
        AddSideButton(">NT20", 460, 500, !valid);
        AddSideButton(">M06", 550, 590, !valid);
        AddSideButton(">AT111", 610, 650, !valid);
        AddSideButton(">MBack", 680, 720, false);
      } else {
        AddSideButton(">NT19", 460, 500, false);
        AddSideButton(">M06", 600, 640, !valid);
        AddSideButton(">MBack", 660, 700, false);
      }
      // Comes after the buttons because it sets their hidden state by id.
      ShowCurrentThumbnail();
      return;
    }
    // No label comes first here, so Yes is 0 and No is 1. The frame, picture and texts come from
    // DrawDeletePage.
    case kDeletePage:
      AddItem(H(512 - 130), MENU_BUTTON, T(">MYes"), V(510), 1.2f, true, -1, false, false, 1.0f, 0);
      AddItem(H(512 + 130), MENU_BUTTON, T(">MNo"), V(510), 1.2f, true, -1, false, false, 1.0f, 0);
      return;
    case kNewGamePage:
      AddItem(H(512), MENU_LABEL, T(">M21"), V(260), 1.0f, true, -1, false, false, 1.0f, 0);
      AddItem(H(512), MENU_LABEL, T(">M22"), V(308), 1.0f, true, -1, false, false, 1.0f, 0);
      AddYesNo(404, 1.4f, 1);
      return;
    case kQuitPage:
      AddItem(H(512), MENU_LABEL, T(">MMQuitSure"), V(260), 1.0f, true, -1, false, false, 1.0f, 0);
      AddYesNo(380, 1.4f, 1);
      // Stands above Yes and No on the screen but is added after them, which leaves their ids at 1
      // and 2.
      AddItem(H(512), MENU_LABEL, T(">NT44"), V(308), 1.0f, true, -1, false, false, 1.0f, 0);
      return;
    case kBuildingResetPage:
      // The three labels use up ids 0 to 2, so Yes is 3 and No is 4.
      for (int i = 0; i < 3; ++i) {
        const char* keys[3] = {">AT120", ">AT121", ">AT122"};
        AddItem(H(512), MENU_LABEL, T(keys[i]), V(374.0f + 24.0f * static_cast<float>(i)), 1.0f, true, -1, false,
                false, 1.0f, 0);
      }
      AddFramedItem(H(212), MENU_BUTTON, T(">MYes"), V(470), H(412), V(500), 1.0f, -1, false, 0);
      AddFramedItem(H(612), MENU_BUTTON, T(">MNo"), V(470), H(812), V(500), 1.0f, -1, false, 0);
      return;
    case kOptionsPage:
    case kDetailPage:
    case kControlsPage:
      return SetupSettingsPage(page);
    case kMapPage:
      return SetupMapPage();
    case kStatisticsPage:
      return SetupStatisticsPage();
    default:
      if (const PlacePage* p = FindPlacePage(page)) {
        // The quests are told before the page's items are set up.
        if (p->shopHook) QuestSystem.HandleEnterShop();
        p->setup(page);
      }
      return;  // a page without a setup shows only the background
  }
}

void EMenu::ClickPage(MenuPage page, int id) {
  switch (page) {
    case kMainPage:
      switch (id) {
        case 0:
          // A game in progress is confirmed first; with no world loaded there is nothing to lose
          // and the new game starts at once.
          if (Engine.m_bWorldLoaded) return SetPage(kNewGamePage, false);
          return StartNewGame();
        case 1:
          return SetPage(kLoadPage, false);
        case 2:
          if (Engine.m_bWorldLoaded) SetPage(kSavePage, false);
          return;
        case 3:
          return SetPage(kOptionsPage, false);
        case 4:
          return SetPage(kControlsPage, false);
        case 5:
          return SetPage(kQuitPage, false);
        case 6:
          // Resume exists as an item even without a world, so the world is tested here too.
          if (Engine.m_bWorldLoaded) Off();
          return;
        case 7:
          // SetupPage looks the texts up when it adds the items, so the page is set again after
          // the switch to show them in the new language.
          TextMgr.NextLanguage();
          return SetPage(kMainPage, true);
        default:
          return;
      }
    case kLoadPage:
      switch (id) {
        case 1:
          Off();
          return SaveMgr.RequestLoad();
        case 2:
          // Remembers which list opened the delete page; both ClickPage and DrawDeletePage read it
          // to find the way back.
          m_bDeleteFromSavePage = false;
          return SetPage(kDeletePage, true);
        case 3:
          // Starts the check with a delay instead of running it here. UpdateIntegrityCheck counts
          // 2 down to 1 and then to 0, so DrawSlotList can show its waiting note before the work
          // begins.
          m_nIntegrityCountdown = 2;
          return;
        case 4:
          return SetPage(kMainPage, false);
        default:
          return;
      }
    case kSavePage:
      switch (id) {
        case 1: {
          // Only a request the save manager took is announced; a refusal is
          // logged with its reason there.
          const bool taken = SaveMgr.Save();
          Off();
          if (taken) AddPanelInfo("MSave", 0, nullptr, false, 0, m_nTextColor);
          return;
        }
        case 2:
          m_bDeleteFromSavePage = true;
          return SetPage(kDeletePage, true);
        case 3:
          return SetPage(kMainPage, false);
        default:
          return;
      }
    case kDeletePage:
      // The delete comes before the page change, so that the list page's setup refreshes the slots
      // with the save already gone. Ids other than 0 and 1 do nothing.
      if (id == 0) SaveMgr.DeleteSave();
      if (id == 0 || id == 1) SetPage(m_bDeleteFromSavePage ? kSavePage : kLoadPage, false);
      return;
    case kNewGamePage:
      if (id == 2) return StartNewGame();
      if (id == 3) SetPage(kMainPage, false);
      return;
    case kQuitPage:
      if (id == 1) {
        Off();
        Engine.QuitWithMessage(nullptr);
      } else if (id == 2) {
        SetPage(kMainPage, false);
      }
      return;
    case kBuildingResetPage:
      if (id == 3) {
        Off();
        BuildingMgr.ResetCurrentBuilding();
        PanelFadeFromBlack(1.3f);
      } else if (id == 4) {
        Off();
      }
      return;
    case kOptionsPage:
    case kDetailPage:
    case kControlsPage:
      return ClickSettingsPage(page, id);
    case kStatisticsPage:
      if (id == 1) Off();
      return;
    default:
      if (const PlacePage* p = FindPlacePage(page)) p->click(page, id);
      return;
  }
}

// Render calls this before the items, so what is drawn here lies beneath them.
void EMenu::DrawPageOverlay(MenuPage page) {
  if (page == kMainPage) DrawMenuTexture(V(16), V(52), V(424), V(692), 0x80000000, &m_MainPanel);
  if (page == kControlsPage) DrawControlsPage();
  if (page == kOptionsPage) UpdateOptionsSliders();
  if (page == kStatisticsPage) DrawStatisticsPage();
  // Render has already tested m_bActive before the call. It is tested again here and below because
  // page code that runs during drawing may close the menu.
  if (m_bActive && page == kMapPage) RenderMapPage();
  if (const PlacePage* p = FindPlacePage(page); p && m_bActive) p->draw(page);
}

// RenderItems calls this ahead of the item texts, so the frames lie behind them. Two of these
// calls do more than draw: the slot list also takes the slot selection, and the delete page may
// ask for another page.
void EMenu::DrawPageFrames(MenuPage page) {
  switch (page) {
    case kOptionsPage:
      DrawMenuFrame(H(232), V(60), H(792), V(740), T(">MMOptions"), 2.0f, kPanelColour, false);
      return;
    case kDetailPage:
      DrawMenuFrame(H(192), V(70), H(832), V(720), T(">MOVideo"), 2.0f, kPanelColour, false);
      return;
    case kQuitPage:
      DrawMenuFrame(H(512 - 390), V(220), H(512 + 390), V(560), T(">Lt11"), 2.0f, kPanelColour, false);
      return;
    case kNewGamePage:
      DrawMenuFrame(H(512 - 390), V(170), H(512 + 390), V(560), T(">M20"), 2.0f, kPanelColour, false);
      return;
    case kBuildingResetPage:
      DrawMenuFrame(H(512 - 270), V(340), H(512 + 270), V(532), "Confirmation needed.", 1.4f, kPanelColour, false);
      return;
    case kLoadPage:
    case kSavePage:
      return DrawSlotList(page == kLoadPage);
    case kDeletePage:
      return DrawDeletePage();
    case kMainPage:
      return DrawMainPageNotes();
    default:
      return;
  }
}

// --- the main page ---

void EMenu::DrawMainPageNotes() {
  // The notes appear only when FastRender is set, and the second pair needs BetterAdapterIdle as
  // well.
  if (!g_D3DMain.FastRender) return;
  char line[640];
  std::snprintf(line, sizeof line, "%s (%s) %s", T(">AT87"), g_D3DMain.m_szAdapterDescription, T(">AT88"));
  DrawCentredLine(line, H(512), V(670), 14.0f, m_nTextColor);
  DrawCentredLine(T(">AT89"), H(512), V(688), 14.0f, m_nTextColor);
  if (!g_D3DMain.BetterAdapterIdle) return;
  // A stronger adapter sits idle: the second pair, 1.4 rows lower.
  const float third = 688 + 1.4f * 18;
  std::snprintf(line, sizeof line, "%s (%s) %s", T(">AT90"), g_D3DMain.m_szLargestAdapterDescription, T(">AT91"));
  DrawCentredLine(line, H(512), V(third), 14.0f, m_nTextColor);
  // The second pair stands at 688 + 25.2 = 713.2 and, 18 lower, at 731.2.
  DrawCentredLine(T(">AT92"), H(512), V(third + 18), 14.0f, m_nTextColor);
}

// --- the load and save pages ---

void EMenu::ShowCurrentThumbnail() {
  const bool valid = CurrentSlotValid();
  // Released before anything is loaded, so a slot that is empty or has no picture doesn't keep
  // showing the previous slot's.
  m_Thumbnail.Release();
  if (valid) {
    const SaveSlotInfo& slot = SaveMgr.m_Slots[SaveMgr.m_nCurrentSlot];
    if (!slot.thumbnail.empty())
      m_Thumbnail.InitFromPixels(static_cast<uint32_t>(slot.thumbnailWidth),
                                 static_cast<uint32_t>(slot.thumbnailHeight), slot.thumbnail.data());
  }
  // Brings the buttons in line with the new slot without setting the page up again. Id 2 is Delete
  // on both pages; ids 1 and 3 depend on the slot only on the load page, since on the save page
  // they are Save and Back.
  SetItemHidden(2, !valid);
  if (m_nPage == kLoadPage) {
    SetItemHidden(1, !valid);
    SetItemHidden(3, !valid);
  }
}

void EMenu::SelectSlotUnderCursor() {
  // Tests the column's sides once for all boxes; the loop then needs to look at the height alone.
  if (!m_bButton || m_fCursorX < V(kBoxLeft) || m_fCursorX > V(kBoxRight)) return;
  const float step = SlotBoxStep();
  for (int i = 0; i < CSaveMgr::kSlots; ++i) {
    const float top = V(kBoxTop) + step * static_cast<float>(i);
    // The lower limit leaves out the V(8) gap, so a press between two boxes selects neither.
    if (m_fCursorY < top || m_fCursorY > top + step - V(8)) continue;
    // Drawing calls this again and again while the button is down. Stopping at the slot already
    // selected avoids writing it and loading its thumbnail each time.
    if (SaveMgr.m_nCurrentSlot == i) return;
    SaveMgr.m_nCurrentSlot = i;
    SaveMgr.WriteCurrentSlot();
    ShowCurrentThumbnail();
    return;
  }
}

void EMenu::DrawSlotList(bool loadPage) {
  // Done before drawing, so a newly chosen slot is highlighted in the same frame.
  SelectSlotUnderCursor();
  const float bottom = SlotListBottom();
  DrawMenuFrame(V(kSlotLeft), V(kSlotTop), V(kSlotRight), bottom, T(loadPage ? ">NT22" : ">NT21"), 2.0f, kPanelColour,
                false);
  DrawMenuRect(V(kSlotSplit) - V(1), V(kBoxTop), V(kSlotSplit) + V(1), bottom, m_nHighlightColor);
  const float step = SlotBoxStep();
  const uint32_t dim = LerpColor(m_nTextColor, 0x80ffffff, 0.5f);
  for (int i = 0; i < CSaveMgr::kSlots; ++i) {
    const SaveSlotInfo& slot = SaveMgr.m_Slots[i];
    const bool current = i == SaveMgr.m_nCurrentSlot;
    const float top = V(kBoxTop) + step * static_cast<float>(i), height = step - V(8);
    DrawMenuRect(V(kBoxLeft), top, V(kBoxRight), top + height, current ? kSelectionColour : kPanelColour);
    const uint32_t colour = current ? m_nHighlightColor : dim;
    // An empty slot's title is set smaller, 12 instead of 18. The description starts at 60 percent
    // of the box's height, so it moves with the box.
    Font.DrawText(slot.title, colour, slot.valid ? 18.0f : 12.0f, 4, false, false, V(401.2f), top + V(2));
    Font.DrawText(slot.description, colour, 12.0f, 4, false, false, V(401.2f), top + height * 0.6f);
  }
  // Both tests are needed: the first for the picture, the second because the current slot is used
  // as an index right after.
  if (m_Thumbnail.IsInit() && CurrentSlotValid()) {
    const SaveSlotInfo& slot = SaveMgr.m_Slots[SaveMgr.m_nCurrentSlot];
    const float width = V(kThumbRight) - V(kThumbLeft);
    // Keeps the picture's proportions at a fixed width of 279.2 units: a thumbnail of 320 by 240
    // becomes 279.2 * 240 / 320 = 209.4 high. A width of zero gives height 0 instead of a division
    // by zero.
    const float height = slot.thumbnailWidth > 0 ? width * static_cast<float>(slot.thumbnailHeight) /
                                                       static_cast<float>(slot.thumbnailWidth)
                                                 : 0.0f;
    DrawMenuRect(V(kThumbLeft), V(kBoxTop), V(kThumbRight), V(kBoxTop) + height, 0xffffffff, &m_Thumbnail);
  }
  // Shown on the save page when the chosen slot already holds a save.
  if (!loadPage && CurrentSlotValid()) DrawCentredLine(T(">NT43"), V(221.6f), V(530), 14.0f, m_nTextColor);
  if (!loadPage) return;
  // The waiting note takes precedence, so an older result that is still on display gives way as
  // soon as a new check is requested.
  if (m_nIntegrityCountdown > 0)
    DrawCentredLine(T(">AT112"), V(221.6f), V(660), 14.0f, m_nTextColor);
  else if (m_bIntegrityResult)
    DrawCentredLine(m_szIntegrityResult, V(221.6f), V(660), 14.0f, m_nTextColor);
}

void EMenu::UpdateIntegrityCheck() {
  // The old result's time runs down before the countdown is handled, so a result produced further
  // down in this call keeps its full 5.0.
  if (m_bIntegrityResult) {
    m_fIntegrityTimer -= m_fFrameTime;
    if (m_fIntegrityTimer <= 0.0f) m_bIntegrityResult = false;
  }
  if (m_nIntegrityCountdown <= 0) return;
  // The cap at 10 bounds the wait: a countdown of 50 would go straight to 9.
  m_nIntegrityCountdown = std::min(m_nIntegrityCountdown, 10) - 1;
  if (m_nIntegrityCountdown > 0) return;
  const int32_t repaired = BuildingMgr.CheckSaveIntegrity();
  // The number is added only when something was repaired; zero or less gives the plain text.
  if (repaired > 0)
    std::snprintf(m_szIntegrityResult, sizeof m_szIntegrityResult, "%s %d", T(">AT113"), repaired);
  else
    std::snprintf(m_szIntegrityResult, sizeof m_szIntegrityResult, "%s", T(">AT114"));
  m_bIntegrityResult = true;
  m_fIntegrityTimer = 5.0f;
}

// --- the delete page ---

void EMenu::DrawDeletePage() {
  // The page loads no picture of its own and uses the one ShowCurrentThumbnail left behind.
  // Without it, or without a valid slot, it goes back to the list it came from.
  if (!CurrentSlotValid() || !m_Thumbnail.IsInit()) {
    // Drawing repeats every frame, so a change is asked for only when none is pending; otherwise
    // this would replace a request already under way.
    if (m_nRequestedPage < 0) SetPage(m_bDeleteFromSavePage ? kSavePage : kLoadPage, false);
    return;
  }
  const SaveSlotInfo& slot = SaveMgr.m_Slots[SaveMgr.m_nCurrentSlot];
  DrawMenuFrame(H(212), V(140), H(812), V(580), T(">S03"), 2.0f, kPanelColour, false);
  // Follows the picture's proportions at H(280) wide, the same width as the rectangle below. With
  // both scales at 1, a 320 by 240 thumbnail is 210 high, which puts the title at 160 + 210 + 20 =
  // 390 and the description at 412.
  const float height = slot.thumbnailWidth > 0 ? H(280) * static_cast<float>(slot.thumbnailHeight) /
                                                     static_cast<float>(slot.thumbnailWidth)
                                               : 0.0f;
  DrawMenuRect(H(512 - 140), V(160), H(512 + 140), V(160) + height, 0xffffffff, &m_Thumbnail);
  Font.DrawText(slot.title, m_nTextColor, 16.0f, 4, true, false, H(512), V(160) + height + V(20));
  Font.DrawText(slot.description, m_nTextColor, 14.0f, 4, true, false, H(512), V(160) + height + V(42));
}
