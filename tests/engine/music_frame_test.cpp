// Music while the game frame runs: the ambient tracks the frame starts from
// game frame 52, a pause and a resume by the volume setting, a looping track
// and a stop, with the music thread refilling and another thread playing
// sounds meanwhile (the ThreadSanitizer preset runs this).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/music.h"
#include "audio/music_source.h"
#include "audio/music_thread.h"
#include "audio/sound_mgr.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/frame/update_threads.h"
#include "tests/engine/game_frame_fixture.h"
#include "tests/support/wave_files.h"
#include "tools/music/vorbis_writer.h"

class MusicFrame : public GameFrame {
 protected:
  void SetUp() override {
    GameFrame::SetUp();
    auto track = [this](const std::string& file) {
      game.Write(file, musicgen::EncodeVorbis(musicgen::SineTrack(440.0, 0.4, 2, 44100, 0.5)));
    };
    for (int i = 1; i <= 4; ++i) track("music/ambient_day" + std::to_string(i) + ".ogg");
    for (int i = 1; i <= 2; ++i) track("music/ambient_night" + std::to_string(i) + ".ogg");
    game.Write("sfx/click.wav", testing_support::PcmWave(testing_support::SineTone(1000.0, 22050, 0.02, 8000.0), 22050));
    SoundMgr.Init(testing_support::CreateTestWindow("MusicFrame"));
    ASSERT_NE(SoundMgr.m_pDevice, nullptr);
    g_KeySettings.MusicMode = 2;
    Frame();  // enters the queued world
    ASSERT_TRUE(Engine.m_bWorldLoaded);
  }
  void TearDown() override {
    StopUpdateThreads();
    SoundMgr.Release();
    g_KeySettings = KeySettings{};
  }
  // Frames with a little real time between them, so the music thread, which
  // sleeps in real time, refills as the frames move the play cursor.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  }
  static int AmbientTracksLogged() {
    int n = 0;
    for (int age = 0; age < 200; ++age) n += std::string(Console.GetLine(age)).rfind("Ambient track: ", 0) == 0;
    return n;
  }
};

TEST_F(MusicFrame, MusicPlaysPausesLoopsAndStopsWhileTheGameFrameRuns) {
  std::atomic<bool> done{false};
  std::thread clicks([&done] {
    while (!done) {
      PlaySound2DOnce("sfx\\click.wav");
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });

  RunUntilGameFrame(51);
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
  Frames(1);
  ASSERT_TRUE(SoundMgr.Music_IsPlaying()) << "the first ambient track at game frame 52";
  EXPECT_EQ(AmbientTracksLogged(), 1);
  EXPECT_EQ(std::string(Console.GetLine(0)).rfind("Ambient track: music\\ambient_day", 0), 0u) << "by day";
  for (int guard = 0; guard < 200 && AmbientTracksLogged() < 2; ++guard) Frames(1);
  EXPECT_EQ(AmbientTracksLogged(), 2) << "a new track once the first has ended";

  g_KeySettings.MusicVolume = 0.03f;
  Frames(5);
  EXPECT_TRUE(Music.m_bPaused);
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
  g_KeySettings.MusicVolume = 0.6f;
  Frames(1);
  EXPECT_FALSE(Music.m_bPaused);
  EXPECT_TRUE(SoundMgr.Music_IsPlaying());

  SoundMgr.Music_Play("music\\ambient_night1.ogg", true);
  Frames(90);  // more than three times the track
  EXPECT_TRUE(SoundMgr.Music_IsPlaying()) << "a looping track plays on";
  EXPECT_EQ(std::string(SoundMgr.m_pMusicThread->m_pSource->m_szFileName), "music\\ambient_night1.ogg");

  g_KeySettings.MusicMode = 0;
  StopMusic();
  Frames(5);
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
  done = true;
  clicks.join();
}
