// The layout and formatting helpers the place pages share.
#include <cstdarg>
#include <cstdio>

#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "physics/truck.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "ui/menu_shops.h"

namespace menu_shop {

float V(float n) { return n * g_D3DMain.ScaleY; }
float H(float n) { return n * g_D3DMain.ScaleX; }
const char* T(const char* key) { return TextMgr.GetText(key); }

// The result is cut at 511 characters, since vsnprintf keeps the last byte of the buffer for the
// terminator. Arguments pass through a C varargs list, so a std::string has to go in as c_str().
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A null text gives an empty string instead of a crash in the std::string constructor.
std::string Capitals(const char* text) {
  std::string upper = text ? text : "";
  for (char& c : upper) c = ToUpperChar(c);
  return upper;
}

MenuItem* AddLabel(float x, const std::string& text, float y, float scale, uint32_t colour) {
  return Menu.AddItem(x, MENU_LABEL, text.c_str(), y, scale, false, -1, false, false, 1.0f, colour);
}

MenuItem* AddRightLabel(float x, const std::string& text, float y, float scale) {
  return Menu.AddItem(x, MENU_LABEL, text.c_str(), y, scale, false, -1, false, true, 1.0f, 0);
}

// A hidden button is still added, so the items after it keep their places; click handlers that
// work out ids from the order of adding rely on this.
MenuItem* AddButton(const std::string& text, float left, float top, float right, float bottom, float scale,
                    bool hidden, uint32_t colour) {
  return Menu.AddFramedItem(left, MENU_BUTTON, text.c_str(), top, right, bottom, scale, -1, hidden, colour);
}

void StackedRows::Label(const std::string& text) {
  AddLabel(x, text, y, scale);
  y += labelStep;
}

void StackedRows::Button(const std::string& text, bool hidden) {
  // Buttons are centred on the screen's middle, H(512), and ignore x, which places only the
  // labels.
  AddButton(text, H(512) - buttonHalfWidth, y, H(512) + buttonHalfWidth, y + buttonHeight, scale, hidden);
  y += buttonHeight + buttonGap;
}

void DrawTitledFrame(float left, float top, float right, float bottom, const char* title, float scale) {
  DrawMenuFrame(left, top, right, bottom, Capitals(title).c_str(), scale, EMenu::kPanelColour, false);
}

void DrawLine(const std::string& text, float x, float y, float size, uint32_t colour, bool right) {
  // The shadow goes first so that the text drawn over it stays readable. Both offsets use the
  // vertical scale, which keeps the shadow at 45 degrees when the two scales differ.
  Font.DrawText(text.c_str(), Menu.m_nShadowColor, size, 4, false, right, x + V(2), y + V(2));
  Font.DrawText(text.c_str(), colour, size, 4, false, right, x, y);
}

void DrawMoney(float x, float y, float size) {
  DrawLine(Format("%s %s.", FormatMoney(g_PlayerData.money).c_str(), T(">MCash")), x, y, size, Menu.m_nTextColor,
           true);
}

void DrawAccentBar(float left, float top, float bottom) {
  DrawMenuRect(left, top, left + V(4), bottom, Menu.m_nHighlightColor);
}

HOBJECT CurrentVehicle() { return Player.m_hObject && Player.m_hObject->hTruck ? Player.m_hObject : nullptr; }
HTRUCK* CurrentTruck() { return Player.m_hObject ? Player.m_hObject->hTruck : nullptr; }

// Values between the two limits stay as they are: with a top of 0.98, 0.005 becomes 0, 0.5 is kept
// and 0.99 becomes 1.
void SnapQuantity(float* quantity, float top) {
  if (*quantity < 0.009f) *quantity = 0.0f;
  if (*quantity > top) *quantity = 1.0f;
}

}  // namespace menu_shop
