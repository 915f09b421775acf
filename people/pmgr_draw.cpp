// The villagers over the scene: the name tags of the highlight view (name,
// mood icon, job mark) and the two debug views, the walk points as lines
// and a block of diagnostic text over each villager. Main thread, in the
// frame's rendering; no game state changes here.
#include <cstdarg>
#include <cstdio>

#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "engine/worker_handles.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "physics/physics.h"
#include "player/player_data.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/font.h"
#include "render/line_drawer.h"
#include "render/skin_mesh.h"
#include "ui/panel.h"

namespace {

// The mood icons and the job mark, in the manager's order.
enum Icon : uint32_t { ICON_SAD, ICON_NEUTRAL, ICON_LIKE, ICON_HAPPY, ICON_HEART, ICON_JOB };

constexpr float kNameTagRange = 60.0f;
constexpr float kDebugTextRange = 120.0f;
// Kept squared because it is compared with a squared horizontal distance, which saves a square
// root per segment; the two ranges above are compared with the villager's fCameraDistance as it
// stands.
constexpr float kPathRangeSquared = 180.0f * 180.0f;
constexpr float kAboveNeck = 0.3f;
constexpr float kNoNeckHeight = 2.0f;
constexpr float kNoDebugNeckHeight = 1.5f;
constexpr float kNameSize = 18.0f;
constexpr int kNameFont = 4;
constexpr float kDebugSize = 16.0f;
constexpr int kDebugFont = 0;
constexpr float kDebugLineStep = 13.0f;
constexpr uint32_t kDebugColour = 0xffffffd0;
constexpr uint32_t kTagShadow = 0x80000000;
constexpr float kShadowShift = 2.0f;
constexpr float kJobMarkSide = 48.0f;
constexpr float kMinConditionForJobs = 0.5f;
constexpr uint32_t kPathColour = 0xffffff20;
constexpr float kPathRaise = 0.2f;
constexpr float kFacingLineLength = 2.0f;
constexpr int32_t kFramesQuietAfterLoad = 40;

// The skinned model of a villager, when it has one.
HOBJECT SkinnedModel(const Postac& p) {
  HOBJECT m = p.hModel;
  // A model of another object type counts as no model, so callers may treat a non-null result as
  // skinned, but they must still test its pSkinMesh themselves.
  return m && m->type == OBJ_SKINNED ? m : nullptr;
}

// The bone's position raised, or the villager's position raised by the
// fixed height when the mesh lacks the bone.
math::Float3 Anchor(const Postac& p, const char* bone, float aboveBone, float withoutBone) {
  math::Float3 at;
  // Dereferences hModel and pSkinMesh unchecked, so both draw loops reject villagers lacking
  // either before calling this.
  if (p.hModel->pSkinMesh->GetBonePosition(bone, &at)) return at + math::Float3{0.0f, aboveBone, 0.0f};
  return p.vPosition + math::Float3{0.0f, withoutBone, 0.0f};
}

// The thresholds are tested from the highest down and each lower bound is inclusive: 0.5 gives
// ICON_HAPPY, 0.49 gives ICON_LIKE, 0 gives ICON_NEUTRAL and only values below zero give ICON_SAD.
// The result indexes m_MoodIcons directly, so the enum and that array must keep the same order.
uint32_t MoodIcon(float liking) {
  if (liking < 0.0f) return ICON_SAD;
  if (liking >= 0.8f) return ICON_HEART;
  if (liking >= 0.5f) return ICON_HAPPY;
  if (liking >= 0.2f) return ICON_LIKE;
  return ICON_NEUTRAL;
}

// The icon at the box moved by the shadow's shift in the shadow's colour,
// then at the box.
void DrawShadowedIcon(ERect& icon, float left, float top, float right, float bottom, float shift, uint32_t shadow,
                      uint32_t colour) {
  // One ERect serves both passes, so position and colour are set again before each render. The
  // shadow has to go first or it would cover the icon.
  icon.SetPosition(left + shift, top + shift, right + shift, bottom + shift);
  icon.SetColor(shadow);
  icon.Render(true);
  icon.SetPosition(left, top, right, bottom);
  icon.SetColor(colour);
  icon.Render(true);
}

// The lines of one villager's diagnostic block, centred one under the other.
class DebugLines {
 public:
  DebugLines(float x, float y) : m_fX(x), m_fY(y) {}
  // The format attribute counts the implicit this as argument 1, hence 3 and 4. Text beyond 255
  // characters is cut by vsnprintf.
  [[gnu::format(printf, 3, 4)]] void Line(uint32_t colour, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Font.DrawText(text, colour, kDebugSize, kDebugFont, true, false, m_fX, m_fY);
    // The cursor moves only when a line is printed, so omitted lines leave no gap. With ScaleY at
    // 1.5 the step is 19.5.
    m_fY += kDebugLineStep * g_D3DMain.ScaleY;
  }

 private:
  float m_fX, m_fY;
};

// Indexed by nJobOffered. Entry 0 is null and must never reach a %s, so the caller checks for 1 to
// 4 first.
const char* const kJobWanted[] = {nullptr, "Wants to order plowing", "Wants to order fixing", "Wants to order driving",
                                  "Wants to order cultivation"};

}  // namespace

void CPMgr::DrawNameTags() {
  if (!m_pNPCs) return;
  const float sx = g_D3DMain.ScaleX, sy = g_D3DMain.ScaleY, shift = kShadowShift * sy;
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    Postac& p = m_pNPCs[i];
    const HOBJECT model = SkinnedModel(p);
    // The null tests come before the fields they protect. pPhase is required here because the job
    // mark reads it further down, and pSkinMesh because Anchor does.
    if (!p.InUse() || !p.pDsc || !model || !model->bInFront || !model->bDrawn || p.fCameraDistance > kNameTagRange ||
        p.bHidden || p.pDsc->animal || !p.pPhase || !model->pSkinMesh)
      continue;
    const math::Float3 anchor = Anchor(p, "Neck", kAboveNeck, kNoNeckHeight);
    float x = 0.0f, y = 0.0f;
    ProjectToScreenSafe(&anchor, &x, &y);
    y -= kNameSize * sy;
    const float width = Font.MeasureText(kNameSize, p.szDisplayName, kNameFont);
    // The name starts 0.47 of its width left of the anchor, slightly less than half, with the mood
    // icon before it. At scale 1 a name 100 wide starts at x - 47 and the icon spans x - 69 to x -
    // 45, overlapping the name's start by 2. The icon's sides both use the vertical scale, which
    // keeps it square.
    const float text = x - 0.47f * width;
    const float left = text - 22.0f * sx, top = y - 2.0f * sy;
    DrawShadowedIcon(m_MoodIcons[MoodIcon(GetLiking(&p))], left, top, left + 24.0f * sy, top + 24.0f * sy, shift,
                     kTagShadow, kHudWhite);
    Font.DrawText(p.szDisplayName, kTagShadow, kNameSize, kNameFont, false, false, text + shift, y + shift);
    Font.DrawText(p.szDisplayName, kHudWhite, kNameSize, kNameFont, false, false, text, y);
    // From here on only the job mark is left, so this continue drops the mark and keeps the name.
    // Anything new meant for every tagged villager belongs above it.
    if (g_PlayerData.condition < kMinConditionForJobs || !p.pPhase->bot || p.nJobOffered == 0 ||
        p.nPhase == PA_GO_HOME || p.nPhase == PA_AT_HOME)
      continue;
    // The mark is centred on the anchor, not on the name. At scale 1 it runs from y - 60 to y -
    // 12, leaving a gap of 12 above the name's y.
    const float side = kJobMarkSide * sy, markTop = y - 1.25f * side;
    DrawShadowedIcon(m_MoodIcons[ICON_JOB], x - side / 2.0f, markTop, x + side / 2.0f, markTop + side, shift, kHudShadow,
                     kHudYellow);
  }
}

void CPMgr::DrawPaths() {
  if (!g_Settings.DrawCharacterPaths || !m_pNPCs) return;
  // The path worker writes the walk points of pending requests.
  if (g_hPathMgrUpdateMutex) os::WaitForSingleObject(g_hPathMgrUpdateMutex, os::INFINITE_WAIT);
  // Held across the whole loop, so the worker waits until every path is drawn. DrawPath's early
  // returns only leave that call, so the release below is still reached.
  for (int32_t i = 0; i < kMaxNPCs; ++i)
    if (m_pNPCs[i].InUse() && m_pNPCs[i].path.nPoints >= 2) DrawPath(&m_pNPCs[i]);
  if (g_hPathMgrUpdateMutex) os::ReleaseMutex(g_hPathMgrUpdateMutex);
}

void CPMgr::DrawPath(Postac* p) {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!p || !p->InUse() || p->path.nPoints < 2 || !context) return;
  // All villagers share this one buffer, so each path is mapped, filled and drawn before the next
  // one discards its contents.
  gpu::Buffer* buffer = PathMgr.DebugLineBuffer();
  void* mapped = nullptr;
  if (!buffer || g_D3DMain.MapDiscard(context, buffer, &mapped) < 0 || !mapped) return;
  LineVertex* out = static_cast<LineVertex*>(mapped);
  const math::Float3 camera = Camera.m_vPosition, raise{0.0f, kPathRaise, 0.0f};
  uint32_t segments = 0;
  for (int32_t i = 0; i + 1 < p->path.nPoints; ++i) {
    const math::Float3& from = p->path.points[i];
    const float dx = from.x - camera.x, dz = from.z - camera.z;
    // Only the segment's start is tested, and height is ignored: a segment starting 181 away is
    // dropped even if it ends nearer. The separate segment count keeps the written vertices
    // contiguous when some are skipped.
    if (dx * dx + dz * dz > kPathRangeSquared) continue;
    FillLineVertices(from + raise, p->path.points[i + 1] + raise, out + 2 * segments, kPathColour);
    ++segments;
  }
  // The buffer must be unmapped before the draw reads it, and also when no segment was in range.
  g_D3DMain.Unmap(context, buffer);
  if (segments > 0) DrawLineList(buffer, segments);
}

void CPMgr::RenderDebug() {
  // After a load, frames 0 to 39 draw nothing and frame 40 is the first that may; a world not
  // entered from a save has no such wait.
  if (SaveMgr.m_bFromSave && SaveMgr.m_nFramesSinceLoad < kFramesQuietAfterLoad) return;
  if (g_Settings.DebugCharacters) DrawDebugText();
}

void CPMgr::DrawDebugText() {
  if (!m_pNPCs) return;
  for (int32_t i = 0; i < kMaxNPCs; ++i) {
    Postac& p = m_pNPCs[i];
    const HOBJECT model = SkinnedModel(p);
    if (!p.InUse() || !p.pDsc || !model || !model->bInFront) continue;
    // A villager offering a job shows its block wherever it stands in front.
    if (p.nJobOffered == 0 && (!model->bDrawn || p.fCameraDistance > kDebugTextRange || p.bHidden)) continue;
    if (!p.pPhase || !model->pSkinMesh) continue;
    const math::Float3 anchor = Anchor(p, "Bip01_Neck", 0.0f, kNoDebugNeckHeight);
    float x = 0.0f, y = 0.0f;
    ProjectToScreenSafe(&anchor, &x, &y);
    DebugLines lines(x, y);
    const ActorPhase& block = *p.pPhase;
    lines.Line(kHudYellow, "%s", p.szDisplayName);
    // The time left is duration minus elapsed, so 30 and 12.5 print 17.50, and a phase running
    // past its duration prints a negative number.
    if (block.bot)
      lines.Line(kDebugColour, "bot phase %s, subphase %i, time left %.2f", GetPhaseName(p.nPhase), p.nSubPhase,
                 static_cast<double>(p.fPhaseDuration - p.fPhaseTime));
    else
      lines.Line(kDebugColour, "phase \"%s\"", block.szName);
    if (p.bWife) lines.Line(kHudYellow, "%s", p.bWifePregnant ? "Wife (pregnant)" : "Wife");
    // The stored age counts from zero, so 0 is shown as 1. If both flags were set, kid1 would win.
    if (p.bKid1 || p.bKid2) lines.Line(kHudYellow, "kid%u, age: %u", p.bKid1 ? 1u : 2u, static_cast<unsigned>(p.nKidAge + 1));
    if (p.nJobOffered >= 1 && p.nJobOffered <= 4) lines.Line(kHudYellow, "%s", kJobWanted[p.nJobOffered]);
    if (p.Suspended()) lines.Line(kDebugColour, "Suspended");
    if (p.bWalking) lines.Line(kDebugColour, "Moving");
    if (p.szAnimation[0]) lines.Line(kDebugColour, "Animation: %s", p.szAnimation);
    if (p.bPlayerNear) lines.Line(kDebugColour, "Can see player");
    lines.Line(kDebugColour, "Sympathy towards player: %.2f", static_cast<double>(p.fLiking));
    if (const Yard* yard = p.pYard) {
      // The player's yard is tested first, so its object's name is not shown; the hObject test
      // guards the name read.
      if (yard->bPlayers)
        lines.Line(kDebugColour, "Belongs to PLAYER's yard.");
      else if (yard->hObject)
        lines.Line(kDebugColour, "Belongs to yard: %s", yard->hObject->szName);
      else
        lines.Line(kDebugColour, "Belongs to UNKNOWN yard.");
    }
    if (p.bOnBezier) lines.Line(kDebugColour, "Moving on bezier \"%s\"", p.szBezier);
    if (Dialog.IsInDialog(&p)) lines.Line(kHudYellow, "Dialog actor.");
    if (p.bHungry) lines.Line(kHudYellow, "Hungry.");
    if (block.estimate_do_mesha[0]) lines.Line(kDebugColour, "EstimateDoMesha \"%s\"", block.estimate_do_mesha);
    if (block.bot && p.nSubPhase != 0)
      lines.Line(kDebugColour, "BOT \"%s\" subfaza %i", block.szName, p.nSubPhase);
    else if (block.bot)
      lines.Line(kDebugColour, "BOT \"%s\"", block.szName);
    lines.Line(kDebugColour, "Player distance: %.2f", static_cast<double>(p.fPlayerDistance));
    lines.Line(kDebugColour, "Unique name: %s", p.szUniqueName);
    // The line state is on for this one line only and is switched off before the next villager's
    // text.
    SetLineState(true);
    // Shows the model's current facing, not its target, as a line from the villager's position,
    // 1.7 below its head point.
    DrawPhysicsLine(p.vPosition, p.vPosition + p.CurrentOrientation.forward * kFacingLineLength, 0.7f, 1.0f, 1.0f, 1.0f);
    SetLineState(false);
  }
}
