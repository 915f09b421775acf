// The actions' part of the HUD: the running action's overlay (the sleep
// clock, the long rest, the wedding's shot text) or, in the highlight view,
// the places' icons with the nearer places' boxes of live figures, then the
// dish cooking at the pan.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "people/animals.h"
#include "people/pmgr.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/items.h"
#include "player/player.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/font.h"
#include "ui/panel.h"
#include "ui/panel_layout.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace {

constexpr float kHighlightShown = 0.98f;
constexpr float kFarthestPlace = 800.0f;
constexpr float kInsideIconReach = 0.6f, kInsideBoxReach = 0.65f;
constexpr float kIconSide = 48.0f;  // units of the horizontal scale
constexpr float kShadowShift = 2.0f;
// The projected point must lie this far inside the virtual screen's edges.
constexpr float kScreenMargin = 16.0f;

constexpr int kBoxLines = 20, kBoxLineLength = 64, kDescriptionLines = 5;
constexpr float kLineHeight = 22.0f, kBoxMargin = 6.0f, kBoxPadding = 12.0f, kNarrowestBox = 128.0f;
constexpr float kBoxTextSize = 14.0f, kBoxFrame = 2.0f;
constexpr int kTextFont = 4, kFigureFont = 5;

constexpr float kOverlayX = 512.0f, kOverlayY = 320.0f;
constexpr float kClockSize = 56.0f, kClockDigitStep = 44.0f;
constexpr float kShotTextSize = 42.0f;
constexpr const char* kLongRestText = "Taking a long rest...";

constexpr float kPanRaise = 0.1f;
constexpr float kCookingBarWidth = 200.0f, kCookingBarHeight = 24.0f, kCookingTextSize = 16.0f;

// The grain market's crop kinds, and the old mill's two with its premiums.
constexpr int kMarketCrops = 7;
struct MillPrice {
  int kind;
  float factor;
};
constexpr MillPrice kMillPrices[] = {{0, 1.6f}, {2, 1.5f}};

uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffff) | alpha << 24; }

// The text of a key with its ">" already given.
const char* Text(const char* key) { return TextMgr.GetText(key); }

// The pixel of a world point when it lies in front of the camera and
// inside the screen's margin.
bool OnScreen(const math::Float3& point, float* x, float* y) {
  if (math::Dot(Camera.m_vForward, point - Camera.m_vPosition) < 0.0f) return false;
  ProjectToScreenSafe(&point, x, y);
  return *x >= PanelX(kScreenMargin) && *x <= PanelX(1024.0f - kScreenMargin) && *y >= PanelUnits(kScreenMargin) &&
         *y <= PanelUnits(768.0f - kScreenMargin);
}

// A whole share of the stock in its maximum; 0 for no maximum to speak of.
uint32_t Percent(float stock, float maximum) {
  return maximum > 0.01f ? static_cast<uint32_t>(std::max(0.0f, stock / maximum * 100.0f)) : 0u;
}

// The figures a place's box shows under its description, 63 characters a
// line; `m_bFollows` is set for figures that stand right under the
// description, without an empty line between.
class BoxLines {
 public:
  [[gnu::format(printf, 2, 3)]] BoxLines& Add(const char* format, ...) {
    char line[kBoxLineLength];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (m_Lines.size() < kBoxLines) m_Lines.emplace_back(line);
    return *this;
  }
  // The last line's first letter in upper case.
  void FirstUpperLast() {
    if (!m_Lines.empty()) m_Lines.back() = FirstUpper(m_Lines.back().c_str());
  }
  std::vector<std::string> m_Lines;
  bool m_bFollows = false;
};

// "<crop> <for>: <price> <cash>/<unit>" at the year's price, times the factor.
void AddPrice(BoxLines& out, int kind, float factor) {
  const float price = FieldMgr.CropSalePrice[kind] * FieldMgr.YearPriceFactor[kind] * factor;
  const std::string crop = FieldMgr.GetCropName(kind);
  out.Add("%s %s: %s %s/%s", crop.c_str(), Text(">MS571"), FormatMoney(price).c_str(), Text(">MCash"),
          Text(">MS05"));
}

// A grain storage's content (or that it is empty) and its capacity.
void AddStorage(BoxLines& out, const HomeStorage& s) {
  if (s.fAmount < 1.0f) {
    out.Add("%s", Text(">MEmpty"));
  } else {
    const std::string crop = FieldMgr.GetCropName(s.nKind);
    out.Add("%s: %s %s.", crop.c_str(), FormatMoney(s.fAmount).c_str(), Text(">MS28"));
  }
  out.Add("%s: %s %s.", Text(">MS06"), FormatMoney(s.fCapacity).c_str(), Text(">MS28"));
}

// An animal building's count and its feed with the feed's share of its maximum.
void AddAnimals(BoxLines& out, const char* countKey, int32_t count, const char* feedKey, float feed, float maximum) {
  out.Add("%s: %i.", Text(countKey), count).FirstUpperLast();
  out.Add("%s: %s %s (%u %%).", Text(feedKey), FormatMoney(feed).c_str(), Text(">MS28"), Percent(feed, maximum))
      .FirstUpperLast();
}

// The live figures of the place, if it has any.
BoxLines PlaceFigures(const CAction& action, int32_t id) {
  BoxLines out;
  if (id == g_AGrainMarket) {
    for (int kind = 0; kind < kMarketCrops; ++kind) AddPrice(out, kind, 1.0f);
  } else if (id == g_AHomeFuelTank) {
    out.m_bFollows = true;
    out.Add("%s %u %s", Text(">MS46"), static_cast<uint32_t>(std::clamp(action.m_fFuelTank, 0.0f, 1000000.0f)),
            Text(">MS38"));
  } else if (id == g_AOldMillChute) {
    for (const MillPrice& p : kMillPrices) AddPrice(out, p.kind, p.factor);
  } else if (id == g_AHomeGrainDisposal) {
    AddStorage(out, action.m_HomeStorage[1]);
  } else if (id == g_AHomeSiloDisposal) {
    AddStorage(out, action.m_HomeStorage[0]);
  } else if (id == g_AHomeHenhouse) {
    AddAnimals(out, ">NT12", Animals.m_nHens, ">GP38", Animals.m_fBirdFood, Animals.m_fBirdFoodCapacity);
  } else if (id == g_AHomeBarn) {
    AddAnimals(out, ">NT10", Animals.m_nCows, ">AT03", Animals.m_fCowHay, Animals.m_fCowHayCapacity);
  } else if (id == g_AHomeSlurryTank) {
    out.Add("%s: %u %s (%u %%).", Text(">PT05"), static_cast<uint32_t>(std::max(0.0f, Animals.m_fManure)),
            Text(">MS28"), Percent(Animals.m_fManure, Animals.m_fManureCapacity))
        .FirstUpperLast();
  }
  return out;
}

// A text of the overlay centred on x, at the overlay's row.
void DrawOverlayText(const char* text, float x, float size, uint32_t colour, uint32_t shadow, int font) {
  DrawPanelText(text, PanelX(x), PanelUnits(kOverlayY), size, colour, shadow, PanelAlign::Centre, font);
}

}  // namespace

void CAction::DrawHud() {
  if (m_bActionRunning)
    DrawActionOverlay();
  else
    DrawPlaceIcons();
  DrawCookingIndicator();
}

void CAction::DrawActionOverlay() {
  g_PlayerData.highlight = 0.0f;
  if (m_nActionId == g_APlayerBed) {
    RenderPanelFade();
    if (m_bLongRest) return DrawOverlayText(kLongRestText, kOverlayX, kClockSize, kHudWhite, kHudShadow, kTextFont);
    // The clock comes up with the black: white in the fade's opacity.
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(Panel.m_fFadeAlpha, 0.0f, 1.0f) * 255.0f);
    const float hour = std::clamp(static_cast<float>(Env.m_fHour), 0.0f, 23.99f);
    const std::string hours = TwoDigits(static_cast<unsigned>(hour));
    const std::string minutes = TwoDigits(static_cast<unsigned>(Frac(hour) * 60.0f));
    const uint32_t white = WithAlpha(kHudWhite, alpha), shadow = WithAlpha(kHudShadow, alpha);
    const char digits[4] = {hours[0], hours[1], minutes[0], minutes[1]};
    const float offsets[4] = {-2.0f, -1.0f, 1.0f, 2.0f};
    DrawOverlayText(":", kOverlayX, kClockSize, white, shadow, kFigureFont);
    for (int i = 0; i < 4; ++i) {
      const char digit[2] = {digits[i], 0};
      DrawOverlayText(digit, kOverlayX + offsets[i] * kClockDigitStep, kClockSize, white, shadow, kFigureFont);
    }
  } else if (m_nActionId == g_AWeddingCeremony) {
    RenderPanelFade();
    const CutsceneShot* shot = m_Wedding.Current();
    if (shot && shot->szText[0])
      DrawOverlayText(TextMgr.GetText((std::string(">") + shot->szText).c_str()), kOverlayX, kShotTextSize,
                      kHudWhite, kHudShadow, kTextFont);
  }
}

void CAction::DrawPlaceIcons() {
  if (g_PlayerData.highlight < kHighlightShown) return;
  PMgr.DrawNameTags();
  const bool inside = BuildingMgr.m_bInside;
  const float half = PanelX(kIconSide * 0.5f), shift = PanelUnits(kShadowShift);
  // The places with an icon, their ids side by side: every object looks its
  // place up here, where a walk of the definitions' list missed the cache.
  std::vector<int32_t> ids;
  std::vector<const ActionDef*> defs;
  for (const ActionDef& d : m_Defs)
    if (d.nIcon != 0 && d.nId != 0) {
      ids.push_back(d.nId);
      defs.push_back(&d);
    }
  if (ids.empty()) return;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (o.nActionPlace == 0) continue;
    const auto found = std::find(ids.begin(), ids.end(), o.nActionPlace);
    if (found == ids.end()) continue;
    const float distance = math::Length(o.position - Camera.m_vPosition);
    if (distance > kFarthestPlace) continue;
    const ActionDef* def = defs[static_cast<size_t>(found - ids.begin())];
    const float reach = def->icon_distance * (inside ? kInsideIconReach : 1.0f);
    if (reach <= 0.0f || distance > reach) continue;
    const math::Float3 anchor = o.position + math::Float3{0.0f, (o.worldMax.y - o.worldMin.y) * 0.25f, 0.0f};
    float x = 0.0f, y = 0.0f;
    if (!OnScreen(anchor, &x, &y)) continue;
    // Full up to three quarters of the reach, then fading out.
    const float opacity = std::clamp(4.0f - 4.0f * distance / reach, 0.0f, 1.0f);
    const auto alpha = static_cast<uint32_t>(std::lround(255.0f * opacity));
    DrawPanelTexture(x - half + shift, y - half + shift, x + half + shift, y + half + shift,
                     WithAlpha(kHudShadow, alpha * 2 / 5), def->nIcon);
    DrawPanelTexture(x - half, y - half, x + half, y + half, WithAlpha(kHudWhite, alpha), def->nIcon);
    if (distance < def->description_distance * (inside ? kInsideBoxReach : 1.0f)) DrawPlaceBox(*def, x, y);
  }
}

// The box stands left of the icon, its top level with the icon's (right of
// it when it would leave the screen there): the title, the wrapped
// description and the place's live figures.
void CAction::DrawPlaceBox(const ActionDef& def, float x, float y) {
  std::vector<std::string> lines = {FirstUpper(def.szName)};
  char wrapped[kDescriptionLines][kBoxLineLength];
  const int described = WrapText(def.szDescription, &wrapped[0][0], kBoxLineLength, kDescriptionLines);
  for (int i = 0; i < described; ++i) lines.emplace_back(wrapped[i]);
  BoxLines figures = PlaceFigures(*this, def.nId);
  if (!figures.m_Lines.empty() && !figures.m_bFollows) lines.emplace_back();
  lines.insert(lines.end(), figures.m_Lines.begin(), figures.m_Lines.end());

  const float u = PanelUnits(1.0f);
  float widest = 0.0f;
  for (const std::string& line : lines)
    widest = std::max(widest, Font.MeasureText(kBoxTextSize, line.c_str(), kTextFont));
  const float width = std::max(widest + kBoxPadding * u, kNarrowestBox * u);
  const float height = static_cast<float>(lines.size()) * kLineHeight * u + 2.0f * kBoxMargin * u;
  float right = x - PanelX(kIconSide * 0.5f) - kBoxMargin * u, left = right - width;
  if (left < PanelX(kScreenMargin)) {
    left = x + PanelX(kIconSide * 0.5f) + kBoxMargin * u;
    right = left + width;
  }
  const float top = y - PanelX(kIconSide * 0.5f), bottom = top + height;
  const float frame = kBoxFrame * u;
  DrawPanelRect(left - frame, top - frame, right + frame, bottom + frame, kHudSlate);
  DrawPanelRect(left, top, right, bottom, kHudShadow);
  float line = top + kBoxMargin * u;
  for (const std::string& text : lines) {
    DrawPanelText(text.c_str(), left + kBoxMargin * u, line, kBoxTextSize, kHudWhite, kHudShadow);
    line += kLineHeight * u;
  }
}

void CAction::DrawCookingIndicator() {
  if (m_fCookingTimer <= 0.0f) return;
  if (m_nDish < 0 || m_nDish >= kDishes) {
    m_fCookingTimer = -1.0f;
    return;
  }
  HOBJECT pan = Player.m_hPanPot;
  float x = 0.0f, y = 0.0f;
  if (!pan || !OnScreen(pan->position + math::Float3{0.0f, kPanRaise, 0.0f}, &x, &y)) return;
  const float u = PanelUnits(1.0f), shift = kShadowShift * u;
  const float left = x - kCookingBarWidth * u, top = y - kCookingBarHeight * 0.5f * u;
  const float bottom = top + kCookingBarHeight * u;
  DrawPanelRect(left + shift, top + shift, x + shift, bottom + shift, kHudShadow);
  DrawPanelRect(left, top, x, bottom, kHudYellow);
  const ItemDef* dish = ItemMgr.FindItem(DishItem(m_nDish));
  DrawPanelText(dish ? dish->szTitle : "", left + kBoxMargin * u, top + shift, kCookingTextSize, kHudShadow,
                kHudYellow);
}
