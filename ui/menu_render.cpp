// The menu's drawing: the background, the page's overlay, the items, the
// sliders, the cursor and the tooltip, and the drawing operations the pages
// and the HUD use.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/color.h"
#include "engine/engine.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/renderer.h"
#include "ui/auto_map.h"
#include "ui/menu.h"

namespace {

// Draws the active menu in layers, from back to front, and offers the rectangle, frame and icon
// operations that the pages build on. Render starts with the map or background, then lets the page
// draw its overlay, then the frames, items and sliders, and ends with the cursor and tooltip.
// Plain shapes share one white rectangle that is repositioned and recoloured for each use, so
// nothing set on it lasts beyond a call. Tooltip lines are collected beforehand through the
// setters and measured and placed at drawing time.
constexpr uint32_t kShadow = 0x82000000;
constexpr const char* kVersionText = "ver 0.72, 2018 04 10";

float ScaleY() { return g_D3DMain.ScaleY; }

}  // namespace

void DrawMenuRect(float left, float top, float right, float bottom, uint32_t colour, ERect* rect) {
  // A rectangle without a texture (never loaded, or its load refused) is drawn plain.
  if (!rect || !rect->IsInit()) rect = &Menu.m_White;
  // Position and colour are set on the caller's rectangle and stay there, so a shared one such as
  // a corner must be given both on each use, as happens here.
  rect->SetPosition(left, top, right, bottom);
  rect->SetColor(colour);
  rect->Render(true);
}

void DrawMenuTexture(float left, float top, float right, float bottom, uint32_t colour, ERect* texture) {
  // Unlike DrawMenuRect, this draws nothing when the texture is missing, so an absent cursor or
  // icon doesn't turn into a solid block.
  if (!texture || !texture->IsInit()) return;
  DrawMenuRect(left, top, right, bottom, colour, texture);
}

void DrawMenuIcon(float left, float top, float right, float bottom, uint32_t colour, int32_t texture) {
  // Texture 0 means no icon.
  if (!texture || !Menu.m_White.IsInit()) return;
  Renderer.BindTexture(g_D3DMain.g_pImmediateContext, 0, texture);
  Menu.m_White.SetPosition(left, top, right, bottom);
  Menu.m_White.SetColor(colour);
  // Passes false where DrawMenuRect passes true, because the texture to use has just been bound by
  // hand.
  Menu.m_White.Render(false);
}

void DrawMenuFrame(float left, float top, float right, float bottom, const char* title, float scale, uint32_t colour,
                   bool inset) {
  // The border normally lies outside the given rectangle. At scale 2 with ScaleY 1 it is 12 wide
  // and the title bar 48 high, so a frame whose top is 100 has its bar from 52 to 100. Inset
  // shrinks the rectangle first, so that border and bar end up inside it.
  const float b = 6.0f * scale * ScaleY(), titleHeight = 24.0f * scale * ScaleY();
  // A null title and an empty one are treated alike: the frame gets a thin top border instead of
  // the bar.
  const bool titled = title && *title;
  if (inset) {
    right -= b;
    bottom -= b;
    top += titled ? titleHeight : b;
    left += b;
  }
  const uint32_t body = LerpColor(colour, 0xff000000, 0.2f);
  DrawMenuRect(left, top, right, bottom, body);
  if (titled) {
    DrawMenuRect(left - b, top - titleHeight, right + b, top, colour);
    Font.DrawText(title, 0xffffffff, 18.0f * scale, 5, false, false, left + 10.0f, top - titleHeight + 4.0f * scale * ScaleY());
  } else {
    DrawMenuRect(left - b, top - b, right + b, top, colour);
  }
  DrawMenuRect(left - b, top, left, bottom, colour);
  DrawMenuRect(right, top, right + b, bottom, colour);
  DrawMenuRect(left, bottom, right, bottom + b, Menu.m_nHighlightColor);
  // The lower corners use their own textures; if one isn't loaded, DrawMenuRect fills the corner
  // with a plain square.
  DrawMenuRect(left - b, bottom, left, bottom + b, Menu.m_nHighlightColor, &Menu.m_Corners[3]);
  DrawMenuRect(right, bottom, right + b, bottom + b, Menu.m_nHighlightColor, &Menu.m_Corners[2]);
}

void DrawFullScreenRect(ERect* rect) {
  if (!rect) return;
  // The band is 0.5625 of the texture's height, or 9/16, so on a square texture it holds a 16:9
  // picture.
  constexpr float kBandTop = 0.21875f, kBandBottom = 0.78125f;
  const float width = static_cast<float>(g_D3DMain.ScreenWidth);
  const float height = static_cast<float>(g_D3DMain.ScreenHeight);
  const float aspect = width / height;
  // Trims the sides to keep proportions on narrower screens. At 4:3 the crop is 0.21875 - 0.3333 *
  // 0.28125 = 0.125, leaving 0.75 of the width, and 0.75 / 0.5625 is 4:3 again. At 16:9 it reaches
  // 0, and wider screens stretch the full width.
  const float crop = aspect <= 16.0f / 9.0f ? kBandTop - (aspect - 1.0f) * 0.28125f : 0.0f;
  rect->SetQuad(0, 0, width, 0, width, height, 0, height, crop, 1.0f - crop, kBandTop, kBandBottom);
  ERect::Begin2D();
  rect->Render(true);
  ERect::End2D();
}

void EMenu::Render() {
  if (!m_bActive) return;
  if (m_bMapUnderMenu) PAutoMap.Render();
  // Opens and closes its own 2D section, so it has to come before the Begin2D below.
  DrawBackground();
  ERect::Begin2D();
  if (m_fDeviceIconTimer > 0.0f) {
    const float size = 64.0f * ScaleY(), left = 10.0f * g_D3DMain.ScaleX, bottom = 758.0f * ScaleY();
    // The clamp keeps the device number within the three icons.
    ERect* icon = &m_DeviceIcons[std::clamp(m_nInputDevice, 0, 2)];
    const float shift = 2.0f * ScaleY();
    DrawMenuTexture(left + shift, bottom - size + shift, left + size + shift, bottom + shift, m_nShadowColor, icon);
    DrawMenuTexture(left, bottom - size, left + size, bottom, 0xffffffff, icon);
  }
  DrawPageOverlay(m_nPage);
  // Tested again because the page's overlay may have closed the menu.
  if (m_bActive) RenderItems();
  // On the map page input device 1 gets no cursor; DrawTooltip makes the same exception and
  // doesn't place the tooltip by the cursor there.
  if (m_bActive && !(m_nPage == kMapPage && m_nInputDevice == 1)) {
    const float size = 32.0f * ScaleY();
    DrawMenuTexture(m_fCursorX, m_fCursorY, m_fCursorX + size, m_fCursorY + size, 0xffffffff, &m_Cursor);
  }
  if (m_nTooltipLines > 0) DrawTooltip();
  ERect::End2D();
}

void EMenu::DrawBackground() {
  if (!Engine.m_bWorldLoaded && m_Background.IsInit()) DrawFullScreenRect(&m_Background);
}

void EMenu::RenderItems() {
  DrawPageFrames(m_nPage);
  const float sx = g_D3DMain.ScaleX, sy = ScaleY();
  // The underline is as wide as the text plus a margin, not as the item, so its left edge has to
  // follow the text's alignment.
  if (const MenuItem* hovered = HoveredItem()) {
    const float width = Font.MeasureText(18.0f * hovered->fScale, hovered->szText, 4) + 10.0f * sx;
    float left = hovered->fLeft;
    if (hovered->bCentred)
      left = (hovered->fLeft + hovered->fRight - width) * 0.5f;
    else if (hovered->bRightAligned)
      left = hovered->fRight - width;
    const float bar = 4.0f * sy, shift = 2.0f * sy;
    DrawMenuRect(left + shift, hovered->fBottom - bar + shift, left + width + shift, hovered->fBottom + shift, kShadow);
    DrawMenuRect(left, hovered->fBottom - bar, left + width, hovered->fBottom, m_nHighlightColor);
  }
  const bool anyPressed = m_nPressed >= 0;
  for (size_t i = 0; i < m_Items.size(); ++i) {
    const MenuItem& item = m_Items[i];
    // Once another page is requested, items with a negative fade group disappear at once, while
    // those of group 0 and up are still drawn.
    if (m_nRequestedPage >= 0 && item.nFadeGroup < 0) continue;
    const float size = 18.0f * item.fScale;
    if (item.bHidden) {
      Font.DrawText(item.szText, kHiddenColour, size, 4, item.bCentred, item.bRightAligned, item.fX, item.fY);
      continue;
    }
    if (item.nKind == MENU_LABEL) {
      // An override of 0 means none, so the menu's text colour applies.
      uint32_t colour = item.dwColourOverride ? item.dwColourOverride : m_nTextColor;
      if (!m_bMainPageMode && item.nFadeGroup < 0 && !item.dwColourOverride)
        colour = LerpColor(kPaleLabelColour, 0xff808080, 0.5f);
      Font.DrawText(item.szText, colour | 0xff000000, size, 4, item.bCentred, item.bRightAligned, item.fX, item.fY);
    } else if (item.nKind == MENU_BUTTON) {
      const bool hovered = static_cast<int32_t>(i) == m_nHovered;
      uint32_t colour = item.dwColourOverride ? item.dwColourOverride : m_nTextColor;
      // Later tests win: the hover colour replaces the base colour, and a pressed button is
      // highlighted even if it has a hover colour of its own.
      if (hovered) colour = item.bCustomHover ? item.dwHoverColour : m_nHighlightColor;
      if (static_cast<int32_t>(i) == m_nPressed) colour = m_nHighlightColor;
      if (!m_bMainPageMode && item.nFadeGroup < 0 && !hovered && anyPressed) colour = m_nHighlightColor;
      Font.DrawText(item.szText, kShadow, size, 5, item.bCentred, item.bRightAligned, item.fX + 2.0f * sx,
                    item.fY + 2.0f * sy);
      Font.DrawText(item.szText, colour | 0xff000000, size, 5, item.bCentred, item.bRightAligned, item.fX, item.fY);
    } else {
      char text[132];
      const bool edited = static_cast<int32_t>(i) == m_nEdited;
      // Limits the edit cursor to the text, so the split below can't run past its end. The
      // negative case is removed before the cast, which would otherwise turn it into a huge
      // number. With "Base" and cursor 2 the field shows "Ba|se".
      const size_t at = std::min(static_cast<size_t>(std::max(m_nEditCursor, 0)), std::strlen(item.szText));
      if (edited)
        std::snprintf(text, sizeof text, "%.*s|%s", static_cast<int>(at), item.szText, item.szText + at);
      else
        std::snprintf(text, sizeof text, "%s", item.szText);
      Font.DrawText(text, m_nHighlightColor, 18.0f, 5, item.bCentred, item.bRightAligned, item.fX, item.fY);
    }
  }
  if (!m_bMapUnderMenu) {
    const float x = 16.0f * sx, y = 750.0f * sy;
    Font.DrawText(kVersionText, 0xc0000000, 10.0f, 4, false, false, x + 1.0f, y + 1.0f);
    Font.DrawText(kVersionText, m_nHighlightColor, 10.0f, 4, false, false, x, y);
  }
  RenderSliders();
}

void EMenu::RenderSliders() {
  for (int i = 0; i < m_nSliders; ++i) {
    const MenuSlider& s = m_Sliders[i];
    if (s.bHidden) continue;
    DrawMenuRect(s.fLeft, s.fTop, s.fLeft + s.fWidth, s.fTop + s.fHeight, m_nShadowColor);
    // A slider without a value is drawn empty. The clamp affects the drawing alone: a value of
    // 0.25 fills 50 of a width of 200, and one above 1 fills the bar without being changed.
    const float value = s.pValue ? std::clamp(*s.pValue, 0.0f, 1.0f) : 0.0f;
    DrawMenuRect(s.fLeft, s.fTop, s.fLeft + value * s.fWidth, s.fTop + s.fHeight, m_nHighlightColor);
    const float x = s.fLeft + s.fWidth * 0.5f, y = s.fTop + (s.fHeight - 18.0f * ScaleY()) * 0.5f;
    Font.DrawText(s.szLabel, 0x80000000, 18.0f, 4, true, false, x + 2.0f, y + 2.0f);
    Font.DrawText(s.szLabel, m_nTextColor, 18.0f, 4, true, false, x, y);
  }
}

// --- the tooltip ---

void EMenu::ClearTooltip() {
  // A count of zero is enough to drop the lines, as the texts are overwritten when new ones are
  // added. The headers and icon have no count and must be reset themselves.
  m_nTooltipLines = 0;
  m_szTooltipLeft[0] = m_szTooltipRight[0] = 0;
  m_nTooltipIcon = 0;
}

void EMenu::AddTooltipLine(float scale, const char* text, bool indent) {
  // Lines beyond the limit are dropped without notice.
  if (m_nTooltipLines >= kTooltipLines) return;
  std::snprintf(m_szTooltip[m_nTooltipLines], sizeof m_szTooltip[0], "%s", text ? text : "");
  m_fTooltipScale[m_nTooltipLines] = scale;
  m_bTooltipIndent[m_nTooltipLines] = indent;
  ++m_nTooltipLines;
}

void EMenu::SetTooltipHeaderLeft(const char* text) {
  // A header doesn't bring up the tooltip by itself; at least one line is needed too.
  std::snprintf(m_szTooltipLeft, sizeof m_szTooltipLeft, "%s", text ? text : "");
}
void EMenu::SetTooltipHeaderRight(const char* text) {
  std::snprintf(m_szTooltipRight, sizeof m_szTooltipRight, "%s", text ? text : "");
}
void EMenu::SetTooltipIcon(int textureSlot) { m_nTooltipIcon = textureSlot; }

void EMenu::DrawTooltip() {
  if (m_nTooltipLines <= 0) return;
  const float sy = ScaleY();
  const float hh = (m_szTooltipLeft[0] || m_szTooltipRight[0]) ? 35.0f : 0.0f;
  const bool icon = m_nTooltipIcon != 0;
  // Where full-width lines begin, in units below the top: under the header, or under the 100-unit
  // icon if there is one. With both it is 10 + 35 + 100 = 145.
  const float ls = icon ? 10.0f + hh + 100.0f : hh;
  float height = ls;
  float width = 128.0f;
  for (int i = 0; i < m_nTooltipLines; ++i) {
    // The flags are corrected in place, because the drawing loop below reads them again. Without
    // an icon there is nothing to indent beside.
    if (!icon) m_bTooltipIndent[i] = false;
    if (m_bTooltipIndent[i] && height > ls + hh) m_bTooltipIndent[i] = false;
    // Lines beside the icon add no height, since the icon's space is already counted.
    if (!m_bTooltipIndent[i]) height += 20.0f * m_fTooltipScale[i];
    // The text is measured in pixels; dividing by the scale gives the units that width and height
    // are kept in.
    float w = Font.MeasureText(14.0f * m_fTooltipScale[i], m_szTooltip[i], 5) / sy;
    if (m_bTooltipIndent[i]) w += ls;
    width = std::max(width, w);
  }
  if (icon) height += 10.0f;
  const float screenW = static_cast<float>(g_D3DMain.ScreenWidth), screenH = static_cast<float>(g_D3DMain.ScreenHeight);
  float left = std::min(m_fCursorX - 12.0f * sy, screenW - width * sy);
  float top = m_fCursorY - (height + 18.0f) * sy;
  // The tooltip goes above the cursor unless fewer than 30 units would remain over it. At scale 1
  // and height 100, a cursor at 200 puts the top at 82, while one at 140 gives 140 - 148 = -8, so
  // the top moves to 182, clear of the 32-unit cursor.
  if (m_fCursorY - (height + 48.0f) * sy < 0.0f) top = m_fCursorY + 42.0f * sy;
  if (m_nPage == kMapPage && m_nInputDevice == 1) {
    left = (screenW - width * sy) * 0.5f;
    top = screenH - (80.0f + height) * sy;
  }
  const float right = left + width * sy, bottom = top + height * sy, b = 6.0f * sy;
  DrawMenuRect(left - b, top - b, right + b, top, kPanelColour);
  DrawMenuRect(left - b, top, right + b, bottom, kPanelColour);
  DrawMenuRect(left, bottom, right, bottom + b, m_nHighlightColor);
  DrawMenuRect(left - b, bottom, left, bottom + b, m_nHighlightColor, &m_Corners[3]);
  DrawMenuRect(right, bottom, right + b, bottom + b, m_nHighlightColor, &m_Corners[2]);
  if (icon) DrawMenuIcon(left + 2.0f * sy, top + (hh + 2.0f) * sy, left + 102.0f * sy, top + (hh + 102.0f) * sy,
                         0xffffffff, m_nTooltipIcon);
  Font.DrawText(m_szTooltipLeft, m_nTextColor, 21.0f, 4, false, false, left + 2.0f * sy, top);
  Font.DrawText(m_szTooltipRight, m_nTextColor, 21.0f, 4, false, true, right - 2.0f * sy, top);
  float y = top + (hh - 2.0f) * sy;
  for (int i = 0; i < m_nTooltipLines; ++i) {
    const bool indent = m_bTooltipIndent[i];
    // The first full-width line drops below the icon if the lines beside it ended higher; after
    // that the lines simply follow one another.
    if (!indent) y = std::max(y, top + ls * sy);
    Font.DrawText(m_szTooltip[i], m_nTextColor, 14.0f * m_fTooltipScale[i], 4, false, false,
                  left + (indent ? 118.0f * sy : 0.0f), y);
    y += 20.0f * m_fTooltipScale[i] * sy;
  }
}
