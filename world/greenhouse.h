#pragma once
// Greenhouses: planters, seedlings and the watering, and their worker.

class SaveStream;
namespace gpu {
class DeviceContext;
}

class CGrhouseMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The greenhouses' new day (six o'clock and a set day).
  void OnNewDay();
  // One tick of the greenhouse worker, under its mutex.
  void ThreadUpdate();
  // The greenhouses' block of a save slot.
  void SaveBlock(SaveStream* stream);
  void LoadBlock(SaveStream* stream);
  // The greenhouses' scene draw, after the transparent passes.
  void Render(gpu::DeviceContext* context);
  // The greenhouse meshes, drawn after the world block of the frame.
  void RenderAfterScene();

  int m_nThreadTicks = 0;  // worker ticks so far, read under the mutex
  bool m_bWatering = false;
};

extern CGrhouseMgr Greenhouse;

class CGreenhouse {
 public:
  // Switches the watering of the greenhouses (the action of their button).
  static void Watering(bool on);
};
