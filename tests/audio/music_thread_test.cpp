// The music thread over the real sound layer, heard on the mixed samples:
// the ring made for the stream, the whole stream from its first sample, the
// end that stops or loops, a stop and a new start, the files it refuses,
// the thread that keeps the ring filled by itself, and the small thread
// class under it.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/os/env.h"
#include "platform/os/faults.h"
#include "tests/audio/music_fixture.h"

namespace {

// Plays generated tones through the sound manager and compares what the device renders with the
// decoded stream, sample by sample. PlayTrack writes and starts a track and returns its decoded
// samples, Run and RunUntilStopped give the mix, and Find and Audible look for the stream and for
// silence in it. Positions in the mix count interleaved samples, two to a frame. Other tests watch
// the ring's state, the thread's handles and its share of COM, and a small counting subclass
// exercises the Thread class alone through its semaphore and running flag.
constexpr uint32_t kRingFlags = sound::DSBCAPS_GETCURRENTPOSITION2 | sound::DSBCAPS_CTRLVOLUME |
                                sound::DSBCAPS_CTRLPAN | sound::DSBCAPS_STATIC;

class MusicThread : public MusicGame {
 protected:
  // Plays a new track from the sound manager's front door; its samples.
  std::vector<int16_t> PlayTrack(bool loop, double seconds = 0.5, int channels = 2, int rate = 44100) {
    // The file is written before Music_Play opens it. The game path with a backslash names the
    // same file as the path with a slash.
    Track("music/track.ogg", seconds, 440.0, channels, rate);
    SoundMgr.Music_Play("music\\track.ogg", loop);
    return Decoded("music\\track.ogg");
  }
  // Where the samples begin in the mix at or after `from`, or npos.
  static size_t Find(const std::vector<int16_t>& mix, const std::vector<int16_t>& samples, size_t from = 0) {
    // A start beyond the mix is cut to its end, where the search finds nothing and npos results.
    // The result is an index into the interleaved samples, so 2 means the second frame.
    const auto at = std::search(mix.begin() + static_cast<ptrdiff_t>(std::min(from, mix.size())), mix.end(),
                                samples.begin(), samples.end());
    return at == mix.end() ? std::string::npos : static_cast<size_t>(at - mix.begin());
  }
  // The samples from `from` up to `to` (both cut to the mix) that are not 0.
  // Counted over iterators: an index loop up to SIZE_MAX makes GCC 12 warn
  // at -O3 of an overflow the bound rules out.
  static size_t Audible(const std::vector<int16_t>& mix, size_t from, size_t to) {
    // The cut comes before the cast, because SIZE_MAX, which callers pass for "to the end", would
    // turn negative as a ptrdiff_t. A range that begins at or after its end counts 0.
    const auto begin = mix.begin() + static_cast<ptrdiff_t>(std::min(from, mix.size()));
    const auto end = mix.begin() + static_cast<ptrdiff_t>(std::min(to, mix.size()));
    return begin < end ? static_cast<size_t>(std::count_if(begin, end, [](int16_t s) { return s != 0; })) : 0;
  }
};

struct RingCase {
  const char* name;
  int channels;
  int rate;
};

class RingBuffer : public MusicThread, public testing::WithParamInterface<RingCase> {};

TEST_P(RingBuffer, IsMadeForTheStreamsChannelsAtItsOwnRate) {
  const RingCase& c = GetParam();
  PlayTrack(false, 0.5, c.channels, c.rate);
  ASSERT_NE(SoundMgr.m_pMusicThread, nullptr);
  const sound::BufferState ring = Ring();
  EXPECT_EQ(ring.flags, kRingFlags);
  // The ring takes 18432 bytes for each channel, so 36864 in stereo. With 16-bit samples that is
  // 9216 frames in both cases: about 0.21 s at 44100 Hz and 0.42 s at 22050 Hz.
  EXPECT_EQ(ring.bytes, static_cast<uint32_t>(c.channels * 18432));
  EXPECT_EQ(ring.format.formatTag, sound::WAVE_FORMAT_PCM);
  EXPECT_EQ(ring.format.channels, c.channels);
  EXPECT_EQ(ring.format.samplesPerSec, static_cast<uint32_t>(c.rate));
  // For the stereo case 44100 * 2 * 2 = 176400 bytes a second, for the mono case 22050 * 1 * 2 =
  // 44100.
  EXPECT_EQ(ring.format.avgBytesPerSec, static_cast<uint32_t>(c.rate * c.channels * 2));
  EXPECT_EQ(ring.format.blockAlign, c.channels * 2);
  EXPECT_EQ(ring.format.bitsPerSample, 16);
  EXPECT_TRUE(ring.playing);
  EXPECT_TRUE(ring.looping) << "the ring always loops; the stream's end stops it";
  EXPECT_EQ(ring.volume, 0) << "the music volume 1.0";
  EXPECT_EQ(ring.pan, 0);
  EXPECT_EQ(ring.playCursor, 0u) << "playback starts at the ring's first byte";
}

INSTANTIATE_TEST_SUITE_P(MusicThread, RingBuffer,
                         testing::Values(RingCase{"Stereo44100", 2, 44100}, RingCase{"Mono22050", 1, 22050}),
                         [](const testing::TestParamInfo<RingCase>& param) { return param.param.name; });

TEST_F(MusicThread, TheWholeStreamIsHeardFromItsFirstSampleAndThenTheMusicStops) {
  const std::vector<int16_t> decoded = PlayTrack(false);
  // Half a second at 44100 Hz is 22050 frames of two samples each.
  ASSERT_EQ(decoded.size(), 2u * 22050u);
  std::vector<int16_t> mix;
  ASSERT_TRUE(RunUntilStopped(2.0, &mix));
  // Has to end the test on failure, since std::mismatch below reads as many samples from the mix
  // as the stream has.
  ASSERT_GE(mix.size(), decoded.size());
  const auto differ = std::mismatch(decoded.begin(), decoded.end(), mix.begin());
  EXPECT_EQ(differ.first, decoded.end()) << "the mix differs from the stream at sample "
                                         << differ.first - decoded.begin();
  EXPECT_EQ(Audible(mix, decoded.size(), mix.size()), 0u) << "silence after the end";
  // Both sizes are halved to turn samples into frames. The margin covers the time between the last
  // sample heard and the stop.
  EXPECT_LT(mix.size() / 2, decoded.size() / 2 + sound::kMixRate * 3 / 10) << "stopped within 0.3 s of the end";
  EXPECT_FALSE(SoundMgr.m_pMusicThread->m_bPlaying);
  EXPECT_FALSE(Ring().playing);
}

TEST_F(MusicThread, ALoopingTrackStartsAgainFromItsFirstSampleAfterItsEnd) {
  const std::vector<int16_t> decoded = PlayTrack(true, 0.3);
  // Long enough for three plays of the 0.3 s track with short gaps between them.
  const std::vector<int16_t> mix = Run(1.5);
  EXPECT_TRUE(SoundMgr.Music_IsPlaying());
  ASSERT_EQ(Find(mix, decoded), 0u);
  // Searches from the end of the first play, which begins at 0, so that the same play is not found
  // twice.
  const size_t second = Find(mix, decoded, decoded.size());
  ASSERT_NE(second, std::string::npos) << "the whole stream is heard again";
  // One second of the mix is 2 * kMixRate interleaved samples, so half of that is the limit for
  // the gap.
  EXPECT_LT(second - decoded.size(), 2u * sound::kMixRate / 2) << "after less than half a second";
  EXPECT_EQ(Audible(mix, decoded.size(), second), 0u) << "with silence between";
  EXPECT_NE(Find(mix, decoded, second + decoded.size()), std::string::npos) << "and again";
}

TEST_F(MusicThread, AStreamAt22050HzPlaysAtItsOwnPitch) {
  PlayTrack(false, 1.0, 1, 22050);
  const std::vector<int16_t> mix = Run(1.0);
  int crossings = 0;
  // Compares each sample with the one two places before it, which is the same channel of the
  // previous frame. A tone passes from negative to non-negative once a period, so one second of
  // 440 Hz counts about 440; the tolerance of 3 covers the ends.
  for (size_t i = 2; i < mix.size(); i += 2) crossings += mix[i - 2] < 0 && mix[i] >= 0;
  EXPECT_NEAR(crossings, 440, 3) << "a 440 Hz tone; at 44.1 kHz it would be twice as high";
}

TEST_F(MusicThread, AStoppedTrackPlaysAgainFromItsFirstSample) {
  const std::vector<int16_t> decoded = PlayTrack(false);
  // Plays into the track first, so that starting again from the first sample differs from going on
  // where it stopped.
  Run(0.2);
  // Music_Stop leaves the thread object in place, as the next lines use it; Music_Release is the
  // call that clears the pointer.
  SoundMgr.Music_Stop();
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
  EXPECT_FALSE(SoundMgr.m_pMusicThread->m_bPlaying);
  EXPECT_EQ(Audible(Run(0.1), 0, SIZE_MAX), 0u) << "a stopped ring is silent";
  SoundMgr.m_pMusicThread->Play(1.0, false);
  std::vector<int16_t> mix;
  ASSERT_TRUE(RunUntilStopped(2.0, &mix));
  // Found at 0, the stream's start is the very first thing heard, with nothing left in the ring
  // from the earlier play before it.
  EXPECT_EQ(Find(mix, decoded), 0u);
}

TEST_F(MusicThread, ReleasingTheMusicEndsTheThreadAndFreesTheRing) {
  // The tests compare the COM count with this starting value, so uses of COM elsewhere in the
  // process do not matter.
  const int comIdle = os::ComInitCount();
  PlayTrack(true);
  Run(0.1);
  // The thread takes COM when it first runs, which a busy machine delays.
  for (int i = 0; i < 500 && os::ComInitCount() == comIdle; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int comBefore = os::ComInitCount();
  ASSERT_EQ(comBefore, comIdle + 1) << "the thread took COM";
  SoundMgr.Music_Release();
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
  EXPECT_TRUE(SoundMgr.m_pDevice->Record().buffers.empty());
  // Read right after Music_Release returns, with no waiting, so the thread must have given up COM
  // by then.
  EXPECT_EQ(os::ComInitCount(), comBefore - 1) << "the thread let go of COM";
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
}

TEST_F(MusicThread, OpenRefusesASecondOpenAStreamWhoseHeadersStopHalfWayAndAMissingFile) {
  Track("music/track.ogg");
  // A thread object of the test's own, beside the one SoundMgr keeps. The failed open just below
  // must leave it fit for the good open that follows.
  CMusicThread music(SoundMgr.m_pDevice);
  EXPECT_FALSE(music.Open("music\\none.ogg"));
  EXPECT_EQ(music.m_hThread, nullptr);
  ASSERT_TRUE(music.Open("music\\track.ogg"));
  EXPECT_NE(music.m_hThread, nullptr);
  EXPECT_NE(music.m_hSemaphore, nullptr);
  EXPECT_FALSE(music.m_bPlaying) << "open, not playing";
  // Looping is already set before any Play has chosen it.
  EXPECT_TRUE(music.m_bLoop);
  EXPECT_FALSE(music.Open("music\\track.ogg"));

  // The identification header gives channels; the file ends before the rest.
  const std::string whole = game.Read("music/track.ogg");
  // The first page of an Ogg Vorbis file takes 58 bytes: 27 of header, 1 segment length and the
  // 30-byte identification header. The 200 bytes therefore hold it whole and cut off what follows.
  game.Write("music/cut.ogg", whole.substr(0, 200));
  SoundMgr.Music_Play("music\\cut.ogg", false);
  EXPECT_TRUE(Logged("ERROR in CSoundMgr::Music_Play(): loading failed..."));
  EXPECT_TRUE(Logged("Music File: music\\cut.ogg"));
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
}

TEST_F(MusicThread, TheThreadKeepsTheRingFilledByItselfAndStopsTheMusicAtTheEnd) {
  const std::vector<int16_t> decoded = PlayTrack(false);
  CMusicThread* music = SoundMgr.m_pMusicThread;
  std::vector<int16_t> mix;
  // The limit on steps ends the test with a failed check if the music never stops.
  for (int step = 0; step < 300 && SoundMgr.Music_IsPlaying(); ++step) {
    std::vector<int16_t> part(2 * kStepFrames);
    // Renders one step straight from the device, so only the thread's refill can put new samples
    // into the ring.
    SoundMgr.m_pDevice->Render(part.data(), kStepFrames);
    mix.insert(mix.end(), part.begin(), part.end());
    // Waits for the thread's refill: the ring full up to the guard, or the music stopped.
    for (bool filled = false; !filled;) {
      // Holding the semaphore keeps a refill from moving the write cursor between the reading of
      // the two cursors.
      os::WaitForSingleObject(music->m_hSemaphore, os::INFINITE_WAIT);
      uint32_t play = 0, write = 0;
      music->m_pBuffer->GetCurrentPosition(&play, &write);
      const int32_t size = 2 * CMusicThread::kRingBytesPerChannel;
      // The distance from the write cursor forward to the play cursor, less the guard. Adding size
      // keeps the left side of % from going negative: in a ring of 36864 bytes, play at 1000 and
      // write at 30000 give (1000 - 30000 + 36864) % 36864 = 7864 before the guard is taken off.
      const int32_t free = (static_cast<int32_t>(play) - music->m_nWriteCursor + size) % size - music->m_nGuard;
      filled = free <= music->m_nGuard || !music->m_bPlaying;
      // Given back before the sleep. If the loop slept with it, the thread would have no time to
      // take it and refill.
      os::ReleaseSemaphore(music->m_hSemaphore, 1);
      if (!filled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
  EXPECT_EQ(Find(mix, decoded), 0u);
}

TEST_F(MusicThread, TheThreadRunsAboveNormalPriorityWhereTheSystemAllows) {
  std::atomic<bool> done{false};
  // The probe finds out whether this process may raise a thread's priority at all, which depends
  // on the system. The expected value for the music thread follows from its answer.
  os::Thread* probe = os::CreateThread([&done] {
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0u;
  });
  const bool allowed = os::SetThreadPriority(probe, os::THREAD_PRIORITY_ABOVE_NORMAL);
  done = true;
  os::CloseHandle(probe);
  PlayTrack(false);
  ASSERT_NE(SoundMgr.m_pMusicThread, nullptr);
  EXPECT_EQ(os::GetThreadPriority(SoundMgr.m_pMusicThread->m_hThread),
            allowed ? os::THREAD_PRIORITY_ABOVE_NORMAL : os::THREAD_PRIORITY_NORMAL);
}

// --- the thread class ---

class CountingThread : public Thread {
 public:
  // One pass takes the semaphore, looks at m_bRunning, counts and gives the semaphore back. The
  // flag is read after the wait, so a stop made while the thread was waiting is seen before
  // another pass is counted.
  uint32_t ThreadProc() override {
    for (;;) {
      os::WaitForSingleObject(m_hSemaphore, os::INFINITE_WAIT);
      if (!m_bRunning) break;
      ++passes;
      os::ReleaseSemaphore(m_hSemaphore, 1);
      // Sleeps without the semaphore, which leaves others a chance to take it between passes.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The break leaves the loop with the semaphore taken, so it is given back here for whoever
    // waits on it next.
    os::ReleaseSemaphore(m_hSemaphore, 1);
    return 0;
  }
  // Atomic because the test reads it while the thread counts.
  std::atomic<int> passes{0};
};

TEST(MusicThreadBase, StartRunsTheProcedureUnderASemaphoreAndStopEndsItAndClosesTheSemaphore) {
  CountingThread thread;
  thread.Start();
  ASSERT_NE(thread.m_hThread, nullptr);
  ASSERT_NE(thread.m_hSemaphore, nullptr);
  EXPECT_TRUE(thread.m_bRunning);
  while (thread.passes < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Taken while the first thread runs, so the differences below count only what the second Start
  // creates.
  const os::ThreadRecord before = os::GetThreadRecord();
  thread.Start();  // stops the running thread first
  EXPECT_NE(thread.m_hThread, nullptr);
  EXPECT_EQ(os::GetThreadRecord().threadsCreated, before.threadsCreated + 1);
  EXPECT_EQ(os::GetThreadRecord().semaphoresCreated, before.semaphoresCreated + 1) << "a new semaphore";
  thread.Stop();
  EXPECT_EQ(thread.m_hThread, nullptr);
  EXPECT_EQ(thread.m_hSemaphore, nullptr);
  EXPECT_FALSE(thread.m_bRunning);
}

TEST(MusicThreadBase, AThreadThatCannotBeMadeLeavesRunningClear) {
  // Set before Start, so that the first thread creation from here on fails.
  os::FailNth(os::Fault::Thread, 1);
  CountingThread thread;
  thread.Start();
  EXPECT_EQ(thread.m_hThread, nullptr);
  EXPECT_FALSE(thread.m_bRunning);
  // The faults are kept outside the test's own objects, so they are cleared to spare later tests.
  os::ClearFaults();
}

}  // namespace
