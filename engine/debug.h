#pragma once
// Debug statistics: the render counters of a frame, the developer overlays
// the console switches on (render statistics, light labels, the object under
// the view centre, the mesh list, the performance table), the time probe of
// the engine steps and the performance accumulators. Diagnostics only;
// nothing of the game depends on them. Main thread only.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

class EDebug {
 public:
  EDebug() = default;
  virtual ~EDebug() = default;

  // World entry: no selected object, no view-centre hit.
  void OnEnterWorld();
  // Seconds since the previous reading (the first reading counts from the
  // program start).
  double GetMeasuredTime();
  // Starts a timed section: the next reading counts from here.
  void StartTimeMeasure() { GetMeasuredTime(); }
  // Logs the label and the probe's value when it is above 0.01 s.
  void LogTimeMeasure(const char* label);

  // Logs every mesh object (instanced-object manager objects marked "* ")
  // and their number.
  void ListMeshes();
  // The frame counters, centred on the screen.
  void DrawRenderStats();
  // The effect count and the view-centre object, then a label on every
  // drawn light and projector in front of the camera.
  void DrawLightLabels();
  void DrawFXAndGrassInfo();
  // Name, file, sector state and visibility of the object, which becomes
  // the selected one; nothing for null or a free slot.
  void DrawObjectInfo(HOBJECT object);
  // The engine steps' shares of the frame time, to the log.
  void DrawPerformance();
  // The engine's running values (frame, frame rate, objects, matrix
  // updates, engine clock) in the top left corner.
  void DrawValueTable();

  // Counters of the frame: the scene and shadow passes add what they draw,
  // every effect switch adds one. The frame render zeroes them while
  // `PrintPolygonCount` is set; otherwise they only grow.
  void ResetFrameCounters();
  uint32_t m_nMeshPolygons = 0;
  uint32_t m_nShadowPolygons = 0;
  uint32_t m_nSwitchedSubsets = 0;
  uint32_t m_nSwitchedShadowSubsets = 0;
  uint32_t m_nTechniqueSwitches = 0;

  // What the segment from the camera along its view hit last.
  math::Float3 m_vViewHit;
  HOBJECT m_hViewHit = nullptr;
  bool m_bViewHitValid = false;

  // The object the overlay shows; its own selected byte is set meanwhile.
  HOBJECT m_hSelected = nullptr;

  // Performance accumulators, stored while `DebugPerformance` is set.
  double m_dUpdateTotal = 0.0;
  double m_dMainGame = 0.0;
  double m_dEngine = 0.0;
  double m_dEngineObjects = 0.0;
  double m_dMovable = 0.0;
  double m_dRenderer = 0.0;
  double m_dRenderTotal = 0.0;

 private:
  void Deselect();

  double m_dLastProbe = 0.0;
};

extern EDebug Debug;

// Times the steps of a start-up sequence: each lap logs its label and the
// seconds since the previous lap (or the timer's creation) when they exceed
// the limit.
class StepTimer {
 public:
  StepTimer();
  void Lap(const char* label, double limit = 0.1);

 private:
  double m_dStart;
};
