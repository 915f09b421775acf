#include "player/items.h"

#include <cstdlib>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/core/text_reader.h"
#include "render/renderer.h"

CItemMgr ItemMgr;

namespace {

constexpr size_t kItemLineLength = 512;

// The text of ">" + the line's first value, cut to the field.
void CopyKeyText(char* field, size_t capacity, const char* line) {
  const std::string key = ">" + GetWord(line, 1);
  CopyLeft(field, TextMgr.GetText(key.c_str()), capacity - 1);
}

// A flag line: the flag is set, whatever follows on the line.
struct FlagKeyword {
  const char* keyword;
  uint8_t ItemDef::* flag;
};
constexpr FlagKeyword kFlags[] = {{"motorsense", &ItemDef::bMotorsense},
                                  {"fishingrod", &ItemDef::bFishingrod},
                                  {"chainsaw", &ItemDef::bChainsaw},
                                  {"beer", &ItemDef::bBeer},
                                  {"drink", &ItemDef::bDrink}};

// One line of an item's record.
void ReadItemLine(ItemDef& item, const char* line) {
  if (IsKeyword(line, "title")) {
    CopyKeyText(item.szTitle, sizeof item.szTitle, line);
    item.szTitle[0] = ToUpperChar(item.szTitle[0]);
  } else if (IsKeyword(line, "description")) {
    CopyKeyText(item.szDescription, sizeof item.szDescription, line);
  } else if (IsKeyword(line, "icon")) {
    item.nIcon = Renderer.AddTexture(GetWord(line, 1).c_str(), false);
  } else if (IsKeyword(line, "price")) {
    item.fPrice = GetWordFloat(line, 1);
  } else if (IsKeyword(line, "food")) {
    item.fFood = GetWordFloat(line, 1);
  } else if (IsKeyword(line, "fondness")) {
    item.nFondness = static_cast<int32_t>(std::strtol(GetWord(line, 1).c_str(), nullptr, 10));
  } else {
    for (const FlagKeyword& f : kFlags)
      if (IsKeyword(line, f.keyword)) item.*f.flag = 1;
  }
}

}  // namespace

void CItemMgr::Load() {
  Reset();
  if (!FileMgr.OpenTextFile("GameData", "scripts\\items.txt")) return;
  ItemDef* current = nullptr;  // the newest record; null before the first and after a refused one
  char line[kItemLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kItemLineLength);
    if (IsKeyword(line, "item")) {
      // A record needs its name: an "item" line without one starts none,
      // and the lines after it are ignored up to the next record.
      if (GetWord(line, 1).empty()) {
        current = nullptr;
        continue;
      }
      // A 257th record would be written past the table.
      if (m_nItems >= MAX_ITEMS) {
        Console.Print("MAX_ITEMS EXCEEDED!");
        current = nullptr;
        continue;
      }
      current = &m_Items[m_nItems++];
      GetWordInto(current->szName, line, 1);
      current->nId = HashName(current->szName);
    } else if (current) {
      ReadItemLine(*current, line);
    }
  }
  FileMgr.CloseTextFile();
  Console.PrintStrInt("Item descriptions read: ", m_nItems);
}

void CItemMgr::Reset() {
  for (ItemDef& item : m_Items) item = ItemDef{};
  m_nItems = 0;
}

const ItemDef* CItemMgr::FindItem(const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < m_nItems; ++i)
    if (CompareNoCase(m_Items[i].szName, name) == 0) return &m_Items[i];
  return nullptr;
}

const ItemDef* CItemMgr::FindItemById(uint32_t id) const {
  for (int32_t i = 0; i < m_nItems; ++i)
    if (m_Items[i].nId == id) return &m_Items[i];
  return nullptr;
}
