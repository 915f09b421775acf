#pragma once
// The bezier camera: two hidden marker objects, "Bezier camera" (the eye) and
// "Bezier target" (the point looked at), that other code moves along bezier
// paths. The player's mouse state is kept aside while it is active.
#include <cstdint>

#include "engine/mouse.h"
#include "engine/object.h"

struct BezierCameraState {
  uint8_t bActive = 0;
  HOBJECT hCamera = nullptr;
  HOBJECT hTarget = nullptr;
  MouseState keptMouse{};  // given back to the mouse on a stop
};

extern BezierCameraState BezierCamera;

// The console command: "camera-path [target-path]". Stops an active bezier
// camera first; an empty line does nothing more. Otherwise keeps the mouse
// state and creates the camera marker, and the target marker when a target
// path is named; active even when a marker could not be created.
void StartBezierCamera(const char* line);
// Stops the markers' movement, deletes them and gives the mouse state back.
void StopBezierCamera();
