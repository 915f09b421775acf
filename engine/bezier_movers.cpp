// The bezier movers: the two block pools, and the engine's operations that
// give an object its blocks and start, stop, slow down or speed up its
// travel. The path manager (people/bezier_nodes) moves the objects.
#include "engine/bezier_movers.h"

#include "engine/core/console.h"
#include "engine/engine.h"
#include "people/bezier_nodes.h"

namespace {

// A ramp between standstill and full travel speed lasts this long, in either direction.
constexpr double kRampSeconds = 2.0;

StrBezierMovingState g_States[MAX_BEZIER];
StrBezierMovingParameter g_Params[MAX_BEZIER];

// The first free block of the pool, reset and marked in use.
template <typename Block>
Block* TakeBlock(Block (&pool)[MAX_BEZIER], const char* fullLine) {
  for (Block& block : pool)
    if (!block.bInUse) {
      // The reset clears bInUse too, so the mark has to follow it; in the other order the block
      // would look free and go to a second object.
      block = Block{};
      block.bInUse = 1;
      return &block;
    }
  Console.Print(fullLine);
  return nullptr;
}

// The object's blocks, taken when it lacks them: each is null when its pool
// is full.
StrBezierMovingState* StateOf(HOBJECT object) {
  if (!object->pBezierState) object->pBezierState = newStrBezierMovingState();
  return object->pBezierState;
}
StrBezierMovingParameter* ParamsOf(HOBJECT object) {
  if (!object->pBezierParams) object->pBezierParams = newStrBezierMovingParameter();
  return object->pBezierParams;
}

// Only notes the direction and length of the ramp. dSpeedFactor keeps its present value, and an
// object without a state block is ignored.
void BeginRamp(HOBJECT object, int32_t mode) {
  if (!object || !object->pBezierState) return;
  object->pBezierState->nRampMode = mode;
  object->pBezierState->dRampTime = kRampSeconds;
}

}  // namespace

StrBezierMovingState* newStrBezierMovingState() {
  return TakeBlock(g_States, "MAX_BEZIER exceeded for newStrBezierMovingState()");
}

StrBezierMovingParameter* newStrBezierMovingParameter() {
  return TakeBlock(g_Params, "MAX_BEZIER exceeded for newStrBezierMovingParameter()");
}

// The object must not be null, though either block may be. Contents stay until TakeBlock resets
// them; clearing the pointers keeps this object off a block that may soon belong to another.
void FreeBezierBlocks(HOBJECT object) {
  if (object->pBezierParams) object->pBezierParams->bInUse = 0;
  if (object->pBezierState) object->pBezierState->bInUse = 0;
  object->pBezierParams = nullptr;
  object->pBezierState = nullptr;
}

StrBezierMovingParameter* EEngine::SetBezierMoving(HOBJECT object, const StrBezierMovingParameter* params) {
  if (!object || !params || !StateOf(object) || !ParamsOf(object)) return nullptr;
  *object->pBezierParams = *params;
  // The copy above also brought in the caller's bInUse; a 0 there would offer this block to the
  // next object while this one still points at it.
  object->pBezierParams->bInUse = 1;
  return object->pBezierParams;
}

// Without a block only bMove is written, and the caller's other fields stay as they were.
void EEngine::GetBezierMoving(HOBJECT object, StrBezierMovingParameter* params) const {
  if (!params) return;
  if (object && object->pBezierParams)
    *params = *object->pBezierParams;
  else
    params->bMove = 0;
}

void EEngine::StartBezierMoving(HOBJECT object) {
  if (!object || !ParamsOf(object)) return;
  StrBezierMovingState* s = StateOf(object);
  const StrBezierMovingParameter& p = *object->pBezierParams;
  if (!s || !p.bMove) return;
  // Looked up before any state is written, so a bad node name leaves the earlier travel as it was.
  BezierNode* start = FindBezierNode(p.szStartNode);
  if (!start) {
    Console.Print("ERROR with Bezier Moving: Start node doesn't exist!");
    Console.PrintStr2("object name: ", object->szName);
    Console.PrintStr2("bad node name: ", p.szStartNode);
    return;
  }
  // Taken anew at each start, so a restarted object keeps the rotation it has reached by then.
  s->ownRotation = object->orientation.quaternion;
  s->bMoving = 1;
  s->pStartNode = s->pCurrentNode = start;
  s->iAktPointInNode = 0;
  s->dSegmentDistance = s->dNodeDistance = s->dSpeed = 0.0;
  s->position = {};
  s->pathOrientation = Orientation{};
  s->bBlocked = 0;
  s->bStopAtBlockers = !p.bPassThroughBlockers;
  s->nLapsDone = 0;
  s->bStartWait = 0;
  s->dStartWaitLeft = 0.0;
  // Comes last because the resets above would wipe whatever entering the node records in the
  // state.
  EnterBezierNode(object, start);
}

// Node and distances remain, but StartBezierMoving resets them, so a stopped object does not
// resume where it stood.
void EEngine::StopBezierMoving(HOBJECT object) {
  if (object && object->pBezierState) object->pBezierState->bMoving = 0;
}

bool EEngine::IsBezierMoving(HOBJECT object) const {
  return object && object->pBezierState && object->pBezierState->bMoving;
}

void EEngine::BeginBezierStop(HOBJECT object) { BeginRamp(object, StrBezierMovingState::kRampStopping); }

void EEngine::BeginBezierStart(HOBJECT object) { BeginRamp(object, StrBezierMovingState::kRampStarting); }

// Changes the running state only: the next StartBezierMoving sets the flag again from
// bPassThroughBlockers.
void EEngine::SetPassingThroughBlockers(HOBJECT object, bool allow) {
  if (object && object->pBezierState) object->pBezierState->bStopAtBlockers = !allow;
}
