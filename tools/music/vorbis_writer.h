#pragma once
// A small Ogg Vorbis writer of our own on libvorbisenc, for the tests, the
// benchmark and the sample game's music: float samples in, the bytes of a
// file of one logical stream out. The same samples, quality and serial
// number give the same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace musicgen {

struct VorbisTrack {
  std::vector<std::vector<float>> channels;  // one list per channel, all of one length, -1..1
  int rate = 44100;
  float quality = 0.0f;  // libvorbisenc's VBR quality, -0.1..1
  int serial = 1;        // the logical stream's serial number
  std::vector<std::string> comments;  // "TAG=value" lines
};

// The file's bytes; empty when the encoder refuses the channels, rate or
// quality.
std::string EncodeVorbis(const VorbisTrack& track);

// `seconds` of a sine at `hertz` and peak `amplitude`, the same on every
// channel but with the right channel's phase turned by `rightPhase`.
VorbisTrack SineTrack(double hertz, double seconds, int channels, int rate, double amplitude,
                      double rightPhase = 0.0);

}  // namespace musicgen
