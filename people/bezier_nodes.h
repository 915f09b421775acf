#pragma once
// The bezier path nodes of a world and the objects that travel on them.
#include "engine/object.h"

struct BezierNode {
  char szName[112] = {};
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
