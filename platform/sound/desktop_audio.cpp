// The desktop's audio device through SDL2 (platform/sound/desktop.h).
#include <SDL2/SDL.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "platform/sound/desktop.h"
#include "platform/sound/device.h"
#include "platform/sound/mixer.h"
#include "platform/sound/output.h"

namespace sound {
namespace {

constexpr uint16_t kBlockFrames = 1024;  // about 23 ms a callback

// Entries exist only while active is true, since releasing swaps the map out as it clears the
// flag. The Device pointers are not owned; a device's destructor calls StopPlayback, which removes
// its entry.
struct Playback {
  std::mutex mutex;
  bool active = false;
  bool failureSaid = false;
  std::map<Device*, SDL_AudioDeviceID> devices;
};
Playback g_playback;

void Fill(void* device, Uint8* stream, int bytes) {
  auto* frames = reinterpret_cast<int16_t*>(stream);
  // With two 16-bit channels a frame is 4 bytes, so a 4096-byte block is 1024 frames.
  const size_t count = static_cast<size_t>(bytes) / (kMixChannels * sizeof(int16_t));
  static_cast<Device*>(device)->Render(frames, count);
  if (Output* output = GetOutput()) output->Write(frames, count);
}

}  // namespace

bool UseDesktopAudio(std::string& why) {
  std::lock_guard lock(g_playback.mutex);
  if (g_playback.active) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return false;
  }
  g_playback.active = true;
  return true;
}

void ReleaseDesktopAudio() {
  std::map<Device*, SDL_AudioDeviceID> devices;
  {
    std::lock_guard lock(g_playback.mutex);
    if (!g_playback.active) return;
    g_playback.active = false;
    // Taking the whole map leaves a later StopPlayback nothing to find, so no device is closed
    // twice.
    devices.swap(g_playback.devices);
  }
  for (auto [device, id] : devices) {
    // Closing first ends the callbacks; with the pacing changed first, a late callback would get
    // silence and a recorded refusal from Render.
    SDL_CloseAudioDevice(id);
    device->SetPacing(Pacing::Clock);
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void StartPlayback(Device& device) {
  std::lock_guard lock(g_playback.mutex);
  if (!g_playback.active) return;
  SDL_AudioSpec wanted{};
  wanted.freq = kMixRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kMixChannels;
  wanted.samples = kBlockFrames;
  wanted.callback = Fill;
  wanted.userdata = &device;
  SDL_AudioSpec got{};
  // SDL converts to whatever the hardware takes.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (id == 0) {
    if (!std::exchange(g_playback.failureSaid, true))
      std::fprintf(stderr, "sound: no audio device, nothing is played: %s\n", SDL_GetError());
    return;
  }
  // SDL opens a device paused, so the pacing is already the callback's when the first block is
  // asked for.
  device.SetPacing(Pacing::Callback);
  g_playback.devices[&device] = id;
  SDL_PauseAudioDevice(id, 0);
}

void StopPlayback(Device& device) {
  SDL_AudioDeviceID id = 0;
  {
    std::lock_guard lock(g_playback.mutex);
    auto it = g_playback.devices.find(&device);
    if (it == g_playback.devices.end()) return;
    id = it->second;
    g_playback.devices.erase(it);
  }
  // Closed outside the lock, so waiting for a running callback does not hold up other devices.
  SDL_CloseAudioDevice(id);
}

}  // namespace sound
