#pragma once
// The bezier path nodes of a world and the objects that travel on them.
#include <cstdint>
#include <memory>

#include "engine/object.h"

// The fence and road settings of a bezier node, for the tools that build
// fences and roads along the path. The initial values are the defaults.
struct BezierRoadParams {
  static constexpr int kPrefabs = 10;
  uint8_t bLeftFence = 0;
  uint8_t bRightFence = 1;
  char szLeftPrefabs[kPrefabs][256] = {};
  uint8_t bLeftSecond = 0;
  uint8_t bRightSecond = 1;
  char szRightPrefabs[kPrefabs][256] = {};
  float fLeftValues[2] = {5.0f, 5.0f};
  float fRightValues[2] = {0.0f, 0.0f};
  uint8_t bRoadFlags[2] = {0, 0};
  char szRoadTexture[66] = "ter_road001.tga";
  float fRoadValues[5] = {8.0f, 6.0f, 4.0f, 8.0f, 0.0f};
};

// Puts the defaults into the block.
void InitBezierRoadParams(BezierRoadParams* params);

struct BezierNode {
  char szName[112] = {};
  std::unique_ptr<BezierRoadParams> pRoadParams;  // null until the node has road settings
};

// A new node at the head of the node list; the name is cut to 111
// characters.
BezierNode* NewBezierNode(const char* name);
// The first node from the head with the name (without regard to case); null
// for an empty name or when none has it.
BezierNode* FindBezierNode(const char* name);
// The object arrives at the node: it becomes the current node and the
// progress through it restarts. Arriving at the start node counts a lap and
// starts the start delay (first lap) or the lap pause (further laps) when
// it is above 0.
void EnterBezierNode(HOBJECT object, BezierNode* node);

// Starts the objects that move from the world's start.
void StartBezierMovers();
// Reads the world's path nodes from its bezier file.
void ReadBezierNodes(const char* fileName);
// Per frame for every moving object: plays out its speed ramp by the frame
// time (at most 0.08 s).
void UpdateBezierMovers();
// Deletes every path node.
void FreeAllBezierNodes();
