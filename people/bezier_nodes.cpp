/*
 * Reads curved paths from a text file and carries objects along them frame by frame.
 * ReadBezierNodes fills the shared list g_Nodes, links the nodes by number and then samples each
 * curve into points and a length; queries and movers work on these samples, so that order has to
 * hold. A mover's progress lives in its object's StrBezierMovingState: UpdateBezierMover spends
 * the frame's time in Travel, which goes from node to node through EnterBezierNode, and PlaceMover
 * turns the progress into a position and an orientation for the engine. The list owns the nodes;
 * links and mover states hold plain pointers into it.
 */
#include "people/bezier_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

#include "engine/bezier_movers.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "engine/save_mgr.h"
#include "people/game_ai.h"
#include "platform/os/files.h"
#include "ui/menu.h"

namespace {

// After a long frame a mover falls behind instead of jumping: at 10 m/s a frame of 0.5 s moves it
// 0.8 m, not 5 m.
constexpr double kMaxStep = 0.08;  // seconds a mover's step covers at most
constexpr size_t kLineLength = 255;
constexpr int32_t kCurvePoints = 200;

// The newest node first; a node keeps its address until all are freed.
std::forward_list<BezierNode> g_Nodes;

// A walk leaves its flags set, so each walk that tests bVisited has to call this first, and two
// such walks must not be interleaved.
void ClearVisited() {
  for (BezierNode& node : g_Nodes) node.bVisited = 0;
}

// Stopping lowers the speed factor by the time over the ramp time down to 0
// and keeps stopping; starting raises it to 1 and ends the ramp there.
void StepRamp(StrBezierMovingState& s, double step) {
  // The share of the whole ramp this step covers: with a ramp time of 2 s, a step of 0.05 s
  // changes the factor by 0.025.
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

// Text without a leading number reads as 0, as atoi does.
int WordInt(const char* line, int index) { return std::atoi(GetWord(line, index).c_str()); }
uint8_t WordFlag(const char* line, int index) { return WordInt(line, index) != 0; }
math::Float3 WordVector(const char* line, int first) {
  return {GetWordFloat(line, first), GetWordFloat(line, first + 1), GetWordFloat(line, first + 2)};
}
template <size_t N>
void RestOfLine(char (&field)[N], const char* line) {
  // A key without a value leaves the field as it was. N comes from the array itself, and N - 1
  // keeps room for the terminator.
  const std::string value = GetLineValue(line);
  if (!value.empty()) CopyLeft(field, value.c_str(), N - 1);
}

// The road keys change the node's road settings (the defaults when it has
// none) and store them back.
template <typename F>
void ChangeRoadParams(BezierNode* node, F change) {
  // Each key edits a copy of what earlier keys stored, so several road keys of one node add up
  // instead of resetting each other.
  BezierRoadParams params;
  if (node->pRoadParams) params = *node->pRoadParams;
  change(params);
  Engine.SetBezierRoadParams(node, params);
}

void ReadPlotekPrefab(BezierNode* node, const char* line) {
  // Side 0 is the left fence and every other number the right one. An index outside 0..9 is
  // dropped before ChangeRoadParams runs, so such a line does not give the node road settings.
  const int side = WordInt(line, 1), index = WordInt(line, 2);
  if (index < 0 || index >= BezierRoadParams::kPrefabs) return;
  const std::string name = GetWord(line, 3);
  ChangeRoadParams(node, [&](BezierRoadParams& p) {
    char* field = side == 0 ? p.szLeftPrefabs[index] : p.szRightPrefabs[index];
    safe_string_copy(side == 0 ? "Plotek.Prefab.Lewy" : "Plotek.Prefab.Prawy", 254, field, name.c_str());
  });
}

// The handler is a plain function pointer, so the lambdas in the table cannot capture anything;
// all they need comes in as arguments.
struct NodeKey {
  const char* keyword;
  void (*apply)(BezierNode* node, const char* line);
};

// Searched from the top for each line, and the first match wins. Word 0 of a line is the keyword,
// so the values are read from word 1 on. A keyword that is not here is skipped without a message.
const NodeKey kNodeKeys[] = {
    {"pesel",
     [](BezierNode* n, const char* l) {
       n->pesel = {static_cast<uint32_t>(WordInt(l, 1)), WordInt(l, 2), static_cast<uint32_t>(WordInt(l, 3))};
     }},
    {"nr", [](BezierNode* n, const char* l) { n->nr = WordInt(l, 1); }},
    {"pos", [](BezierNode* n, const char* l) { n->pos = WordVector(l, 1); }},
    {"ksztalt1", [](BezierNode* n, const char* l) { n->ksztalt1 = WordVector(l, 1); }},
    {"ksztalt2", [](BezierNode* n, const char* l) { n->ksztalt2 = WordVector(l, 1); }},
    {"road_beginning", [](BezierNode* n, const char* l) { n->bRoadBeginning = WordFlag(l, 1); }},
    {"plotek_use",
     [](BezierNode* n, const char* l) {
       // The words come side by side, left before right: two flags and two values for the left,
       // then the same four for the right.
       ChangeRoadParams(n, [&](BezierRoadParams& p) {
         p.bLeftFence = WordFlag(l, 1);
         p.bLeftSecond = WordFlag(l, 2);
         p.fLeftValues[0] = GetWordFloat(l, 3);
         p.fLeftValues[1] = GetWordFloat(l, 4);
         p.bRightFence = WordFlag(l, 5);
         p.bRightSecond = WordFlag(l, 6);
         p.fRightValues[0] = GetWordFloat(l, 7);
         p.fRightValues[1] = GetWordFloat(l, 8);
       });
     }},
    {"plotek_prefab", ReadPlotekPrefab},
    {"plotek_road",
     [](BezierNode* n, const char* l) {
       ChangeRoadParams(n, [&](BezierRoadParams& p) {
         p.bRoadFlags[0] = WordFlag(l, 1);
         p.bRoadFlags[1] = WordFlag(l, 2);
         // Words 3 to 7 fill the five values, which puts the texture name at word 8.
         for (int i = 0; i < 5; ++i) p.fRoadValues[i] = GetWordFloat(l, 3 + i);
         GetWordInto(p.szRoadTexture, l, 8);
       });
     }},
    {"generate_river",
     [](BezierNode* n, const char* l) {
       n->bRiver = WordFlag(l, 1);
       n->fRiverWidth = GetWordFloat(l, 2);
       n->fRiverStep = GetWordFloat(l, 3);
       n->bRiver2 = WordFlag(l, 4);
     }},
    {"generate_field",
     [](BezierNode* n, const char* l) {
       n->bFieldFlags[0] = WordFlag(l, 1);
       n->bFieldFlags[1] = WordFlag(l, 2);
       n->nFieldValue = WordInt(l, 3);
     }},
    {"fixed_rotation", [](BezierNode* n, const char* l) { n->fixedRotation = WordVector(l, 1); }},
    {"interpolation_rotation", [](BezierNode* n, const char* l) { n->interpolationRotation = WordVector(l, 1); }},
    {"dont_follow", [](BezierNode* n, const char* l) { n->bDontFollow = WordFlag(l, 1); }},
    {"gameai_set", [](BezierNode* n, const char* l) { RestOfLine(n->szGameAISet, l); }},
    {"gameai_unset", [](BezierNode* n, const char* l) { RestOfLine(n->szGameAIUnset, l); }},
    {"give_action_to_mesh", [](BezierNode* n, const char* l) { RestOfLine(n->szGiveActionToMesh, l); }},
    {"blocker", [](BezierNode* n, const char* l) { n->bBlocker = WordFlag(l, 1); }},
    {"dont_render", [](BezierNode* n, const char* l) { n->bDontRender = WordFlag(l, 1); }},
    {"pause_in_node", [](BezierNode* n, const char* l) { n->bPauseInNode = WordFlag(l, 1); }},
    {"pause_pause_time", [](BezierNode* n, const char* l) { n->dPauseTime = GetWordFloat(l, 1); }},
    {"values",
     [](BezierNode* n, const char* l) {
       for (int i = 0; i < 5; ++i) n->values[i] = GetWordFloat(l, 1 + i);
     }},
    {"next_in_path_nr", [](BezierNode* n, const char* l) { n->nNextInPathNr = WordInt(l, 1); }},
};

math::Float3 CurvePoint(const math::Float3& p0, const math::Float3& p1, const math::Float3& p2,
                        const math::Float3& p3, float t) {
  if (t < 0.0f) return p0;
  if (t > 1.0f) return p3;
  // From p0, so that a curve whose points are all one place stays there
  // exactly (and has no length).
  const float u = 1.0f - t;
  // The weights of a cubic Bezier curve applied to offsets from p0, whose own weight is what the
  // others leave of 1. At t = 0.5 they are 0.375, 0.375 and 0.125, which leaves 0.125 for p0.
  return p0 + (p1 - p0) * (3.0f * t * u * u) + (p2 - p0) * (3.0f * t * t * u) + (p3 - p0) * (t * t * t);
}

// The fraction is not clamped: 0 gives a exactly, and a value outside 0..1 goes on past the ends.
math::Float3 Lerp(const math::Float3& a, const math::Float3& b, float f) { return a + (b - a) * f; }

}  // namespace

std::forward_list<BezierNode>& BezierNodes() { return g_Nodes; }

// Adds to the nodes already in the list; nothing is cleared here. Linking and sampling then run
// over the whole list, not just the nodes of this file.
bool ReadBezierNodes(const char* fileName) {
  std::FILE* f = fileName ? os::OpenFile(fileName, "rb") : nullptr;
  if (!f) return false;
  BezierNode* node = nullptr;
  char line[kLineLength + 1];
  while (!std::feof(f)) {
    // A read that stores nothing, as at the end of the file, then leaves an empty line and does
    // not apply the previous line twice.
    line[0] = 0;
    ReadStreamLine(f, line, kLineLength);
    if (IsKeyword(line, "bezier_node")) {
      node = NewBezierNode(GetLineValue(line).c_str());
      continue;
    }
    // Keys before the first bezier_node line have no node to go to.
    if (!node) continue;
    for (const NodeKey& key : kNodeKeys)
      if (IsKeyword(line, key.keyword)) {
        key.apply(node, line);
        break;
      }
  }
  std::fclose(f);
  // Links wait for the end of the file because a node may name a successor that is defined after
  // it. Sampling comes after them, since a curve ends at the next node's position.
  LinkBezierNodes();
  for (BezierNode& n : g_Nodes) SampleBezierNode(&n);
  return true;
}

// Both numbers start at 0, so a node without a next_in_path_nr key links to the first node whose
// nr is 0, if there is one; that can be the node itself.
void LinkBezierNodes() {
  for (BezierNode& node : g_Nodes) {
    node.pNextInPath = nullptr;
    for (BezierNode& other : g_Nodes)
      if (other.nr == node.nNextInPathNr) {
        node.pNextInPath = &other;
        break;
      }
  }
}

void SampleBezierNode(BezierNode* node) {
  if (!node) return;
  node->dLength = 0.0;
  const BezierNode* next = node->pNextInPath;
  if (!next) {
    // Two equal points, so that code which takes a segment from points finds one, of length 0.
    node->iNumPoints = 2;
    node->points[0] = node->points[1] = node->pos;
    return;
  }
  node->iNumPoints = kCurvePoints;
  for (int32_t i = 0; i < kCurvePoints; ++i) {
    // Divided by 199, not 200, so that t runs from 0 to 1 with both ends included and the last
    // point lies at the next node.
    const float t = static_cast<float>(i) / static_cast<float>(kCurvePoints - 1);
    node->points[i] = CurvePoint(node->pos, node->ksztalt1, node->ksztalt2, next->pos, t);
    // The straight pieces are added up, not the true arc, because distances are later used up
    // piece by piece along the same points.
    if (i > 0) node->dLength += math::Length(node->points[i] - node->points[i - 1]);
  }
  if (node->dLength == 0.0) Console.Print("ERROR in BezierMgr.cpp: Bezier Node length is zero!");
  // Writes into the next node, so a change to this curve also affects directions there. When
  // several nodes lead to one node, the one sampled last sets the value. It is a full segment, not
  // a unit vector.
  node->pNextInPath->vIncoming = node->points[kCurvePoints - 1] - node->points[kCurvePoints - 2];
}

void GetBezierNodePoint(const BezierNode* node, math::Float3* point, math::Float3* direction, double distance) {
  if (!node || !point || !direction) return;
  double d = std::max(distance, 0.0);
  // Nodes of no length are passed; a lap of the path that brings the
  // distance no nearer ends the walk (a closed path of such nodes has no
  // end).
  const BezierNode* lapFrom = node;
  // The smallest distance left so far, reached at lapFrom. Coming back to lapFrom without getting
  // below it proves that the whole lap had no length.
  double lapDistance = d;
  // With nodes of 10, 0 and 5 m, a distance of 12 leaves 2 after the first, passes the second and
  // ends 2 m into the third. A distance equal to the node's length stays on this node, at its end.
  while (node->pNextInPath && d > node->dLength) {
    d -= node->dLength;
    node = node->pNextInPath;
    if (d < lapDistance) {
      lapFrom = node;
      lapDistance = d;
    } else if (node == lapFrom) {
      break;
    }
  }
  if (!node->pNextInPath) {
    *point = node->pos;
    *direction = math::Normalize(node->vIncoming);
    return;
  }
  const math::Float3* p = node->points;
  const int32_t last = node->iNumPoints - 2;  // the last segment
  for (int32_t i = 0; i <= last; ++i) {
    const float segment = math::Length(p[i + 1] - p[i]);
    // The last segment is never skipped here, since p[i + 2] and the code after the loop rely on i
    // staying within the node.
    if (d > segment && i < last) {
      d -= segment;
      continue;
    }
    // Rounding, or the walk ended above with distance to spare, can lead here; the node's end
    // point is then the answer.
    if (d > segment) break;  // beyond every segment
    const float f = segment > 0.0f ? static_cast<float>(d / segment) : 0.0f;
    *point = Lerp(p[i], p[i + 1], f);
    const BezierNode* next = node->pNextInPath;
    // The next node's point 0 is the place where this curve ends, so its point 1 is the first one
    // truly beyond.
    const math::Float3 beyond = i < last ? p[i + 2] : next->points[next->iNumPoints > 1 ? 1 : 0];
    // Stepping back by the incoming segment gives the previous node's last point but one, without
    // a link backwards.
    const math::Float3 before = i > 0 ? p[i - 1] : node->pos - node->vIncoming;
    // At f = 0 this is p[i + 1] minus the point before p[i], at f = 1 the point after p[i + 1]
    // minus p[i]. The next segment starts with that same difference, so the direction turns
    // smoothly instead of jumping at each sample.
    const math::Float3 blended = Lerp(p[i + 1], beyond, f) - Lerp(before, p[i], f);
    *direction = math::Normalize(math::Length(blended) > 0.0f ? blended : p[i + 1] - p[i]);
    return;
  }
  *point = p[last + 1];
  *direction = math::Normalize(p[last + 1] - p[last]);
}

bool GetBezierPathPoint(const char* path, double distance, math::Float3* point, math::Float3* direction) {
  const BezierNode* node = FindBezierNode(path);
  if (!node || !point || !direction) return false;
  GetBezierNodePoint(node, point, direction, distance);
  return true;
}

double GetBezierPathLength(const char* path) {
  ClearVisited();
  double length = 0.0;
  // The flag stops the walk at any node seen before, not just at the first: in A to B to C to B,
  // each of the three counts once.
  for (BezierNode* node = FindBezierNode(path); node && !node->bVisited; node = node->pNextInPath) {
    node->bVisited = 1;
    length += node->dLength;
  }
  return length;
}

bool GetBezierNearestPoint(const char* path, const math::Float3& point, math::Float3* nearest, double* distance) {
  ClearVisited();
  BezierNode* node = FindBezierNode(path);
  if (!node || !nearest || !distance) return false;
  *nearest = node->pos;
  *distance = 0.0;
  // A lone node has no curve to search: its position at distance 0 is the answer, and that counts
  // as success.
  if (!node->pNextInPath) return true;
  float best = std::numeric_limits<float>::max();
  // Runs on across nodes, while previous restarts at each node's first point, which is where the
  // node before it ended.
  double along = 0.0;
  for (; node && !node->bVisited; node = node->pNextInPath) {
    node->bVisited = 1;
    const int32_t last = std::max(node->iNumPoints - 1, 0);
    math::Float3 previous = node->points[0];
    for (int32_t k = 1; k <= kCurvePoints; ++k) {
      // For a node of 200 points the index works out as k - 1: k = 1 gives 0.995, cut to 0, and k
      // = 200 gives 199. An end node's two points are both covered as well.
      const int32_t index = std::min(last, static_cast<int32_t>(k * last * 0.005));
      const math::Float3& sample = node->points[index];
      along += math::Length(sample - previous);
      previous = sample;
      const float away = math::LengthSquared(sample - point);
      // Squared distances order the samples just as well without a root. On a tie the earlier
      // sample stays.
      if (away < best) {
        best = away;
        *nearest = sample;
        *distance = along;
      }
    }
  }
  return true;
}

void InitBezierRoadParams(BezierRoadParams* params) {
  if (params) *params = BezierRoadParams{};
}

// The new node is neither linked nor sampled: it has no points until LinkBezierNodes and
// SampleBezierNode have run. The list keeps ownership of it.
BezierNode* NewBezierNode(const char* name) {
  BezierNode& node = g_Nodes.emplace_front();
  CopyLeft(node.szName, name ? name : "", sizeof node.szName - 1);
  return &node;
}

BezierNode* FindBezierNode(const char* name) {
  // Refused before the search, because a node created without a name would match an empty one.
  if (!name || !name[0]) return nullptr;
  for (BezierNode& node : g_Nodes)
    if (CompareNoCase(node.szName, name) == 0) return &node;
  return nullptr;
}

namespace {

constexpr float kDegrees = 0.0174532925f;  // radians in a degree

// The index of the point the mover's segment starts at, within the node's
// segments.
void ClampPointIndex(StrBezierMovingState& s) {
  const int32_t points = s.pCurrentNode->iNumPoints;
  // With 200 points, 199 or more becomes 198, the start of the last segment. Needs a current node.
  if (s.iAktPointInNode + 1 >= points) s.iAktPointInNode = std::max(points - 2, 0);
}

// A wait uses up the step first; true when it is over and the step goes on.
bool Wait(uint8_t& waiting, double& left, double& step) {
  if (!waiting) return true;
  // A wait of 0.03 s in a step of 0.08 s ends and leaves 0.05 s for travel; a wait of 2 s takes
  // the whole step and goes on next frame.
  if (left > step) {
    left -= step;
    step = 0.0;
    return false;
  }
  step -= left;
  left = 0.0;
  waiting = 0;
  return true;
}

// The fraction of the node behind the mover, and the node it blends towards.
float NodeFraction(const BezierNode& node, double along) {
  return node.dLength > 0.0 ? static_cast<float>(along / node.dLength) : 0.0f;
}
// The last node of an open path blends towards itself, so its values stay constant.
const BezierNode& BlendTarget(const BezierNode& node) { return node.pNextInPath ? *node.pNextInPath : node; }

// Past the node's last point: into the next node, or at the end of an open
// path back to the start node for another lap. False when the laps are done
// and the mover stops.
bool LeaveNode(HOBJECT object, const StrBezierMovingParameter& p, StrBezierMovingState& s) {
  // Taken before EnterBezierNode raises the count. A lap count of 0 or less never ends.
  const bool lapsDone = p.nLaps > 0 && s.nLapsDone >= p.nLaps;
  if (BezierNode* next = s.pCurrentNode->pNextInPath) {
    EnterBezierNode(object, next);
    // Laps are counted on arrival at the start node, so here the count is already one ahead, hence
    // the > where the open path uses >=. For 2 laps a closed path stops when the count reaches 3,
    // an open one at its end with the count at 2.
    if (next != s.pStartNode || !(p.nLaps > 0 && s.nLapsDone > p.nLaps)) return true;
  } else {
    // The state returns to the start even when the laps are done, but then without the arrival's
    // waits, variables and action.
    s.pCurrentNode = s.pStartNode;
    s.iAktPointInNode = 0;
    s.dSegmentDistance = s.dNodeDistance = 0.0;
    if (!lapsDone) {
      EnterBezierNode(object, s.pStartNode);
      return true;
    }
  }
  Engine.StopBezierMoving(object);
  return false;
}

// Spends the step along the path: waits and blockers first, then segment
// after segment at the speed blended between the nodes.
void Travel(HOBJECT object, const StrBezierMovingParameter& p, StrBezierMovingState& s, double step) {
  // Segments of no length take no time: a node change that comes back to
  // the node of the last progress ends the update, else a closed path of
  // such nodes would hang the frame.
  const BezierNode* lapFrom = nullptr;
  double lapStep = step;
  // A node's action may stop the mover or delete the object with its state.
  while (s.bMoving && object->pBezierState == &s) {
    if (!Wait(s.bStartWait, s.dStartWaitLeft, step)) break;
    if (s.bBlocked) {
      // The mover stays until bStopAtBlockers is cleared from outside. That frees it from this one
      // blocker, and the flag then returns to the mover's own setting for the next.
      if (s.bStopAtBlockers) break;
      s.bBlocked = 0;
      s.bStopAtBlockers = !p.bPassThroughBlockers;
    }
    if (!Wait(s.bNodePause, s.dNodePauseLeft, step)) break;
    // A speed below 0 would give the step back for every segment passed.
    if (s.dSpeed <= 0.0 || step <= 0.0) break;
    const BezierNode& node = *s.pCurrentNode;
    if (s.iAktPointInNode + 1 < node.iNumPoints) {
      const math::Float3* at = &node.points[s.iAktPointInNode];
      const double rest = math::Length(at[1] - at[0]) - s.dSegmentDistance;
      const double advance = s.dSpeed * step;
      // A segment reached exactly to its end counts as passed, so the mover goes on to the next
      // one.
      if (rest > advance) {
        s.dSegmentDistance += advance;
        s.dNodeDistance = std::min(s.dNodeDistance + advance, node.dLength);
        break;
      }
      // Only the time needed for the rest of the segment is spent: at 5 m/s with 0.1 m to go, a
      // step of 0.08 s keeps 0.06 s for the next segment.
      step -= rest / s.dSpeed;
      ++s.iAktPointInNode;
      s.dSegmentDistance = 0.0;
      s.dNodeDistance = std::min(s.dNodeDistance + std::max(rest, 0.0), node.dLength);
      const float f = NodeFraction(node, s.dNodeDistance);
      // The speed changes at sample points and is constant between them: halfway from a node of 2
      // m/s to one of 4 m/s it is 3 m/s.
      s.dSpeed = node.values[0] + (BlendTarget(node).values[0] - node.values[0]) * f;
      if (s.iAktPointInNode + 1 < node.iNumPoints) continue;
    }
    if (!LeaveNode(object, p, s)) break;
    // Any time spent since the mark moves the mark here, so only a full lap that cost nothing ends
    // the loop.
    if (!lapFrom || step < lapStep) {
      lapFrom = s.pCurrentNode;
      lapStep = step;
    } else if (s.pCurrentNode == lapFrom) {
      break;
    }
  }
}

// Rotations in degrees about x, then y, then z.
void RotateDegrees(Orientation& o, const math::Float3& degrees) {
  // Rotations do not commute, so a changed order would turn the same angles into another
  // orientation.
  const math::Float3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  const float angles[3] = {degrees.x, degrees.y, degrees.z};
  for (int i = 0; i < 3; ++i)
    if (angles[i] != 0.0f) o.RotateAboutAxis(angles[i] * kDegrees, &axes[i]);
}

// The state's position on its segment and, unless the node keeps the
// object's own, the orientation along the path.
void PlaceMover(const StrBezierMovingParameter& p, StrBezierMovingState& s) {
  const BezierNode& node = *s.pCurrentNode;
  ClampPointIndex(s);
  math::Float3 segment;
  if (node.iNumPoints >= 2) {
    const math::Float3* at = &node.points[s.iAktPointInNode];
    segment = at[1] - at[0];
    // Movers run on the straight line between two samples, not on the curve itself.
    s.position = at[0] + math::Normalize(segment) * static_cast<float>(s.dSegmentDistance);
  } else {
    s.position = node.pos;
  }
  // pathOrientation then keeps what the caller put there; UpdateBezierMovers and StartBezierMovers
  // copy the object's own orientation in beforehand for this.
  if (node.bDontFollow) return;
  math::Float3 point, direction;
  GetBezierNodePoint(&node, &point, &direction, s.dNodeDistance);
  if (math::Length(direction) == 0.0f) direction = math::Normalize(segment);
  const BezierNode& next = BlendTarget(node);
  const float f = NodeFraction(node, s.dNodeDistance);
  // The order matters: the object's own rotation, the node's fixed one and the blended one come
  // first, then the turn along the path, and last the roll about the direction of travel.
  Orientation o = p.bKeepOwnRotation ? Orientation(s.ownRotation) : Orientation();
  RotateDegrees(o, node.fixedRotation);
  // Blended number by number, not by the shorter way round: halfway from 350 to 10 degrees is 180.
  RotateDegrees(o, Lerp(node.interpolationRotation, next.interpolationRotation, f));
  const Orientation along = Orientation::LookAlong(direction);
  o.Multiply(&along.quaternion);
  const float roll = node.values[1] + (next.values[1] - node.values[1]) * f;
  if (roll != 0.0f) o.RotateAboutAxis(roll * kDegrees, &direction);
  s.pathOrientation = o;
}

// A mover placed at its start without a node or a segment there: the lines
// of the internal error; true when it is not to be placed.
bool ReportBadPlacement(const StrObject& o) {
  // The object must have a mover state. A start node that was not found shows up here as a null
  // current node.
  const StrBezierMovingState& s = *o.pBezierState;
  const BezierNode* node = s.pCurrentNode;
  if (node && s.iAktPointInNode + 1 < node->iNumPoints) return false;
  Console.Print(" ");
  Console.Print(node ? "BezierMgr.cpp: Internal ERROR: (p->iAktPointInNode+1)>=pNode->iNumPoints"
                     : "BezierMgr.cpp: Internal ERROR: pNode is NULL");
  Console.Print("Problematic object name:");
  Console.Print(o.szName);
  if (s.pStartNode) {
    Console.Print("Bezier start node name:");
    Console.Print(s.pStartNode->szName);
  }
  Console.Print(" ");
  return true;
}

}  // namespace

void EnterBezierNode(HOBJECT object, BezierNode* node) {
  StrBezierMovingState* s = object ? object->pBezierState : nullptr;
  if (!s || !node) return;
  s->pCurrentNode = node;
  s->iAktPointInNode = 0;
  s->dSegmentDistance = s->dNodeDistance = 0.0;
  // Each node starts at its own speed; Travel blends it towards the next node's from there.
  s->dSpeed = node->values[0];
  const StrBezierMovingParameter* p = object->pBezierParams;
  if (node == s->pStartNode) {
    ++s->nLapsDone;
    // The count was just raised, so 1 means the first arrival. An object without parameters does
    // not wait.
    const double wait = !p ? 0.0 : s->nLapsDone == 1 ? p->dStartDelay : p->dLapPause;
    if (wait > 0.0) {
      s->bStartWait = 1;
      s->dStartWaitLeft = wait;
    }
  }
  if (node->bPauseInNode) {
    s->bNodePause = 1;
    s->dNodePauseLeft = node->dPauseTime;
  }
  if (node->bBlocker && s->bStopAtBlockers) s->bBlocked = 1;
  SetAIVariable(node->szGameAISet, object);
  UnsetAIVariable(node->szGameAIUnset, object);
  // Kept last: the action may delete the object with its state, so neither is touched after it.
  Engine.FireObjectAction(node->szGiveActionToMesh);
}

void UpdateBezierMover(HOBJECT object, double dt) {
  StrBezierMovingParameter* p = object ? object->pBezierParams : nullptr;
  StrBezierMovingState* s = object ? object->pBezierState : nullptr;
  if (!p || !s) return;
  // Looked up by name once and then kept in the state. While the lookup fails it is repeated on
  // each call, and the error is logged again unless the name is empty.
  if (!s->pStartNode) s->pStartNode = FindBezierNode(p->szStartNode);
  if (!s->pStartNode) {
    if (p->szStartNode[0])
      for (const char* line : {" ", "ERROR: Start bezier node not found!", "Bad node name:",
                               static_cast<const char*>(p->szStartNode), "Bad object name:",
                               static_cast<const char*>(object->szName), " "})
        Console.Print(line);
    return;
  }
  // Set directly, without EnterBezierNode, so no lap is counted and no wait or action starts.
  if (!s->pCurrentNode) s->pCurrentNode = s->pStartNode;
  ClampPointIndex(*s);
  const double frame = std::min(dt, kMaxStep);
  // Uses the factor from before this frame's ramp step, while the ramp itself runs on unscaled
  // time. At a factor of 0.5, a dt of 0.1 s gives a frame of 0.08 s and a step of 0.04 s, and
  // waits run down at that slower rate too.
  const double step = s->nRampMode != StrBezierMovingState::kRampNone ? frame * s->dSpeedFactor : frame;
  StepRamp(*s, frame);
  if (!object->bUsed) return;
  Travel(object, *p, *s, step);
  // A node's action during the travel may have removed the state.
  if (object->pBezierState == s) PlaceMover(*p, *s);
}

void StartBezierMovers() {
  // The used slots only: a world holds a few hundred of the 11,600.
  for (StrObject& o : Engine.UsedObjects()) {
    const StrBezierMovingParameter* p = o.pBezierParams;
    StrBezierMovingState* s = o.pBezierState;
    if (!o.bUsed || !p || !p->bMove) continue;
    if (p->bStartAtWorldStart) {
      Engine.StartBezierMoving(&o);
    } else if (p->bPlaceOnPath && s) {
      s->position = o.position;
      s->pathOrientation = o.orientation;
      // A time of 0 moves nothing but still finds the start node and works out the position and
      // orientation there.
      UpdateBezierMover(&o, 0.0);
      // A mover without a usable segment is logged and its object stays where it stands.
      if (ReportBadPlacement(o)) continue;
      Engine.SetObjectTransform(&o, s->position, s->pathOrientation, true);
    }
  }
}

// Mover states keep their plain pointers to start and current nodes, so no mover may be updated
// with them after this.
void FreeAllBezierNodes() { g_Nodes.clear(); }

void UpdateBezierMovers() {
  if (Menu.m_bActive || SaveMgr.m_bLoading) return;
  const double dt = Engine.m_fFrameTime;
  for (StrObject& o : Engine.UsedObjects()) {
    StrBezierMovingState* s = o.pBezierState;
    if (!o.bUsed || !s || !s->bMoving) continue;
    // The state starts from where the object is now, so whatever the update does not set, such as
    // the orientation on a dont_follow node, goes back unchanged.
    s->position = o.position;
    s->pathOrientation = o.orientation;
    UpdateBezierMover(&o, dt);
    // The travel may have deleted the object or replaced its state, so both are checked again
    // before the state is read.
    if (o.bUsed && o.pBezierState == s) Engine.SetObjectTransform(&o, s->position, s->pathOrientation, true);
  }
}
