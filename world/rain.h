#pragma once
// Rain drops.

namespace gpu {
class DeviceContext;
}

class COpady {
 public:
  // The rain buffers, from the world's 21st game frame.
  void Init();
  void Update();
  void Release();
  // The drops, in the effects pass.
  void Render(gpu::DeviceContext* context);
  // Rain is shown; the effects' distortion pass then runs for its drops.
  bool IsActive() const;
  // The drops' normals into the bound distortion target.
  void RenderDistortion(gpu::DeviceContext* context);

  bool m_bInitialised = false;
};

extern COpady Opady;
