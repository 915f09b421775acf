#pragma once
// The blocks of objects that travel along bezier paths: what the path and
// the travel are (parameters) and where the object is on it (state), each
// from a pool of MAX_BEZIER. The object keeps a pointer to each block.
#include <cstdint>

#include "engine/core/orientation.h"
#include "engine/object.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector.h"

struct BezierNode;

constexpr int32_t MAX_BEZIER = 256;

struct StrBezierMovingParameter {
  uint8_t bInUse = 0;
  uint8_t bMove = 0;                 // nothing starts without it
  uint8_t bStartAtWorldStart = 1;    // started when a world is entered
  uint8_t bSpareFlag = 0;            // read from the world file, no behaviour
  uint8_t bPassThroughBlockers = 1;  // does not stop at the path's stop nodes
  char szStartNode[131] = "";
  int32_t nLaps = 0;             // 0: without end
  uint8_t bKeepOwnRotation = 0;  // the starting orientation is combined with the path's
  uint8_t bPlaceOnPath = 1;      // put at its place on the path when not started at world start
  double dStartDelay = 0.0;      // seconds at the start node before the first lap
  double dLapPause = 0.0;        // seconds at the start node before each further lap
};

struct StrBezierMovingState {
  uint8_t bInUse = 0;
  math::Quaternion ownRotation;  // the object's orientation when it was started
  Orientation pathOrientation;
  uint8_t bMoving = 0;
  BezierNode* pStartNode = nullptr;
  BezierNode* pCurrentNode = nullptr;
  int32_t iAktPointInNode = 0;    // the sampled point the current segment starts at
  double dSegmentDistance = 0.0;  // metres along the current segment
  double dNodeDistance = 0.0;     // metres along the current node
  double dSpeed = 0.0;            // metres a second
  math::Float3 position;
  uint8_t bNodePause = 0;  // a pause of the node entered last runs
  double dNodePauseLeft = 0.0;
  uint8_t bStopAtBlockers = 1;
  uint8_t bBlocked = 0;   // at a blocker node
  int32_t nLapsDone = 0;  // times the start node was entered
  uint8_t bStartWait = 0;  // a start delay or lap pause runs
  double dStartWaitLeft = 0.0;
  int32_t nRampMode = 0;      // kRampNone, kRampStopping or kRampStarting
  double dSpeedFactor = 1.0;  // 0..1, multiplies the travel speed
  double dRampTime = 1.0;     // seconds of a full ramp between 0 and 1

  static constexpr int32_t kRampNone = 0;
  static constexpr int32_t kRampStopping = 1;
  static constexpr int32_t kRampStarting = 2;
};

// The first free block of the pool, set to its defaults and marked in use;
// null with a log line when all MAX_BEZIER are taken.
StrBezierMovingState* newStrBezierMovingState();
StrBezierMovingParameter* newStrBezierMovingParameter();

// Gives both of the object's blocks back to their pools (object deletion).
void FreeBezierBlocks(HOBJECT object);
