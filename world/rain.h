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

  bool m_bInitialised = false;
};

extern COpady Opady;
