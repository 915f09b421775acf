// The Ogg Vorbis stream and the music file in memory: the decode against
// libvorbisfile's of the same files under the 16-bit conversion rule, whole
// frames, the end and the rewind, the first logical stream of a chained
// file, bytes that are not (whole) Ogg Vorbis, and real-world files no one
// here wrote (Debian's sound-theme-freedesktop, which tools/setup installs).
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>

#include "audio/music_source.h"
#include "audio/ogg_stream.h"
#include "tests/audio/sound_fixture.h"

namespace {

namespace fs = std::filesystem;

// Decodes Ogg Vorbis bytes with OGG_Stream and holds the samples against libvorbisfile's decode of
// the same file, converted by a rule written separately here. Load puts the bytes into a game
// file, opens the source on it and builds the stream over that source; ReadAll then drains the
// stream and ExpectSameSamples compares it with Reference. The page helpers cut files into Ogg
// pages so that tests can drop, repeat, shorten or patch them. The music source, which the stream
// reads from, is also tested without a stream.
const char* const kFreedesktopSounds = "/usr/share/sounds/freedesktop/stereo";

// The size of samples is frames times channels. A file that Reference cannot open comes back with
// 0 channels, rate 0 and no samples.
struct Pcm {
  int channels = 0;
  int rate = 0;
  std::vector<int16_t> samples;  // interleaved
};

// The conversion rule written out on its own: x 32767, truncated, clamped.
int16_t Expected(float f) {
  // For example 0.5 gives 16383.5 and is cut to 16383, while 1.5 gives 49150.5 and is held at
  // 32767. The lower bound is -32767, so -32768 never results.
  return static_cast<int16_t>(std::max(-32767.0, std::min(32767.0, std::trunc(static_cast<double>(f) * 32767.0))));
}

// libvorbisfile's decode of the file's first logical stream, converted by
// the rule.
Pcm Reference(const std::string& hostPath, float* loudest = nullptr) {
  Pcm pcm;
  OggVorbis_File file;
  if (ov_fopen(hostPath.c_str(), &file) != 0) return pcm;
  // From the first sample: an opened chained file may stand at a later link.
  ov_pcm_seek(&file, 0);
  // Asks for link 0 by number, so the format is that of the first logical stream wherever the
  // decoder stands.
  const vorbis_info* info = ov_info(&file, 0);
  pcm.channels = info->channels;
  pcm.rate = static_cast<int>(info->rate);
  for (;;) {
    float** channels = nullptr;
    int link = 0;
    // Gives at most 4096 frames, one float array per channel; the loops below interleave them.
    const long frames = ov_read_float(&file, &channels, 4096, &link);
    // A link number other than 0 means the samples belong to a later stream of a chained file, so
    // they are left out.
    if (frames <= 0 || link != 0) break;
    for (long i = 0; i < frames; ++i)
      for (int c = 0; c < pcm.channels; ++c) {
        pcm.samples.push_back(Expected(channels[c][i]));
        // The peak is taken from the float before conversion, so it can pass 1.0. The caller has
        // to give it a starting value.
        if (loudest) *loudest = std::max(*loudest, std::abs(channels[c][i]));
      }
  }
  // Also closes the file that ov_fopen opened.
  ov_clear(&file);
  return pcm;
}

class OggStream : public SoundGame {
 protected:
  // Opens the bytes as "music\test.ogg".
  void Load(const std::string& bytes) {
    stream.reset();  // its closing moves the source it reads
    game.Write("music/test.ogg", bytes);
    ASSERT_EQ(source.Open("music\\test.ogg"), 0);
    // The stream keeps reading through this pointer, so the source has to stay open as long as the
    // stream is used.
    stream = std::make_unique<OGG_Stream>(&source);
  }
  // Everything the stream gives, `bytes` at a time.
  Pcm ReadAll(int bytes = 4096) {
    Pcm pcm{stream->GetChannels(), stream->GetSampleRate(), {}};
    // The extra element makes room for an odd byte count: 4095 / 2 + 1 = 2048 samples, or 4096
    // bytes.
    std::vector<int16_t> piece(bytes / 2 + 1);
    // The limit ends the loop if a stream never reports 0 bytes.
    for (int guard = 0; guard < 1000000; ++guard) {
      const int n = stream->Read(piece.data(), bytes);
      if (n == 0) break;
      // Read counts bytes and the vector counts 16-bit samples, hence the half.
      pcm.samples.insert(pcm.samples.end(), piece.begin(), piece.begin() + n / 2);
    }
    return pcm;
  }
  void ExpectSameSamples(const Pcm& ours, const Pcm& reference, const std::string& what) {
    EXPECT_EQ(ours.channels, reference.channels) << what;
    EXPECT_EQ(ours.rate, reference.rate) << what;
    // Ends the comparison if the sizes differ, because the loop below uses one index for both
    // vectors.
    ASSERT_EQ(ours.samples.size(), reference.samples.size()) << what;
    // Counting gives one failure with the number of wrong samples instead of a failure for each of
    // them.
    size_t differing = 0;
    for (size_t i = 0; i < ours.samples.size(); ++i) differing += ours.samples[i] != reference.samples[i];
    EXPECT_EQ(differing, 0u) << what;
  }

  // Declared before the stream, so it is destroyed after it; the stream touches its source when it
  // closes.
  CMusicSource source;
  std::unique_ptr<OGG_Stream> stream;
};

struct SampleCase {
  float in;
  int16_t out;
};

class ConversionRule : public testing::TestWithParam<SampleCase> {};

TEST_P(ConversionRule, AFloatSampleBecomesItsTruncatedClampedInt16) {
  EXPECT_EQ(OggPcmSample(GetParam().in), GetParam().out);
}

// 0.99999 gives 32766.67, which must be cut to 32766 and not rounded up, and -0.00001 gives about
// -0.33, which becomes 0. The value 1e30 lies far outside an int16_t, so it has to be clamped
// before the cast. NaN has its own result, 0.
INSTANTIATE_TEST_SUITE_P(OggStream, ConversionRule,
                         testing::Values(SampleCase{1.0f, 32767}, SampleCase{-1.0f, -32767}, SampleCase{1.5f, 32767},
                                         SampleCase{-1.5f, -32767}, SampleCase{0.99999f, 32766},
                                         SampleCase{-0.99999f, -32766}, SampleCase{0.5f, 16383},
                                         SampleCase{-0.00001f, 0}, SampleCase{1e30f, 32767},
                                         SampleCase{std::numeric_limits<float>::quiet_NaN(), 0}));

TEST_F(OggStream, AStereoSineDecodesToLibvorbisfilesSamplesUnderTheConversionRule) {
  // Loud enough that the decoded floats pass 1.0 and the clamp is used.
  Load(musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 1.5, 2, 44100, 1.3, std::numbers::pi / 2)));
  float loudest = 0.0f;
  const Pcm reference = Reference(game / "music/test.ogg", &loudest);
  // 1.5 s at 44100 Hz are 66150 frames, which shows that the reference itself is complete before
  // anything is compared with it.
  ASSERT_EQ(reference.samples.size(), 2u * 66150u) << "libvorbisfile gives every frame of the 1.5 s";
  // Without a peak above 1.0 the clamp would not be reached and the comparison would say nothing
  // about it.
  EXPECT_GT(loudest, 1.0f);
  ExpectSameSamples(ReadAll(), reference, "read 4096 bytes at a time");
  // The second pass uses 1000 bytes, or 250 stereo frames, at a time: the samples must not depend
  // on the size of the pieces.
  ASSERT_TRUE(stream->Rewind());
  ExpectSameSamples(ReadAll(1000), reference, "read 1000 bytes at a time after a rewind");
}

struct FrameCase {
  const char* name;
  int channels;
  int bytes;
  int expected;
};

class WholeFrames : public OggStream, public testing::WithParamInterface<FrameCase> {};

TEST_P(WholeFrames, AByteCountIsRoundedDownToWholeFrames) {
  const FrameCase& c = GetParam();
  Load(musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 0.5, c.channels, 44100, 0.5)));
  // Filled with a marker value, so that a write beyond the returned bytes can be seen.
  std::vector<int16_t> piece(c.bytes / 2 + 1, 0x5555);
  // A stereo frame is 4 bytes, so 4095 bytes hold 1023 frames, or 4092 bytes. A mono frame is 2
  // bytes, which gives 4094, and 3 bytes hold no stereo frame at all.
  EXPECT_EQ(stream->Read(piece.data(), c.bytes), c.expected);
  // The first element after the returned bytes, for example index 2046 after 4092 bytes. It lies
  // inside the vector in all three cases.
  EXPECT_EQ(piece[c.expected / 2], 0x5555) << "nothing is written past the whole frames";
  // For the 3-byte request Read gives 0 although the stream goes on, so a 0 alone does not prove
  // the end.
  EXPECT_FALSE(stream->IsEndOfStream());
}

INSTANTIATE_TEST_SUITE_P(OggStream, WholeFrames,
                         testing::Values(FrameCase{"Stereo4095", 2, 4095, 4092}, FrameCase{"Mono4095", 1, 4095, 4094},
                                         FrameCase{"StereoBelowOneFrame", 2, 3, 0}),
                         [](const testing::TestParamInfo<FrameCase>& param) { return param.param.name; });

TEST_F(OggStream, AfterTheEndReadingGivesNothingUntilARewindStartsAgainFromTheFirstSample) {
  Load(musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 0.25, 2, 44100, 0.5)));
  const Pcm first = ReadAll();
  // 0.25 s at 44100 Hz are 11025 frames.
  EXPECT_EQ(first.samples.size(), 2u * 11025u);
  EXPECT_TRUE(stream->IsEndOfStream());
  std::vector<int16_t> piece(2048);
  EXPECT_EQ(stream->Read(piece.data(), 4096), 0);
  // Read a second time, because the end has to last until the rewind and not just for one call.
  EXPECT_EQ(stream->Read(piece.data(), 4096), 0);
  ASSERT_TRUE(stream->Rewind());
  EXPECT_FALSE(stream->IsEndOfStream());
  ExpectSameSamples(ReadAll(), first, "after the rewind");
}

TEST_F(OggStream, AChainedFileDecodesItsFirstStreamOnly) {
  musicgen::VorbisTrack second = musicgen::SineTrack(880.0, 0.5, 2, 44100, 0.5);
  // Streams chained in one Ogg file need different serial numbers, which is how a decoder tells
  // their pages apart.
  second.serial = 2;
  Load(musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 0.25, 2, 44100, 0.5)) + musicgen::EncodeVorbis(second));
  const Pcm ours = ReadAll();
  // Only the first 0.25 s. Both streams together would give 11025 + 22050 = 33075 frames.
  EXPECT_EQ(ours.samples.size(), 2u * 11025u);
  ExpectSameSamples(ours, Reference(game / "music/test.ogg"), "the first link");
}

TEST_F(OggStream, AMonoStreamAt22050HzReportsItsChannelsAndRate) {
  Load(musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 0.5, 1, 22050, 0.5)));
  EXPECT_EQ(stream->GetChannels(), 1);
  EXPECT_EQ(stream->GetSampleRate(), 22050);
  // Half a second at 22050 Hz, with one sample to a frame, so the count is not doubled.
  EXPECT_EQ(ReadAll().samples.size(), 11025u);
}

// The bytes of an Ogg page: its header, then its body.
std::string PageBytes(const ogg_page& page) {
  // Copies the page, since its two pointers lead into memory that libogg owns and reuses.
  return std::string(reinterpret_cast<const char*>(page.header), page.header_len) +
         std::string(reinterpret_cast<const char*>(page.body), page.body_len);
}

// The pages of a file, as the sync layer finds them.
std::vector<std::string> Pages(const std::string& bytes) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // The whole file goes into one buffer, so the loop below needs no more input: it ends at the
  // first result other than a whole page.
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buffer);
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  std::vector<std::string> pages;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) pages.push_back(PageBytes(page));
  // Frees the buffer the pages pointed into; by now the vector holds copies.
  ogg_sync_clear(&sync);
  return pages;
}

// An Ogg file whose one packet is of another codec.
std::string OggOfAnotherCodec() {
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  // A Vorbis identification packet starts with the byte 1 and "vorbis", so this one is turned down
  // although its page is sound. The escape ends after 80 because "t" is not a hex digit.
  std::string body = "\x80theora and not vorbis at all";
  ogg_packet packet{};
  packet.packet = reinterpret_cast<unsigned char*>(body.data());
  packet.bytes = static_cast<long>(body.size());
  // Marks the packet as the first of its stream, as a decoder expects of the opening page.
  packet.b_o_s = 1;
  ogg_stream_packetin(&os, &packet);
  ogg_page page;
  // The pages are forced out with ogg_stream_flush, since ogg_stream_pageout could hold back so
  // small a packet for more data.
  std::string out;
  while (ogg_stream_flush(&os, &page)) out += PageBytes(page);
  ogg_stream_clear(&os);
  return out;
}

// A plain function pointer, to which lambdas without captures convert, so the bytes are made when
// the test runs and not when the cases are listed.
struct BadCase {
  const char* name;
  std::string (*bytes)();
};

std::string ASine() { return musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 0.5, 2, 44100, 0.5)); }

class BadBytes : public OggStream, public testing::WithParamInterface<BadCase> {};

TEST_P(BadBytes, LeaveTheStreamClosedWithoutChannelsAndNothingToRead) {
  // Each case fails at another stage: no data, no page, no Vorbis packet, or headers that are not
  // complete.
  Load(GetParam().bytes());
  EXPECT_FALSE(stream->m_bOpen);
  EXPECT_EQ(stream->GetChannels(), 0);
  std::vector<int16_t> piece(2048);
  EXPECT_EQ(stream->Read(piece.data(), 4096), 0);
  // Called on a stream that did not open, where it must return without a packet and leave the
  // state as it was.
  stream->DecodeNextPacket();
  // The rewind reports success even here; it is the channel count of 0 that tells a caller there
  // is nothing to play.
  EXPECT_TRUE(stream->Rewind());
  EXPECT_EQ(stream->GetChannels(), 0) << "and the same after a rewind";
}

INSTANTIATE_TEST_SUITE_P(
    OggStream, BadBytes,
    testing::Values(BadCase{"Empty", [] { return std::string(); }},
                    BadCase{"NotOgg", [] { return std::string(5000, 'x'); }},
                    BadCase{"OggOfAnotherCodec", OggOfAnotherCodec},
                    // The identification header gives the channels; the file ends before the other two.
                    BadCase{"OnlyTheIdentificationHeader", [] { return Pages(ASine())[0]; }},
                    BadCase{"HeadersCutInTheSetupHeader",
                            [] {
                              // Half of the second page is not a whole page, so the sync layer
                              // waits for the rest and hands out nothing after the first.
                              const std::vector<std::string> pages = Pages(ASine());
                              return pages[0] + pages[1].substr(0, pages[1].size() / 2);
                            }},
                    BadCase{"TheIdentificationHeaderTwice",
                            [] {
                              // The second packet is then another identification header where the
                              // comment header has to come.
                              const std::vector<std::string> pages = Pages(ASine());
                              return pages[0] + pages[0];
                            }}),
    [](const testing::TestParamInfo<BadCase>& param) { return param.param.name; });

// The file with the sample rate of its identification header (the first
// page's packet, bytes 12..15) replaced, the page's checksum made right
// again so that the sync layer keeps it.
std::string WithSampleRate(const std::string& bytes, uint32_t rate) {
  std::string out = bytes;
  auto* header = reinterpret_cast<unsigned char*>(out.data());
  // Byte 26 of an Ogg page holds the number of segments, and one length byte for each follows the
  // 27 fixed bytes.
  const long headerBytes = 27 + header[26];
  long bodyBytes = 0;
  // The body is as long as the segment lengths together. For the identification page that is one
  // segment of 30 bytes, so bytes 12 to 15 are inside it.
  for (int s = 0; s < header[26]; ++s) bodyBytes += header[27 + s];
  unsigned char* body = header + headerBytes;
  // Writes the lowest byte first, as Vorbis stores numbers: 200000 is 0x30D40 and becomes 40 0D 03
  // 00.
  for (int b = 0; b < 4; ++b) body[12 + b] = static_cast<unsigned char>(rate >> (8 * b));
  // The page points into out, so the new checksum is written straight into the returned bytes.
  ogg_page page{header, headerBytes, body, bodyBytes};
  ogg_page_checksum_set(&page);
  return out;
}

struct RateCase {
  const char* name;
  // Unsigned and 32 bits wide like the header field, so it can hold rates that the int from
  // GetSampleRate cannot.
  uint32_t rate;
  bool opens;
};

class SampleRates : public OggStream, public testing::WithParamInterface<RateCase> {};

// The sound buffers play 100 to 200,000 samples a second; the header holds
// any 32-bit number.
TEST_P(SampleRates, OpenOnlyWhereTheSoundBuffersCanPlayThem) {
  const RateCase& c = GetParam();
  Load(WithSampleRate(ASine(), c.rate));
  EXPECT_EQ(static_cast<bool>(stream->m_bOpen), c.opens);
  if (c.opens) {
    EXPECT_EQ(stream->GetChannels(), 2);
    EXPECT_EQ(stream->GetSampleRate(), static_cast<int>(c.rate));
    EXPECT_EQ(ReadAll().samples.size(), 2u * 22050u) << "the rate changes no sample";
  } else {
    EXPECT_EQ(stream->GetChannels(), 0);
    EXPECT_EQ(stream->GetSampleRate(), 0);
    // The line has to show the rate as the unsigned number from the header, 4294922052 in the last
    // case, and not as a negative int.
    EXPECT_TRUE(Logged("OGG_Stream::Open: sample rate " + std::to_string(c.rate) + " Hz cannot be played"));
  }
}

// Both limits are tested from either side: 99 and 100, 200000 and 200001.
INSTANTIATE_TEST_SUITE_P(OggStream, SampleRates,
                         testing::Values(RateCase{"BelowTheLowest", 99, false}, RateCase{"TheLowest", 100, true},
                                         RateCase{"TheHighest", 200000, true},
                                         RateCase{"AboveTheHighest", 200001, false},
                                         RateCase{"BeyondInt", 4294922052u, false}),
                         [](const testing::TestParamInfo<RateCase>& param) { return param.param.name; });

// The fuzzers' seed of that rate, a jingle whose header says 4,294,922,052
// Hz: it opened, and its rate came out as -45,244.
TEST_F(OggStream, TheJingleDeclaringARateBeyondIntIsRefusedWithItsLine) {
  const char* root = std::getenv("TILLHOLM_SOURCE_DIR");  // set by ctest
  ASSERT_NE(root, nullptr);
  std::ifstream file(fs::path(root) / "tests/fuzz/ogg_stream/seeds/rate_beyond_int.ogg", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // An empty string would be refused as well, with 0 channels, so a seed that could not be read
  // must be caught here.
  ASSERT_FALSE(bytes.empty());
  Load(bytes);
  EXPECT_FALSE(stream->m_bOpen);
  EXPECT_EQ(stream->GetChannels(), 0);
  EXPECT_EQ(stream->GetSampleRate(), 0);
  EXPECT_TRUE(Logged("OGG_Stream::Open: sample rate 4294922052 Hz cannot be played"));
  std::vector<int16_t> piece(2048);
  EXPECT_EQ(stream->Read(piece.data(), 4096), 0);
}

TEST_F(OggStream, APageMissingInTheMiddleIsSkippedAndTheStreamStillEnds) {
  // Four seconds give enough audio pages for one in the middle to be left out.
  const std::string whole = musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 4.0, 2, 44100, 0.5));
  const std::vector<std::string> pages = Pages(whole);
  // With five pages or more, the one dropped has index 2 or higher, which leaves the first two
  // pages, and the headers in them, in place.
  ASSERT_GE(pages.size(), 5u);
  std::string gap;
  for (size_t i = 0; i < pages.size(); ++i)
    if (i != pages.size() / 2) gap += pages[i];
  Load(gap);
  const Pcm ours = ReadAll();
  EXPECT_TRUE(stream->IsEndOfStream());
  ExpectSameSamples(ours, Reference(game / "music/test.ogg"), "libvorbisfile over the same gap");
  // Where the encoder ends a page is not fixed here, so the bounds are wide: more than one second
  // of sound, and less than the full four.
  EXPECT_GT(ours.samples.size(), 2u * 44100u);
  EXPECT_LT(ours.samples.size(), 2u * 44100u * 4);
}

TEST_F(OggStream, RealWorldFilesFromSoundThemeFreedesktopDecodeToTheirEndAsLibvorbisfileDecodesThem) {
  ASSERT_TRUE(fs::is_directory(kFreedesktopSounds))
      << kFreedesktopSounds << " is missing: tools/setup installs sound-theme-freedesktop";
  int decoded = 0;
  for (const auto& entry : fs::directory_iterator(kFreedesktopSounds)) {
    if (entry.path().extension() != ".oga") continue;
    const std::string name = entry.path().filename().string();
    // Adds the file's name to failures inside Load as well, which does not know which file it was
    // given.
    SCOPED_TRACE(name);
    Load(testing_support::ReadHostFile(entry.path().string()));
    ASSERT_TRUE(stream->m_bOpen);
    const Pcm ours = ReadAll();
    EXPECT_TRUE(stream->IsEndOfStream());
    EXPECT_GT(ours.samples.size(), 1000u);
    // The reference reads the installed file itself, while the stream read the copy that Load made
    // of it.
    ExpectSameSamples(ours, Reference(entry.path().string()), name);
    ++decoded;
  }
  // Without a least number, a directory with no .oga files would pass with nothing decoded.
  EXPECT_GE(decoded, 20);
}

// --- the music file in memory ---

TEST_F(OggStream, TheSourceIsReadInPiecesOf4096BytesAndSeeksWithinItsSize) {
  std::string bytes(10000, '\0');
  // Multiples of 7 run through all 256 byte values, zero included, so a read that stopped at a
  // zero byte would be noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  game.Write("music/data.bin", bytes);
  // Opened in other letter case and with a backslash, unlike the name it was written under;
  // m_szFileName keeps the spelling given here.
  ASSERT_EQ(source.Open("MUSIC\\Data.bin"), 0);
  EXPECT_TRUE(source.m_bOpen);
  EXPECT_EQ(source.m_nSize, 10000);
  EXPECT_STREQ(source.m_szFileName, "MUSIC\\Data.bin");
  std::vector<uint8_t> piece(4096);
  std::string read;
  // 4096 + 4096 + 1808 = 10000, and a read at the end gives 0.
  for (int expected : {4096, 4096, 1808, 0}) {
    const int n = source.Read(piece.data());
    EXPECT_EQ(n, expected);
    read.append(reinterpret_cast<const char*>(piece.data()), n);
  }
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(source.Read(nullptr), 0);
  // Seek returns the position it reached, held between 0 and the size: -3 becomes 0 and 20000
  // becomes 10000.
  EXPECT_EQ(source.Seek(-3), 0);
  EXPECT_EQ(source.Seek(20000), 10000);
  EXPECT_EQ(source.Seek(9000), 9000);
  EXPECT_EQ(source.Tell(), 9000);
  // From 9000 only 1000 of the 10000 bytes are left, so the piece is short.
  EXPECT_EQ(source.Read(piece.data()), 1000);
  source.Close();
  EXPECT_FALSE(source.m_bOpen);
  EXPECT_EQ(source.m_nSize, 0);
  EXPECT_EQ(source.Tell(), 0);
  EXPECT_STREQ(source.m_szFileName, "");
  // After Close the size is 0, so a read finds nothing instead of the old data.
  EXPECT_EQ(source.Read(piece.data()), 0);
}

TEST_F(OggStream, AMissingFileOrNoPathCannotBeOpened) {
  // Open reports failure as -1 and success as 0, so its result must be compared with 0 and not
  // used as a truth value.
  EXPECT_EQ(source.Open("music\\none.ogg"), -1);
  EXPECT_EQ(source.Open(nullptr), -1);
  EXPECT_FALSE(source.m_bOpen);
}

}  // namespace
