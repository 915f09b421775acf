// Any bytes as a world's bezier file, read, linked and sampled, then walked
// as the path users walk it: every node keeps 2 or 200 points and a
// terminated name, the path queries end, and a mover sent along each path
// ends its frames (nodes of no length, closed paths, speeds of any size)
// with its point within its node.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/bezier_movers.h"
#include "engine/engine.h"
#include "people/bezier_nodes.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED void CheckNode(const BezierNode& node) {
  Check(std::memchr(node.szName, 0, sizeof node.szName) != nullptr);
  Check(node.iNumPoints == 2 || node.iNumPoints == 200);
  Check(std::memchr(node.szGameAISet, 0, sizeof node.szGameAISet) != nullptr);
  Check((node.iNumPoints == 2) == (node.pNextInPath == nullptr));
}

FUZZ_UNTRACED void CheckMover(const StrObject& o) {
  const StrBezierMovingState* s = o.pBezierState;
  if (!s || !s->pCurrentNode) return;
  Check(s->iAktPointInNode >= 0 && s->iAktPointInNode + 1 < s->pCurrentNode->iNumPoints);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool entered = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"maps"});
    Engine.Construct();
    return true;
  }();
  (void)entered;
  FreeAllBezierNodes();
  Engine.DeleteAllObjects();
  fuzzing::WriteFile("maps\\fuzz.bzr", data, size);
  if (!ReadBezierNodes("maps\\fuzz.bzr")) __builtin_trap();

  int movers = 0;
  for (BezierNode& node : BezierNodes()) {
    CheckNode(node);
    if (!node.szName[0] || movers >= 8) continue;
    math::Float3 point, direction;
    GetBezierNodePoint(&node, &point, &direction, node.dLength * 0.5);
    GetBezierPathLength(node.szName);
    double along = 0.0;
    GetBezierNearestPoint(node.szName, node.pos, &point, &along);
    // A mover from the node: a light, which needs no mesh.
    HOBJECT o = Engine.CreateObject(OBJ_LIGHT, "", 0, 0, nullptr, nullptr, nullptr);
    StrBezierMovingParameter params;
    params.bMove = 1;
    params.nLaps = movers % 3;
    std::memcpy(params.szStartNode, node.szName, sizeof params.szStartNode - 1);
    if (!o || !Engine.SetBezierMoving(o, &params)) continue;
    Engine.StartBezierMoving(o);
    ++movers;
  }
  Engine.m_fFrameTime = 0.5f;
  for (int frame = 0; frame < 4; ++frame) UpdateBezierMovers();
  for (const StrObject& o : Engine.UsedObjects()) CheckMover(o);
  return 0;
}
