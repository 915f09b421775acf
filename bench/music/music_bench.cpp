// Decoding a minute of stereo 44.1 kHz Ogg Vorbis music to 16-bit samples:
// our stream's Read against libvorbisfile's ov_read on the same bytes in
// memory, each opening the file and decoding it whole per iteration, read
// 4096 bytes at a time as the music thread reads. The ratio of the two is
// what our decode loop costs over the library's own.
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "audio/music_source.h"
#include "audio/ogg_stream.h"
#include "tools/music/vorbis_writer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;
constexpr int kReadBytes = 4096;

// A minute of three slowly beating tones and a little noise on each side,
// at the quality of ordinary game music.
const std::string& Music() {
  static const std::string bytes = [] {
    musicgen::VorbisTrack track;
    track.quality = 0.4f;
    const size_t frames = static_cast<size_t>(kRate) * kSeconds;
    track.channels.assign(2, std::vector<float>(frames));
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      for (int c = 0; c < 2; ++c) {
        noise = noise * 1103515245u + 12345u;
        const double n = ((noise >> 16) & 0x7FFF) / 16384.0 - 1.0;
        const double s = 0.25 * std::sin(2 * std::numbers::pi * (220.0 + c) * t) +
                         0.15 * std::sin(2 * std::numbers::pi * 330.5 * t + c) +
                         0.1 * std::sin(2 * std::numbers::pi * 1760.0 * t) * std::sin(t) + 0.02 * n;
        track.channels[c][i] = static_cast<float>(s);
      }
    }
    return musicgen::EncodeVorbis(track);
  }();
  return bytes;
}

// Both open the same minute of Ogg Vorbis in memory and decode it whole to 16-bit samples, 4096 bytes a read.
void OggStreamRead(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "tillholm_bench_music.ogg").string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(Music().data(), 1, Music().size(), file);
  std::fclose(file);
  CMusicSource source;
  if (!bench::Premise(state, source.Open(path.c_str()) == 0, "the music file cannot be read")) return;
  std::filesystem::remove(path);
  OGG_Stream stream(&source);
  std::vector<int16_t> out(kReadBytes / 2);
  int64_t bytes = 0;
  for (auto _ : state) {
    stream.Rewind();
    while (const int n = stream.Read(out.data(), kReadBytes)) {
      bytes += n;
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(bytes);
}

// libvorbisfile reading the same bytes from memory.
struct Memory {
  const std::string* bytes;
  size_t at = 0;
};

size_t MemoryRead(void* destination, size_t size, size_t count, void* source) {
  auto* m = static_cast<Memory*>(source);
  const size_t n = std::min(size * count, m->bytes->size() - m->at);
  std::memcpy(destination, m->bytes->data() + m->at, n);
  m->at += n;
  return size ? n / size : 0;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(source);
  const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at)
                                                                         : static_cast<ogg_int64_t>(m->bytes->size());
  if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(m->bytes->size())) return -1;
  m->at = static_cast<size_t>(base + offset);
  return 0;
}

long MemoryTell(void* source) { return static_cast<long>(static_cast<Memory*>(source)->at); }

void VorbisfileOvRead(benchmark::State& state) {
  const ov_callbacks callbacks{MemoryRead, MemorySeek, nullptr, MemoryTell};
  const std::string& music = Music();  // encoded before the timing starts
  std::vector<char> out(kReadBytes);
  int64_t bytes = 0;
  for (auto _ : state) {
    Memory memory{&music};
    OggVorbis_File file;
    if (!bench::Premise(state, ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) == 0,
                        "libvorbisfile cannot open the music"))
      return;
    int link = 0;
    while (const long n = ov_read(&file, out.data(), kReadBytes, 0, 2, 1, &link)) {
      if (n < 0) continue;
      bytes += n;
      benchmark::DoNotOptimize(out.data());
    }
    ov_clear(&file);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(VorbisfileOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(OggStreamRead)->Unit(benchmark::kMillisecond);

}  // namespace
