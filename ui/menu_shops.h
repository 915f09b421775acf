#pragma once
// The pages the world's places open: the farm's storages, the village
// stores, the exchange, the vehicle store, the neighbour's field and the
// bale market. Each file serves its own pages through a setup, a click
// handler and the drawing before the items; ui/menu_pages.cpp routes the
// page ids to them. The shared layout and formatting helpers are here.
#include <cstdint>
#include <string>

#include "engine/object.h"
#include "ui/menu.h"

struct HTRUCK;

// The farm magazine, the farm fuel tank, the seedling storage and the cook.
void SetupStoragePage(MenuPage page);
void ClickStoragePage(MenuPage page, int id);
void DrawStoragePage(MenuPage page);
// The gas station, the agricultural store's two pages and the building store.
void SetupStorePage(MenuPage page);
void ClickStorePage(MenuPage page, int id);
void DrawStorePage(MenuPage page);
// The exchange and gift page.
void SetupExchangePage(MenuPage page);
void ClickExchangePage(MenuPage page, int id);
void DrawExchangePage(MenuPage page);
// The vehicle store.
void SetupBuyVehicleMenu(MenuPage page);
void ClickVehicleStorePage(MenuPage page, int id);
void DrawVehicleStorePage(MenuPage page);
// The neighbour's field and the bale market.
void SetupDealPage(MenuPage page);
void ClickDealPage(MenuPage page, int id);
void DrawDealPage(MenuPage page);

namespace menu_shop {

// Vertical units (also for sizes across) and horizontal units, in pixels.
float V(float n);
float H(float n);
const char* T(const char* key);
// printf into a string (an item keeps 129 characters of it).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Capitals(const char* text);

// A label left-aligned (or centred, or right-aligned) at (x, y) in pixels.
MenuItem* AddLabel(float x, const std::string& text, float y, float scale, uint32_t colour = 0);
MenuItem* AddRightLabel(float x, const std::string& text, float y, float scale);
// A framed button over the box, in pixels.
MenuItem* AddButton(const std::string& text, float left, float top, float right, float bottom, float scale,
                    bool hidden = false, uint32_t colour = 0);

// Labels and centred framed buttons stacked down the page from (x, y), in
// pixels: each label moves the next row `labelStep` down, each button its
// height and `buttonGap` more.
struct StackedRows {
  float x, y, scale, labelStep, buttonHalfWidth, buttonHeight, buttonGap;
  void Label(const std::string& text);
  void Button(const std::string& text, bool hidden);
};

// A panel titled in capitals (nothing for an empty title), in pixels.
void DrawTitledFrame(float left, float top, float right, float bottom, const char* title, float scale);
// One line of text with its shadow, in pixels; `right` ends it at x.
void DrawLine(const std::string& text, float x, float y, float size, uint32_t colour, bool right = false);
// The player's money as "<amount> <cash>." ending at x.
void DrawMoney(float x, float y, float size);
// An accent bar down the frame's left edge.
void DrawAccentBar(float left, float top, float bottom);

// The player's current vehicle (the object the player controls, when it is
// a vehicle) and its record; null on foot.
HOBJECT CurrentVehicle();
HTRUCK* CurrentTruck();
// A quantity slider snapped to its ends: below 0.009 to 0, above `top` to 1.
void SnapQuantity(float* quantity, float top);

}  // namespace menu_shop
