#pragma once
// Sound test material: tones as 16-bit samples, RIFF/WAVE files built chunk
// by chunk (so a test can put chunks in any order, pad them or break them),
// and a window for the sound device's cooperative level.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/window.h"

namespace testing_support {

// A sine tone of `seconds` at `rate`, peak `amplitude` (0..32767).
std::vector<int16_t> SineTone(double hertz, uint32_t rate, double seconds, double amplitude);

struct WaveChunk {
  std::string id;    // four characters
  std::string data;  // the chunk's bytes; an odd size gets its pad byte
};
// "RIFF", the size, "WAVE", then the chunks in the order given.
std::string RiffWave(const std::vector<WaveChunk>& chunks);
// The 16 bytes of a "fmt " chunk (block align and bytes per second follow
// from the rest).
std::string FmtChunk(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits);
// Little-endian bytes of the samples.
std::string PcmBytes(const std::vector<int16_t>& samples);
// A plain 16-bit PCM file: "fmt ", then "data".
std::string PcmWave(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels = 1);

// A hidden window of the test's own class.
os::WindowHandle CreateTestWindow(const char* name);

}  // namespace testing_support
