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
  // After the scene: the chain from the scene to the finished picture, with
  // the water, the sky pass and the effects pass on the way.
  void Render(gpu::DeviceContext* context);

  bool m_bAOParamsCurrent = false;  // the ambient-occlusion parameters were handed on
};

extern EPostProcess PostProcess;
