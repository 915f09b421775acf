// The depth of field's focus: a ray from the camera every 0.35 s sets the
// focus and range targets, and the current values ease towards them.
#include <algorithm>
#include <cmath>

#include "engine/core/console.h"
#include "engine/debug.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/object_filters.h"
#include "people/dialog.h"
#include "physics/physics.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/post_process.h"

namespace {

constexpr float kRayLength = 80.0f;
constexpr float kRayInterval = 0.35f;  // seconds between focus rays
constexpr double kSlowRay = 0.03;      // seconds
constexpr int32_t kSettleFrames = 30;  // game frames after a world entry

// Focus and range (metres) that hold without a ray.
struct FocusRange {
  float focus, range;
};
constexpr FocusRange kEverythingSharp{10.0f, 18800.0f};
constexpr FocusRange kOverlayBlur{1000.0f, 1.0f};
constexpr FocusRange kDriving{10.0f, 3800.0f};
constexpr FocusRange kHeroDialog{10.0f, 120.0f};
constexpr FocusRange kNoHit{5.5f, 8000.0f};
constexpr float kMaxRange = 2000.0f;

// What the ray's hit distance makes of the focus and range targets.
FocusRange FocusForHit(float d) {
  FocusRange target{d, 0.0f};
  if (d < 10.0f)
    target.range = std::max(10.2f * d, 50.0f);
  else if (d < 30.0f)
    target.range = std::max(30.2f * d, 100.0f);
  else if (d < 50.0f)
    target.range = std::max(56.2f * d, 240.0f);
  else
    target = {5.0f, 8000.0f};
  target.range = std::min(target.range, kMaxRange);
  return target;
}

// Moves `value` towards `target` by at most `step`, never past it.
float StepTowards(float value, float target, float step) {
  return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

}  // namespace

void EPostProcess::DetermineFocalRange() {
  if (!m_bSetupComplete) return;
  m_fFocusRayCountdown -= Engine.m_fFrameTime;
  auto hold = [this](const FocusRange& fixed) {
    m_fFocus = m_fTargetFocus = fixed.focus;
    m_fRange = m_fTargetRange = fixed.range;
  };
  if (g_D3DMain.FastRender) return hold(kEverythingSharp);
  const bool overlay = OverlayCondition();
  if (!g_D3DMain.m_VideoSettings.DepthOfField) return hold(overlay ? kOverlayBlur : kEverythingSharp);
  if (overlay) return hold(kOverlayBlur);
  if (Player.m_bDrive) return hold(kDriving);
  if (Dialog.IsHeroDialogActive()) return hold(kHeroDialog);
  if (!Engine.m_bWorldLoaded || MainGame.m_nFrame < kSettleFrames || !Physics.HasWorld()) return hold(kDriving);
  if (m_fFocusRayCountdown < 0.0f) CastFocusRay();
  EaseFocus(Engine.m_fFrameTime);
}

void EPostProcess::CastFocusRay() {
  const math::Float3 from = Camera.m_vPosition;
  const math::Float3 to = from + Camera.m_vForward * kRayLength;
  SegmentQuery query;
  query.from = &from;
  query.to = &to;
  query.filter = FilterMeshNotPlayer;
  query.self = Player.m_hObject;
  SegmentHit hit;
  Debug.StartTimeMeasure();
  const bool found = IntersectSegment(&query, &hit);
  const double seconds = Debug.GetMeasuredTime();
  if (seconds > kSlowRay) Console.PrintStrDouble("EPostProcess::DetermineFocalRange IntersectSegment time: ", seconds);
  const FocusRange target = found ? FocusForHit(hit.distance) : kNoHit;
  m_fTargetFocus = target.focus;
  m_fTargetRange = target.range;
  m_fFocusRayCountdown = kRayInterval;
}

// The focus moves at least 4200 m/s; the range at least 2600 m/s, widening
// slowly (0.124 of the step) and narrowing fast (0.824).
void EPostProcess::EaseFocus(float dt) {
  const float focusStep = std::max(std::fabs(m_fTargetFocus - m_fFocus) * 0.6f, 4200.0f) * dt;
  m_fFocus = StepTowards(m_fFocus, m_fTargetFocus, focusStep);
  const float rangeStep = std::max(std::fabs(m_fTargetRange - m_fRange) * 1.6f, 2600.0f) * dt;
  m_fRange = StepTowards(m_fRange, m_fTargetRange, (m_fTargetRange > m_fRange ? 0.124f : 0.824f) * rangeStep);
}
