// The calls of the field work by implements, kept until it is built.
#include "world/field_mgr.h"

void EFieldMgr::TramplePlants(uint32_t field, float width, const math::Float3& point) {
  m_TrampleCalls.push_back({field, width, point});
}

void EFieldMgr::UpdateWorkingFX(StrObject*, uint32_t index, int32_t, bool, StrObject*, bool) {
  m_WorkingFxCalls.push_back(index);
}
