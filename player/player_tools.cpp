// Hand tools, the held objects and fishing.
#include "player/player.h"

void CPlayer::HideHeldObjects() {}
void CPlayer::UpdateFishing() {}
void CPlayer::RenderSecondEffectPass(gpu::DeviceContext*) {}
