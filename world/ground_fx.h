#pragma once
// Hay and straw lying on the ground.

class SaveStream;
namespace gpu {
class DeviceContext;
}

class CPGroundMgr {
 public:
  void Init();
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // New year: every ground effect goes.
  void ClearAll();
  // Instanced hay and straw, after the greenhouses.
  void Render(gpu::DeviceContext* context);
  // The ground effects' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
};

extern CPGroundMgr PGroundMgr;
