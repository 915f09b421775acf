// What the HUD anchors in the world: the villagers' name tags (their spoken
// lines above their heads) and the waypoint markers of the current quest and
// of the player's own map marker, with an arrow at the screen's edge toward
// a quest target that is not on screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/console.h"
#include "engine/engine.h"
#include "engine/engine_object.h"
#include "people/pmgr.h"
#include "people/quests.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/font.h"
#include "render/skin_mesh.h"
#include "ui/panel.h"
#include "ui/panel_layout.h"

namespace {

constexpr float kTagSeconds = 5.0f;
constexpr float kHeadRaise = 0.18f;
constexpr float kTagLineRise = 16.0f;  // units the anchor moves up per line
constexpr float kTagReach = 36.0f;     // world units
constexpr float kTagRow = 20.0f, kTagPadding = 10.0f;
constexpr int kTagColumns = NameTag::kLineLength - 1;

constexpr float kMarkerSide = 48.0f;
constexpr float kStarShare = 0.7f;
constexpr float kScreenInset = 16.0f;
constexpr uint32_t kDistanceShadow = 0xa0000000;
constexpr float kArmedBeyond = 20.0f, kReachedWithin = 8.0f;
constexpr float kBehindReach = 128.0f;
constexpr float kEdgeBand = 36.0f;
constexpr int kMostSteps = 2000;
constexpr float kArrowSide = 72.0f;

// The text as a tag shows it: "*" read as a blank, runs of blanks as one,
// then wrapped into the slot's lines.
void PrepareTagLines(const char* text, NameTag* tag) {
  std::string words;
  for (const char* c = text; *c; ++c) {
    const char ch = *c == '*' ? ' ' : *c;
    if (ch == ' ' && (words.empty() || words.back() == ' ')) continue;
    words += ch;
  }
  std::memset(tag->szLines, 0, sizeof tag->szLines);
  int line = 0;
  size_t at = 0;
  while (at < words.size() && line < NameTag::kLines) {
    const size_t end = std::min(words.find(' ', at), words.size());
    // A word longer than a line is cut at the line's end: copied whole it
    // would run past the 60-character line into the next one.
    const size_t length = std::min(end - at, static_cast<size_t>(kTagColumns));
    char* out = tag->szLines[line];
    size_t used = std::strlen(out);
    if (used > 0 && used + 1 + length > static_cast<size_t>(kTagColumns)) {
      if (++line == NameTag::kLines) break;
      out = tag->szLines[line];
      used = 0;
    }
    if (used > 0) out[used++] = ' ';
    std::memcpy(out + used, words.data() + at, length);
    at = end + 1;
  }
  tag->nLines = 0;
  for (const auto& l : tag->szLines)
    if (l[0]) ++tag->nLines;
}

// The head's point and its projection; false (logged) without a "Head" bone.
void UpdateTagHead(NameTag* tag) {
  HOBJECT model = tag->pActor->hModel;
  if (!model || !model->pSkinMesh || !model->pSkinMesh->IsCreated()) return;
  math::Float3 head;
  if (!model->pSkinMesh->GetBonePosition("Head", &head)) {
    Console.Printf("Postac %s - brak nodesa Head", tag->pActor->szUniqueName);
    return;
  }
  head.y += kHeadRaise;
  tag->vHead = head;
  ProjectToScreenSafe(&tag->vHead, &tag->fX, &tag->fY);
  tag->fY -= PanelUnits(kTagLineRise) * static_cast<float>(tag->nLines);
  tag->bVisible = 1;
}

HOBJECT g_hTagHead = nullptr;
// The sight test's filter: everything but the villager and the driven vehicle stops it.
bool BlocksTag(HOBJECT candidate, HOBJECT self) {
  return candidate != self && candidate != g_hTagHead && candidate != Player.DrivenVehicle();
}

bool TagInSight(const NameTag& tag) {
  const math::Float3 from = Camera.m_vPosition;
  SegmentQuery query;
  query.from = &from;
  query.to = &tag.vHead;
  query.filter = BlocksTag;
  query.self = tag.hHead;
  g_hTagHead = tag.hHead;
  SegmentHit hit;
  return !IntersectSegment(&query, &hit);
}

void DrawTag(const NameTag& tag) {
  float widest = 0.0f;
  for (int i = 0; i < tag.nLines; ++i) widest = std::max(widest, Font.MeasureText(14.0f, tag.szLines[i], 4));
  const float pad = PanelUnits(kTagPadding);
  const float height = PanelUnits(tag.nLines * kTagRow) + 2.0f * pad;
  const float x1 = tag.fX - widest * 0.5f - pad;
  float y1 = tag.fY - height;
  if (y1 < 0.0f) y1 = tag.fY + PanelUnits(kTagLineRise) * static_cast<float>(tag.nLines);
  DrawPanelFrame(x1, y1, x1 + widest + 2.0f * pad, y1 + height);
  for (int i = 0; i < tag.nLines; ++i)
    DrawPanelText(tag.szLines[i], x1 + pad, y1 + pad + PanelUnits(i * kTagRow), 14.0f, kHudWhite, kHudShadow);
}

// --- waypoints ---

bool InFront(const math::Float3& target) {
  const math::Float3 eye = Camera.m_vPosition;
  return math::Length(target - eye) >= math::Length(target - (eye + Camera.m_vForward));
}

// Draws the marker at the target when it is on screen; false otherwise.
bool DrawMarker(const math::Float3& target, ERect* picture, float share) {
  if (!InFront(target)) return false;
  float x = 0.0f, y = 0.0f;
  ProjectToScreenSafe(&target, &x, &y);
  if (x < PanelX(kScreenInset) || x > PanelX(1024.0f - kScreenInset) || y < PanelUnits(kScreenInset) ||
      y > PanelUnits(768.0f - kScreenInset))
    return false;
  const float half = PanelUnits(kMarkerSide * share * 0.5f);
  DrawPanelRect(x - half, y - half, x + half, y + half, kHudYellow, picture);
  const std::string distance = FormatWaypointDistance(math::Length(target - Player.m_vPosition));
  const float top = y - half - PanelUnits(24.0f);
  const float shift = PanelUnits(2.0f);
  Font.DrawText(distance.c_str(), kDistanceShadow, 18.0f, 4, true, false, x + shift, top + shift);
  Font.DrawText(distance.c_str(), kHudYellow, 18.0f, 4, true, false, x, top);
  return true;
}

// The map marker is armed once the player is 20 units away, and cleared
// when he comes back within 8.
void UpdateMapMarkerReached() {
  EEngineObject& eo = EngineObject;
  math::Float3 apart = eo.m_vDirectionPoint - Player.m_vPosition;
  apart.y = 0.0f;
  const float distance = math::Length(apart);
  if (distance > kArmedBeyond) eo.m_bDirectionArmed = true;
  if (eo.m_bDirectionArmed && distance < kReachedWithin) eo.SetDirectionPoint(nullptr, false);
}

bool InEdgeBand(float x, float y) {
  const float bx = PanelX(kEdgeBand), by = PanelUnits(kEdgeBand);
  return x < bx || x > PanelX(1024.0f) - bx || y < by || y > PanelUnits(768.0f) - by;
}

}  // namespace

void ShowNameTag(const char* text, Postac* villager) {
  if (!text || !*text || !villager) return;
  CPanel& p = Panel;
  NameTag* slot = nullptr;
  for (NameTag& tag : p.m_NameTags)
    if (tag.pActor == villager) slot = &tag;
  for (NameTag& tag : p.m_NameTags)
    if (!slot && !tag.pActor) slot = &tag;
  if (!slot) return;
  slot->pActor = villager;
  slot->hHead = villager->hModel;
  slot->fTime = 0.0f;
  slot->bVisible = 0;
  PrepareTagLines(text, slot);
  UpdateTagHead(slot);
}

void ClearNameTagsOf(const Postac* villager) {
  for (NameTag& tag : Panel.m_NameTags)
    if (villager && tag.pActor == villager) tag = NameTag{};
}

void UpdateNameTags() {
  for (NameTag& tag : Panel.m_NameTags) {
    if (!tag.pActor) continue;
    tag.bVisible = 0;
    UpdateTagHead(&tag);
    tag.fTime += Panel.m_fFrameTime;
    if (tag.fTime > kTagSeconds && !tag.pActor->pVoice) tag = NameTag{};
  }
}

void RenderNameTags() {
  for (const NameTag& tag : Panel.m_NameTags) {
    if (!tag.pActor || !tag.bVisible) continue;
    if (math::Length(tag.vHead - Camera.m_vPosition) > kTagReach) continue;
    if (!TagInSight(tag)) continue;
    DrawTag(tag);
  }
}

std::string FormatWaypointDistance(float distance) {
  const unsigned d = static_cast<unsigned>(distance * 1.2f);
  char text[64];
  if (d < 1000)
    std::snprintf(text, sizeof text, "%u m", d);
  else
    std::snprintf(text, sizeof text, "%u,%03u m", d / 1000, d % 1000);
  return text;
}

void RenderWaypoint(bool own) {
  if (!Engine.m_bWorldLoaded) return;
  if (own) {
    if (!EngineObject.m_bDirectionPoint) return;
    UpdateMapMarkerReached();
    if (EngineObject.m_bDirectionPoint) DrawMarker(EngineObject.m_vDirectionPoint, &Panel.m_MapStar, kStarShare);
    return;
  }
  const QuestWaypoint* waypoint = QuestSystem.GetCurrentWaypoint();
  if (!waypoint) return;
  math::Float3 target = waypoint->vPos;
  if (waypoint->nKind == 6 || waypoint->bRaise) target.y += 2.0f;
  if (!DrawMarker(target, &Panel.m_Waypoint3D, 1.0f)) RenderWaypointArrow(target);
}

void RenderWaypointArrow(const math::Float3& target) {
  const math::Float3 eye = Camera.m_vPosition;
  math::Float3 point = target;
  if (!InFront(target)) {
    // Behind the camera a projection points the wrong way: a point ahead,
    // turned toward the target's side (downward for one straight behind),
    // stands in for it.
    const math::Float3 toTarget = target - eye;
    math::Float3 side = toTarget - Camera.m_vForward * math::Dot(toTarget, Camera.m_vForward);
    side = math::Length(side) > 0.001f ? math::Normalize(side) : Camera.m_vUp * -1.0f;
    point = eye + math::Normalize(Camera.m_vForward + side * 2.0f) * kBehindReach;
  }
  float px = 0.0f, py = 0.0f;
  ProjectToScreenSafe(&point, &px, &py);
  const float cx = PanelX(512.0f), cy = PanelUnits(384.0f);
  const float dx = px - cx, dy = py - cy, length = std::sqrt(dx * dx + dy * dy);
  float x = cx, y = cy;
  if (length > 0.0f) {
    const int steps = InEdgeBand(px, py) ? kMostSteps : static_cast<int>(length);
    for (int i = 0; i < steps && !InEdgeBand(x, y); ++i) {
      x += dx / length;
      y += dy / length;
    }
  }
  const float near = PanelUnits(1.4f * kEdgeBand);
  int arrow = 3;  // left
  if (y < near)
    arrow = 0;
  else if (x > PanelX(1024.0f) - PanelX(1.4f * kEdgeBand))
    arrow = 1;
  else if (y > PanelUnits(768.0f) - near)
    arrow = 2;
  const float half = PanelUnits(kArrowSide * 0.5f);
  DrawPanelRect(x - half, y - half, x + half, y + half, kHudYellow, &Panel.m_WaypointArrows[arrow]);
}
