/*
 * Builds wave files in memory as strings of bytes. PcmWave takes the format from FmtChunk and the
 * samples from PcmBytes, and RiffWave wraps both with their sizes. Every number goes through
 * PutU16 or PutU32, which split it by shifts, so the bytes are little-endian on any host.
 */
#include "tests/support/wave_files.h"

#include <cmath>
#include <numbers>

namespace testing_support {
namespace {

void PutU16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void PutU32(std::string& s, uint32_t v) {
  PutU16(s, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(s, static_cast<uint16_t>(v >> 16));
}

}  // namespace

std::vector<int16_t> SineTone(double hertz, uint32_t rate, double seconds, double amplitude) {
  // The cast drops a part sample: 0.25 s at 11025 gives 2756.25, so 2756 samples.
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hertz * i / rate)));
  return samples;
}

std::string RiffWave(const std::vector<WaveChunk>& chunks) {
  std::string body = "WAVE";
  for (const WaveChunk& c : chunks) {
    body += c.id;
    // The size counts the data without its pad byte: 3 bytes are written as size 3 but take up 4,
    // which keeps the next chunk on an even offset.
    PutU32(body, static_cast<uint32_t>(c.data.size()));
    body += c.data;
    if (c.data.size() % 2) body += '\0';
  }
  std::string file = "RIFF";
  // The size covers "WAVE" and the chunks but not "RIFF" or itself: two mono samples in PcmWave
  // give 4 + (8 + 16) + (8 + 4) = 40.
  PutU32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

std::string FmtChunk(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits) {
  std::string s;
  // Bytes for one sample of every channel: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 that
  // makes 176400 bytes a second.
  const uint16_t blockAlign = static_cast<uint16_t>(channels * bits / 8);
  PutU16(s, formatTag);
  PutU16(s, channels);
  PutU32(s, rate);
  PutU32(s, rate * blockAlign);
  PutU16(s, blockAlign);
  PutU16(s, bits);
  return s;
}

std::string PcmBytes(const std::vector<int16_t>& samples) {
  std::string s;
  s.reserve(samples.size() * 2);
  // The cast keeps the bits of a negative sample: -2 becomes 0xFFFE and is written as FE FF.
  for (int16_t v : samples) PutU16(s, static_cast<uint16_t>(v));
  return s;
}

std::string PcmWave(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels) {
  return RiffWave({{"fmt ", FmtChunk(1, channels, rate, 16)}, {"data", PcmBytes(samples)}});
}

os::WindowHandle CreateTestWindow(const char* name) {
  os::WindowClass wc;
  wc.procedure = os::DefWindowProc;
  wc.className = name;
  os::RegisterClassEx(wc);
  return os::CreateWindowEx(0, name, name, os::WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace testing_support
