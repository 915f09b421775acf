// Engine start and stop: the start sound, the two looping engine sounds and
// their cross-fade, the engine stopping without fuel, the walk along the
// chain, and the vehicle's point lights.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/main_game.h"
#include "platform/sound/device.h"
#include "player/player.h"
#include "tests/physics/vehicle_fixture.h"
#include "tests/support/wave_files.h"

namespace {

using physics_testing::VehicleTest;

// The sound records of the file, newest first.
int CountSounds(const char* file, bool oneShot) {
  // Names are compared exactly, so the caller must pass the backslash spelling kept in the record,
  // not the forward-slash path SetUp writes the file under. The one-shot flag keeps a single start
  // or stop sound apart from a loop.
  int n = 0;
  for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext)
    if (std::strcmp(s->szName, file) == 0 && (s->bOneShot != 0) == oneShot) ++n;
  return n;
}
// Takes the first match from the head of the list, one-shot or loop, and gives null when there is
// none.
const SoundRecord* FindSound(const char* file) {
  for (SoundRecord* s = SoundMgr.m_pFirstSound; s; s = s->pNext)
    if (std::strcmp(s->szName, file) == 0) return s;
  return nullptr;
}

}  // namespace

class TruckEngine : public VehicleTest {
 protected:
  void SetUp() override {
    // The order matters: the base set-up runs before the wave files are written, and the window
    // exists before SoundMgr.Init takes it. If there is no sound device, the assertion fails the
    // set-up and the test body does not run.
    VehicleTest::SetUp();
    // One tone serves all four files, since the tests tell sounds apart by record name and not by
    // content.
    const std::string tone = testing_support::PcmWave(testing_support::SineTone(440.0, 11025, 0.2, 8000.0), 11025);
    for (const char* file : {"sounds/start.wav", "sounds/stop.wav", "sounds/load.wav", "sounds/idle.wav"})
      game.Write(file, tone);
    window = testing_support::CreateTestWindow("TruckEngine");
    SoundMgr.Init(window);
    ASSERT_NE(SoundMgr.m_pDevice, nullptr);
  }
  void TearDown() override {
    // Player is global and outlives the test, so it must let go of the tractor before the base
    // tear-down. SoundMgr is released only after that, because removing a running vehicle still
    // has loops to release, and the window it was given goes last.
    Player.m_hObject = nullptr;
    Player.m_fEngineLoad = 0.0f;
    Player.m_iCameraMode = 2;
    VehicleTest::TearDown();
    SoundMgr.Release();
    os::DestroyWindow(window);
  }
  // A built tractor with its engine sounds and fuel, parked and idle.
  HOBJECT Tractor(const math::Float3& at = {0, 50, 0}) {
    VehicleDsc& d = DefineTractor();
    std::strcpy(d.engine_start_sound, "sounds\\start.wav");
    std::strcpy(d.engine_stop_sound, "sounds\\stop.wav");
    std::strcpy(d.engine_sound, "sounds\\load.wav");
    std::strcpy(d.engine_sound2, "sounds\\idle.wav");
    // With these two values the loop of the player's vehicle runs at 20000 plus 100 for each whole
    // step of 50 x load: a load of 0.5 makes 25 steps, so 22500.
    d.engine_frequency_base = 20000;
    d.engine_frequency_change = 100;
    HOBJECT tractor = AddTractor(at);
    EXPECT_TRUE(tractor && Build(tractor));
    // A reset record holds no fuel, and without fuel the start is silent and the next sound update
    // stops the engine.
    tractor->hTruck->fFuel = 1.0f;
    return tractor;
  }
  // `seconds` of engine-sound updates in frames of 1/60 s.
  static void RunSound(HOBJECT vehicle, float seconds) {
    Engine.m_fFrameTime = 1.0f / 60.0f;
    // The added half rounds to the nearest frame: 1.75 s makes 105 updates, and 1/60 s makes one
    // even if the product falls just short of 1.
    for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) UpdateTruckEngineSound(vehicle);
  }
  static uint32_t Frequency(const SoundRecord* s) {
    // Starts at 0 so that a read which sets nothing shows up as 0 and not as a stray value.
    uint32_t f = 0;
    s->pBuffer->GetFrequency(f);
    return f;
  }

  os::WindowHandle window{};
};

TEST_F(TruckEngine, AStartPlaysTheStartSoundOnceAndTheLoopsFollowAfterOnePointEightSeconds) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  StartTruckEngine(tractor);
  EXPECT_TRUE(t.bEngineOn);
  EXPECT_FALSE(t.bParked) << "in use";
  EXPECT_TRUE(t.bControlled);
  // Asserted rather than expected, because the next line dereferences what FindSound returns.
  ASSERT_EQ(CountSounds("sounds\\start.wav", true), 1);
  EXPECT_FLOAT_EQ(FindSound("sounds\\start.wav")->fMaxDistance, 180.0f);
  StartTruckEngine(tractor);
  EXPECT_EQ(CountSounds("sounds\\start.wav", true), 1) << "a running engine is not started again";

  // 105 frames stop at 1.75 s, just short of the delay, and six more reach 1.85 s, just past it.
  RunSound(tractor, 1.75f);
  EXPECT_FALSE(t.hEngineSound || t.hEngineSound2);
  RunSound(tractor, 0.1f);
  ASSERT_TRUE(t.hEngineSound && t.hEngineSound2);
  EXPECT_TRUE(t.hEngineSound->bLoop && t.hEngineSound2->bLoop);
  EXPECT_STREQ(t.hEngineSound->szName, "sounds\\load.wav");
  EXPECT_STREQ(t.hEngineSound2->szName, "sounds\\idle.wav");
}

TEST_F(TruckEngine, TheLoadSoundFadesInAndTheIdleSoundOutAsThePlayersLoadRises) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  // The load set on Player counts only for the vehicle he is in; any other runs at a fixed 0.1, as
  // the next test shows.
  Player.m_hObject = tractor;
  Player.m_iCameraMode = 2;  // outside: no cab muffle
  StartTruckEngine(tractor);
  RunSound(tractor, 2.0f);
  ASSERT_TRUE(t.hEngineSound && t.hEngineSound2);
  // Loudness is checked through height: a loop is faded by placing it below the tractor, from
  // depth 0 at full strength down to 200, where it is unheard.
  const float y = tractor->position.y;
  struct Case {
    float load, loadDepth, idleDepth;
  };
  // The two fades overlap: at 0.3 the load loop is halfway up while the idle loop is still full,
  // and at 0.5 the load loop is full with the idle loop halfway down.
  for (const Case& c : {Case{0.1f, 200.0f, 0.0f}, Case{0.3f, 100.0f, 0.0f}, Case{0.5f, 0.0f, 100.0f},
                        Case{0.8f, 0.0f, 200.0f}}) {
    Player.m_fEngineLoad = c.load;
    // Cleared so that the single update below acts on the new load at once.
    t.fEngineSoundTimer = 0.0f;
    RunSound(tractor, 1.0f / 60.0f);
    EXPECT_NEAR(y - t.hEngineSound->position.y, c.loadDepth, 1e-3f) << "load " << c.load;
    EXPECT_NEAR(y - t.hEngineSound2->position.y, c.idleDepth, 1e-3f) << "load " << c.load;
    // 50 x load cut to a whole number, times the change, plus the base.
    const int base = static_cast<int>(50.0f * c.load);
    // The four loads make 5, 15, 25 and 40 steps, hence 20500, 21500, 22500 and 24000.
    EXPECT_EQ(Frequency(t.hEngineSound), static_cast<uint32_t>(base * 100 + 20000)) << "load " << c.load;
  }
  // From outside, load 0.5 left the load loop at depth 0, so the whole 20 measured below comes
  // from camera mode 0.
  Player.m_iCameraMode = 0;
  Player.m_fEngineLoad = 0.5f;
  t.fEngineSoundTimer = 0.0f;
  RunSound(tractor, 1.0f / 60.0f);
  EXPECT_NEAR(y - t.hEngineSound->position.y, 20.0f, 1e-3f) << "the cab muffles the engine";
}

TEST_F(TruckEngine, AnotherVehicleIdlesAtATenthOfTheLoadAndTheFrequencyIsClamped) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  // The base alone is above the ceiling of 200000, so the clamp decides the result: 260000 comes
  // out as 200000.
  t.pDsc->engine_frequency_base = 250000;
  StartTruckEngine(tractor);
  RunSound(tractor, 2.0f);
  ASSERT_TRUE(t.hEngineSound);
  EXPECT_EQ(Frequency(t.hEngineSound), 200000u) << "100 x 100 + 250000, clamped";
  EXPECT_NEAR(tractor->position.y - t.hEngineSound->position.y, 200.0f, 1e-3f) << "load 0.1: the load sound unheard";
}

TEST_F(TruckEngine, WithoutFuelTheEngineStartsSilentlyAndStopsAtTheNextSoundUpdate) {
  HOBJECT tractor = Tractor();
  HTRUCK& t = *tractor->hTruck;
  t.fFuel = 0.0f;
  StartTruckEngine(tractor);
  EXPECT_TRUE(t.bEngineOn);
  EXPECT_EQ(CountSounds("sounds\\start.wav", true), 0);
  // The fuel is looked at in the sound update and not at the start, so one frame with the timer
  // cleared is enough to reach that check.
  t.fEngineSoundTimer = 0.0f;
  RunSound(tractor, 1.0f / 60.0f);
  EXPECT_FALSE(t.bEngineOn);
  EXPECT_EQ(CountSounds("sounds\\stop.wav", true), 0) << "no stop sound without fuel either";
  EXPECT_TRUE(t.pVehicle->m_wheels[0].bLocked);
}

TEST_F(TruckEngine, AStopReleasesTheLoopsPlaysTheStopSoundAndWalksTheChainBehind) {
  HOBJECT tractor = Tractor();
  HOBJECT second = AddTractor({8, 50, 0});
  ASSERT_TRUE(second && Build(second));
  second->hTruck->fFuel = 1.0f;
  // This link alone makes the chain; the second tractor merely stands 8 to the side.
  tractor->hTruck->hRearPartner = second;
  StartTruckEngine(tractor);
  EXPECT_TRUE(second->hTruck->bEngineOn) << "started along the chain";
  RunSound(tractor, 2.0f);
  ASSERT_TRUE(tractor->hTruck->hEngineSound);
  StopTruckEngine(tractor);
  EXPECT_FALSE(tractor->hTruck->bEngineOn || second->hTruck->bEngineOn);
  EXPECT_FALSE(tractor->hTruck->hEngineSound || tractor->hTruck->hEngineSound2);
  EXPECT_EQ(CountSounds("sounds\\load.wav", false), 0) << "released";
  // One stop sound for each vehicle, as both have fuel. Only the first was given sound updates, so
  // only it had loops to release.
  EXPECT_EQ(CountSounds("sounds\\stop.wav", true), 2);
  // The link was set by hand, so it is undone before the tear-down removes the vehicles.
  tractor->hTruck->hRearPartner = nullptr;
}

TEST_F(TruckEngine, TheLightsComeWithTheEngineFollowTheirSocketsAndAFailedOneStillCounts) {
  VehicleDsc& d = DefineTractor();
  d.dwLights = 2;
  std::strcpy(d.szLightSocket[0], "lamp");
  // No socket of this name is added, so the second light cannot be placed, yet it must still be
  // counted.
  std::strcpy(d.szLightSocket[1], "nowhere");
  d.fLightValueA[0] = 12.0f;
  d.fLightValueB[0] = 0.7f;
  d.fLightColor[0][0] = 1.0f;
  d.fLightColor[0][1] = 0.5f;
  d.fLightColor[0][2] = 0.25f;
  Socket("vehicles\\tractor.x", "lamp", {0, 1.0f, 1.5f});
  HOBJECT tractor = AddTractor({0, 50, 0});
  ASSERT_TRUE(tractor && Build(tractor));
  HTRUCK& t = *tractor->hTruck;
  StartTruckEngine(tractor);
  ASSERT_EQ(t.dwVehicleLights, 2u);
  HOBJECT light = t.hVehicleLights[0];
  ASSERT_TRUE(light);
  EXPECT_EQ(light->type, OBJ_LIGHT);
  EXPECT_FLOAT_EQ(light->fPower, 0.7f);
  EXPECT_FLOAT_EQ(light->fSavedPower, 0.7f);
  EXPECT_FLOAT_EQ(light->colour.y, 0.5f);
  UpdateVehicleLightObjects(tractor);
  physics_testing::ExpectNear(light->position, tractor->position + math::Float3{0, 1.0f, 1.5f}, 1e-3f, "at its socket");
  bool logged = false;
  // Several lines are searched because other messages may be logged around this one.
  for (int i = 0; i < 4; ++i)
    logged |= Console.GetLine(i) == std::string("Vehicle light fails to read socket nowhere from vehicles\\tractor.x");
  EXPECT_TRUE(logged);

  // The stop must pass over a null entry inside the count, still delete the light at index 0 and
  // set the count to zero.
  t.hVehicleLights[1] = nullptr;  // as when its creation failed
  StopTruckEngine(tractor);
  EXPECT_EQ(t.dwVehicleLights, 0u);
  EXPECT_FALSE(light->bUsed) << "deleted";
}

TEST_F(TruckEngine, RemovingARunningVehicleStopsItsLoopsAndDeletesItsLights) {
  HOBJECT tractor = Tractor();
  VehicleDsc& d = *tractor->hTruck->pDsc;
  // Lights are made when the engine starts, so changing the definition of a tractor already built
  // is early enough here.
  d.dwLights = 1;
  std::strcpy(d.szLightSocket[0], "lamp");
  StartTruckEngine(tractor);
  RunSound(tractor, 2.0f);
  ASSERT_TRUE(tractor->hTruck->hEngineSound && tractor->hTruck->hEngineSound2);
  ASSERT_EQ(CountSounds("sounds\\load.wav", false) + CountSounds("sounds\\idle.wav", false), 2);
  // Taken before the delete, since the truck record must not be read afterwards; the light's own
  // bUsed flag then tells whether it was deleted too.
  HOBJECT light = tractor->hTruck->hVehicleLights[0];
  ASSERT_TRUE(light && light->bUsed);

  Engine.DeleteObject(tractor);
  EXPECT_EQ(CountSounds("sounds\\load.wav", false), 0) << "the load loop plays on";
  EXPECT_EQ(CountSounds("sounds\\idle.wav", false), 0) << "the idle loop plays on";
  EXPECT_FALSE(light->bUsed) << "the point light stays in the world";
}
