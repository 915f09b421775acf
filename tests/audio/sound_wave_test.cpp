// The WAVE reader and the wave cache: chunks in any order and padded, the
// files it refuses with their log lines, eviction of the oldest of 550
// waves, and names that differ only in letter case.
#include <cstring>

#include "engine/core/settings.h"
#include "engine/engine.h"
#include "tests/audio/sound_fixture.h"

namespace {

using testing_support::FmtChunk;
using testing_support::PcmBytes;
using testing_support::RiffWave;
using testing_support::WaveChunk;

// Feeds the wave reader files built byte by byte and the cache hundreds of tiny ones, then checks
// what each keeps. Reader tests write the bytes to one file, load it into the fixture's wave and
// compare format and data with these six samples, which make 12 bytes. Refused files are loaded
// over a good wave, to show that the old contents are dropped. Cache tests set the engine time
// before a load, because the cache picks the wave to evict by that time.
const std::vector<int16_t> kSamples = {100, -200, 300, -400, 500, -600};

// Four bytes, lowest first, as RIFF stores its sizes: 100 becomes 64 00 00 00 in hexadecimal.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

class WaveReader : public SoundGame {
 protected:
  // Reuses the same wave object on each call, so a second load shows what happens to the contents
  // of the first.
  bool Load(const std::string& bytes) {
    game.Write("sfx/test.wav", bytes);
    return wave.LoadWaveFromFile("sfx\\test.wav");
  }
  // Six mono 16-bit samples: 2 bytes per block, 22050 x 2 = 44100 bytes per second and 12 bytes of
  // data. The size is asserted before the comparison, so that it cannot read past a shorter
  // buffer.
  void ExpectSamples() {
    EXPECT_EQ(wave.m_Format.formatTag, 1);
    EXPECT_EQ(wave.m_Format.channels, 1);
    EXPECT_EQ(wave.m_Format.samplesPerSec, 22050u);
    EXPECT_EQ(wave.m_Format.avgBytesPerSec, 44100u);
    EXPECT_EQ(wave.m_Format.blockAlign, 2);
    EXPECT_EQ(wave.m_Format.bitsPerSample, 16);
    EXPECT_EQ(wave.m_Format.extraSize, 0);
    ASSERT_EQ(wave.m_dwDataSize, 12u);
    EXPECT_EQ(std::memcmp(wave.m_pData.get(), PcmBytes(kSamples).data(), 12), 0);
    EXPECT_STREQ(wave.m_szFileName, "sfx\\test.wav");
  }
  CSoundWave wave;
};

TEST_F(WaveReader, APlainFileLoadsItsFormatAndData) {
  ASSERT_TRUE(Load(testing_support::PcmWave(kSamples, 22050)));
  ExpectSamples();
}

// The reader may not rely on the format being known when it meets the data.
TEST_F(WaveReader, ADataChunkBeforeTheFormatChunkLoads) {
  ASSERT_TRUE(Load(RiffWave({{"data", PcmBytes(kSamples)}, {"fmt ", FmtChunk(1, 1, 22050, 16)}})));
  ExpectSamples();
}

// RIFF pads odd chunks to an even length, so 7 bytes take 8 in the file and 1 takes 2. A reader
// that missed the pad byte would look for the next chunk one byte too early and not find the data.
TEST_F(WaveReader, AnOddSizedChunkOfAnotherKindIsSkippedWithItsPadByte) {
  ASSERT_TRUE(Load(RiffWave(
      {{"fmt ", FmtChunk(1, 1, 22050, 16)}, {"LIST", "INFOabc"}, {"cue ", "x"}, {"data", PcmBytes(kSamples)}})));
  ExpectSamples();
}

TEST_F(WaveReader, AFormatChunkWithExtraBytesIsReadAndSkippedPastThem) {
  // The length 2 is given explicitly because a string made from the literal alone would stop at
  // its first zero byte. The chunk is 18 bytes long, and the two past the first 16 have to be
  // stepped over.
  ASSERT_TRUE(Load(RiffWave({{"fmt ", FmtChunk(1, 1, 22050, 16) + std::string("\x00\x00", 2)},
                             {"data", PcmBytes(kSamples)}})));
  ExpectSamples();
}

// Empty data is valid for the reader; it is the sound buffer that later refuses it.
TEST_F(WaveReader, AnEmptyDataChunkGivesAWaveOfSizeZero) {
  ASSERT_TRUE(Load(RiffWave({{"fmt ", FmtChunk(1, 1, 22050, 16)}, {"data", ""}})));
  EXPECT_EQ(wave.m_dwDataSize, 0u);
}

// The lines are matched exactly, leading spaces included, and the 12 in one of them is the data
// size of the samples.
TEST_F(WaveReader, WithSystemDebugEachStepIsTraced) {
  g_Settings.SystemDebug = 1;
  ASSERT_TRUE(Load(testing_support::PcmWave(kSamples, 22050)));
  g_Settings.SystemDebug = 0;
  for (const char* line : {"LoadWaveFromFile 1", "LoadWaveFromFile 2", "LoadWaveFromFile 3", "  Przed new bytes: 12",
                           "  exit CSoundWave::LoadDataChunk", "LoadWaveFromFile po petli", "LoadWaveFromFile koniec"})
    EXPECT_TRUE(Logged(line)) << line;
}

struct RefusedWave {
  const char* name;
  std::string bytes;  // empty: no file at all
  // Which of the two error lines must appear; the other must be absent.
  bool formatLine, dataLine;
};

class RefusedWaves : public WaveReader, public testing::WithParamInterface<RefusedWave> {};

TEST_P(RefusedWaves, AreLoggedAndLeaveTheWaveEmpty) {
  const RefusedWave& c = GetParam();
  ASSERT_TRUE(Load(testing_support::PcmWave(kSamples, 22050)));  // something to lose
  // This case checks only the result and the log line, as there are no bytes to load.
  if (c.bytes.empty()) {
    EXPECT_FALSE(wave.LoadWaveFromFile("sfx\\missing.wav"));
    EXPECT_TRUE(Logged("ERR #1: There's no disk file!"));
    return;
  }
  EXPECT_FALSE(Load(c.bytes));
  // Only the last three log lines are searched, enough for both errors of one load.
  EXPECT_EQ(Logged("ERR #2: format chunk wrong", 3), c.formatLine);
  EXPECT_EQ(Logged("ERR #3: data chunk wrong", 3), c.dataLine);
  // A failed load must leave no half-read state: size, data, format and name all return to empty.
  EXPECT_EQ(wave.m_dwDataSize, 0u);
  EXPECT_EQ(wave.m_pData, nullptr);
  EXPECT_EQ(wave.m_Format.channels, 0);
  EXPECT_STREQ(wave.m_szFileName, "");
}

std::string Fmt() { return FmtChunk(1, 1, 22050, 16); }
// A "data" chunk that claims `claimed` bytes but holds only the samples.
std::string ShortData(uint32_t claimed) {
  // Put together by hand so that the claimed size can differ from the 12 bytes that follow.
  return "RIFF" + U32(100) + "WAVE" + "fmt " + U32(16) + Fmt() + "data" + U32(claimed) + PcmBytes(kSamples);
}

// Each chunk is judged on its own, so a bad format with good data gives one line, and a file that
// ends before its data gives both. A claimed size of 0xFFFFFFFF would wrap if added to an offset
// in 32 bits (8 more gives 7) and seem to fit, so the size has to be checked without that sum.
INSTANTIATE_TEST_SUITE_P(
    WaveReader, RefusedWaves,
    testing::Values(
        RefusedWave{"NoFile", "", false, false},
        RefusedWave{"NoFormatChunk", RiffWave({{"data", PcmBytes(kSamples)}}), true, false},
        RefusedWave{"NoDataChunk", RiffWave({{"fmt ", Fmt()}}), false, true},
        RefusedWave{"NeitherChunk", RiffWave({{"LIST", "abcd"}}), true, true},
        RefusedWave{"ShorterThanItsHeader", "RIFF\x10", true, true},
        RefusedWave{"ADataChunkLongerThanTheFile", ShortData(1000000), false, true},
        RefusedWave{"ADataChunkOfFourGigabytes", ShortData(0xFFFFFFFFu), false, true},
        RefusedWave{"AFormatChunkShorterThan16", RiffWave({{"fmt ", Fmt().substr(0, 14)}, {"data", PcmBytes(kSamples)}}),
                    true, false},
        RefusedWave{"AFormatChunkCutOffByTheEnd", "RIFF" + U32(30) + "WAVE" + "fmt " + U32(16) + Fmt().substr(0, 10),
                    true, true},
        RefusedWave{"ACompressedFormat", RiffWave({{"fmt ", FmtChunk(2, 1, 22050, 4)}, {"data", PcmBytes(kSamples)}}),
                    true, false},
        RefusedWave{"TwentyFourBits", RiffWave({{"fmt ", FmtChunk(1, 1, 22050, 24)}, {"data", PcmBytes(kSamples)}}),
                    true, false},
        RefusedWave{"SixChannels", RiffWave({{"fmt ", FmtChunk(1, 6, 22050, 16)}, {"data", PcmBytes(kSamples)}}),
                    true, false},
        RefusedWave{"ARateOfZero", RiffWave({{"fmt ", FmtChunk(1, 1, 0, 16)}, {"data", PcmBytes(kSamples)}}), true,
                    false}),
    [](const testing::TestParamInfo<RefusedWave>& param) { return param.param.name; });

// --- the cache ---

class WaveCache : public SoundGame {
 protected:
  // The game's spelling with a backslash; the files themselves are written with a slash.
  static std::string Name(int i) { return "sfx\\w" + std::to_string(i) + ".wav"; }
  void WriteWaves(int count) {
    const std::string bytes = testing_support::PcmWave(kSamples, 22050);
    for (int i = 0; i < count; ++i) game.Write("sfx/w" + std::to_string(i) + ".wav", bytes);
  }
};

// The cache holds 550 waves. Wave 0 is loaded at time 1, wave 1 at time 2 and so on, so the order
// of age is known. Looking wave 0 up or loading it again leaves its time alone, and it is still
// the first to go.
TEST_F(WaveCache, The551stWaveEvictsTheOneLoadedFirst) {
  WriteWaves(552);
  for (int i = 0; i < 550; ++i) {
    Engine.m_fEngineTime = 1.0f + static_cast<float>(i);
    ASSERT_TRUE(SoundCache.LoadToCache(Name(i).c_str())) << i;
  }
  ASSERT_NE(SoundCache.Find(Name(0).c_str()), nullptr) << "a lookup does not renew the wave";
  EXPECT_TRUE(SoundCache.LoadToCache(Name(0).c_str())) << "already cached";
  Engine.m_fEngineTime = 1000.0f;
  ASSERT_TRUE(SoundCache.LoadToCache(Name(550).c_str()));
  EXPECT_FALSE(SoundCache.IsCached(Name(0).c_str()));
  EXPECT_TRUE(SoundCache.IsCached(Name(1).c_str()));
  EXPECT_TRUE(SoundCache.IsCached(Name(550).c_str()));
  EXPECT_EQ(SoundCache.Find(Name(550).c_str()), &SoundCache.m_Entries[0]) << "in the evicted entry";
  ASSERT_TRUE(SoundCache.LoadToCache(Name(551).c_str()));
  // Entry 0 now carries the time 1000, so the smallest time left is wave 1's 2.
  EXPECT_FALSE(SoundCache.IsCached(Name(1).c_str())) << "then the next oldest";
  EXPECT_EQ(SoundCache.Find(Name(551).c_str())->pWave->m_dwDataSize, 12u);
}

// The engine time stays the same through all the loads, so only the index can decide.
TEST_F(WaveCache, AmongEqualTimesTheLowestIndexGoes) {
  WriteWaves(551);
  for (int i = 0; i < 550; ++i) ASSERT_TRUE(SoundCache.LoadToCache(Name(i).c_str()));
  SoundCache.FreeEntry(7);
  SoundCache.FreeEntry(CSoundCache::kEntries);  // out of range: nothing
  ASSERT_TRUE(SoundCache.LoadToCache(Name(550).c_str()));
  // A free entry is used before anything is evicted. The cache is full again after this, and the
  // next load takes entry 0.
  EXPECT_EQ(SoundCache.Find(Name(550).c_str()), &SoundCache.m_Entries[7]) << "the first free entry";
  ASSERT_TRUE(SoundCache.LoadToCache(Name(7).c_str()));
  EXPECT_FALSE(SoundCache.IsCached(Name(0).c_str()));
  EXPECT_TRUE(SoundCache.IsCached(Name(549).c_str()));
}

// The second load finds the first one's entry and adds none. The stored name keeps the spelling of
// the first load.
TEST_F(WaveCache, NamesDifferingOnlyInCaseShareOneEntry) {
  game.Write("sfx/A.wav", testing_support::PcmWave(kSamples, 22050));
  ASSERT_TRUE(SoundCache.LoadToCache("sfx\\A.wav"));
  ASSERT_TRUE(SoundCache.LoadToCache("SFX\\a.WAV"));
  int used = 0;
  for (const SoundCacheEntry& e : SoundCache.m_Entries) used += e.bUsed;
  EXPECT_EQ(used, 1);
  EXPECT_NE(SoundCache.Find("sfx\\a.wav"), nullptr);
  EXPECT_STREQ(SoundCache.Find("sfx\\a.wav")->szName, "sfx\\A.wav");
}

// The cache is full, so the load first evicts entry 0 and only then finds that the file is
// missing. The failed load thus costs one cached wave, and its entry is left free for the next
// one.
TEST_F(WaveCache, AFailedLoadIsLoggedAndAnEvictedEntryStaysFree) {
  WriteWaves(550);
  for (int i = 0; i < 550; ++i) ASSERT_TRUE(SoundCache.LoadToCache(Name(i).c_str()));
  EXPECT_FALSE(SoundCache.LoadToCache("sfx\\missing.wav"));
  EXPECT_FALSE(SoundCache.LoadToCache(nullptr));
  EXPECT_TRUE(Logged("ERROR in CSoundCache::LoadToCache(): LoadWaveFromFile() failed...", 4));
  EXPECT_TRUE(Logged("sfx\\missing.wav", 4));
  EXPECT_FALSE(SoundCache.m_Entries[0].bUsed);
  SoundCache.Clear();
  EXPECT_FALSE(SoundCache.IsCached(Name(3).c_str()));
}

}  // namespace
