#pragma once
// The bezier path nodes of a world and the objects that travel on them.

// Starts the objects that move from the world's start, and puts on their
// path those that only wait there.
void StartBezierMovers();
// Reads the world's path nodes from its bezier file.
void ReadBezierNodes(const char* fileName);
// Advances every moving object along its path (per frame).
void UpdateBezierMovers();
// Deletes every path node.
void FreeAllBezierNodes();
