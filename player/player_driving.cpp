// The driving input, the engine model and the engine start ramp of the
// driven vehicle.
#include "audio/sound_mgr.h"
#include "player/player.h"

void CPlayer::ReadDrivingInput() {}

// Built with the player's driving, which owns the ramp and its rate.
void CPlayer::RaiseEngineStartRamp() {}
void CPlayer::LowerEngineStartRamp() {}

// The plain form: both sounds alike, with frequency control, since the
// vehicle sets the main one's frequency by its rpm.
SoundRecord* CPlayer::PlayVehicleSound(const char* file, bool) {
  constexpr float kEngineSoundDistance = 180.0f;
  return PlaySound3DAt(file, &m_vPosition, kEngineSoundDistance, true, true, false);
}
