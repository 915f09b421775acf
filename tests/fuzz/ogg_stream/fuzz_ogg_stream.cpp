// Music files come from the game folder, so the Ogg Vorbis stream takes
// them as untrusted bytes: any bytes as an ".ogg" file open or stay closed
// without channels, every read gives whole frames and never more than was
// asked, the end stays the end until a rewind, and a rewound stream decodes
// the same samples again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/music_source.h"
#include "audio/ogg_stream.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A hash of everything the stream gives, read in pieces of changing size.
uint64_t DecodeAll(OGG_Stream& stream) {
  static const int kSizes[] = {4096, 4095, 1000, 3, 18432};
  std::vector<int16_t> piece(18432 / 2 + 1);
  const int frameBytes = stream.GetChannels() * 2;
  uint64_t hash = 1469598103934665603ull;
  for (int i = 0;; ++i) {
    const int asked = kSizes[i % 5];
    const int n = stream.Read(piece.data(), asked);
    Check(n >= 0 && n <= asked);
    if (n == 0 && asked >= frameBytes) break;
    Check(n % frameBytes == 0);
    for (int s = 0; s < n / 2; ++s) hash = (hash ^ static_cast<uint16_t>(piece[s])) * 1099511628211ull;
  }
  Check(stream.IsEndOfStream());
  Check(stream.Read(piece.data(), 4096) == 0);
  return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  fuzzing::WriteFile("fuzz.ogg", data, size);

  CMusicSource source;
  if (source.Open("fuzz.ogg") != 0) return 0;
  Check(source.m_nSize == static_cast<int32_t>(size));
  OGG_Stream stream(&source);
  if (!stream.m_bOpen) {
    Check(stream.GetChannels() == 0);
    int16_t piece[8];
    Check(stream.Read(piece, sizeof piece) == 0);
    return 0;
  }
  Check(stream.GetChannels() > 0 && stream.GetSampleRate() > 0);
  const uint64_t first = DecodeAll(stream);
  Check(stream.Rewind());
  Check(!stream.IsEndOfStream());
  Check(DecodeAll(stream) == first);
  return 0;
}
