/*
 * Resamples a sound source to the mix rate with linear interpolation and adds it into a stereo
 * float buffer, then turns the finished sum into 16-bit samples. Positions and steps are 32.32
 * fixed point in source frames, so fractions carry over from one call to the next through the
 * caller's position. The gain functions turn volume, pan and 3D placement into left and right
 * factors; the caller brings them into the single pair that MixSource takes. Sources accumulate
 * unclamped, so the buffer must be zeroed before the first one and ToPcm16 must come after the
 * last.
 */
#include "platform/sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sound {
namespace {

// 2^-32 scales the low half of a position to a weight: 0x80000000 gives 0.5. Values next to the
// top round up to exactly 1.
constexpr float kFraction = 1.0f / 4294967296.0f;

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector3& v) { return std::sqrt(Dot(v, v)); }
Vector3 Minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// One sample of channel c of frame i, on the 16-bit scale.
template <int Bits>
float SampleAt(const uint8_t* data, uint32_t i, int channels, int c) {
  if constexpr (Bits == 8) {
    // Unsigned 8-bit samples rest at 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    return (static_cast<float>(data[i * channels + c]) - 128.0f) * 256.0f;
  } else {
    // Copying the bytes avoids any alignment demand on the data pointer.
    int16_t s;
    std::memcpy(&s, data + (static_cast<size_t>(i) * channels + c) * 2, 2);
    return static_cast<float>(s);
  }
}

// Needs at least one source frame and a step above 0, which MixSource checks first. False means a
// one-shot source has ended.
template <int Bits, int Channels>
bool Mix(const Source& src, Gains g, Position step, bool loop, Position& position, float* mix, size_t frames) {
  const Position end = static_cast<Position>(src.frames) << 32;
  // Below this position the next frame exists, so no wrap needs checking.
  const Position inside = static_cast<Position>(src.frames - 1) << 32;
  Position p = position;
  size_t done = 0;
  while (done < frames) {
    if (p < inside) {
      // Rounded up, so that the last read still starts below `inside` and frame i + 1 exists. With
      // 2.5 frames left and a step of 1, three outputs read at 0, 1 and 2.
      const size_t run = std::min<size_t>(frames - done, (inside - p + step - 1) / step);
      float* out = mix + done * 2;
      for (size_t k = 0; k < run; ++k, p += step, out += 2) {
        const uint32_t i = static_cast<uint32_t>(p >> 32);
        const float f = static_cast<float>(p & 0xFFFFFFFFu) * kFraction;
        const float a = SampleAt<Bits>(src.data, i, Channels, 0);
        const float l = a + (SampleAt<Bits>(src.data, i + 1, Channels, 0) - a) * f;
        if constexpr (Channels == 1) {
          out[0] += l * g.left;
          out[1] += l * g.right;
        } else {
          const float b = SampleAt<Bits>(src.data, i, Channels, 1);
          out[0] += l * g.left;
          out[1] += (b + (SampleAt<Bits>(src.data, i + 1, Channels, 1) - b) * f) * g.right;
        }
      }
      done += run;
      continue;
    }
    // The last frame leads into the first again, or into silence.
    const uint32_t last = src.frames - 1;
    // A one-frame source has `inside` at 0, so all its output takes this path.
    const float f = static_cast<float>(p & 0xFFFFFFFFu) * kFraction;
    for (int c = 0; c < 2; ++c) {
      const int channel = Channels == 1 ? 0 : c;
      const float a = SampleAt<Bits>(src.data, last, Channels, channel);
      const float b = loop ? SampleAt<Bits>(src.data, 0, Channels, channel) : 0.0f;
      mix[done * 2 + c] += (a + (b - a) * f) * (c == 0 ? g.left : g.right);
    }
    ++done;
    p += step;
    if (p >= end) {
      // The rest of the mix stays untouched, and the position goes back to the start.
      if (!loop) {
        position = 0;
        return false;
      }
      // The remainder keeps the fraction and copes with a step longer than the source: 7.25 in a
      // 3-frame loop becomes 1.25.
      p %= end;
    }
  }
  position = p;
  return true;
}

// The position after `frames` output frames, without reading samples.
bool Advance(const Source& src, Position step, bool loop, Position& position, size_t frames) {
  const Position end = static_cast<Position>(src.frames) << 32;
  const Position after = position + step * frames;
  if (after < end) {
    position = after;
    return true;
  }
  position = loop ? after % end : 0;
  return loop;
}

}  // namespace

// 2000 units are 20 dB, a factor of ten: -2000 gives 0.1. The minimum is cut to true silence.
float AmplitudeOf(int32_t hundredthsOfDb) {
  if (hundredthsOfDb <= DSBVOLUME_MIN) return 0.0f;
  return std::pow(10.0f, static_cast<float>(hundredthsOfDb) / 2000.0f);
}

// Pan only attenuates the far side: 1000 leaves the right at v and scales the left by about 0.32.
Gains VolumePanGains(int32_t volume, int32_t pan) {
  const float v = AmplitudeOf(volume);
  Gains g{v, v};
  if (pan > 0) g.left *= AmplitudeOf(-pan);
  if (pan < 0) g.right *= AmplitudeOf(pan);
  return g;
}

Gains SpatialGains(const Params3D& source, const ListenerParams& listener, bool muteAtMaxDistance) {
  if (source.mode == DS3DMODE_DISABLE) return {};
  const bool headRelative = source.mode == DS3DMODE_HEADRELATIVE;
  const Vector3 offset = headRelative ? source.position : Minus(source.position, listener.position);
  const float d = Length(offset);
  if (muteAtMaxDistance && d > source.maxDistance) return {0.0f, 0.0f};
  float level = 1.0f;
  const float limited = std::min(d, source.maxDistance);
  // Inverse distance: minimum 1, distance 4 and rolloff 1 give 0.25. Past the maximum distance the
  // level stops falling, unless muted above.
  if (limited > source.minDistance && source.minDistance > 0.0f)
    level = std::pow(source.minDistance / limited, listener.rolloffFactor);
  float side = 0.0f;  // the sine of the angle off the front, right positive
  if (d > 0.0f) {
    if (headRelative) {
      side = offset.x / d;
    } else {
      // Top (0,1,0) and front (0,0,1) give right (1,0,0). Dividing by its length makes the scale
      // of the two vectors irrelevant.
      const Vector3 right = Cross(listener.top, listener.front);
      const float r = Length(right);
      if (r > 0.0f) side = Dot(offset, right) / (d * r);
    }
  }
  // Rounding can push the ratio slightly past 1, which would turn a gain negative.
  side = std::clamp(side, -1.0f, 1.0f);
  return {level * (1.0f - std::max(side, 0.0f)), level * (1.0f - std::max(-side, 0.0f))};
}

// Shifting before dividing keeps the fraction: half the mix rate gives 2^31, half a source frame
// per output frame.
Position StepOf(uint32_t frequency) { return (static_cast<Position>(frequency) << 32) / kMixRate; }

bool MixSource(const Source& source, Gains gains, Position step, bool loop, Position& position, float* mix,
               size_t frames) {
  if (source.frames == 0 || !source.data || step == 0) return false;
  if (position >= static_cast<Position>(source.frames) << 32) position = 0;
  // Without a mix buffer the source still moves on in time, unheard.
  if (!mix) return Advance(source, step, loop, position, frames);
  const bool eight = source.bits == 8;
  if (source.channels == 2)
    return eight ? Mix<8, 2>(source, gains, step, loop, position, mix, frames)
                 : Mix<16, 2>(source, gains, step, loop, position, mix, frames);
  return eight ? Mix<8, 1>(source, gains, step, loop, position, mix, frames)
               : Mix<16, 1>(source, gains, step, loop, position, mix, frames);
}

void ToPcm16(const float* mix, int16_t* out, size_t samples) {
  for (size_t i = 0; i < samples; ++i)
    out[i] = static_cast<int16_t>(std::clamp(std::lround(mix[i]), -32768L, 32767L));
}

}  // namespace sound
