#include "people/bezier_nodes.h"

#include <algorithm>
#include <forward_list>
#include <iterator>

#include "engine/bezier_movers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"

namespace {

constexpr double kMaxStep = 0.08;  // seconds a mover's step covers at most

// The newest node first; a node keeps its address until all are freed.
std::forward_list<BezierNode> g_Nodes;

// Stopping lowers the speed factor by the time over the ramp time down to 0
// and keeps stopping; starting raises it to 1 and ends the ramp there.
void StepRamp(StrBezierMovingState& s, double step) {
  const double change = step / s.dRampTime;
  if (s.nRampMode == StrBezierMovingState::kRampStopping) {
    s.dSpeedFactor = std::max(0.0, s.dSpeedFactor - change);
  } else if (s.nRampMode == StrBezierMovingState::kRampStarting) {
    s.dSpeedFactor += change;
    if (s.dSpeedFactor >= 1.0) {
      s.dSpeedFactor = 1.0;
      s.nRampMode = StrBezierMovingState::kRampNone;
    }
  }
}

}  // namespace

void InitBezierRoadParams(BezierRoadParams* params) {
  if (params) *params = BezierRoadParams{};
}

BezierNode* NewBezierNode(const char* name) {
  BezierNode& node = g_Nodes.emplace_front();
  CopyLeft(node.szName, name ? name : "", sizeof node.szName - 1);
  return &node;
}

BezierNode* FindBezierNode(const char* name) {
  if (!name || !name[0]) return nullptr;
  for (BezierNode& node : g_Nodes)
    if (CompareNoCase(node.szName, name) == 0) return &node;
  return nullptr;
}

void EnterBezierNode(HOBJECT object, BezierNode* node) {
  StrBezierMovingState* s = object ? object->pBezierState : nullptr;
  if (!s || !node) return;
  s->pCurrentNode = node;
  s->iAktPointInNode = 0;
  std::fill(std::begin(s->progress), std::end(s->progress), 0.0);
  if (node != s->pStartNode) return;
  ++s->nLapsDone;
  const StrBezierMovingParameter* p = object->pBezierParams;
  const double pause = !p ? 0.0 : s->nLapsDone == 1 ? p->dStartDelay : p->dLapPause;
  if (pause > 0.0) {
    s->bPausing = 1;
    s->dPauseLeft = pause;
  }
}

void StartBezierMovers() {
  for (StrObject& o : Engine.m_Objects) {
    const StrBezierMovingParameter* p = o.pBezierParams;
    if (o.bUsed && p && p->bMove && p->bStartAtWorldStart) Engine.StartBezierMoving(&o);
  }
}

void ReadBezierNodes(const char*) {}

void FreeAllBezierNodes() { g_Nodes.clear(); }

void UpdateBezierMovers() {
  const double step = std::min(static_cast<double>(Engine.m_fFrameTime), kMaxStep);
  for (StrObject& o : Engine.UsedObjects())
    if (o.bUsed && o.pBezierState && o.pBezierState->bMoving) StepRamp(*o.pBezierState, step);
}
