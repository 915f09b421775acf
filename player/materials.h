#pragma once
// Building materials and the building part scripts.
#include <cstdint>
#include <vector>

#include "engine/object.h"
#include "platform/math/vector.h"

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
  // Whether the player cut a bush at the position (within 0.1).
  bool FindCutBush(const math::Float3& position) const;
  // Gives a building part its materials, work amount and draw distance
  // from the building whose marker contains it.
  void AssignBuildingPart(HOBJECT object);
  // The building material the player works with (an index of the material
  // definitions).
  void SetCurrentMaterial(int32_t material) { m_iCurrentMaterial = material; }
  int32_t m_iCurrentMaterial = 0;

  // The positions of the bushes the mowing tool cut.
  std::vector<math::Float3> m_vCutBushes;
  float m_fWorkProgressPercent = 0.0f;  // the current part change, 0..100; 0 when none runs
};

extern CMaterials Materials;
