// Music files come from the game folder, so the Ogg Vorbis stream takes
// them as untrusted bytes: any bytes as an ".ogg" file open or stay closed
// without channels, an open one has a rate the sound buffers play, every
// read gives whole frames and never more than was asked, the end stays the
// end until a rewind, and a rewound stream decodes the same samples again.
//
// The sync layer drops a page whose checksum does not match, and nearly
// every mutation breaks one: the input's pages get their checksums made
// right first, so that changed headers and audio packets reach the
// decoder instead of only the page framing.
#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Sets the checksum of every whole page in the bytes (a page's header: "OggS",
// version, flags, granule, serial, sequence, checksum, segment count, then
// the segment table and the body it sizes); other bytes stay as they are.
void MendPageChecksums(std::vector<uint8_t>& bytes) {
  constexpr size_t kHeader = 27;
  size_t at = 0;
  while (at + kHeader <= bytes.size()) {
    uint8_t* page = bytes.data() + at;
    if (std::memcmp(page, "OggS", 4) != 0) {
      const void* next = std::memchr(page + 1, 'O', bytes.size() - at - 1);
      at = next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - bytes.data()) : bytes.size();
      continue;
    }
    const size_t headerBytes = kHeader + page[26];
    size_t bodyBytes = 0;
    if (at + headerBytes <= bytes.size())
      for (size_t s = 0; s < page[26]; ++s) bodyBytes += page[kHeader + s];
    if (at + headerBytes + bodyBytes > bytes.size()) {  // no whole page here: look on, as the sync layer does
      ++at;
      continue;
    }
    ogg_page whole{page, static_cast<long>(headerBytes), page + headerBytes, static_cast<long>(bodyBytes)};
    ogg_page_checksum_set(&whole);
    at += headerBytes + bodyBytes;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::EnterScratchFolder();
  std::vector<uint8_t> bytes(data, data + size);
  MendPageChecksums(bytes);
  fuzzing::WriteFile("fuzz.ogg", bytes.data(), bytes.size());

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
  Check(stream.GetChannels() > 0 && stream.GetSampleRate() >= 100 && stream.GetSampleRate() <= 200000);
  const uint64_t first = DecodeAll(stream);
  Check(stream.Rewind());
  Check(!stream.IsEndOfStream());
  Check(DecodeAll(stream) == first);
  return 0;
}
