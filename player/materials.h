#pragma once
// Building materials and the building part scripts.

namespace gpu {
class DeviceContext;
}

class CMaterials {
 public:
  void ReadBuildingScripts();
  // The building part being changed, after the opaque passes.
  void Render(gpu::DeviceContext* context);
};

extern CMaterials Materials;
