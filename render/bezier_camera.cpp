#include "render/bezier_camera.h"

void StartBezierCamera(const char*) {}
