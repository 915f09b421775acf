#pragma once
// The desktop's audio device, through SDL2. Once chosen, every sound
// device created from then on plays its mix through the speakers: SDL's
// audio thread pulls it block by block (the device's callback pacing) and
// hands each block on to the process's output too (output.h), so a WAV
// file still gets what was played. Where no audio device can be opened (no
// sound card, a headless machine) a sound device follows the clock as
// without a desktop, and says so once on stderr.
#include <string>

namespace sound {

class Device;

// Opens SDL's audio (SDL_AUDIODRIVER picks the driver, "dummy" plays to
// nowhere); false with the reason when it cannot.
bool UseDesktopAudio(std::string& why);
// Closes every device's playback and SDL's audio; devices then follow the clock.
void ReleaseDesktopAudio();

// --- for the device ---
// Starts the device's playback when the desktop's audio is in use: the
// device is then paced by the callback.
void StartPlayback(Device& device);
// Stops it; returns once the callback has left the device.
void StopPlayback(Device& device);

}  // namespace sound
