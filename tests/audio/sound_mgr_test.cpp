// The sound manager over the real sound layer: the volume curve, the
// distance fade with its floor and voice factor, the silent first frames,
// one-shots that free themselves, the refusals and their log lines, the
// start-up failures, lost buffers, the listener, the music front door and
// the music thread's semaphore.
#include <atomic>
#include <cmath>
#include <thread>

#include "audio/music_thread.h"
#include "engine/command_mgr.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "people/dialog.h"
#include "tests/support/hero_dialog_scene.h"
#include "tests/audio/sound_fixture.h"

namespace {


// Drives the global sound manager through its public calls and checks the result in two places:
// the manager's own SoundRecord fields, and the device's view of the buffer, read with State().
// Comparing both tells a value that was merely stored from one that reached the device. The
// fixture starts the manager and then writes a mono and a stereo tone for the tests to load. Time
// stands on the virtual clock, so a sound runs out when a test advances that clock, and the
// manager acts on it at its next Update(). Start-up failure tests build on SoundGame instead,
// because this SetUp() has already started the manager.
class SoundManager : public SoundGame {
 protected:
  void SetUp() override {
    SoundGame::SetUp();
    Start();
    Tone("sfx/tone.wav");
    Tone("sfx/stereo.wav", 0.5, 1000.0, 22050, 2);
  }
};

// The rows pin a curve of straight pieces that steepens towards silence. From 1 to 0.5 it falls
// 4000 per unit, so 0.75 gives -1000; from 0.5 to 0.25 it falls 10000 per unit, so 0.375 gives
// -2000 - 0.125 x 10000 = -3250. Factors outside 0..1 get the attenuation of the nearer end.
struct CurveCase {
  const char* name;
  float factor;
  int32_t volume;  // hundredths of a decibel, from the curve's corner points
};

// Takes the started manager and its tones from SoundManager and adds the table row, so a row needs
// no set-up of its own.
class VolumeCurve : public SoundManager, public testing::WithParamInterface<CurveCase> {};

TEST_P(VolumeCurve, GivesItsAttenuation) {
  SoundRecord* sound = SoundMgr.NewSound2D("sfx\\tone.wav", false);
  ASSERT_NE(sound, nullptr);
  SoundMgr.SetSoundVolume(sound, GetParam().factor);
  EXPECT_EQ(State(sound).volume, GetParam().volume);
  // The record keeps the factor as it was given, even 2.0 or -1.0; the limiting shows in the
  // buffer's volume alone.
  EXPECT_EQ(sound->fVolumeFactor, GetParam().factor);
}

// The lambda turns a row's name into the test's suffix. GoogleTest accepts letters, digits and
// underscores there, and the names must differ within the suite.
INSTANTIATE_TEST_SUITE_P(SoundManager, VolumeCurve,
                         testing::Values(CurveCase{"Full", 1.0f, 0}, CurveCase{"ThreeQuarters", 0.75f, -1000},
                                         CurveCase{"Half", 0.5f, -2000}, CurveCase{"ThreeEighths", 0.375f, -3250},
                                         CurveCase{"Quarter", 0.25f, -4500}, CurveCase{"Eighth", 0.125f, -7000},
                                         CurveCase{"Nothing", 0.0f, -10000}, CurveCase{"AboveOne", 2.0f, 0},
                                         CurveCase{"BelowZero", -1.0f, -10000}),
                         [](const testing::TestParamInfo<CurveCase>& param) { return param.param.name; });

// A setting of 0.25 becomes the level 0.5, which the curve turns into -2000. The sound is made
// before the volume changes, so the test fails if the new level is applied to later sounds alone.
// A negative setting ends in full silence rather than in a square root of a negative number.
TEST_F(SoundManager, TheMasterVolumeScalesByItsSquareRootAndReachesEverySound) {
  SoundRecord* sound = SoundMgr.NewSound2D("sfx\\tone.wav", false);
  SoundMgr.SetMasterVolume(0.25f);
  EXPECT_EQ(SoundMgr.m_fMasterLevel, 0.5f);
  EXPECT_EQ(State(sound).volume, -2000) << "re-applied to the sound already there";
  SoundMgr.SetMasterVolume(-1.0f);
  EXPECT_EQ(State(sound).volume, -10000);
}

// With the master volume at 0 an ordinary sound would be silent, so the -2000 shows that a voice
// follows VolumeLimit instead: 0.31498 ^ 0.6 = 0.5. The tolerance of 1 absorbs the rounding of the
// power.
TEST_F(SoundManager, AVoiceTakesTheVoiceVolumeToThePower0_6) {
  g_KeySettings.VolumeLimit = 0.31498026f;  // 0.5 ^ (1 / 0.6)
  SoundMgr.SetMasterVolume(0.0f);
  SoundRecord* voice = SoundMgr.NewSound2D("sfx\\tone.wav", true);
  ASSERT_NE(voice, nullptr);
  EXPECT_NEAR(State(voice).volume, -2000, 1);
}

// The refusal comes from the device when the buffer is created, and the manager then explains it
// in the log. No record may stay in the list after the failure, and the same file must still load
// in 2D.
TEST_F(SoundManager, AStereoWaveIsRefusedAs3DWithItsLogLines) {
  EXPECT_EQ(SoundMgr.CreateSound3D("sfx\\stereo.wav", false), nullptr);
  EXPECT_TRUE(Logged("CreateSoundBuffer() failed..."));
  EXPECT_TRUE(Logged("DSERR_INVALIDPARAM"));
  EXPECT_TRUE(Logged("---> 3D Sound has to be mono!"));
  EXPECT_TRUE(Logged("Failed to create Sound3D sfx\\stereo.wav"));
  EXPECT_TRUE(Logged("WaveFileName: sfx\\stereo.wav"));
  EXPECT_EQ(Count(), 0);
  EXPECT_NE(SoundMgr.NewSound2D("sfx\\stereo.wav", false), nullptr) << "in 2D it plays";
}

TEST_F(SoundManager, AMissingWaveIsLoggedAndMakesNoRecord) {
  EXPECT_EQ(SoundMgr.NewSound2D("sfx\\nothing.wav", false), nullptr);
  EXPECT_TRUE(Logged("ERR #1: There's no disk file!"));
  EXPECT_TRUE(Logged("ERROR: SoundMgr  *** Sound loading problem!"));
  EXPECT_TRUE(Logged("WaveFileName: sfx\\nothing.wav"));
  // An empty name and a null name give null just as a missing file does, so callers may pass on an
  // unset name.
  EXPECT_EQ(SoundMgr.NewSound2D("", false), nullptr);
  EXPECT_EQ(SoundMgr.NewSound2D(nullptr, false), nullptr);
  EXPECT_EQ(Count(), 0);
}

// The header is well formed and the data chunk has no bytes, so reading the wave succeeds and the
// failure appears one step later, when a buffer of size zero is asked for.
TEST_F(SoundManager, AnEmptyDataChunkFailsAtTheBuffer) {
  game.Write("sfx/empty.wav",
             testing_support::RiffWave({{"fmt ", testing_support::FmtChunk(1, 1, 22050, 16)}, {"data", ""}}));
  EXPECT_EQ(SoundMgr.NewSound2D("sfx\\empty.wav", false), nullptr);
  EXPECT_TRUE(Logged("CreateSoundBuffer() failed..."));
}

// Three separate switches refuse new sounds. The sound made beforehand must keep playing through
// each of them, which is why the count stays at 1 and not 0.
TEST_F(SoundManager, WithTheSoundSettingOffOrFastForwardNothingIsMadeAndPlayingSoundsGoOn) {
  const math::Float3 here{0, 0, 0};
  SoundRecord* kept = PlaySound3DAt("sfx\\tone.wav", &here, 50.0f, true, false, false);
  ASSERT_NE(kept, nullptr);
  for (int way = 0; way < 3; ++way) {
    // Each pass turns on exactly one reason to refuse: SoundOn is off in pass 0, the sound setting
    // in pass 1, and fast forward is on in pass 2.
    g_KeySettings.SoundOn = way != 0;
    g_Settings.sound = way != 1;
    Engine.m_bFastForward = way == 2;
    EXPECT_EQ(SoundMgr.NewSound2D("sfx\\tone.wav", false), nullptr) << way;
    EXPECT_EQ(SoundMgr.CreateSound3D("sfx\\tone.wav", false), nullptr) << way;
    EXPECT_EQ(PlaySound3DAt("sfx\\tone.wav", &here, 50.0f, true, false, false), nullptr) << way;
    PlaySound3DOnce("sfx\\tone.wav", &here, 50.0f);
    PlaySound2DOnce("sfx\\tone.wav");
    EXPECT_EQ(Count(), 1) << way;
    EXPECT_TRUE(SoundMgr.IsSoundPlaying(kept)) << way;
  }
  // Refusing because of a switch is no error and must not fill the log. The search covers 64 lines
  // instead of the usual 16, to reach back over the three passes.
  EXPECT_FALSE(Logged("Failed to create Sound3D sfx\\tone.wav", 64));
}

// Frame 20 is still silent and frame 21 is the first that is heard. The volume is worked out again
// by Update(), so a sound started during the silent frames becomes audible without being played
// again.
TEST_F(SoundManager, Every3DSoundIsSilentBelowGameFrame21) {
  MainGame.m_nFrame = 10;
  const math::Float3 here{0, 0, 0};
  SoundRecord* kept = PlaySound3DAt("sfx\\tone.wav", &here, 50.0f, true, false, false);
  PlaySound3DOnce("sfx\\tone.wav", &here, 50.0f);
  ASSERT_EQ(Count(), 2);
  for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext) EXPECT_EQ(State(s).volume, -10000);
  MainGame.m_nFrame = 20;
  SoundMgr.Update();
  EXPECT_EQ(State(kept).volume, -10000);
  MainGame.m_nFrame = 21;
  SoundMgr.Update();
  EXPECT_EQ(State(kept).volume, 0) << "at distance 0 the fade is 1.1 ^ 1.3, capped to 1";
}

// Worked row, 40 of 80: (0.5 x 1.1) ^ 1.3 = 0.4597, and the curve gives -2000 - 0.0403 x 10000 =
// -2403. As a voice the same distance gives 0.4597 x 1.2 = 0.5516, so -1793. The floor lies
// between the rows 84 and 85 of 100: a fade of 0.1045 is still heard at -7491, while 0.0961 is cut
// to silence. In a hero dialog the voice at 60 of 80 gets -200, which is the factor 0.95.
struct FadeCase {
  const char* name;
  float distance, maxDistance;
  bool voice, heroDialog;
  int32_t volume;  // the fade ((1 - d / m) x 1.1) ^ 1.3 through the curve, worked out by hand
};

class DistanceFade : public SoundManager, public testing::WithParamInterface<FadeCase> {};

TEST_P(DistanceFade, FollowsItsCurve) {
  const FadeCase& c = GetParam();
  const math::Float3 origin{0, 0, 0}, there{0, 0, c.distance};
  SoundRecord* sound = PlaySound3DAt("sfx\\tone.wav", &origin, c.maxDistance, true, false, c.voice);
  ASSERT_NE(sound, nullptr);
  // The limit and the dialog state are set before the sound is moved, because SetSoundPosition()
  // works the volume out anew from them. A limit of 1 stays 1 under the power 0.6, so a voice row
  // shows its fade alone.
  g_KeySettings.VolumeLimit = 1.0f;
  testing_support::SetHeroDialogRunning(c.heroDialog);
  SoundMgr.SetSoundPosition(sound, &there);
  EXPECT_NEAR(State(sound).volume, c.volume, 1);
}

INSTANTIATE_TEST_SUITE_P(
    SoundManager, DistanceFade,
    testing::Values(FadeCase{"AtTheListener", 0, 80, false, false, 0},
                    FadeCase{"HalfWay", 40, 80, false, false, -2403},
                    FadeCase{"ThreeQuartersOut", 60, 80, false, false, -5766},
                    FadeCase{"JustAboveTheFloor", 84, 100, false, false, -7491},
                    FadeCase{"JustBelowTheFloor", 85, 100, false, false, -10000},
                    FadeCase{"AtTheMaximum", 80, 80, false, false, -10000},
                    FadeCase{"BeyondTheMaximum", 120, 80, false, false, -10000},
                    FadeCase{"AVoiceHalfWay", 40, 80, true, false, -1793},
                    FadeCase{"AVoiceInAHeroDialog", 60, 80, true, true, -200}),
    [](const testing::TestParamInfo<FadeCase>& param) { return param.param.name; });

TEST_F(SoundManager, TheMaxDistanceIsAtLeastOneWithATenthAsTheMinimum) {
  SoundRecord* sound = SoundMgr.CreateSound3D("sfx\\tone.wav", false);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->fMaxDistance, 80.0f);
  SoundMgr.SetSoundMaxDistance(sound, 0.5f);
  EXPECT_EQ(sound->fMaxDistance, 1.0f);
  SoundMgr.CommitDeferred();
  EXPECT_EQ(State(sound).applied3D.maxDistance, 1.0f);
  EXPECT_FLOAT_EQ(State(sound).applied3D.minDistance, 0.1f);
  SoundMgr.SetSoundMaxDistance(sound, 250.0f);
  EXPECT_FLOAT_EQ(State(sound).pending3D.minDistance, 25.0f);
  EXPECT_EQ(State(sound).applied3D.maxDistance, 1.0f) << "deferred";
}

// Requests are held within 100..200000. The second argument of CreateSound3D() asks for the
// frequency control; without it the call leaves the buffer at the wave's own 22050 and the device
// sees no request it would have to refuse.
TEST_F(SoundManager, TheFrequencyIsClampedAndNeedsItsControl) {
  SoundRecord* pitched = SoundMgr.CreateSound3D("sfx\\tone.wav", true);
  SoundMgr.SetSoundFrequency(pitched, 50);
  EXPECT_EQ(State(pitched).frequency, 100u);
  SoundMgr.SetSoundFrequency(pitched, 300000);
  EXPECT_EQ(State(pitched).frequency, 200000u);
  SoundRecord* plain = SoundMgr.CreateSound3D("sfx\\tone.wav", false);
  SoundMgr.SetSoundFrequency(plain, 44100);
  EXPECT_EQ(State(plain).frequency, 22050u);
  EXPECT_TRUE(SoundMgr.m_pDevice->Record().refusals.empty()) << "the manager never asks a buffer without control";
}

// The click lasts 0.1 s. At 0.05 s Update() must leave it alone, and at 0.11 s the buffer has
// stopped, so the next Update() frees the record.
TEST_F(SoundManager, AOneShot2DRecordIsGoneTheFrameAfterItsBufferStops) {
  Tone("sfx/click.wav", 0.1);
  PlaySound2DOnce("sfx\\click.wav");
  ASSERT_EQ(Count(), 1);
  EXPECT_TRUE(SoundMgr.m_pFirstSound->bOneShot);
  EXPECT_EQ(State(SoundMgr.m_pFirstSound).pan, 0);
  os::AdvanceVirtualClock(0.05);
  SoundMgr.Update();
  EXPECT_EQ(Count(), 1);
  os::AdvanceVirtualClock(0.06);
  SoundMgr.Update();
  EXPECT_EQ(Count(), 0);
}

// The caller holds the pointer, so the record has to outlive its sound: after 0.5 s the click is
// over but still counted. ReleaseAllSounds() ends that, frees the device's buffers too, and leaves
// the caller's pointer invalid.
TEST_F(SoundManager, AKeptSoundIsNeverFreedByTheManagerUntilTheWorldIsLeft) {
  Tone("sfx/click.wav", 0.1);
  const math::Float3 here{1, 2, 3};
  SoundRecord* kept = PlaySound3DAt("sfx\\click.wav", &here, 30.0f, false, false, false);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->position.z, 3.0f);
  EXPECT_EQ(kept->fMaxDistance, 30.0f);
  os::AdvanceVirtualClock(0.5);
  SoundMgr.Update();
  EXPECT_FALSE(SoundMgr.IsSoundPlaying(kept));
  EXPECT_EQ(Count(), 1);
  SoundMgr.ReleaseAllSounds();
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(SoundMgr.m_pDevice->Record().buffers.empty());
}

TEST_F(SoundManager, PlaySound3DAtNeedsANamePositionAndExistingFile) {
  const math::Float3 here{0, 0, 0};
  EXPECT_EQ(PlaySound3DAt(nullptr, &here, 10.0f, true, false, false), nullptr);
  EXPECT_EQ(PlaySound3DAt("sfx\\tone.wav", nullptr, 10.0f, true, false, false), nullptr);
  EXPECT_EQ(PlaySound3DAt("sfx\\nothing.wav", &here, 10.0f, true, false, false), nullptr);
  EXPECT_FALSE(Logged("ERR #1: There's no disk file!")) << "the file is looked for first";
  // The file is found although the case of its name differs, and the three flags together give a
  // looping voice with frequency control.
  SoundRecord* voice = PlaySound3DAt("SFX\\Tone.WAV", &here, 10.0f, true, true, true);
  ASSERT_NE(voice, nullptr);
  EXPECT_TRUE(voice->bVoice);
  EXPECT_TRUE(voice->bFrequencyControl);
  EXPECT_TRUE(State(voice).looping);
}

TEST_F(SoundManager, PlaySound3DOnceStartsAOneShotAtItsPositionAndRange) {
  const math::Float3 at{2, 0, 4};
  PlaySound3DOnce("sfx\\tone.wav", &at, 30.0f);
  ASSERT_EQ(Count(), 1);
  SoundRecord* sound = SoundMgr.m_pFirstSound;
  EXPECT_TRUE(sound->bOneShot);
  EXPECT_STREQ(sound->szName, "sfx\\tone.wav");
  EXPECT_EQ(sound->position.z, 4.0f);
  EXPECT_EQ(sound->fMaxDistance, 30.0f);
  const sound::BufferState state = State(sound);
  EXPECT_TRUE(state.playing);
  EXPECT_FALSE(state.looping);
  EXPECT_EQ(state.applied3D.position.x, 2.0f) << "committed";
  // Position and range are normally deferred. A one-shot returns no pointer for the caller to
  // finish the job, so both values must be applied by the time the call returns.
  EXPECT_EQ(state.applied3D.maxDistance, 30.0f);
}

// The manager's own position changes at once, while the device keeps the old listener until the
// commit. Record() returns a snapshot, hence the second call after CommitDeferred().
TEST_F(SoundManager, TheListenerIsPlacedDeferredAndCommitted) {
  SoundMgr.SetListenerPosition({4, 5, 6});
  SoundMgr.SetListenerOrientation({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(SoundMgr.m_vListenerPosition.y, 5.0f);
  sound::DeviceRecord r = SoundMgr.m_pDevice->Record();
  EXPECT_EQ(r.pendingListener.position.z, 6.0f);
  EXPECT_EQ(r.listener.position.z, 0.0f);
  SoundMgr.CommitDeferred();
  r = SoundMgr.m_pDevice->Record();
  EXPECT_EQ(r.listener.position.z, 6.0f);
  EXPECT_EQ(r.listener.front.x, 1.0f);
  EXPECT_EQ(r.listener.rolloffFactor, 0.4f);
  EXPECT_EQ(r.listener.distanceFactor, 1.0f);
}

TEST_F(SoundManager, StartUpSetsThePrimaryFormatAndTheListener) {
  const sound::DeviceRecord r = SoundMgr.m_pDevice->Record();
  EXPECT_EQ(r.cooperativeLevel, sound::DSSCL_PRIORITY);
  EXPECT_EQ(r.window, window);
  ASSERT_TRUE(r.primaryFormatSet);
  EXPECT_EQ(r.primaryFormat.channels, 2);
  EXPECT_EQ(r.primaryFormat.samplesPerSec, 44100u);
  EXPECT_EQ(r.primaryFormat.bitsPerSample, 16);
  EXPECT_NE(SoundMgr.m_pListener, nullptr);
  // Start-up commits once, so the listener's first values are applied and not left pending.
  EXPECT_EQ(r.commits, 1u);
  EXPECT_EQ(SoundMgr.m_fMasterLevel, 1.0f);
  EXPECT_EQ(SoundMgr.m_fMusicVolume, 1.0f);
}

// Restoring gives back the buffer's memory but not its samples, so the wave has to be copied in
// again before playing. A sound that merely restarted would pass the first two checks and fail the
// comparison of bytes.
TEST_F(SoundManager, ALostBufferIsRestoredAndFilledAgainOnItsNextPlay) {
  SoundRecord* sound = SoundMgr.NewSound2D("sfx\\tone.wav", false);
  sound::LoseAllBuffers();
  SoundMgr.PlaySound(sound, true);
  const sound::BufferState state = State(sound);
  EXPECT_FALSE(state.lost);
  EXPECT_TRUE(state.playing);
  void* bytes = nullptr;
  uint32_t size = 0;
  // With DSBLOCK_ENTIREBUFFER the size argument of 0 is ignored and the whole buffer is locked. A
  // plain PCM wave has 44 bytes of header before its samples, hence the substr.
  ASSERT_EQ(sound->pBuffer->Lock(0, 0, &bytes, &size, nullptr, nullptr, sound::DSBLOCK_ENTIREBUFFER), sound::DS_OK);
  EXPECT_EQ(std::string(static_cast<char*>(bytes), size), game.Read("sfx/tone.wav").substr(44));
  sound->pBuffer->Unlock(bytes, size, nullptr, 0);
}

// Restoring keeps failing here, so the wait for the buffer must have an end. The results of
// RestoreBuffer() differ: 0 for restored, with the flag set, 1 for a buffer that was not lost, and
// an error code otherwise.
TEST_F(SoundManager, ABufferThatStaysLostIsSkippedWithALogLineInsteadOfHanging) {
  SoundRecord* sound = SoundMgr.NewSound2D("sfx\\tone.wav", false);
  sound::LoseAllBuffers();
  sound::FailNth(sound::Fault::Restore, 1, 1000);
  SoundMgr.PlaySound(sound, false);
  EXPECT_TRUE(Logged("ERROR in CSoundMgr::PlaySound(): buffer lost, not played: sfx\\tone.wav"));
  EXPECT_FALSE(SoundMgr.IsSoundPlaying(sound));
  EXPECT_EQ(SoundMgr.RestoreBuffer(sound->pBuffer, nullptr), sound::DSERR_BUFFERLOST);
  sound::ClearFaults();
  bool restored = false;
  EXPECT_EQ(SoundMgr.RestoreBuffer(sound->pBuffer, &restored), 0);
  EXPECT_TRUE(restored);
  EXPECT_EQ(SoundMgr.RestoreBuffer(sound->pBuffer, &restored), 1) << "nothing to do";
  EXPECT_EQ(SoundMgr.RestoreBuffer(nullptr, &restored), sound::CO_E_NOTINITIALIZED);
}

// New records go to the head, so the list runs c, b, a, and taking out b must join c to a. The
// stranger lives on the stack: freeing a record that is not in the list would free memory the
// manager never allocated.
TEST_F(SoundManager, AReleasedRecordIsUnlinkedOnceAndAForeignOneLeftAlone) {
  SoundRecord* a = SoundMgr.NewSound2D("sfx\\tone.wav", false);
  SoundRecord* b = SoundMgr.NewSound2D("sfx\\tone.wav", false);
  SoundRecord* c = SoundMgr.NewSound2D("sfx\\tone.wav", false);
  EXPECT_EQ(SoundMgr.m_pFirstSound, c);
  SoundMgr.ReleaseSound(b);
  EXPECT_EQ(c->pNext, a);
  SoundRecord stranger;
  SoundMgr.ReleaseSound(&stranger);
  SoundMgr.ReleaseSound(nullptr);
  EXPECT_EQ(Count(), 2);
}

TEST_F(SoundManager, CachedWavesAreSharedAndOutlivedByTheirSounds) {
  ASSERT_TRUE(SoundMgr.PreloadSound("sfx\\tone.wav"));
  // The file is overwritten with text that is no wave, so the sound made next can come from the
  // cache alone.
  game.Write("sfx/tone.wav", "gone");  // a cached wave reads no file
  SoundRecord* sound = SoundMgr.NewSound2D("sfx\\tone.wav", false);
  ASSERT_NE(sound, nullptr);
  SoundMgr.ClearWaveCache();
  SoundMgr.PlaySound(sound, false);
  EXPECT_TRUE(SoundMgr.IsSoundPlaying(sound)) << "the buffer holds its own copy";
  EXPECT_FALSE(SoundMgr.PreloadSound(nullptr));
}

// The four ways start-up fails; each leaves the game silent.
struct InitCase {
  const char* name;
  sound::Fault fault;
  const char* line;
};

// Builds on SoundGame, so the fault can be set before the manager is started for the first time.
class FailedStartUps : public SoundGame, public testing::WithParamInterface<InitCase> {};

TEST_P(FailedStartUps, AreLoggedAndLeaveTheGameSilent) {
  Tone("sfx/tone.wav");
  sound::FailNth(GetParam().fault, 1);
  // Init() is called directly because Start() asserts that a device exists. The calls after it
  // must all cope with the missing device and listener.
  SoundMgr.Init(window);
  EXPECT_TRUE(Logged(GetParam().line));
  EXPECT_EQ(SoundMgr.m_pDevice, nullptr);
  EXPECT_EQ(SoundMgr.m_pListener, nullptr);
  EXPECT_EQ(SoundMgr.NewSound2D("sfx\\tone.wav", false), nullptr);
  PlaySound2DOnce("sfx\\tone.wav");
  SoundMgr.SetListenerPosition({1, 2, 3});
  SoundMgr.CommitDeferred();
  SoundMgr.Update();
  EXPECT_EQ(SoundMgr.m_pFirstSound, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    SoundManager, FailedStartUps,
    testing::Values(
        InitCase{"NoDevice", sound::Fault::Device, "Sound Initialize Failed... (DirectSoundCreate8)"},
        InitCase{"NoCooperativeLevel", sound::Fault::CooperativeLevel, "Sound Initialize Failed... (SetCooperativeLevel)"},
        InitCase{"NoPrimaryBuffer", sound::Fault::PrimaryBuffer, "Sound Initialize Failed (Create Primary Buffer)..."},
        InitCase{"NoPrimaryFormat", sound::Fault::PrimaryFormat, "Sound Initialize Failed (SetPrimaryBufferFormat)..."}),
    [](const testing::TestParamInfo<InitCase>& param) { return param.param.name; });

// No fault is injected here: the null window by itself makes the device refuse the cooperative
// level.
TEST_F(SoundGame, WithoutAWindowStartUpFailsAtTheCooperativeLevel) {
  SoundMgr.Init(nullptr);
  EXPECT_TRUE(Logged("Sound Initialize Failed... (SetCooperativeLevel)"));
  EXPECT_EQ(SoundMgr.m_pDevice, nullptr);
}

// --- the music front door and the semaphore ---

TEST_F(SoundManager, MusicThatCannotBeLoadedLeavesNoThread) {
  SoundMgr.Music_Play("music\\none.ogg", false);
  EXPECT_TRUE(Logged("ERROR in CSoundMgr::Music_Play(): Music file doesn't exist!"));
  EXPECT_TRUE(Logged("Music File: music\\none.ogg"));
  // Four bytes are enough for the file to exist but hold no stream, so this call gets past the
  // check for a missing file and fails in loading. Neither failure may leave a music thread
  // behind.
  game.Write("music/main_menu.ogg", "OggS");
  SoundMgr.Music_Play("music\\main_menu.ogg", true);
  EXPECT_TRUE(Logged("ERROR in CSoundMgr::Music_Play(): loading failed..."));
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
  // The volume is remembered without a thread, ready for music that starts later.
  SoundMgr.Music_SetVolume(0.3f);
  EXPECT_EQ(SoundMgr.m_fMusicVolume, 0.3f);
}

TEST_F(SoundManager, TheMusicIsPausedResumedSetAndReleasedThroughTheFrontDoor) {
  Track("music/track.ogg", 2.0);
  SoundMgr.Music_Play("music\\track.ogg", false);
  ASSERT_NE(SoundMgr.m_pMusicThread, nullptr);
  EXPECT_TRUE(SoundMgr.Music_IsPlaying());
  SoundMgr.Music_SetVolume(0.0625f);  // the fourth root: 0.5
  sound::Buffer* ring = SoundMgr.m_pMusicThread->m_pBuffer;
  int32_t volume = 0;
  ring->GetVolume(volume);
  // Music has its own curve: the level 0.5 gives -2500 here, where a sound with the factor 0.5
  // gets -2000.
  EXPECT_EQ(volume, -2500);
  EXPECT_DOUBLE_EQ(SoundMgr.m_pMusicThread->m_dVolume, 0.5);
  // The fourth root of 0.04 is about 0.447, and the ring is already silent there.
  SoundMgr.Music_SetVolume(0.04f);
  ring->GetVolume(volume);
  EXPECT_EQ(volume, -10000);
  SoundMgr.Music_Pause();
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
  EXPECT_FALSE(SoundMgr.m_pMusicThread->m_bPlaying);
  SoundMgr.Music_Resume();
  EXPECT_TRUE(SoundMgr.Music_IsPlaying());
  EXPECT_TRUE(ring->State().looping);
  SoundMgr.Music_Stop();
  EXPECT_FALSE(SoundMgr.Music_IsPlaying());
  SoundMgr.Music_Release();
  EXPECT_EQ(SoundMgr.m_pMusicThread, nullptr);
}

// Making a sound and refilling the ring must not overlap, so PlaySound2DOnce() waits for the
// semaphore that the music thread takes for a refill. The test holds it in the thread's place and
// sees the worker blocked until the release.
TEST_F(SoundManager, SoundCallsWaitForTheMusicThreadsSemaphore) {
  Track("music/track.ogg", 2.0);
  SoundMgr.Music_Play("music\\track.ogg", true);
  ASSERT_NE(SoundMgr.m_pMusicThread, nullptr);
  os::Semaphore* semaphore = SoundMgr.m_pMusicThread->m_hSemaphore;
  ASSERT_NE(semaphore, nullptr);
  // Held as the thread holds it for a refill.
  ASSERT_EQ(os::WaitForSingleObject(semaphore, 1000), os::WaitResult::Signaled);
  std::atomic<bool> made{false};
  std::thread worker([&] {
    PlaySound2DOnce("sfx\\tone.wav");
    made = true;
  });
  // This is real time, not the virtual clock: the worker needs a moment to reach the semaphore, or
  // the check below would prove nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(made) << "the sound waits for the refill";
  os::ReleaseSemaphore(semaphore, 1);
  worker.join();
  EXPECT_TRUE(made);
  EXPECT_EQ(Count(), 1);
  // The music thread refills meanwhile, and holds it for no longer than a refill.
  EXPECT_EQ(os::WaitForSingleObject(semaphore, 1000), os::WaitResult::Signaled) << "and gave it back";
  os::ReleaseSemaphore(semaphore, 1);
  SoundMgr.Music_Release();
}

// Two threads add to one list while Update() removes finished records from it. A lost link would
// show in the final count, and a lost sound in the 200 + 200 = 400 buffers created.
TEST_F(SoundManager, TheFieldWorkerAndTheMainThreadMakeAndFreeSoundsTogether) {
  Tone("sfx/click.wav", 0.01);
  std::thread worker([] {
    for (int i = 0; i < 200; ++i) PlaySound2DOnce("sfx\\click.wav");
  });
  const math::Float3 here{0, 0, 0};
  for (int i = 0; i < 200; ++i) {
    os::AdvanceVirtualClock(0.02);
    PlaySound3DOnce("sfx\\click.wav", &here, 20.0f);
    SoundMgr.Update();
  }
  worker.join();
  // The worker may have made its last clicks after the loop's final Update(). One more step of 20
  // ms outlasts their 10 ms, so the last Update() can free whatever is left.
  os::AdvanceVirtualClock(0.02);
  SoundMgr.Update();
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(SoundMgr.m_pDevice->Record().buffersCreated, 400u);
}

}  // namespace
