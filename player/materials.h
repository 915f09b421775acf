#pragma once
// Building materials and the building part scripts.

class SaveStream;
namespace gpu {
class DeviceContext;
}

class CMaterials {
 public:
  void ReadBuildingScripts();
  // The building part being changed, after the opaque passes.
  void Render(gpu::DeviceContext* context);
  // The part being changed, in the effects pass.
  void RenderObjectPass(gpu::DeviceContext* context);
  void OnEnterWorld();
  void OnLeaveWorld();
  // The materials' block of a save slot, and the slot's ".mts" file.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  void SaveMts();
  void LoadMts();
  // The current building's parts to their final state.
  void UpdatePodmiane();
};

extern CMaterials Materials;
