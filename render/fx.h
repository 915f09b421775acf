#pragma once
// Running effects.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

namespace gpu {
class DeviceContext;
}

// A running effect.
struct strFXInstance {
  uint32_t m_dwColor = 0xFFFFFFFF;  // ARGB tint, opaque white by default
};

class CFX {
 public:
  void DeleteInstance(strFXInstance* instance);
  // Every running effect.
  void DeleteAllInstances();

  uint32_t m_nRenderedThisFrame = 0;  // effects drawn in the frame
  // A running effect by name at a point, or on an object; null when none
  // can be made.
  strFXInstance* CreateEffect(const char* name, const math::Float3& position);
  strFXInstance* CreateEffectOnObject(const char* name, HOBJECT object);
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // The effects' normal pass into the scene, after the opaque scene.
  void Render(gpu::DeviceContext* context);

  uint32_t m_nCreated = 0;  // effects asked for so far
};

extern CFX FX;
