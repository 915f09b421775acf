#include "render/fx.h"

CFX FX;

void CFX::DeleteInstance(strFXInstance*) {}

// The effect definitions arrive with the effects; until then none can be made.
strFXInstance* CFX::CreateEffect(const char*, const math::Float3&) {
  ++m_nCreated;
  return nullptr;
}

strFXInstance* CFX::CreateEffectOnObject(const char*, HOBJECT) {
  ++m_nCreated;
  return nullptr;
}

void CFX::OnEnterWorld() {}
void CFX::OnLeaveWorld() {}
void CFX::Update() {}
void CFX::Render(gpu::DeviceContext*) {}
void CFX::DeleteAllInstances() {}
