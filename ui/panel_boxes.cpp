// The HUD's status boxes: money and social points, the clock with the date
// and forecast, the field in view, the driven vehicle's speed, the
// greenhouse, tags over the player's vehicles and the condition bar. They
// only read the game's state; their timers are the Panel's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/main_game.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/font.h"
#include "ui/panel.h"
#include "ui/panel_layout.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/greenhouse.h"

namespace {

// Ten seconds on screen from the latest change. A new change sets the timer back to the full value
// rather than adding to it.
constexpr float kMoneyShownSeconds = 10.0f;
constexpr float kRightMargin = 36.0f;  // units between the right-aligned boxes and the window's edge
constexpr uint32_t kTranslucentBlack = 0x80000000;
// At 0.04 a second, a sudden drop of 0.1 leaves the shown condition 0.02 short after two seconds,
// which is about how long the bar stays up for it.
constexpr float kConditionRate = 0.04f;  // per second
constexpr float kConditionShownDifference = 0.02f;
constexpr uint32_t kConditionFollowsFromFrame = 100;

// Fills a fixed buffer, so longer text is cut at 511 characters rather than overrunning. The
// format may hold at most three %s; printf ignores the arguments it does not use, which is why the
// empty defaults do no harm.
std::string Format(const char* format, const char* a, const char* b = "", const char* c = "") {
  char text[512];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The day's weather symbol: five suns by the weather value; at night the
// first two are moons.
ERect* WeatherSymbol(float weather, bool night) {
  // A limit belongs to the symbol above it: 0.25 gives symbol 1 and 0.6 gives 3. At night 0 and 1
  // become 5 and 6, so m_ClockSymbols must hold at least seven entries.
  int symbol = weather < 0.25f ? 0 : weather < 0.44f ? 1 : weather < 0.6f ? 2 : weather < 0.8f ? 3 : 4;
  if (night && symbol < 2) symbol += 5;
  return &Panel.m_ClockSymbols[symbol];
}

// Takes the right edge, not the left, because the clock box is laid out from right to left.
void DrawSymbol(ERect* symbol, float x2, float y, float side) {
  DrawPanelRect(x2 - side, y, x2, y + side, kHudWhite, symbol);
}

// A text right-aligned at x whose left end is returned.
float DrawRightText(const char* text, float x, float y, float size, uint32_t shadow, int font = 4) {
  // The width must be measured with the same size and font as the drawing, since callers place the
  // next item from the returned edge.
  DrawPanelText(text, x, y, size, kHudWhite, shadow, PanelAlign::Right, font);
  return x - Font.MeasureText(size, text, font);
}

// The field the box shows: the current one, else the first ahead of the camera.
bool FieldInView(uint32_t* field) {
  // The count test also guards the caller, which indexes m_Fields and m_FieldInfo with the result
  // and checks no further.
  if (FieldMgr.m_iCurrentField < FieldMgr.m_dwFields) {
    *field = FieldMgr.m_iCurrentField;
    return true;
  }
  // The probes go outward, so the nearest field found wins. When none of the three points lies on
  // a field, *field may not be relied on and the caller draws no box.
  for (float ahead : {8.0f, 16.0f, 24.0f})
    if (FieldMgr.FindFieldAt(Camera.m_vPosition + Camera.m_vForward * ahead, field)) return true;
  return false;
}

// The format must take a string and then a double. A share of 0.256 is printed as 25.60 by "%.2f"
// and as 26 by "%.0f".
std::string Share(const char* format, const std::string& name, float share) {
  char text[256];
  std::snprintf(text, sizeof text, format, name.c_str(), static_cast<double>(share * 100.0f));
  return text;
}

// The fill of a value 0..1 as a whole per cent.
unsigned Percent(double fill) { return static_cast<unsigned>(std::clamp(fill, 0.0, 1.0) * 100.0); }

// "%s %u" of a need: its value x 100 + 1 (at most 100), 0 when nearly empty.
unsigned NeedValue(float need) { return need <= 0.01f ? 0u : std::min(100u, static_cast<unsigned>(need * 100.0f) + 1); }

// The tag hangs from a point 3 units above the vehicle: the projected x is its middle and y its
// top edge. Offsets are multiplied by u to scale with the window, while text sizes are passed
// unscaled, as elsewhere in the panel.
void DrawVehicleTag(HOBJECT vehicle) {
  const HTRUCK* t = vehicle->hTruck;
  const math::Float3 above = vehicle->position + math::Float3{0.0f, 3.0f, 0.0f};
  float x = 0.0f, y = 0.0f;
  ProjectToScreenSafe(&above, &x, &y);
  const float u = PanelUnits(1.0f);
  DrawPanelRect(x - 110 * u, y, x + 110 * u, y + 56 * u, kTranslucentBlack);
  DrawPanelRect(x - 110 * u, y, x - 106 * u, y + 56 * u, kHudYellow);
  DrawPanelRect(x - 100 * u, y + 4 * u, x - 52 * u, y + 52 * u, kHudWhite, &Panel.m_Fuel);
  // A missing definition or an empty tank size gives a divisor of 1, which avoids dividing by
  // zero; Percent then clamps the result. With 30 in a tank of 120 the tag reads 25%.
  const float tank = t->pDsc && t->pDsc->Tank > 0.0f ? t->pDsc->Tank : 1.0f;
  char text[64];
  std::snprintf(text, sizeof text, "%u%%", Percent(t->fFuel / tank));
  DrawPanelText(text, x - 40 * u, y + 10 * u, 30.0f, kHudWhite, kHudShadow, PanelAlign::Left, 5);
  // Without cargo the tag ends here. The cargo plate starts at 60 units, leaving a gap of 4 under
  // the fuel plate, which ends at 56.
  if (t->dCargo <= 0.0) return;
  const float y2 = y + 60 * u;
  DrawPanelRect(x - 110 * u, y2, x + 110 * u, y2 + 30 * u, kTranslucentBlack);
  std::snprintf(text, sizeof text, "%u %s.", static_cast<unsigned>(t->dCargo), TextMgr.GetText(">MS28"));
  DrawPanelText(text, x - 100 * u, y2 + 6 * u, 18.0f, kHudWhite, kHudShadow);
  std::snprintf(text, sizeof text, "%u%%", Percent(t->dFill));
  DrawPanelText(text, x + 100 * u, y2 + 6 * u, 18.0f, kHudWhite, kHudShadow, PanelAlign::Right);
}

}  // namespace

// Watches the two amounts itself, so code that changes money or points need not tell the panel.
// Call it once a frame, even when nothing is to be shown: it both notices changes and runs the
// timer down. With force the box is drawn whatever the timer says, and the timer is not restarted.
void DrawPanelMoneyBox(bool force) {
  CPanel& p = Panel;
  if (g_PlayerData.money != p.m_fLastMoney || g_PlayerData.socialPoints != p.m_nLastSocialPoints) {
    p.m_fMoneyTimer = kMoneyShownSeconds;
    p.m_fLastMoney = g_PlayerData.money;
    p.m_nLastSocialPoints = g_PlayerData.socialPoints;
  }
  if (p.m_fMoneyTimer > 0.0f) p.m_fMoneyTimer -= p.m_fFrameTime;
  // A timer run down to exactly 0 is counted down no more: the box would stay up for good.
  if (p.m_fMoneyTimer <= 0.0f && !force) return;
  const float right = PanelFromRight(kRightMargin);
  DrawRightText(FormatThousands(g_PlayerData.socialPoints).c_str(), right, PanelUnits(192.0f), 32.0f, kHudGrey, 5);
  DrawRightText(TextMgr.GetText(">MSP"), right, PanelUnits(228.0f), 18.0f, kHudGrey);
  DrawRightText(FormatMoney(g_PlayerData.money).c_str(), right, PanelUnits(256.8f), 32.0f, kHudGrey, 5);
  DrawRightText(TextMgr.GetText(">MCash"), right, PanelUnits(292.8f), 18.0f, kHudShadow);
  DrawPanelAccentBar(right + PanelX(8.0f), PanelUnits(192.0f), PanelUnits(322.0f), PanelUnits(4.0f), kHudShadow);
}

// The timer is started elsewhere and counted down here, so a second call in the same frame would
// shorten the display. The call that takes it to zero or below still draws; the next one returns
// at once.
void DrawPanelClockBox() {
  CPanel& p = Panel;
  if (p.m_fClockTimer <= 0.0f) return;
  p.m_fClockTimer -= p.m_fFrameTime;
  const float hour = Env.m_fHour;
  const unsigned whole = static_cast<unsigned>(hour);
  // Takes the fraction of the hour as minutes: 13.75 gives 13 and 0.75 x 60 = 45, shown as 13:45.
  // Truncating instead of rounding keeps the minutes from reaching 60.
  const unsigned minutes = static_cast<unsigned>((hour - static_cast<float>(whole)) * 60.0f);
  const std::string time = std::to_string(whole) + ":" + TwoDigits(minutes);
  const float right = PanelFromRight(kRightMargin), u = PanelUnits(1.0f);
  const float timeLeft = DrawRightText(time.c_str(), right, 22 * u, 52.0f, kHudShadow, 5);
  // Entry 0 is the current weather and the one symbol that may turn into a moon; the two forecast
  // symbols below pass false and keep their suns at any hour. It sits to the left of the time,
  // wherever that text ends.
  DrawSymbol(WeatherSymbol(g_PlayerData.weather[0], Env.IsNight()), timeLeft - 8 * u, 30 * u, 44 * u);

  // The two names share one buffer of the environment's.
  const std::string weekday = Env.GetWeekdayName();
  const std::string month = Env.GetMonthName(Env.m_dwMonth);
  // The day is stored from 0, so the first of the month is 0 and shown as 1.
  const std::string date = Format("%s, %s  %s", weekday.c_str(), std::to_string(Env.m_dwDayInMonth + 1).c_str(),
                                  month.c_str());
  DrawRightText(date.c_str(), right, 80 * u, 32.0f, kHudShadow);

  // The forecast row is built leftwards from the margin: the symbol of entry 2, its label, a gap
  // of 12 units, then the symbol of entry 1 and its label. Every position after the first label
  // depends on that label's measured width, so the order of these calls matters.
  const float y = 118 * u, side = 20 * u;
  DrawSymbol(WeatherSymbol(g_PlayerData.weather[2], false), right, y, side);
  const float afterLeft = DrawRightText(TextMgr.GetText(">NT04"), right - side - 4 * u, y, 16.0f, kHudShadow);
  DrawSymbol(WeatherSymbol(g_PlayerData.weather[1], false), afterLeft - 12 * u, y, side);
  DrawRightText(TextMgr.GetText(">NT03"), afterLeft - 12 * u - side - 4 * u, y, 16.0f, kHudShadow);
  DrawPanelAccentBar(right + PanelX(8.0f), 22 * u, 122 * u, 4 * u, kHudShadow);
}

// Needs the highlight to be at 0.98 or more, the same limit as the vehicle tags, and a field to
// describe. The highlight is tested first, which spares the field search while the box is hidden.
void DrawPanelFieldBox() {
  uint32_t index = 0;
  if (g_PlayerData.highlight < 0.98f || !FieldInView(&index)) return;
  const FieldRec& field = FieldMgr.m_Fields[index];
  const FieldInfo& info = FieldMgr.m_FieldInfo[index];
  const math::Float3 up{0.0f, 4.0f, 0.0f};
  const math::Float3 from = field.vCentre + up;
  // The anchor lies 92% of the way from the field's centre to a point 8 units ahead of the camera.
  // For a centre 100 units from that point it is 8 units away, so the box stays close to the view
  // yet leans towards its field. Both ends are raised 4 units; where no ground is found, the
  // camera-side point keeps its own height.
  math::Float3 to = Camera.m_vPosition + Camera.m_vForward * 8.0f;
  math::Float3 ground;
  if (GetGroundPoint(to, &ground, nullptr)) to = ground + up;
  const math::Float3 anchor = from + (to - from) * 0.92f;
  float x = 0.0f, y = 0.0f;
  ProjectToScreenSafe(&anchor, &x, &y);
  const float u = PanelUnits(1.0f);
  // The side limits leave room for a text column on either side of the bar, and the upper limit
  // leaves room for the heading, which is drawn 32 units above y.
  x = std::clamp(x, PanelX(200.0f), PanelX(800.0f));
  y = std::max(y, 80 * u);
  DrawPanelAccentBar(x, y, y + 280 * u, PanelX(4.0f), kTranslucentBlack);

  const float textRight = x - 8 * u;
  DrawPanelText(TextMgr.GetText(">G37"), textRight, y - 32 * u, 28.0f, kHudYellow, kTranslucentBlack,
                PanelAlign::Right, 5);
  // The row position is shared by both columns through the lambdas' reference captures. It
  // advances only when a row is drawn, so a skipped row leaves no gap, and it must be set back to
  // y before the second column starts.
  float line = y;
  auto right = [&](const std::string& text) {
    DrawPanelText(text.c_str(), textRight, line, 20.0f, kHudWhite, kTranslucentBlack, PanelAlign::Right);
    line += 26 * u;
  };
  if (field.bOwned) right(Format("%s: %s", TextMgr.GetText(">G38"), TextMgr.GetText(">G41")));
  char area[256];
  std::snprintf(area, sizeof area, "%s: %.2f %s", TextMgr.GetText(">MS90"), static_cast<double>(info.fHectares),
                TextMgr.GetText(">MS91"));
  right(area);
  // The area is listed for any field in view, but the work shares need an owned field or one whose
  // lines are marked.
  if (field.bOwned || info.bLinesMarked) {
    right(Share("%s: %.0f%%", TextMgr.GetText(">MP03"), info.fPloughed));
    right(Share("%s: %.0f%%", TextMgr.GetText(">MP04"), info.fCultivated));
    right(Share("%s: %.0f%%", FirstUpper(TextMgr.GetText(">NT09")), info.fSown));
    right(Share("%s: %.0f%%", FirstUpper(TextMgr.GetText(">AT37")), info.fRipe));
  }

  const float cropLeft = x + 18 * u;
  line = y;
  auto left = [&](const std::string& text, float indent) {
    DrawPanelText(text.c_str(), cropLeft + indent, line, 20.0f, kHudWhite, kTranslucentBlack);
    line += 26 * u;
  };
  // The heading waits for the first crop with a share above zero, so a field without crops shows
  // neither heading nor empty rows.
  bool header = false;
  for (uint32_t kind = 0; kind < kCropKinds; ++kind) {
    const float share = info.afCrop[kind];
    if (share <= 0.0f) continue;
    if (!header) left(Format("%s:", TextMgr.GetText(">MP08")), 0.0f);
    header = true;
    left(Share("%s: %.2f%%", FieldMgr.GetCropName(static_cast<int32_t>(kind)), share), 20 * u);
  }
  if (info.fSpread > 0.0f) left(Share("%s: %.2f%%", TextMgr.GetText(">MP09"), info.fSpread), 0.0f);
  if (info.fSprayed > 0.0f) left(Share("%s: %.2f%%", TextMgr.GetText(">MP10"), info.fSprayed), 0.0f);
}

// Also works without a driven truck: the state text then comes from cruise alone and the speed is
// still drawn.
void DrawPanelVehicleBox() {
  const HTRUCK* truck = Player.DrivenTruck();
  const VehicleDsc* dsc = truck ? truck->pDsc : nullptr;
  std::string state;
  if (dsc && dsc->CVT && dsc->bCVTValue) state = TextMgr.GetText(g_PlayerData.cvtSecondEngaged ? ">MS71" : ">MS70");
  // Cruise comes second so that it replaces the CVT text; there is room for one state. The text is
  // then cut to 15 bytes.
  if (Player.m_bCruise) state = TextMgr.GetText(">AT49");
  state = state.substr(0, 15);

  const float u = PanelUnits(1.0f), right = PanelX(974.0f);
  // A state line needs room below the rule, so the whole box moves up by 10 units when there is
  // one.
  const float y = (state.empty() ? 680 : 670) * u;
  // Reversing shows as a positive speed, fractions are dropped (7.9 reads 7), and 99 is the most
  // that two digits can hold.
  const int speed = std::min(99, static_cast<int>(std::fabs(Panel.m_fVehicleSpeed)));
  // Each digit keeps its place as the speed changes.
  const char units[2] = {static_cast<char>('0' + speed % 10), 0};
  if (speed == 0) {
    DrawPanelText(units, right + 6 * u, y, 48.0f, kHudWhite, kHudShadow, PanelAlign::Right, 5);
  } else {
    DrawPanelText(units, right, y, 48.0f, kHudWhite, kHudShadow, PanelAlign::Right, 5);
    const char tens[2] = {static_cast<char>('0' + speed / 10), 0};
    // The tens digit is set off by the width of a "0", not of the digit beside it. At 42 the 4
    // stands where the 1 of 17 would, so the number does not jitter. Below ten there is no leading
    // zero.
    if (speed >= 10)
      DrawPanelText(tens, right - Font.MeasureText(48.0f, "0", 5), y, 48.0f, kHudWhite, kHudShadow,
                    PanelAlign::Right, 5);
  }
  DrawPanelText(TextMgr.GetText(">GP27"), right, y + 32 * u, 16.0f, kHudWhite, kHudShadow, PanelAlign::Right);
  const float lineY = y + 54 * u, lineLeft = PanelWidth() - PanelX(98.0f);
  DrawPanelRect(lineLeft, lineY + 2 * u, PanelWidth(), lineY + 6 * u, kTranslucentBlack);
  DrawPanelRect(lineLeft, lineY, PanelWidth(), lineY + 4 * u, kHudYellow);
  DrawPanelText(state.c_str(), right, lineY + 8 * u, 22.0f, kHudWhite, kHudShadow, PanelAlign::Right);
}

void DrawPanelGreenhouseBox() {
  const int32_t kind = Player.m_iSelectedSeedling;
  // The selection indexes both nPlanted and m_TreeDefs below, so the range test must come before
  // either is read. A negative selection means no box.
  if (Player.m_bDrive || kind < 0 || kind >= static_cast<int32_t>(MAX_TREE_DEFS)) return;
  const GrhouseRec* greenhouse = Greenhouse.FindGreenhouseAt(&Player.m_vPosition);
  if (!greenhouse) return;
  const float u = PanelUnits(1.0f), right = PanelFromRight(kRightMargin), top = 360 * u, side = 56 * u;
  // There may be fewer icons than kinds; a kind beyond them gets a plain rectangle instead of a
  // read past the icon array.
  ERect* icon = kind < CPanel::kGreenhouseIcons ? &Panel.m_GreenhouseIcons[kind] : nullptr;
  DrawPanelRect(right - side + 2 * u, top + 2 * u, right + 2 * u, top + side + 2 * u, kHudGrey, icon);
  DrawPanelRect(right - side, top, right, top + side, kHudWhite, icon);
  const float textRight = right - side - 4 * u;
  DrawRightText(FormatThousands(greenhouse->nPlanted[kind]).c_str(), textRight, 356 * u, 32.0f, kHudGrey, 5);
  DrawRightText(Greenhouse.m_TreeDefs[kind].szName, textRight, 392 * u, 18.0f, kHudGrey);
  DrawPanelAccentBar(right + PanelX(8.0f), top, 420 * u, 4 * u, kHudGrey);
}

// Must run each frame, even while the bar is hidden, because the shown condition trails the real
// one here. The bar appears when the two are at least 0.02 apart and goes once the gap has closed,
// or stays while force is set.
void DrawPanelProgressBar(bool force) {
  CPanel& p = Panel;
  const float condition = g_PlayerData.condition;
  // In the first 100 frames the shown value is simply set, so the bar does not come up just
  // because the value starts out far from the real one.
  if (MainGame.m_nFrame < kConditionFollowsFromFrame) {
    p.m_fShownCondition = condition;
  } else {
    // A frame of 0.05 seconds allows a step of 0.002. The clamp lets the last step land exactly on
    // the target instead of swinging past it; it needs a frame time that is not negative, as its
    // lower bound must not exceed its upper.
    const float step = kConditionRate * p.m_fFrameTime;
    p.m_fShownCondition += std::clamp(condition - p.m_fShownCondition, -step, step);
  }
  if (std::fabs(p.m_fShownCondition - condition) < kConditionShownDifference && !force) return;

  const float u = PanelUnits(1.0f), centre = PanelX(512.0f), top = 560 * u, half = 180 * u;
  const float left = centre - half, right = centre + half;
  DrawPanelRect(left, top, right, top + 21 * u, kHudShadow);
  DrawPanelText(TextMgr.GetText(">M63"), left, top - 34 * u, 24.0f, kHudWhite, kHudShadow, PanelAlign::Left, 5);
  // The two needs share one bar and grow outwards from its centre, eat to the left and sleep to
  // the right. A value of 0.5 fills 90 of the 180 units on its side. The limit of 0.01 matches
  // NeedValue, so a side without a fill also reads 0.
  const float eat = std::clamp(g_PlayerData.eat, 0.0f, 1.0f), sleep = std::clamp(g_PlayerData.sleep, 0.0f, 1.0f);
  if (eat > 0.01f) DrawPanelRect(centre - eat * half, top, centre, top + 21 * u, kHudYellow);
  if (sleep > 0.01f) DrawPanelRect(centre, top, centre + sleep * half, top + 21 * u, kHudYellow);
  char text[128];
  std::snprintf(text, sizeof text, "%s %u", TextMgr.GetText(">AT85"), NeedValue(eat));
  DrawPanelText(text, left + 4 * u, top + 2 * u, 14.0f, kHudWhite, kHudShadow);
  std::snprintf(text, sizeof text, "%u %s", NeedValue(sleep), TextMgr.GetText(">AT86"));
  DrawPanelText(text, right - 4 * u, top + 2 * u, 14.0f, kHudWhite, kHudShadow, PanelAlign::Right);

  DrawPanelText(TextMgr.GetText(">M67"), left, 591 * u, 14.0f, kHudWhite, kTranslucentBlack);
  DrawPanelText(TextMgr.GetText(">M68"), left, 609 * u, 14.0f, kHudWhite, kTranslucentBlack);
  for (int i = 0; i < 5; ++i)
    DrawPanelText(p.m_szLog[i], left, (645 + 18 * i) * u, 13.0f, kHudWhite, kTranslucentBlack);
}

void DrawPanelVehicleTags() {
  if (g_PlayerData.highlight < 0.98f) return;
  for (uint32_t i = 0; i < Physics.m_dwTrucks; ++i) {
    HOBJECT vehicle = Physics.m_hTrucks[i];
    if (!vehicle || !vehicle->bUsed || !vehicle->hTruck || !vehicle->hTruck->bUsable) continue;
    // The driven vehicle keeps its tag up to twice the distance of the others. A vehicle outside
    // the middle of the view, by a facing factor below 0.5, gets none at any distance.
    const float reach = vehicle == Player.DrivenVehicle() ? 40.0f : 20.0f;
    if (Camera.FacingFactor(&vehicle->position) < 0.5f ||
        math::Length(vehicle->position - Camera.m_vPosition) > reach)
      continue;
    DrawVehicleTag(vehicle);
  }
}
