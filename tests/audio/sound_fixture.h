#pragma once
// A game folder for sound tests on the virtual clock, a window, and the
// sound manager started on it in a world past its silent first frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/sound_mgr.h"
#include "audio/sound_wave.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/dialog.h"
#include "tests/support/hero_dialog_scene.h"
#include "platform/os/clock.h"
#include "platform/sound/device.h"
#include "platform/sound/faults.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_files.h"
#include "tools/music/vorbis_writer.h"

class SoundGame : public testing::Test {
 protected:
  void SetUp() override {
    os::UseVirtualClock(true);
    window = testing_support::CreateTestWindow("SoundGame");
    MainGame.m_nFrame = 100;
    SoundMgr.m_vListenerPosition = {};
    Console.Print(kTestStart);
  }
  void TearDown() override {
    SoundMgr.Release();
    sound::ClearFaults();
    os::DestroyWindow(window);
    // The settings the tests change, as a fresh program has them.
    g_KeySettings = KeySettings{};
    g_Settings.sound = 1;
    g_Settings.SystemDebug = 0;
    Engine.m_bFastForward = false;
    testing_support::SetHeroDialogRunning(false);
  }
  void Start() {
    SoundMgr.Init(window);
    ASSERT_NE(SoundMgr.m_pDevice, nullptr);
  }
  // A 16-bit wave of a tone in the game folder ("/" separators).
  void Tone(const char* file, double seconds = 0.5, double hertz = 1000.0, uint32_t rate = 22050,
            uint16_t channels = 1) {
    std::vector<int16_t> samples;
    for (int16_t s : testing_support::SineTone(hertz, rate, seconds, 10000.0))
      samples.insert(samples.end(), channels, s);
    game.Write(file, testing_support::PcmWave(samples, rate, channels));
  }
  // An Ogg Vorbis file of a sine in the game folder ("/" separators).
  void Track(const char* file, double seconds = 0.5, double hertz = 440.0, int channels = 2, int rate = 44100) {
    game.Write(file, musicgen::EncodeVorbis(musicgen::SineTrack(hertz, seconds, channels, rate, 0.5)));
  }
  static sound::BufferState State(const SoundRecord* sound) { return sound->pBuffer->State(); }
  static int Count() {
    int n = 0;
    for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext) ++n;
    return n;
  }
  // Whether one of the last `lines` log lines of this test is exactly the text.
  static bool Logged(const std::string& text, int lines = 16) {
    for (int age = 0; age < lines && Console.GetLine(age) != std::string(kTestStart); ++age)
      if (text == Console.GetLine(age)) return true;
    return false;
  }
  static constexpr const char* kTestStart = "--- a sound test starts";

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
  os::WindowHandle window = nullptr;
};
