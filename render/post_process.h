#pragma once
// Post-processing.

namespace gpu {
class DeviceContext;
}

class EPostProcess {
 public:
  // Creates the targets and reads the tone-map script.
  void Init(const char* toneMapScript);
  void Release();
  void OnEnterWorld();
  void OnLeaveWorld();
  void UpdateSunFlare();
  // Ambient occlusion over the opaque scene.
  void RenderAO(gpu::DeviceContext* context);

  bool m_bAOParamsCurrent = false;  // the ambient-occlusion parameters were handed on
};

extern EPostProcess PostProcess;
