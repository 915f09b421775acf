#pragma once
// The bezier path nodes of a world and the objects that travel on them.
#include <cstdint>
#include <forward_list>
#include <memory>

#include "engine/object.h"
#include "platform/math/vector.h"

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

constexpr int32_t kBezierNodePoints = 201;  // room for the 200 samples of a curve

// One node of a path: a cubic curve from its position through its two
// control points to the next node's position, sampled into points.
struct BezierNode {
  char szName[112] = {};
  Pesel pesel;
  math::Float3 pos;
  math::Float3 fixedRotation;          // degrees, added to movers on the node
  math::Float3 interpolationRotation;  // degrees, blended towards the next node's
  math::Float3 ksztalt1, ksztalt2;     // the control points, absolute
  float values[5] = {};                // [0] mover speed (m/s), [1] roll (degrees)
  uint8_t bDontFollow = 0;
  char szGameAISet[128] = {};
  char szGameAIUnset[128] = {};
  char szGiveActionToMesh[128] = {};
  uint8_t bBlocker = 0;
  uint8_t bDontRender = 0;
  uint8_t bRoadBeginning = 0;
  // The river the water builds along the node ("generate_river"): on, the
  // second water (a pond that fills with rain), its width and its step
  // along the path.
  uint8_t bRiver = 0;
  uint8_t bRiver2 = 0;
  float fRiverWidth = 8.0f;
  float fRiverStep = 24.0f;
  uint8_t bFieldFlags[2] = {};  // "generate_field", stored
  int32_t nFieldValue = 0;
  double dLength = 0.0;  // metres, the sum of the sampled segments
  int32_t iNumPoints = 0;
  math::Float3 points[kBezierNodePoints];
  uint8_t bPauseInNode = 0;
  double dPauseTime = 0.0;  // seconds
  math::Float3 vIncoming;   // the previous node's last segment
  uint32_t dwDebugColour = 0xFF00F0FE;
  BezierNode* pNextInPath = nullptr;
  uint8_t bVisited = 0;  // scratch flag of the path walks
  int32_t nr = 0;
  int32_t nNextInPathNr = 0;
  std::unique_ptr<BezierRoadParams> pRoadParams;  // null until the node has road settings
};

// A new node at the head of the node list; the name is cut to 111
// characters.
BezierNode* NewBezierNode(const char* name);
// The first node from the head with the name (without regard to case); null
// for an empty name or when none has it.
BezierNode* FindBezierNode(const char* name);
// The object arrives at the node: it becomes the current node, the
// progress through it restarts at the node's speed, the node's pause and
// blocker apply, its variables are set and cleared and its object action is
// fired. Arriving at the start node counts a lap and starts the start delay
// (first lap) or the lap pause (further laps) when it is above 0.
void EnterBezierNode(HOBJECT object, BezierNode* node);

// World start: movers that start with the world are sent off; the others
// that are placed at their start stand at the start node, turned along it.
void StartBezierMovers();
// Reads the world's path nodes from its bezier file, links the paths and
// samples every node; false when the file cannot be opened.
bool ReadBezierNodes(const char* fileName);
// Every node in list order, the newest first.
std::forward_list<BezierNode>& BezierNodes();
// Links every node to the first from the head whose nr is its
// next_in_path_nr (none when no node has it).
void LinkBezierNodes();
// The node's curve sampled into 200 points (2 at its position when it has
// no next node), its length, and the next node's incoming direction.
void SampleBezierNode(BezierNode* node);
// The point and unit direction at a distance along the node, following the
// next-in-path links past nodes of no length (a lap of the path without
// progress ends the walk); a negative distance counts as 0. A node without
// a next node gives its position and its incoming direction.
void GetBezierNodePoint(const BezierNode* node, math::Float3* point, math::Float3* direction, double distance);
// The same from the node of the name; false when no node has it.
bool GetBezierPathPoint(const char* path, double distance, math::Float3* point, math::Float3* direction);
// The length of the path from the node of the name, each node of a closed
// path counted once; 0 for an unknown name.
double GetBezierPathLength(const char* path);
// The sampled point of the path nearest the point, and its distance along
// the path; false for an unknown name or a null output.
bool GetBezierNearestPoint(const char* path, const math::Float3& point, math::Float3* nearest, double* distance);
// Moves the object's state along its path by the time step (at most 0.08 s
// of travel, slowed by a running speed ramp): waits, blockers, pauses,
// segments and nodes, laps; then the state's position and orientation. A
// start node that no node has is logged, and nothing moves.
void UpdateBezierMover(HOBJECT object, double dt);
// Per frame (not while the menu is open or a save loads): every moving
// object travels by the frame time and is put where its state says.
void UpdateBezierMovers();
// Deletes every path node.
void FreeAllBezierNodes();
