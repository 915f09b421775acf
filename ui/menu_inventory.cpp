// The 5 x 6 item grid of an inventory block (the exchange page, the
// player's inventory view): its cells, the items' icons and counts, the
// tooltip of the item under the cursor, and the selection by a press.
#include <cstdio>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "player/inventory.h"
#include "player/items.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "ui/menu.h"

namespace {

// The 30 cells are numbered row by row: slot 7 is column 2, row 1. That number also indexes the
// block's ids and counts.
constexpr int kColumns = 5, kRows = 6;
constexpr float kCell = 58, kGap = 4, kFirstRow = 124;
constexpr int kDescriptionWidth = 48, kDescriptionLines = 10;

// Sizes use the vertical scale across as well, which keeps the cells square on wide screens.
float V(float n) { return n * g_D3DMain.ScaleY; }

}  // namespace

void EMenu::DrawInventoryGrid(float centreX, InventoryBlock* block, int* selected, float* left, float* right, float* top,
                              float* bottom, bool layoutOnly) {
  // Two and a half cells plus 8, half of the four 4-unit gaps: 153 units each way.
  const float half = V(kCell * 2.5f + 8);
  *left = centreX - half;
  *right = centreX + half;
  *top = V(110);
  *bottom = V(kGap * 5 + kCell * kRows + 120);
  // The bounds are already written here, so a layout pass gets them even for a null block and
  // never closes the menu.
  if (layoutOnly) return;
  if (!block) {
    Console.Printf("Wylaczam bo !inv");
    return Off();
  }
  const float gapX = kGap * g_D3DMain.ScaleX, cell = V(kCell), shift = V(2);
  DrawMenuRect(*left - V(4) - V(8) + shift, V(90) + shift, *left - V(8) + shift, *bottom + V(10) + shift, kPanelColour);
  DrawMenuRect(*left - V(4) - V(8), V(90), *left - V(8), *bottom + V(10), m_nHighlightColor);
  Font.DrawText(block->ownerName, kPanelColour, 24.0f, 4, false, false, *left + shift, V(84) + shift);
  Font.DrawText(block->ownerName, m_nTextColor, 24.0f, 4, false, false, *left, V(84));
  // The range test comes first because it guards the index into counts. A slot emptied since the
  // last frame loses its selection; a negative value already means none.
  if (*selected >= 0 && (*selected >= CInventory::kSlots || block->items.counts[*selected] == 0)) *selected = -1;

  for (int slot = 0; slot < kColumns * kRows; ++slot) {
    const float x = *left + static_cast<float>(slot % kColumns) * (cell + gapX);
    const float y = V(kFirstRow) + static_cast<float>(slot / kColumns) * (cell + V(kGap));
    const bool chosen = slot == *selected;
    if (chosen) {
      DrawMenuRect(x, y, x + cell, y + cell, kSelectionColour);
      DrawMenuTexture(x, y, x + cell, y + cell, 0xffffffff, &m_ItemSlotSelected);
    } else {
      DrawMenuRect(x, y, x + cell, y + cell, kPanelColour, &m_ItemSlot);
    }
    const uint32_t count = block->items.counts[slot];
    const ItemDef* item = count ? ItemMgr.FindItemById(block->items.ids[slot]) : nullptr;
    // Empty slots and ids without a definition stop here, so they show a bare cell and can be
    // neither selected nor described.
    if (!item) continue;
    DrawMenuIcon(x, y, x + cell, y + cell, 0xffffffff, item->nIcon);
    if (count > 1) {
      char text[16];
      std::snprintf(text, sizeof text, "%u", count);
      Font.DrawText(text, m_nTextColor, 12.0f, 4, false, true, x + cell - V(3), y + cell - V(16));
    }
    // The right and bottom edges are excluded and the gaps belong to no cell.
    const bool under = m_fCursorX >= x && m_fCursorX < x + cell && m_fCursorY >= y && m_fCursorY < y + cell;
    if (!under) continue;
    // The button state is tested, not its change, so the selection follows the cursor while it is
    // down. The cell's highlight was drawn above and changes on the next frame.
    if (m_bButton) *selected = slot;
    ShowItemTooltip(*item);
  }
}

// Adds at most 13 lines, within kTooltipLines: the title, ten of description, food and price.
// Wrapped rows of 48 characters also fit the 64 of a tooltip line.
void EMenu::ShowItemTooltip(const ItemDef& item) {
  if (item.szTitle[0]) AddTooltipLine(1.0f, item.szTitle, false);
  char lines[kDescriptionLines][kDescriptionWidth];
  const int count = WrapText(item.szDescription, &lines[0][0], kDescriptionWidth, kDescriptionLines);
  for (int i = 0; i < count; ++i) AddTooltipLine(1.0f, lines[i], false);
  char text[160];
  if (item.fFood > 0.01f) {
    // The cast drops the fraction: 12.9 shows as +12.
    std::snprintf(text, sizeof text, "%s +%u", TextMgr.GetText(">NT110"), static_cast<unsigned>(item.fFood));
    AddTooltipLine(1.0f, text, false);
  }
  if (m_bTradePrices && item.fPrice > 0.01f) {
    std::snprintf(text, sizeof text, "%s %.2f %s.", TextMgr.GetText(">MS57"), static_cast<double>(item.fPrice),
                  TextMgr.GetText(">MCash"));
    AddTooltipLine(1.0f, text, false);
  }
}
