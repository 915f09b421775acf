#include "people/bezier_nodes.h"

void ReadBezierNodes(const char*) {}
void StartBezierMovers() {}
void FreeAllBezierNodes() {}
void UpdateBezierMovers() {}
