#pragma once
// The menu system.
#include <cstdint>
#include <vector>

// A copy of the screen: RGB, row by row.
struct ScreenGrab {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

class ERect;
struct InventoryBlock;
struct Postac;

class EMenu {
 public:
  static constexpr int kKeyPage = 5;
  static constexpr int kMapPage = 80;

  void LoadTexts();
  void ReleaseScreenGrab();
  // Opens the menu at a page.
  void On(int page);
  void Off();
  void OnKey(uint32_t virtualKey);
  void Update();
  // The open menu's pages, over whatever the frame drew.
  void Render();
  void OnEnterWorld();
  void OnLeaveWorld();
  // The window was resized or got the focus while the menu is open: the
  // mouse and the keyboard are taken again.
  void OnWindowActivate();
  // The key preset in use (0 keyboard and mouse, 1 pad, 2 controller), for
  // the key page and the key hints.
  void SetInputDevice(int preset) { m_nInputDevice = preset; }
  // The exchange page's partner: an inventory and the villager who owns it
  // (null for a chest or a storage).
  void SetTradePartner(InventoryBlock* inventory, Postac* villager);
  // The map page: the markers of the current filter, the cursor snapped to
  // the nearest of them and the view centred on it.
  void CollectMapMarkers();
  void SnapToNearestMapMarker();
  void CenterMapOnCursor();

  // The user interface's standard colours (0xAARRGGBB).
  uint32_t m_nShadowColor = 0xFF1E2225;
  uint32_t m_nTextColor = 0xFFFFFFFF;
  uint32_t m_nHighlightColor = 0xFFECBF1A;

  bool m_bMenuActive = false;
  bool m_bMenuScene = false;  // the open menu shows the world: the far shadows are drawn every frame
  int32_t m_nPage = 0;
  float m_fTimeClosed = 0.0f;  // seconds since the menu was last closed; 0 while open
  bool m_bMapMode = false;     // the map page shows the map
  int32_t m_nMapFilter = -1;   // -1 all markers, 6 bus stops
  InventoryBlock* m_pTradePartner = nullptr;
  Postac* m_pTradeVillager = nullptr;
  bool m_bShift = false;
  int32_t m_nInputDevice = 0;
  // What the screen showed when the menu opened; saves keep it as their
  // thumbnail.
  ScreenGrab m_ScreenGrab;
  static constexpr uint32_t kTextColour = 0xFFFFFFFF;
};

extern EMenu Menu;

// Draws a picture over the whole back buffer, in a 2D group of its own. The
// picture is the 16:9 band of its square texture (rows 0.21875 to 0.78125),
// cropped at the sides on screens narrower than 16:9.
void DrawFullScreenRect(ERect* rect);
