// The render hook of the player, fishing and the school of fish.
#include "engine/engine.h"
#include "engine/main_game.h"
#include "player/player.h"

namespace {

constexpr uint32_t kHookFromGameFrame = 15;

}  // namespace

void CPlayer::RenderHook() {
  if (!Engine.m_bWorldLoaded || Engine.m_bLoadingWorld || !Engine.m_bRenderWorld ||
      MainGame.m_nFrame < kHookFromGameFrame)
    return;
  PlaceCarriedObject();
  UpdateHeldObject();
}

void CPlayer::UpdateFishSchool() {}
void CPlayer::RenderFishingLine() {}
void CPlayer::RodIdle() {}
void CPlayer::RodCast() {}
void CPlayer::RodReel() {}
