#include "engine/engine_object.h"

#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/engine.h"

EEngineObject EngineObject;

void EEngineObject::OnEnterWorld() {}
void EEngineObject::OnLeaveWorld() {}
void EEngineObject::Update() {}
void EEngineObject::SetupObject(HOBJECT) {}
void EEngineObject::MoveObjectSound(HOBJECT) {}
void EEngineObject::RunAction(HOBJECT, int) {}

void EEngineObject::SetDirectionTarget(const char* name) {
  CopyLeft(m_szDirectionTarget, name ? name : "", sizeof m_szDirectionTarget - 1);
  m_hDirectionTarget = m_szDirectionTarget[0] ? Engine.FindObject(m_szDirectionTarget) : nullptr;
}

void EEngineObject::SetSectorDisabled(int32_t sector, bool disabled) {
  if (sector == 0) return;
  for (StrObject& object : Engine.m_Objects)
    if (object.bUsed && object.nSector == sector) object.bSectorDisabled = disabled;
  if (!disabled) m_bRefreshVisibility = true;
}

void EEngineObject::Save(SaveStream* stream) { WriteString(stream, m_szDirectionTarget); }

void EEngineObject::Load(SaveStream* stream) {
  char name[sizeof m_szDirectionTarget];
  ReadString(stream, name, sizeof name);
  SetDirectionTarget(name);
}
