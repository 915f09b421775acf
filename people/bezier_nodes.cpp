#include "people/bezier_nodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "engine/bezier_movers.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "platform/os/files.h"

namespace {

constexpr double kMaxStep = 0.08;  // seconds a mover's step covers at most
constexpr size_t kLineLength = 255;
constexpr int32_t kCurvePoints = 200;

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

int WordInt(const char* line, int index) { return std::atoi(GetWord(line, index).c_str()); }
uint8_t WordFlag(const char* line, int index) { return WordInt(line, index) != 0; }
math::Float3 WordVector(const char* line, int first) {
  return {GetWordFloat(line, first), GetWordFloat(line, first + 1), GetWordFloat(line, first + 2)};
}
template <size_t N>
void RestOfLine(char (&field)[N], const char* line) {
  const std::string value = GetLineValue(line);
  if (!value.empty()) CopyLeft(field, value.c_str(), N - 1);
}

// The road keys change the node's road settings (the defaults when it has
// none) and store them back.
template <typename F>
void ChangeRoadParams(BezierNode* node, F change) {
  BezierRoadParams params;
  if (node->pRoadParams) params = *node->pRoadParams;
  change(params);
  Engine.SetBezierRoadParams(node, params);
}

void ReadPlotekPrefab(BezierNode* node, const char* line) {
  const int side = WordInt(line, 1), index = WordInt(line, 2);
  if (index < 0 || index >= BezierRoadParams::kPrefabs) return;
  const std::string name = GetWord(line, 3);
  ChangeRoadParams(node, [&](BezierRoadParams& p) {
    char* field = side == 0 ? p.szLeftPrefabs[index] : p.szRightPrefabs[index];
    safe_string_copy(side == 0 ? "Plotek.Prefab.Lewy" : "Plotek.Prefab.Prawy", 254, field, name.c_str());
  });
}

struct NodeKey {
  const char* keyword;
  void (*apply)(BezierNode* node, const char* line);
};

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
  return p0 + (p1 - p0) * (3.0f * t * u * u) + (p2 - p0) * (3.0f * t * t * u) + (p3 - p0) * (t * t * t);
}

math::Float3 Lerp(const math::Float3& a, const math::Float3& b, float f) { return a + (b - a) * f; }

}  // namespace

std::forward_list<BezierNode>& BezierNodes() { return g_Nodes; }

bool ReadBezierNodes(const char* fileName) {
  std::FILE* f = fileName ? os::OpenFile(fileName, "rb") : nullptr;
  if (!f) return false;
  BezierNode* node = nullptr;
  char line[kLineLength + 1];
  while (!std::feof(f)) {
    line[0] = 0;
    ReadStreamLine(f, line, kLineLength);
    if (IsKeyword(line, "bezier_node")) {
      node = NewBezierNode(GetLineValue(line).c_str());
      continue;
    }
    if (!node) continue;
    for (const NodeKey& key : kNodeKeys)
      if (IsKeyword(line, key.keyword)) {
        key.apply(node, line);
        break;
      }
  }
  std::fclose(f);
  LinkBezierNodes();
  for (BezierNode& n : g_Nodes) SampleBezierNode(&n);
  return true;
}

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
    node->iNumPoints = 2;
    node->points[0] = node->points[1] = node->pos;
    return;
  }
  node->iNumPoints = kCurvePoints;
  for (int32_t i = 0; i < kCurvePoints; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(kCurvePoints - 1);
    node->points[i] = CurvePoint(node->pos, node->ksztalt1, node->ksztalt2, next->pos, t);
    if (i > 0) node->dLength += math::Length(node->points[i] - node->points[i - 1]);
  }
  if (node->dLength == 0.0) Console.Print("ERROR in BezierMgr.cpp: Bezier Node length is zero!");
  node->pNextInPath->vIncoming = node->points[kCurvePoints - 1] - node->points[kCurvePoints - 2];
}

void GetBezierNodePoint(const BezierNode* node, math::Float3* point, math::Float3* direction, double distance) {
  if (!node || !point || !direction) return;
  double d = std::max(distance, 0.0);
  // A node of no length cannot be passed: on a closed path of such nodes
  // the walk would never end.
  while (node->pNextInPath && d > node->dLength && node->dLength > 0.0) {
    d -= node->dLength;
    node = node->pNextInPath;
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
    if (d > segment && i < last) {
      d -= segment;
      continue;
    }
    if (d > segment) break;  // beyond every segment
    const float f = segment > 0.0f ? static_cast<float>(d / segment) : 0.0f;
    *point = Lerp(p[i], p[i + 1], f);
    const BezierNode* next = node->pNextInPath;
    const math::Float3 beyond = i < last ? p[i + 2] : next->points[next->iNumPoints > 1 ? 1 : 0];
    const math::Float3 before = i > 0 ? p[i - 1] : node->pos - node->vIncoming;
    const math::Float3 blended = Lerp(p[i + 1], beyond, f) - Lerp(before, p[i], f);
    *direction = math::Normalize(math::Length(blended) > 0.0f ? blended : p[i + 1] - p[i]);
    return;
  }
  *point = p[last + 1];
  *direction = math::Normalize(p[last + 1] - p[last]);
}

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
  // The used slots only: a world holds a few hundred of the 11,600.
  for (StrObject& o : Engine.UsedObjects()) {
    const StrBezierMovingParameter* p = o.pBezierParams;
    if (o.bUsed && p && p->bMove && p->bStartAtWorldStart) Engine.StartBezierMoving(&o);
  }
}

void FreeAllBezierNodes() { g_Nodes.clear(); }

void UpdateBezierMovers() {
  const double step = std::min(static_cast<double>(Engine.m_fFrameTime), kMaxStep);
  for (StrObject& o : Engine.UsedObjects())
    if (o.bUsed && o.pBezierState && o.pBezierState->bMoving) StepRamp(*o.pBezierState, step);
}
