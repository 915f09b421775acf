#include "physics/wheel_ground.h"

namespace {

WheelGround g_BareGround;
WheelGround* g_pGround = &g_BareGround;

}  // namespace

WheelGroundSample WheelGround::Sample(const math::Float3&) const { return {}; }
bool WheelGround::CanPress() const { return false; }
bool WheelGround::FindPressable(const math::Float3&, PressableSample*) { return false; }
void WheelGround::SyncSectorEdges(uint32_t, uint32_t) {}
void WheelGround::AddCoverageStamp(float, int32_t, const math::Float3&, const math::Float3&) {}

WheelGround& GetWheelGround() { return *g_pGround; }
void SetWheelGround(WheelGround* ground) { g_pGround = ground ? ground : &g_BareGround; }
