#include "people/bezier_nodes.h"

void StartBezierMovers() {}
void FreeAllBezierNodes() {}
