#include "engine/engine_object.h"

#include "engine/engine.h"

EEngineObject EngineObject;

void EEngineObject::OnEnterWorld() {}
void EEngineObject::OnLeaveWorld() {}
void EEngineObject::Update() {}
void EEngineObject::SetupObject(HOBJECT) {}
void EEngineObject::MoveObjectSound(HOBJECT) {}

void EEngineObject::SetDirectionTarget(const char* name) {
  m_hDirectionTarget = name && name[0] ? Engine.FindObject(name) : nullptr;
}
