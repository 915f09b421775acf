#pragma once
// The mixer's arithmetic: the gains of volume, pan and DirectSound's 3D
// model, and the resampling mix of one buffer into the 44.1 kHz stereo
// output. The device calls it under its lock; it keeps no state.
#include <cstddef>
#include <cstdint>

#include "platform/sound/record.h"

namespace sound {

constexpr uint32_t kMixRate = 44100;  // the output: 44.1 kHz, stereo, 16-bit
constexpr uint32_t kMixChannels = 2;

struct Gains {
  float left = 1.0f, right = 1.0f;
};

// The amplitude of an attenuation in hundredths of a decibel; 0 (silence)
// at DSBVOLUME_MIN and below.
float AmplitudeOf(int32_t hundredthsOfDb);
// A buffer's volume on both sides; a pan to one side attenuates the other.
Gains VolumePanGains(int32_t volume, int32_t pan);
// DirectSound's 3D model: within the minimum distance full level, beyond it
// (min / distance) ^ rolloff, no further fall past the maximum distance (or
// silence there with `muteAtMaxDistance`); the side the source lies on, as
// the listener's front and top vectors see it, keeps full level while the
// other side falls off with the sine of the angle off the front. Head-relative
// positions are already in the listener's frame; mode DISABLE is centred.
Gains SpatialGains(const Params3D& source, const ListenerParams& listener, bool muteAtMaxDistance);

// A buffer's samples as the mixer reads them: PCM, 8-bit unsigned or
// 16-bit signed, one or two channels.
struct Source {
  const uint8_t* data = nullptr;
  uint32_t frames = 0;
  uint16_t channels = 1;
  uint16_t bits = 16;
};

// Play positions count source frames in 32.32 fixed point.
using Position = uint64_t;
// Source frames per output frame of a buffer played at `frequency`.
Position StepOf(uint32_t frequency);

// Runs `frames` output frames of the source from `position`, adding them at
// the gains into `mix` (interleaved stereo floats on the 16-bit scale; null
// only advances the position). Samples between frames are interpolated. A
// looping source wraps; a non-looping one stops at its end with the
// position back at 0. Returns false once the source has ended, also when
// its end falls on the last of the frames.
bool MixSource(const Source& source, Gains gains, Position step, bool loop, Position& position, float* mix,
               size_t frames);

// Interleaved floats to 16-bit samples, rounded and clipped.
void ToPcm16(const float* mix, int16_t* out, size_t samples);

}  // namespace sound
