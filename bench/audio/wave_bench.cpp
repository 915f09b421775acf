// Reading a 10 MB wave file (16-bit stereo PCM at 44.1 kHz, about a minute)
// through the wave reader, against fread of the same file. The file lies in
// a scratch folder (removed at exit) and is read from the page cache after
// the first pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/sound_wave.h"
#include "bench/support/bench_support.h"

namespace {

constexpr uint32_t kDataBytes = 10u << 20;

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The RIFF header, the format chunk and the data chunk of a rising tone.
std::string WaveBytes() {
  std::string bytes = "RIFF";
  Put32(bytes, 36 + kDataBytes);
  bytes += "WAVEfmt ";
  Put32(bytes, 16);
  Put16(bytes, 1);  // PCM
  Put16(bytes, 2);
  Put32(bytes, 44100);
  Put32(bytes, 44100 * 4);
  Put16(bytes, 4);
  Put16(bytes, 16);
  bytes += "data";
  Put32(bytes, kDataBytes);
  bytes.reserve(bytes.size() + kDataBytes);
  for (uint32_t i = 0; i < kDataBytes; ++i) bytes += static_cast<char>(i * 7 >> 3);
  return bytes;
}

class WaveFile {
 public:
  WaveFile() : folder_("wave") { ready_ = folder_.Write("tone.wav", WaveBytes()); }
  bool Ready(benchmark::State& state) const {
    return bench::Premise(state, ready_, "the 10 MB wave file could not be written");
  }

 private:
  bench::ScratchFolder folder_;
  bool ready_ = false;
};

const WaveFile& File() {
  static const WaveFile file;
  return file;
}

// Both open the file, take new memory of the data's size and read the file
// into it from the page cache; the reader also reads the header and the
// chunk heads on the way.
void BM_LoadWave(benchmark::State& state) {
  if (!File().Ready(state)) return;
  for (auto _ : state) {
    CSoundWave wave;
    if (!bench::Premise(state, wave.LoadWaveFromFile("tone.wav") && wave.m_dwDataSize == kDataBytes,
                        "the reader refused the file"))
      return;
    benchmark::DoNotOptimize(wave.m_pData.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataBytes);
}
BENCHMARK(BM_LoadWave)->Unit(benchmark::kMillisecond);

void BM_FreadWave(benchmark::State& state) {
  if (!File().Ready(state)) return;
  for (auto _ : state) {
    std::FILE* f = std::fopen("tone.wav", "rb");
    if (!bench::Premise(state, f != nullptr, "the file did not open")) return;
    std::fseek(f, 0, SEEK_END);
    const auto size = static_cast<size_t>(std::ftell(f));
    std::fseek(f, 0, SEEK_SET);
    const auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
    const size_t read = std::fread(bytes.get(), 1, size, f);
    std::fclose(f);
    if (!bench::Premise(state, read == size, "short read")) return;
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kDataBytes);
}
BENCHMARK(BM_FreadWave)->Unit(benchmark::kMillisecond);

}  // namespace
