// The statistics page: one framed panel of two columns over the farm's
// state (its buildings, the greenhouse, the player's condition, the
// animals and their feed on the left; the fields by crop and the stocks on
// the right). It only reads.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "people/animals.h"
#include "people/quests.h"
#include "player/action.h"
#include "player/player_data.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "ui/menu.h"
#include "world/field_mgr.h"
#include "world/greenhouse.h"

namespace {

constexpr uint32_t kGrey = 0xffa0a0a0;
constexpr float kLineStep = 18.0f;
constexpr float kHalfWidth = 310.0f * 1.7f;  // 527 units either side of the centre
constexpr float kTop = 74.0f, kBottom = 710.0f;
constexpr float kReadyShare = 0.5f;  // a field's ripe share from which it counts as ready

const char* T(const char* key) { return TextMgr.GetText(key); }
float V(float n) { return n * g_D3DMain.ScaleY; }

// A capacity's share in per cent; 0 for a capacity of 0.01 or less.
int32_t Percent(float amount, float capacity) {
  // A store without capacity would print the integer of an infinity or NaN.
  return capacity > 0.01f ? static_cast<int32_t>(amount / capacity * 100.0f) : 0;
}

// One column's lines, in order.
class Column {
 public:
  // Both columns append to one shared list, and the flag stored here tags each line with its side.
  // The list must outlive the column, which keeps only a pointer to it.
  Column(std::vector<StatisticsLine>* lines, bool right) : m_pLines(lines), m_bRight(right) {}

  void Heading(const char* text) { m_pLines->push_back({text, Menu.m_nHighlightColor, true, m_bRight, false}); }
  // The attribute counts the implicit this as argument 1, so the format is argument 3 and its
  // values start at 4. Text beyond 255 characters is cut.
  [[gnu::format(printf, 3, 4)]] void Line(uint32_t colour, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    line[0] = ToUpperChar(line[0]);
    m_pLines->push_back({line, colour, false, m_bRight, false});
  }
  // The empty text and zero colour are never drawn: the page tests bGap first and only moves down.
  void Gap() { m_pLines->push_back({"", 0, false, m_bRight, true}); }

 private:
  std::vector<StatisticsLine>* m_pLines;
  bool m_bRight;
};

const char* YesNo(bool set) { return T(set ? ">MYes" : ">MNo"); }

// Like the other section functions here, this draws nothing itself. It appends lines to the
// column, and DrawStatisticsPage puts them on the screen.
void DrawFarm(Column& c) {
  c.Heading(T(">AT157"));
  // The position in this table is also the index into m_bFarmBuildingDone, so the two orders must
  // stay in step.
  static constexpr const char* kBuildings[7] = {">NT181", ">NT182", ">NT183", ">NT184", ">NT185", ">NT186", ">NT187"};
  for (int i = 0; i < 7; ++i) {
    const bool done = Action.m_bFarmBuildingDone[i];
    c.Line(done ? Menu.m_nTextColor : kGrey, "%s: %s", T(kBuildings[i]), YesNo(done));
  }
  c.Gap();
}

void DrawGreenhouse(Column& c) {
  char heading[128];
  std::snprintf(heading, sizeof heading, "%s:", T(">NT181"));
  c.Heading(heading);
  // At most three kinds are listed, however many the greenhouse defines.
  const uint32_t kinds = std::min<uint32_t>(3, Greenhouse.m_dwTreeDefs);
  for (uint32_t kind = 0; kind < kinds; ++kind) {
    uint32_t planted = 0, ripe = 0;
    // Testing the pointer in the loop condition leaves both counts at 0 when there is no planter
    // array.
    for (uint32_t i = 0; i < Greenhouse.m_dwPlanters && Greenhouse.m_pPlanters; ++i) {
      const GrhousePlanter& p = Greenhouse.m_pPlanters[i];
      if (!p.bPlanted || p.Kind() != kind) continue;
      ++planted;
      // The comparison adds 1 or 0. Ripe plants are counted among the planted ones too, so ripe
      // never exceeds planted.
      ripe += p.stage >= kStageRipe;
    }
    c.Line(Menu.m_nTextColor, "%s: %u", Greenhouse.m_TreeDefs[kind].szName,
           static_cast<uint32_t>(std::max(0, Greenhouse.m_nHarvested[kind])));
    c.Line(ripe ? Menu.m_nHighlightColor : Menu.m_nTextColor, "%s %u. %s: %u", T(">OR22"), planted, T(">OR28"),
           ripe);
  }
  c.Gap();
}

void DrawCondition(Column& c) {
  const float v = g_PlayerData.humidity;
  // Each limit belongs to the lower band: 0.15 still gives the first text, 0.5 the third and 0.9
  // the last. The highlight below marks values outside the middle range of 0.3 to 0.7.
  const char* state = v <= 0.15f ? ">AT163" : v <= 0.3f ? ">AT164" : v <= 0.7f ? ">AT165" : v <= 0.85f ? ">AT166" : ">AT167";
  c.Line(v < 0.3f || v > 0.7f ? Menu.m_nHighlightColor : Menu.m_nTextColor, "%s %s.", T(">AT162"), T(state));
  c.Gap();
}

// A product line: the total and its unit, or "none" in grey.
void DrawProduct(Column& c, const char* key, int32_t total, const char* unit) {
  // A negative total also takes the "none" branch, so the unsigned cast never turns one into a
  // huge number.
  if (total > 0)
    c.Line(Menu.m_nHighlightColor, "%s %u %s.", T(key), static_cast<uint32_t>(total), T(unit));
  else
    c.Line(kGrey, "%s %s.", T(key), T(">MBrak"));
}

// The line is highlighted as a warning once one unit or less is left. Amount and share are both
// truncated: 250.8 of 400 prints as 250 and 62%.
void DrawFeed(Column& c, const char* key, float amount, float capacity) {
  c.Line(amount <= 1.0f ? Menu.m_nHighlightColor : Menu.m_nTextColor, "%s: %i %s (%i%%).", T(key),
         static_cast<int32_t>(amount), T(">MS28"), Percent(amount, capacity));
}

void DrawAnimals(Column& c) {
  c.Heading(T(">AT158"));
  c.Line(Animals.m_nCows ? Menu.m_nTextColor : kGrey, "%s: %u.", T(">NT10"), static_cast<uint32_t>(Animals.m_nCows));
  DrawProduct(c, ">AT160", Animals.GetMilkTotal(), ">AT161");
  DrawFeed(c, ">AT07", Animals.m_fCowHay, Animals.m_fCowHayCapacity);
  c.Line(Animals.m_nHens ? Menu.m_nTextColor : kGrey, "%s: %u.", T(">NT12"), static_cast<uint32_t>(Animals.m_nHens));
  DrawProduct(c, ">AT159", Animals.GetEggTotal(), ">MS30b");
  DrawFeed(c, ">AT08", Animals.m_fBirdFood, Animals.m_fBirdFoodCapacity);
  // Both values are held at 0 before the unsigned casts, because a negative amount would also give
  // a negative percentage.
  c.Line(Menu.m_nTextColor, "%s: %u %s (%u %%).", T(">PT05"), static_cast<uint32_t>(std::max(0.0f, Animals.m_fManure)),
         T(">MS28"), static_cast<uint32_t>(std::max(0, Percent(Animals.m_fManure, Animals.m_fManureCapacity))));
}

// m_Fields and m_FieldInfo are read with the same index: the first tells who owns a field, the
// second what grows there and how ripe it is.
void DrawFields(Column& c) {
  int32_t owned = 0;
  for (uint32_t i = 0; i < FieldMgr.m_dwFields; ++i) owned += FieldMgr.m_Fields[i].bOwned != 0;
  c.Line(Menu.m_nTextColor, "%s %i", T(">AT168"), owned);
  bool heading = false;
  uint32_t total = 0, shown = 0;
  // The limit of ten counts only kinds that have owned fields, so kinds skipped below use up no
  // place. The total covers just the kinds listed.
  for (uint32_t kind = 0; kind < kCropKinds && shown < 10; ++kind) {
    uint32_t fields = 0, ready = 0;
    for (uint32_t i = 0; i < FieldMgr.m_dwFields; ++i) {
      const FieldInfo& info = FieldMgr.m_FieldInfo[i];
      // A field belongs to a crop from a share of 0.5. One with no crop at that share is counted
      // as owned but appears under no kind, so the total can be lower than the owned count.
      if (!FieldMgr.m_Fields[i].bOwned || info.afCrop[kind] < 0.5f) continue;
      ++fields;
      ready += info.fRipe >= kReadyShare;
    }
    if (!fields) continue;
    // The heading waits for the first crop found, so a farm with nothing growing gets no empty
    // section. The total line after the loop appears regardless, then showing 0.
    if (!heading) c.Heading(T(">AT169"));
    heading = true;
    ++shown;
    total += fields;
    c.Line(Menu.m_nTextColor, "%s: %u", FieldMgr.GetCropName(static_cast<int32_t>(kind)), fields);
    c.Line(Menu.m_nTextColor, "%s %u", T(">AT170"), ready);
    c.Line(Menu.m_nTextColor, "%s: %u", T(">G43"), fields - ready);
  }
  c.Line(Menu.m_nTextColor, "%s: %u", T(">AT171"), total);
  c.Gap();
}

void DrawStorage(Column& c, const char* key, const HomeStorage& s) {
  char heading[128];
  std::snprintf(heading, sizeof heading, "%s:", T(key));
  c.Heading(heading);
  // The kind is clamped to 0..10 before the name lookup, so an out-of-range value shows the
  // nearest valid name.
  c.Line(Menu.m_nTextColor, "%s: %u %s (%u %%).", FieldMgr.GetCropName(std::clamp(s.nKind, 0, 10)),
         static_cast<uint32_t>(std::max(0.0f, s.fAmount)), T(">MS28"),
         static_cast<uint32_t>(std::max(0, Percent(s.fAmount, s.fCapacity))));
  c.Gap();
}

void DrawStocks(Column& c) {
  char heading[128];
  std::snprintf(heading, sizeof heading, "%s:", T(">MS29"));
  c.Heading(heading);
  for (int kind = 0; kind < 8; ++kind) {
    const float amount = Action.m_fSeedStock[kind];
    // Seed below one unit is left out, which also keeps the truncated amount from printing as 0:
    // 0.8 is skipped, 1.9 prints as 1.
    if (amount < 1.0f) continue;
    c.Line(Menu.m_nTextColor, "%s: %i %s.", FieldMgr.GetCropName(static_cast<int32_t>(kind)), static_cast<int32_t>(amount), T(">MS30"));
  }
  c.Line(Menu.m_nTextColor, "%s: %.0f %s.", T(">MS33"), static_cast<double>(Action.m_fFuelTank), T(">MS28"));
  c.Gap();
  DrawStorage(c, ">NT186", Action.m_HomeStorage[0]);
  DrawStorage(c, ">OBJ07", Action.m_HomeStorage[1]);
}

}  // namespace

void EMenu::SetupStatisticsPage() {
  QuestSystem.HandleEnterShop();
  const float centre = 512.0f * g_D3DMain.ScaleX;
  // In page units the button runs from 662 to 694, between the end of the column bar at 650 and
  // the panel's bottom at 710.
  AddFramedItem(centre - V(120), MENU_BUTTON, T(">MBack"), V(384 + 310 - 32), centre + V(120), V(384 + 310), 1.0f, -1,
                false, 0);
}

// The lines are gathered afresh on each call, so they follow the current game state. Only the
// order within a column matters, as each side has its own drawing position.
std::vector<StatisticsLine> CollectStatisticsLines() {
  std::vector<StatisticsLine> lines;
  Column left(&lines, false);
  DrawFarm(left);
  DrawGreenhouse(left);
  DrawCondition(left);
  DrawAnimals(left);
  Column right(&lines, true);
  DrawFields(right);
  DrawStocks(right);
  return lines;
}

void EMenu::DrawStatisticsPage() {
  const float centre = 512.0f * g_D3DMain.ScaleX;
  char title[128];
  std::snprintf(title, sizeof title, "%s", T(">AT156"));
  // The capitals are made in place, so the title is first copied out of the text manager's
  // constant string.
  ToUpperString(title);
  DrawMenuFrame(centre - V(kHalfWidth), V(kTop), centre + V(kHalfWidth), V(kBottom), title, 1.5f, kPanelColour, false);
  // The yellow bars between the columns.
  DrawMenuRect(centre - V(2), V(kTop + 12), centre + V(2), V(kBottom - 60), m_nHighlightColor);
  // Index 0 is the left column and 1 the right, picked by bRight. Each side has its own y, so a
  // long left column does not push the right one down.
  float y[2] = {V(kTop + 12), V(kTop + 12)};
  const float x[2] = {centre - V(kHalfWidth - 16), centre + V(16)};
  // The loop keeps the returned vector alive until it ends, so the references to its lines stay
  // valid.
  for (const StatisticsLine& line : CollectStatisticsLines()) {
    float& at = y[line.bRight];
    if (line.bGap) {
      at += V(kLineStep * 0.5f);
      continue;
    }
    const float size = line.bHeading ? 20.0f : 16.0f;
    Font.DrawText(line.text.c_str(), m_nShadowColor, size, 4, false, false, x[line.bRight] + V(2), at + V(2));
    Font.DrawText(line.text.c_str(), line.colour, size, 4, false, false, x[line.bRight], at);
    at += V(line.bHeading ? kLineStep + 6.0f : kLineStep);
  }
}
