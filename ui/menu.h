#pragma once
// The full-screen menu, one global object `Menu`: a page machine (each page
// a setup that builds the item list, a click handler and its drawing), the
// cursor over the item list, text entry, up to 32 sliders, the tooltip and
// the screen grab that saves keep as their thumbnail. While open it owns
// the cursor and the keyboard, holds game time at real time and is drawn
// instead of the HUD. Layout is in the 1024 x 768 virtual screen.
//
// Main thread only: the update in the game frame, drawing in the render,
// keys from the window procedure.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "render/rect.h"

// A copy of the screen: 3 bytes a pixel (bits 16..23, 8..15 and 0..7 of the
// back buffer's 32-bit pixel), top row first.
struct ScreenGrab {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

struct InventoryBlock;
struct ItemDef;
struct Postac;
struct QuestRecord;
struct StrObject;

using MenuPage = int32_t;

enum MenuItemKind : int32_t { MENU_LABEL = 0, MENU_BUTTON = 1, MENU_TEXT_FIELD = 2 };

// A label, button or text field of the current page.
struct MenuItem {
  int32_t nId = 0;  // order of creation on the page; click handlers switch on it
  int32_t nKind = MENU_LABEL;
  bool bCentred = false;
  bool bRightAligned = false;
  int32_t nFadeGroup = -1;  // negative: static, hit by its text; else it fades in, hit by its rectangle
  bool bHidden = false;     // greyed, neither hovered nor clicked
  char szText[130] = {};
  float fX = 0, fX0 = 0;
  float fAlpha = 1.0f;
  uint32_t dwColour = 0xff000000;  // the fade's alpha in the top byte
  float fY = 0;
  float fWidth = 0;
  float fScale = 1.0f;
  float fHitWidth = 1.0f;
  uint32_t dwColourOverride = 0;
  bool bCustomHover = false;
  uint32_t dwHoverColour = 0;
  bool bFramed = false;
  float fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;  // the hit rectangle
};

// A horizontal bar editing a 0..1 setting.
struct MenuSlider {
  float fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
  float* pValue = nullptr;
  char szLabel[64] = {};
  bool bHidden = false;
};

class EMenu {
 public:
  static constexpr int kKeyPage = 5;
  static constexpr int kMapPage = 80;
  static constexpr int kMaxSliders = 32;
  static constexpr int kTooltipLines = 32;
  static constexpr int kGrabWidth = 512;
  static constexpr uint32_t kHiddenColour = 0xffb0b0d8;
  static constexpr uint32_t kPaleLabelColour = 0xfffbfba5;
  static constexpr uint32_t kSelectionColour = 0xff495261;
  static constexpr uint32_t kPanelColour = 0xa3303335;
  static constexpr uint32_t kTextColour = 0xffffffff;

  // --- hooks of the engine and the game frame ---
  void LoadTexts();
  void ReleaseScreenGrab();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // Only while open, instead of the HUD; opens and closes the 2D state.
  void Render();
  void OnKey(uint32_t virtualKey);
  void OnKeyUp(uint32_t virtualKey);
  // The window was activated again: the page is rebuilt next frame, the
  // mouse and the keyboard are taken again.
  void OnWindowActivate();
  // The key preset in use (0 keyboard and mouse, 1 pad, 2 wheel).
  void SetInputDevice(int kind);

  // --- for other subsystems ---
  // Opens the menu at a page; nothing while it is open or while an
  // object-tied camera runs.
  void On(MenuPage page);
  void Off();
  // Requests a page: built at once with `immediate`, else at the start of
  // the next frame's cursor step.
  void SetPage(MenuPage page, bool immediate);
  void RunPageSetup();
  // The exchange page's partner: an inventory, whether its items show their
  // prices, whether the page gives gifts, and the villager who owns it (null
  // for a chest or a storage).
  void SetTradePartner(InventoryBlock* inventory, bool prices, bool gift, Postac* villager);
  // The map page (ui/menu_map.cpp): the markers of the current filter
  // (at most 511), the cursor snapped to the nearest of them, stepped to
  // one in a direction, and the view centred on it.
  void CollectMapMarkers();
  void SnapToNearestMapMarker();
  void MoveMapCursorLeft();
  void MoveMapCursorRight();
  void MoveMapCursorDown();
  void MoveMapCursorUp();
  void CenterMapOnCursor();
  void SetupMapPage();
  void UpdateMapPage();
  void RenderMapPage();
  // Copies the back buffer into the screen grab, 512 pixels wide.
  void GrabScreenshot();
  // A new game: the menu closed, the state reset and "maps\map1.map" queued.
  void StartNewGame();
  // The map page's choices, served at the next frame: into the chosen motor
  // vehicle, or to the chosen bus stop (6 in front of it).
  void EnterCar();
  void EnterBusStop();

  // --- the item list (every page setup) ---
  MenuItem* AddItem(float x, int kind, const char* text, float y, float scale, bool centred, int fadeGroup,
                    bool hidden, bool rightAligned, float hitWidth, uint32_t colour);
  MenuItem* AddFramedItem(float left, int kind, const char* text, float top, float right, float bottom, float scale,
                          int fadeGroup, bool hidden, uint32_t colour);
  MenuSlider* AddSlider(float left, float top, float width, float height, float* value, const char* label);
  void SetItemHidden(int id, bool hidden);
  void ClearItems();
  MenuItem* FindItem(int id);
  const std::vector<MenuItem>& Items() const { return m_Items; }
  const MenuItem* HoveredItem() const { return m_nHovered < 0 ? nullptr : &m_Items[static_cast<size_t>(m_nHovered)]; }

  // --- the tooltip ---
  void ClearTooltip();
  void AddTooltipLine(float scale, const char* text, bool indent);
  void SetTooltipHeaderLeft(const char* text);
  void SetTooltipHeaderRight(const char* text);
  void SetTooltipIcon(int textureSlot);
  void DrawTooltip();

  // The block's 5 x 6 item grid centred on x: the grid's bounds always, then
  // (unless `layoutOnly`) its cells, the tooltip of the filled cell under the
  // cursor and the selection by a press on one. A null block closes the
  // menu ("Wylaczam bo !inv").
  void DrawInventoryGrid(float centreX, InventoryBlock* block, int* selected, float* left, float* right, float* top,
                         float* bottom, bool layoutOnly);

  // The user interface's standard colours (0xAARRGGBB).
  uint32_t m_nShadowColor = 0xFF1E2225;
  uint32_t m_nTextColor = 0xFFFFFFFF;
  uint32_t m_nHighlightColor = 0xFFECBF1A;

  bool m_bActive = false;
  bool m_bMenuScene = false;  // the open menu shows the world: the far shadows are drawn every frame
  MenuPage m_nPage = 0;
  MenuPage m_nRequestedPage = -1;
  MenuPage m_nPreviousPage = -1;  // the page before the last setup; -1 after opening
  bool m_bKeepTimer = false;
  float m_fPageTimer = 0.0f;
  float m_fPageAge = 0.0f;
  float m_fTimeOpen = 0.0f;
  float m_fTimeClosed = 0.0f;  // seconds since the menu was last closed; 0 while open
  float m_fFrameTime = 0.0f;
  float m_fKeptTimeSpeed = 1.0f;
  bool m_bMainPageMode = true;
  bool m_bMapMode = false;    // the map page shows the map
  int32_t m_nMapFilter = -1;  // -1 all, 1 fields, 2 places, 3 quests and job offers, 4 vehicles, 6 bus stops
  StrObject* m_hChosenVehicle = nullptr;  // chosen on the map page, entered next frame
  StrObject* m_hChosenBusStop = nullptr;
  QuestRecord* m_pQuestAtOpening = nullptr;  // its banner shows at close when the selection changed
  math::Float3 m_vPlayerPosition;            // where the map page starts
  InventoryBlock* m_pTradePartner = nullptr;
  bool m_bTradePrices = false, m_bTradeGift = false;
  Postac* m_pTradeVillager = nullptr;

  // --- input ---
  bool m_bButton = false, m_bButtonBefore = false, m_bButtonLatch = false;
  float m_fCursorX = 0.0f, m_fCursorY = 0.0f;
  bool m_bShift = false, m_bCapsLock = false;
  int32_t m_nEdited = -1;  // the item being edited, -1 none
  int32_t m_nEditCursor = 0;
  int32_t m_nInputDevice = 0;
  float m_fDeviceIconTimer = 0.0f;
  bool m_bMapExitLatch = false;

  // --- sliders and the tooltip ---
  MenuSlider m_Sliders[kMaxSliders];
  int32_t m_nSliders = 0;
  char m_szTooltip[kTooltipLines][64] = {};
  float m_fTooltipScale[kTooltipLines] = {};
  bool m_bTooltipIndent[kTooltipLines] = {};
  char m_szTooltipLeft[64] = {}, m_szTooltipRight[64] = {};
  int32_t m_nTooltipIcon = 0;
  int32_t m_nTooltipLines = 0;

  char m_szOK[64] = {}, m_szCancel[64] = {};
  // What the screen showed when the menu opened; saves keep it as their
  // thumbnail.
  ScreenGrab m_ScreenGrab;

  // --- the load and save pages ---
  bool m_bDeleteFromSavePage = false;
  int32_t m_nIntegrityCountdown = 0;
  bool m_bIntegrityResult = false;
  char m_szIntegrityResult[64] = {};
  float m_fIntegrityTimer = 0.0f;
  ERect m_Thumbnail;

  // --- the settings pages ---
  int32_t m_nPendingWidth = 0, m_nPendingHeight = 0;  // the display mode chosen, used at the next start
  int32_t m_nDisplayMode = 0;
  float m_fAppliedQuality = -1.0f;
  int32_t m_nControlsDevice = -1;  // the controls page's device kind, -1 until drawn
  bool m_bCapturing = false, m_bCaptureWaitRelease = false, m_bCaptureHeldButton = false;
  int32_t m_nCaptureRow = -1;
  int32_t m_KeptBindings[388] = {};  // the bindings as the controls page opened

  // Names by crop kind 0..10 and the nine others (">OR..").
  char m_szCropNames[11][64] = {};
  char m_szCropNames2[11][64] = {};
  char m_szOtherNames[9][64] = {};

  // --- the place pages (ui/menu_shops.h) ---
  float m_fQuantity[8] = {};           // the agricultural store's sliders, 0 at each setup
  bool m_bPaintable = false;           // the fuel tank page's vehicle takes a colour
  int32_t m_nTradeSlot[2] = {-1, -1};  // the exchange's selected slots: the player's side, the partner's
  float m_fTradeSlider[2] = {};
  int32_t m_nTradeCount[2] = {};  // what a press would give and take
  float m_fSaleValue = 0.0f, m_fPurchaseCost = 0.0f;
  bool m_bTradeLatch = false;  // each press moves items once
  int32_t m_nSaleField = -1;   // the neighbour's field on sale, and its price
  float m_fFieldPrice = 0.0f;
  ERect m_AnimalIcons[2];  // hen, cow

  // --- the map page ---
  static constexpr int32_t kMaxMapMarkers = 511;
  static constexpr int32_t kNoMapMarker = 512;
  bool m_bMapUnderMenu = false;  // the menu draws the map first
  bool m_bMapQuestLayer = true;  // the quests and job offers are drawn
  math::Float3 m_MapMarkers[kMaxMapMarkers];
  int32_t m_nMapMarkers = 0;
  int32_t m_nSelectedMapMarker = kNoMapMarker;
  math::Float3 m_vMapCursor;   // the pad's, a world point
  math::Float3 m_vMapPointer;  // the mouse pointer's world point
  bool m_bPointerOnMap = false;
  bool m_bMapDrag = false;
  float m_fMapDragX = 0.0f, m_fMapDragY = 0.0f;
  double m_dMapWheel = 0.0;
  float m_fMapZoomTimer = 0.0f, m_fMapPanelTimer = 0.0f;
  int32_t m_nQuestListIndex = 0;
  int32_t m_nListedQuests = 0;
  float m_fQuestPanelBottom = 0.0f;
  bool m_bMapRightLatch = false;
  ERect m_MapRect;  // the map's area, and the target's rectangle when drawn

  // --- rectangles (LoadTextures) ---
  ERect m_Background, m_MainPanel, m_DeviceIcons[3], m_ItemSlot, m_ItemSlotSelected, m_Corners[4], m_Cursor, m_White;
  bool m_bTexturesLoaded = false;
  void LoadTextures();
  void ReleaseTextures();

 private:
  void UpdateCursor();
  void DragSlider();
  void DispatchClick();
  void EditTextKey(uint32_t virtualKey);
  void FadeInItems();
  // On the map page: the map or menu command newly down closes the menu.
  void CheckMapExitKey();
  float TextFactor() const { return m_bMainPageMode ? 1.0f : 0.8f; }

  // The pages (ui/menu_pages.cpp): setup, click and the drawing before the
  // items, and the frames drawn with the items.
  void SetupPage(MenuPage page);
  void ClickPage(MenuPage page, int id);
  void DrawPageOverlay(MenuPage page);
  void DrawPageFrames(MenuPage page);
  void UpdateIntegrityCheck();
  void DrawMainPageNotes();
  void ShowCurrentThumbnail();
  void SelectSlotUnderCursor();
  void DrawSlotList(bool loadPage);
  void DrawDeletePage();
  void ShowItemTooltip(const ItemDef& item);
  // The settings pages (ui/menu_settings.cpp).
  void SetupSettingsPage(MenuPage page);
  void ClickSettingsPage(MenuPage page, int id);
  void UpdateOptionsSliders();
  void DrawControlsPage();
  void CaptureKey(int command);
  void ResetPendingResolution();

  // The map page's parts (ui/menu_map.cpp).
  void StepMapCursor(bool alongX, float sign);
  void LayOutMapRect();
  void DrawMapHeader();
  void UpdateMapMarker();
  void DrawQuestPanel(bool click);
  void DrawMapFilterBoxes();
  void SetMapFilter(int32_t filter);
  void FillMapTooltip();
  bool AddQuestTooltip();
  void AddFieldTooltip(const math::Float3& point);
  // The statistics page (ui/menu_statistics.cpp).
  void SetupStatisticsPage();
  void DrawStatisticsPage();

  // Drawing (ui/menu_render.cpp).
  void DrawBackground();
  void RenderItems();
  void RenderSliders();

  std::vector<MenuItem> m_Items;  // in order of creation
  int32_t m_nHovered = -1, m_nPressed = -1;
};

extern EMenu Menu;

// One line of the statistics page: a heading (yellow) or a line, in the
// left or the right column; a gap is half a line of space.
struct StatisticsLine {
  std::string text;
  uint32_t colour = 0;
  bool bHeading = false;
  bool bRight = false;
  bool bGap = false;
};
// The page's lines over the farm's state, top to bottom, left column first.
std::vector<StatisticsLine> CollectStatisticsLines();

// --- drawing, between ERect::Begin2D and ERect::End2D; pixels ---
// The rectangle (the shared one for null) over the box in the colour.
void DrawMenuRect(float left, float top, float right, float bottom, uint32_t colour, ERect* rect = nullptr);
// The shared rectangle with the texture record bound; nothing for null.
void DrawMenuTexture(float left, float top, float right, float bottom, uint32_t colour, ERect* texture);
// A renderer texture (by handle) over the box; nothing for handle 0.
void DrawMenuIcon(float left, float top, float right, float bottom, uint32_t colour, int32_t texture);
// A panel: body, a title bar (or a top border), side borders and an accent
// bottom edge with its corner pieces; `inset` keeps the borders inside.
void DrawMenuFrame(float left, float top, float right, float bottom, const char* title, float scale, uint32_t colour,
                   bool inset);

// Draws a picture over the whole back buffer, in a 2D group of its own. The
// picture is the 16:9 band of its square texture (rows 0.21875 to 0.78125),
// cropped at the sides on screens narrower than 16:9.
void DrawFullScreenRect(ERect* rect);
