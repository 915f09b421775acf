// The music manager: the ambient tracks by day and by night from game frame
// 52 in the three ambient modes, the gameplay requests from frame 50, the
// jingles, the pause below a music volume of 0.04 and the music setting.
#include <set>

#include "audio/music.h"
#include "engine/command_mgr.h"
#include "engine/main_game.h"
#include "platform/os/random.h"
#include "tests/audio/music_fixture.h"
#include "world/env.h"

namespace {

// Drives the global music state one game frame at a time through FrameAt, or by calling a play
// function directly, and reads the outcome from SoundMgr, the flags in Music and the name of the
// playing file. SetUp lays down short tone files under the names the tests expect, then resets the
// state to noon and ambient mode 2, which single tests override. A track has to be run to its end
// with RunUntilStopped before a later frame can show what follows it, since setting the frame
// count alone plays no sound.
class MusicManager : public MusicGame {
 protected:
  void SetUp() override {
    MusicGame::SetUp();
    // At 0.3 s a track ends well within the 2.0 s that the tests allow for it. The number of files
    // made here has to match the sets of names compared below.
    for (int i = 1; i <= 4; ++i) Track(("music/ambient_day" + std::to_string(i) + ".ogg").c_str(), 0.3, 440.0);
    for (int i = 1; i <= 2; ++i) Track(("music/ambient_night" + std::to_string(i) + ".ogg").c_str(), 0.3, 220.0);
    for (int i = 1; i <= 3; ++i)
      Track(("sfx/jingles/Asleep_awake_v" + std::to_string(i) + ".ogg").c_str(), 0.3, 660.0);
    Track("sfx/jingles/Quest_done.ogg", 0.3, 880.0);
    // Music is global, so without a fresh value the playing, requested and paused flags of one
    // test would carry over into the next.
    Music = CMusic{};
    Env.m_fHour = 12.0f;
    g_KeySettings.MusicMode = 2;
  }
  void TearDown() override {
    // The music is stopped while the base fixture is still set up, so this comes before the base
    // TearDown.
    StopMusic();
    MusicGame::TearDown();
  }
  // One game frame's music step at the frame count.
  static void FrameAt(uint32_t frame) {
    MainGame.m_nFrame = frame;
    UpdateMusic();
  }
  // The last "Ambient track: " line of this test, or "".
  static std::string LastAmbientLine() {
    // Goes back from age 0 to the mark of this test's start, so that a track line printed by an
    // earlier test is not taken for one of this test. The limit of 64 ends the search if the mark
    // is not found.
    for (int age = 0; age < 64 && Console.GetLine(age) != std::string(kTestStart); ++age)
      if (std::string line = Console.GetLine(age); line.rfind("Ambient track: ", 0) == 0) return line;
    return "";
  }
  static bool IsDayTrack(const std::string& file) {
    // The prefix is 17 characters long, so the digit stands at index 17 and ".ogg" begins at 18,
    // which makes 22 in all. The length is checked first, so the index is in range.
    return file.size() == 22 && file.rfind("music\\ambient_day", 0) == 0 && file[17] >= '1' && file[17] <= '4' &&
           file.substr(18) == ".ogg";
  }
};

TEST_F(MusicManager, InAmbientMode2TheFirstTrackStartsAtFrame52AndANewOneAfterEachEnds) {
  // Steps through every early frame instead of jumping to 51, so a start at any of them would
  // leave a thread behind and fail the check below.
  for (uint32_t frame = 1; frame <= 51; ++frame) FrameAt(frame);
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr) << "nothing before frame 52";
  FrameAt(52);
  ASSERT_TRUE(SoundMgr.Music_IsPlaying());
  const std::string first = MusicFile();
  EXPECT_TRUE(IsDayTrack(first)) << first;
  EXPECT_EQ(LastAmbientLine(), "Ambient track: " + first);
  EXPECT_TRUE(Music.m_bAmbientPlaying);
  EXPECT_FALSE(SoundMgr.m_pMusicThread->m_bLoop) << "ambient tracks play once";
  FrameAt(53);
  EXPECT_EQ(MusicFile(), first) << "a playing track goes on";

  ASSERT_TRUE(RunUntilStopped(2.0));
  Console.Print("--- the first track has ended");
  FrameAt(200);
  EXPECT_TRUE(SoundMgr.Music_IsPlaying()) << "the next track starts in the first frame after the end";
  EXPECT_TRUE(IsDayTrack(MusicFile())) << MusicFile();
  EXPECT_EQ(LastAmbientLine(), "Ambient track: " + MusicFile());
}

struct HourCase {
  const char* name;
  float hour;
  bool night;
};

// MusicManager already is a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class HourOfTheClock : public MusicManager, public testing::WithParamInterface<HourCase> {};

TEST_P(HourOfTheClock, ChoosesANightOrADayTrack) {
  Env.m_fHour = GetParam().hour;
  std::set<std::string> files;
  // Calls the choice directly and repeats it, so that up to four tracks can all turn up. The set
  // drops repeats: a track of the wrong kind or one that is never chosen makes it differ.
  for (int i = 0; i < 24; ++i) {
    PlayAmbientTrack();
    files.insert(MusicFile());
  }
  const std::set<std::string> night = {"music\\ambient_night1.ogg", "music\\ambient_night2.ogg"};
  const std::set<std::string> day = {"music\\ambient_day1.ogg", "music\\ambient_day2.ogg", "music\\ambient_day3.ogg",
                                     "music\\ambient_day4.ogg"};
  EXPECT_EQ(files, GetParam().night ? night : day) << "every track of its kind, and no other";
}

// The cases sit at the edges of the day: 5.0 and 20.0 still belong to it, 4.99 and 20.5 do not.
// The value 20.5 also shows that the hour is not cut to a whole number, as 20 would count as day.
INSTANTIATE_TEST_SUITE_P(MusicManager, HourOfTheClock,
                         testing::Values(HourCase{"Noon", 12.0f, false}, HourCase{"Hour20IsDay", 20.0f, false},
                                         HourCase{"Hour20AndAHalfIsNight", 20.5f, true},
                                         HourCase{"Hour5IsDay", 5.0f, false},
                                         HourCase{"JustBefore5IsNight", 4.99f, true},
                                         HourCase{"Midnight", 0.0f, true}),
                         [](const testing::TestParamInfo<HourCase>& param) { return param.param.name; });

TEST_F(MusicManager, InAmbientMode1OnlyARequestFromFrame50StartsATrackAndOneIsKeptThroughAJingle) {
  g_KeySettings.MusicMode = 1;
  // Frame 60 is past 52, where mode 2 would start a track, so the silence here comes from the mode
  // and not from the frame count.
  FrameAt(60);
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr) << "no request, no track";
  // Sets the count without a music step, so that the request's own frame limit is tested: 49 is
  // refused and 50 is taken.
  MainGame.m_nFrame = 49;
  EXPECT_FALSE(RequestAmbientMusic()) << "a request before frame 50 is not taken";
  MainGame.m_nFrame = 50;
  EXPECT_TRUE(RequestAmbientMusic());
  FrameAt(60);
  ASSERT_TRUE(SoundMgr.Music_IsPlaying());
  EXPECT_TRUE(Music.m_bAmbientPlaying);
  EXPECT_FALSE(Music.m_bAmbientRequested) << "the request is served";
  EXPECT_FALSE(RequestAmbientMusic()) << "a request while an ambient track plays is ignored";

  PlayQuestDoneJingle();
  EXPECT_EQ(MusicFile(), "sfx\\jingles\\Quest_done.ogg");
  EXPECT_FALSE(Music.m_bAmbientPlaying);
  // The jingle has cleared m_bAmbientPlaying, which is why this request is taken while the one
  // before it was ignored. It stays set until the jingle has ended.
  EXPECT_TRUE(RequestAmbientMusic()) << "a request while a jingle plays is kept";
  FrameAt(61);
  EXPECT_EQ(MusicFile(), "sfx\\jingles\\Quest_done.ogg") << "the jingle plays on";
  ASSERT_TRUE(RunUntilStopped(2.0));
  FrameAt(62);
  EXPECT_TRUE(IsDayTrack(MusicFile())) << "then the request is served: " << MusicFile();
  EXPECT_FALSE(Music.m_bAmbientRequested);
}

TEST_F(MusicManager, AmbientMode0StopsAnAmbientTrackAtOnceButNotAJingle) {
  FrameAt(52);
  ASSERT_TRUE(SoundMgr.Music_IsPlaying());
  g_KeySettings.MusicMode = 0;
  FrameAt(53);
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
  EXPECT_FALSE(Music.m_bAmbientPlaying);
  PlayWakeUpJingle();
  FrameAt(54);
  EXPECT_TRUE(SoundMgr.Music_IsPlaying()) << "a jingle is not stopped";
  ASSERT_TRUE(RunUntilStopped(2.0));
  // Nothing plays any more and the frame is past 52, so in mode 2 a new track would start at this
  // step.
  FrameAt(55);
  EXPECT_FALSE(SoundMgr.Music_IsPlaying()) << "and no ambient track follows in mode 0";
}

TEST_F(MusicManager, AMusicVolumeOf0_03PausesTheMusicAnd0_04ResumesItWhereItWas) {
  FrameAt(52);
  // Moves the play cursor off the ring's start. Without this, a resume could not be told from a
  // start at the beginning.
  Run(0.1);
  g_KeySettings.MusicVolume = 0.03f;
  FrameAt(53);
  EXPECT_TRUE(Music.m_bPaused);
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
  const uint32_t cursor = Ring().playCursor;
  const int32_t writeCursor = SoundMgr.m_pMusicThread->m_nWriteCursor;
  const std::vector<int16_t> paused = Run(0.2);
  EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](int16_t s) { return s == 0; })) << "silent while paused";
  // Music_IsPlaying is false during a pause just as it is after a track's end, so this step checks
  // that a pause is not mistaken for an end and answered with a new track.
  FrameAt(54);
  EXPECT_EQ(SoundMgr.m_pMusicThread->m_nWriteCursor, writeCursor) << "no refill and no new track while paused";
  EXPECT_EQ(Ring().playCursor, cursor);

  g_KeySettings.MusicVolume = 0.04f;
  FrameAt(55);
  EXPECT_FALSE(Music.m_bPaused);
  EXPECT_TRUE(SoundMgr.Music_IsPlaying());
  EXPECT_EQ(Ring().playCursor, cursor) << "resumed where it was";
  EXPECT_TRUE(Ring().playing);
}

TEST_F(MusicManager, WithTheMusicSettingOffWhatPlaysIsStoppedAndReleased) {
  FrameAt(52);
  ASSERT_TRUE(SoundMgr.Music_IsPlaying());
  g_KeySettings.MusicOn = false;
  FrameAt(53);
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
  // A second step with nothing playing, past frame 52 and in mode 2, would start a track if the
  // setting only stopped the current one.
  FrameAt(54);
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr) << "and none starts";
}

TEST_F(MusicManager, TheWakeUpJingleIsOneOfThreeAndReplacesWhatPlays) {
  FrameAt(52);
  std::set<std::string> files;
  // The jingle is drawn at random, so it is played often enough for all three to turn up. Each
  // call replaces the one still playing.
  for (int i = 0; i < 30; ++i) {
    PlayWakeUpJingle();
    ASSERT_TRUE(SoundMgr.Music_IsPlaying());
    files.insert(MusicFile());
  }
  EXPECT_EQ(files, (std::set<std::string>{"sfx\\jingles\\Asleep_awake_v1.ogg", "sfx\\jingles\\Asleep_awake_v2.ogg",
                                          "sfx\\jingles\\Asleep_awake_v3.ogg"}));
  EXPECT_FALSE(Music.m_bAmbientPlaying);
}

TEST_F(MusicManager, EnteringAWorldOrPlayingNoTrackStopsTheMusic) {
  FrameAt(52);
  ASSERT_TRUE(SoundMgr.Music_IsPlaying());
  Music.OnEnterWorld();
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
  // Starts music again, so that the null thread checked at the end is the work of
  // PlayMusicTrack(nullptr) and not left over from OnEnterWorld.
  PlayQuestDoneJingle();
  ASSERT_TRUE(SoundMgr.Music_IsPlaying());
  PlayMusicTrack(nullptr);
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
}

}  // namespace
