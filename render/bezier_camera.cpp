/*
 * Start and stop work in pairs on the one global BezierCamera, which holds both marker handles and
 * the kept mouse state. A start while active runs the whole stop first, so the mouse state is
 * given back before it is kept anew and the old markers are not lost.
 */
#include "render/bezier_camera.h"

#include <string>

#include "engine/core/console.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"

BezierCameraState BezierCamera;

namespace {

constexpr const char* kMarkerMesh = "prefabs\\special\\marker.x";
constexpr uint32_t kMarkerFlags = 0x80;  // not visible

// A hidden marker of the name; null with the log line when it cannot be made.
HOBJECT CreateMarker(const char* name, const char* failure) {
  HOBJECT marker = Engine.CreateObject(OBJ_MESH, kMarkerMesh, kMarkerFlags, 0, nullptr, nullptr, nullptr);
  if (!marker) {
    Console.Print(failure);
    return nullptr;
  }
  Engine.SetObjectName(marker, name);
  return marker;
}

// Takes the handle by reference and nulls it, so deleting the same marker again does nothing.
// Movement is stopped while the object still exists.
void DeleteMarker(HOBJECT& marker) {
  if (!marker) return;
  Engine.StopBezierMoving(marker);
  Engine.DeleteObject(marker);
  marker = nullptr;
}

}  // namespace

void StartBezierCamera(const char* line) {
  if (BezierCamera.bActive) StopBezierCamera();
  if (!line || !*line) return;
  const std::string target = GetLineValue(line);
  BezierCamera.keptMouse = Mouse.m_State;
  BezierCamera.hCamera = CreateMarker("Bezier camera", "Camera mesh not created!");
  // Without an eye marker no target marker is attempted.
  if (BezierCamera.hCamera && !target.empty())
    BezierCamera.hTarget = CreateMarker("Bezier target", "Target mesh not created!");
  BezierCamera.bActive = 1;
}

void StopBezierCamera() {
  DeleteMarker(BezierCamera.hCamera);
  DeleteMarker(BezierCamera.hTarget);
  Mouse.m_State = BezierCamera.keptMouse;
  BezierCamera.bActive = 0;
}
