// The device, its buffers and the listener as the game drives them: set-up
// in the game's order, the refusals DirectSound gives, injected failures,
// the two lock regions, play cursors that run with the clock, deferred 3D
// settings and lost buffers.
#include <functional>
#include <string>

#include "tests/platform_sound/sound_fixture.h"

using namespace sound;

namespace {

// Each test makes buffers on the fixture's device, moves time with os::AdvanceVirtualClock, and
// then checks return codes, byte cursors and the snapshot given by Record(). Bad calls sit in one
// table whose rows carry the faulty call, its expected code and the name the refusal log should
// show, and a single parameterised test runs them all. Injected failures are armed with FailNth
// before the call that is to fail. Deferred 3D values stay pending until the listener commits
// them, so those tests look at both sides of the commit.
constexpr uint32_t k2D = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
// Pan is left out because a buffer with both 3D and pan is refused, as the row A3DBufferWithPan
// checks.
constexpr uint32_t k3D = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE;

TEST_F(SoundDevice, TheGamesSetUpGivesAFormattedPrimaryBufferAndADeferredListener) {
  Buffer* primary = nullptr;
  BufferDesc desc{DSBCAPS_PRIMARYBUFFER, 0, nullptr};
  ASSERT_EQ(device->CreateSoundBuffer(desc, &primary), DS_OK);
  ASSERT_EQ(primary->SetFormat(Pcm(2, 44100)), DS_OK);
  // The test drops its own reference here, yet the format must still show in the record below.
  primary->Release();
  ASSERT_NE(GetListener(), nullptr);
  EXPECT_EQ(listener->SetVelocity(0, 0, 0, DS3D_DEFERRED), DS_OK);
  EXPECT_EQ(listener->SetDistanceFactor(1.0f, DS3D_DEFERRED), DS_OK);
  EXPECT_EQ(listener->SetRolloffFactor(0.4f, DS3D_DEFERRED), DS_OK);

  // The record is a copy of this moment, so it has to be fetched again after the commit to see the
  // new values.
  DeviceRecord r = device->Record();
  EXPECT_EQ(r.cooperativeLevel, DSSCL_PRIORITY);
  EXPECT_EQ(r.window, window);
  ASSERT_TRUE(r.primaryFormatSet);
  EXPECT_EQ(r.primaryFormat.samplesPerSec, 44100u);
  // 44,100 frames of 4 bytes (two channels of 16 bits) make 176,400 bytes a second.
  EXPECT_EQ(r.primaryFormat.avgBytesPerSec, 176400u);
  EXPECT_EQ(r.listener.rolloffFactor, 1.0f) << "deferred until the commit";
  EXPECT_EQ(r.pendingListener.rolloffFactor, 0.4f);
  ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
  r = device->Record();
  EXPECT_EQ(r.listener.rolloffFactor, 0.4f);
  // Three deferred settings were made, but one commit applies them together and counts once.
  EXPECT_EQ(r.commits, 1u);
  EXPECT_TRUE(r.refusals.empty());
}

TEST_F(SoundDevice, ThePrimaryBufferIsOnePerDevice) {
  Buffer *a = nullptr, *b = nullptr;
  BufferDesc desc{DSBCAPS_PRIMARYBUFFER, 0, nullptr};
  ASSERT_EQ(device->CreateSoundBuffer(desc, &a), DS_OK);
  ASSERT_EQ(device->CreateSoundBuffer(desc, &b), DS_OK);
  EXPECT_EQ(a, b);
  // Both creations gave the same object with a reference each, so the first release leaves one and
  // the second leaves none.
  EXPECT_EQ(b->Release(), 1u);
  EXPECT_EQ(a->Release(), 0u);
  EXPECT_TRUE(device->Record().buffers.empty()) << "the primary buffer is not among the secondary ones";
}

struct RefusedCall {
  const char* name;
  const char* call;
  HRESULT code;
  // It takes the base fixture because Refusals is defined later and needs this type as its
  // parameter. The rows cast down to Refusals, which holds as long as only tests of that class run
  // them.
  std::function<HRESULT(SoundDevice&)> run;
};

class Refusals : public SoundDevice, public testing::WithParamInterface<RefusedCall> {
 public:
  // Hands back the code instead of the buffer. A buffer that is made after all goes into the
  // fixture's `made` list, so the pointer is not dropped.
  HRESULT Create(uint32_t flags, const WaveFormat* format, uint32_t bytes) {
    Buffer* b = nullptr;
    const HRESULT hr = device->CreateSoundBuffer(BufferDesc{flags, bytes, format}, &b);
    if (b) made.push_back(b);
    return hr;
  }
  // 4,410 bytes are 2,205 frames, a tenth of a second. The row ALockPastTheEnd depends on this
  // size.
  Buffer* Mono(uint32_t flags) { return Make(flags, Pcm(1, 22050), 4410); }
};

// The byte rate is the sample rate times the block align: 22,050 x 2 = 44,100 here, and 22,050 x 4
// = 88,200 for the stereo format.
const WaveFormat kMono = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
const WaveFormat kStereo = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};

// The first string becomes part of the test's name, so it must be unique and made of characters
// that GoogleTest accepts. The second must match the name in the device's refusal log, which is
// the call that failed and not a set-up call before it.
const RefusedCall kRefusedCalls[] = {
    {"AStereo3DBuffer", "CreateSoundBuffer", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Create(k3D, &kStereo, 4000); }},
    {"A3DBufferWithPan", "CreateSoundBuffer", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Create(k3D | DSBCAPS_CTRLPAN, &kMono, 4000); }},
    {"ANonPcmFormat", "CreateSoundBuffer", DSERR_BADFORMAT,
     [](SoundDevice& t) {
       WaveFormat f = kMono;
       // Any tag but WAVE_FORMAT_PCM, which is 1, would do here.
       f.formatTag = 2;
       return static_cast<Refusals&>(t).Create(k2D, &f, 4000);
     }},
    {"TwentyFourBits", "CreateSoundBuffer", DSERR_BADFORMAT,
     [](SoundDevice& t) {
       WaveFormat f = kMono;
       f.bitsPerSample = 24;
       // Three bytes a frame agree with 24-bit mono, so the sample width is at fault and not the
       // block align, which has a different code in the next row.
       f.blockAlign = 3;
       return static_cast<Refusals&>(t).Create(k2D, &f, 3000);
     }},
    {"ABlockAlignThatDoesNotFit", "CreateSoundBuffer", DSERR_INVALIDPARAM,
     [](SoundDevice& t) {
       WaveFormat f = kMono;
       // Mono at 16 bits needs 2 bytes a frame. The size of 4,000 divides by 4 as well, which
       // leaves the block align as the thing refused.
       f.blockAlign = 4;
       return static_cast<Refusals&>(t).Create(k2D, &f, 4000);
     }},
    {"AnEmptyBuffer", "CreateSoundBuffer", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Create(k2D, &kMono, 0); }},
    {"ABufferWithoutFormat", "CreateSoundBuffer", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Create(k2D, nullptr, 4000); }},
    {"APrimaryBufferWithASize", "CreateSoundBuffer", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Create(DSBCAPS_PRIMARYBUFFER, nullptr, 4000); }},
    {"VolumeWithoutItsControl", "SetVolume", DSERR_CONTROLUNAVAIL,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Mono(DSBCAPS_CTRLPAN)->SetVolume(-100); }},
    {"VolumeAboveZero", "SetVolume", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Mono(k2D)->SetVolume(1); }},
    {"PanWithoutItsControl", "SetPan", DSERR_CONTROLUNAVAIL,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Mono(k3D)->SetPan(0); }},
    {"FrequencyWithoutItsControl", "SetFrequency", DSERR_CONTROLUNAVAIL,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Mono(k3D)->SetFrequency(22050); }},
    {"AFrequencyBelow100", "SetFrequency", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Mono(k3D | DSBCAPS_CTRLFREQUENCY)->SetFrequency(99); }},
    {"AFrequencyAbove200000", "SetFrequency", DSERR_INVALIDPARAM,
     [](SoundDevice& t) {
       // One above the highest rate allowed; the row before tries 99, one below the lowest.
       return static_cast<Refusals&>(t).Mono(k3D | DSBCAPS_CTRLFREQUENCY)->SetFrequency(200001);
     }},
    {"The3DInterfaceOfA2DBuffer", "QueryInterface", DSERR_NOINTERFACE,
     [](SoundDevice& t) {
       Buffer3D* b3 = nullptr;
       return static_cast<Refusals&>(t).Mono(k2D)->QueryInterface(&b3);
     }},
    {"AListenerOfA2DPrimaryBuffer", "QueryInterface", DSERR_NOINTERFACE,
     [](SoundDevice& t) {
       Buffer* primary = nullptr;
       // The primary buffer is made without DSBCAPS_CTRL3D, and the listener interface is refused
       // for that reason.
       t.device->CreateSoundBuffer(BufferDesc{DSBCAPS_PRIMARYBUFFER, 0, nullptr}, &primary);
       Listener* l = nullptr;
       const HRESULT hr = primary->QueryInterface(&l);
       // The code is kept first, so the buffer can be released before the row returns.
       primary->Release();
       return hr;
     }},
    {"AFormatForASecondaryBuffer", "SetFormat", DSERR_INVALIDCALL,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Mono(k2D)->SetFormat(kStereo); }},
    {"APrimaryFormatAtTheNormalLevel", "SetFormat", DSERR_PRIOLEVELNEEDED,
     [](SoundDevice& t) {
       // This lowers the priority level that the fixture's device starts with, and it must come
       // before SetFormat, which needs at least that level.
       t.device->SetCooperativeLevel(t.window, DSSCL_NORMAL);
       Buffer* primary = nullptr;
       t.device->CreateSoundBuffer(BufferDesc{DSBCAPS_PRIMARYBUFFER, 0, nullptr}, &primary);
       const HRESULT hr = primary->SetFormat(kStereo);
       primary->Release();
       return hr;
     }},
    {"ALockPastTheEnd", "Lock", DSERR_INVALIDPARAM,
     [](SoundDevice& t) {
       void* p = nullptr;
       uint32_t n = 0;
       // Offset 4,410 is the first byte past the end of a 4,410-byte buffer; the last valid offset
       // is 4,409.
       return static_cast<Refusals&>(t).Mono(k2D)->Lock(4410, 10, &p, &n, nullptr, nullptr, 0);
     }},
    {"AnUnlockWithoutALock", "Unlock", DSERR_INVALIDPARAM,
     [](SoundDevice& t) {
       // Memory that no Lock handed out, on a buffer that is not locked.
       char other[4];
       return static_cast<Refusals&>(t).Mono(k2D)->Unlock(other, 4, nullptr, 0);
     }},
    {"PlayWithItsReservedArgumentSet", "Play", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return static_cast<Refusals&>(t).Mono(k2D)->Play(1, 0, 0); }},
    {"TheLevelOfAWindowThatIsGone", "SetCooperativeLevel", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return t.device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY); }},
    {"AMinimumDistanceOfZero", "SetMinDistance", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return t.Query3D(static_cast<Refusals&>(t).Mono(k3D))->SetMinDistance(0, DS3D_DEFERRED); }},
    {"AnUnknown3DMode", "SetMode", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return t.Query3D(static_cast<Refusals&>(t).Mono(k3D))->SetMode(3, DS3D_DEFERRED); }},
    {"AnApplyThatIsNeitherWay", "SetPosition", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return t.Query3D(static_cast<Refusals&>(t).Mono(k3D))->SetPosition(1, 2, 3, 2); }},
    {"AListenerLookingAlongItsTop", "SetOrientation", DSERR_INVALIDPARAM,
     [](SoundDevice& t) { return t.GetListener()->SetOrientation(0, 1, 0, 0, 2, 0, DS3D_DEFERRED); }},
};

// Checks the returned code and then the newest log entry, so a row must make its faulty call last
// among those that are refused.
TEST_P(Refusals, AreRefusedWithDirectSoundsCodeAndTheirReason) {
  const RefusedCall& c = GetParam();
  EXPECT_EQ(c.run(*this), c.code);
  const DeviceRecord r = device->Record();
  ASSERT_FALSE(r.refusals.empty());
  EXPECT_EQ(r.refusals.back().call, c.call);
  EXPECT_EQ(r.refusals.back().code, c.code);
  EXPECT_FALSE(r.refusals.back().reason.empty());
}

INSTANTIATE_TEST_SUITE_P(SoundDevice, Refusals, testing::ValuesIn(kRefusedCalls),
                         [](const testing::TestParamInfo<RefusedCall>& param) { return param.param.name; });

TEST_F(SoundDevice, TheRecordKeepsTheLatestRefusals) {
  Buffer* b = Make(k2D, Pcm(1, 22050), 100);
  // Volumes run from -10,000 up to 0, so 1 and 5 are both too high and all 100 calls are refused.
  for (int i = 0; i < 100; ++i) b->SetVolume(i == 99 ? 5 : 1);
  const DeviceRecord r = device->Record();
  EXPECT_EQ(r.refusalsMade, 100u);
  // The counter goes on to 100 while the list stops at 64 entries, so 36 refusals are counted but
  // no longer listed.
  EXPECT_EQ(r.refusals.size(), 64u);
  EXPECT_EQ(r.refusals.back().call, "SetVolume");
}

TEST_F(SoundDevice, EachInjectedFailureFailsItsCallOnceWithItsCode) {
  Device* other = nullptr;
  // The number says which call of that kind fails, counted from here: 1 is the very next one.
  FailNth(Fault::Device, 1);
  EXPECT_EQ(DirectSoundCreate8(&other), DSERR_NODRIVER);
  EXPECT_EQ(other, nullptr);
  FailNth(Fault::CooperativeLevel, 1);
  EXPECT_EQ(device->SetCooperativeLevel(window, DSSCL_PRIORITY), DSERR_ALLOCATED);
  // The same call now passes, which shows that the fault is used up after firing once.
  EXPECT_EQ(device->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);

  Buffer* primary = nullptr;
  FailNth(Fault::PrimaryBuffer, 1);
  EXPECT_EQ(device->CreateSoundBuffer(BufferDesc{DSBCAPS_PRIMARYBUFFER, 0, nullptr}, &primary), DSERR_ALLOCATED);
  ASSERT_EQ(device->CreateSoundBuffer(BufferDesc{DSBCAPS_PRIMARYBUFFER, 0, nullptr}, &primary), DS_OK);
  FailNth(Fault::PrimaryFormat, 1);
  EXPECT_EQ(primary->SetFormat(Pcm(2, 44100)), DSERR_BADFORMAT);
  EXPECT_EQ(primary->SetFormat(Pcm(2, 44100)), DS_OK);
  primary->Release();

  // With 2, the first buffer is made, the second fails and the third is made again.
  FailNth(Fault::Buffer, 2);
  EXPECT_NE(Make(k2D, Pcm(1, 22050), 100), nullptr);
  EXPECT_EQ(Make(k2D, Pcm(1, 22050), 100), nullptr);
  // Make gives back a null pointer and no code, so the code is taken from the refusal log.
  EXPECT_EQ(device->Record().refusals.back().code, DSERR_OUTOFMEMORY);
  EXPECT_NE(Make(k2D, Pcm(1, 22050), 100), nullptr);
  // The failed creation is not counted, and neither is the primary buffer made above.
  EXPECT_EQ(device->Record().buffersCreated, 2u);
}

TEST_F(SoundDevice, LockHandsOutTwoRegionsAroundTheWrap) {
  Buffer* b = Make(k2D, Pcm(1, 22050), 1000);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // 800 + 400 runs 200 bytes past the end of 1,000, so the lock splits into 200 bytes at the end
  // and 200 at the start.
  ASSERT_EQ(b->Lock(800, 400, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 200u);
  EXPECT_EQ(n2, 200u);
  ASSERT_NE(p2, nullptr);
  // The second region begins at the buffer's first byte, which puts the first region 800 bytes
  // after it.
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 800);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);

  // With DSBLOCK_ENTIREBUFFER the size of 0 is not used, and the lock covers all 1,000 bytes in
  // one region.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  const uint8_t* bytes = static_cast<const uint8_t*>(p1);
  // Bytes 0 to 199 hold the second region's fill, 200 to 799 were never written, and 800 onwards
  // hold the first region's.
  EXPECT_EQ(bytes[0], 0x22);
  EXPECT_EQ(bytes[199], 0x22);
  EXPECT_EQ(bytes[200], 0) << "a new 16-bit buffer is silent";
  EXPECT_EQ(bytes[800], 0x11);
  EXPECT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
}

TEST_F(SoundDevice, ANewEightBitBufferHoldsItsSilence) {
  Buffer* b = Make(k2D, Pcm(1, 22050, 8), 16);
  void* p = nullptr;
  uint32_t n = 0;
  // The pointers for a second region may be null, as this lock does not wrap.
  ASSERT_EQ(b->Lock(0, 16, &p, &n, nullptr, nullptr, 0), DS_OK);
  // Eight-bit samples are unsigned, so silence is the midpoint 128; a zero would be the lowest
  // level.
  EXPECT_EQ(static_cast<uint8_t*>(p)[7], 128);
  b->Unlock(p, n, nullptr, 0);
}

// Half a second of 22,050 Hz mono: 11,025 frames, 22,050 bytes.
TEST_F(SoundDevice, AOneShotPlaysForItsLengthOfTimeThenStopsBackAtTheStart) {
  Buffer* b = Make(k2D, Pcm(1, 22050), 22050);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  os::AdvanceVirtualClock(0.25);
  EXPECT_TRUE(Playing(b));
  // The cursor counts bytes: 0.25 s x 22,050 frames x 2 bytes = 11,025, half of the buffer.
  EXPECT_NEAR(PlayCursor(b), 11025.0, 2.0);
  // The total is now 0.4999 s, just short of the end; the next step takes it to 0.5001 s.
  os::AdvanceVirtualClock(0.2499);
  EXPECT_TRUE(Playing(b));
  os::AdvanceVirtualClock(0.0002);
  EXPECT_FALSE(Playing(b));
  EXPECT_EQ(PlayCursor(b), 0u);
}

TEST_F(SoundDevice, AOneShotWhoseEndFallsOnTheClocksStepStopsThere) {
  Buffer* b = Make(k2D, Pcm(1, 22050), 22050);
  b->Play(0, 0, 0);
  // This leaves the buffer at frame 5,512.5. The half frame has to be kept, or the second step
  // would fall short of the end.
  os::AdvanceVirtualClock(0.25);
  EXPECT_TRUE(Playing(b));
  os::AdvanceVirtualClock(0.25);  // exactly its 11,025 frames
  EXPECT_FALSE(Playing(b));
  os::AdvanceVirtualClock(0.1);
  EXPECT_EQ(PlayCursor(b), 0u) << "it does not start again";
}

TEST_F(SoundDevice, StopKeepsThePositionAndPlayGoesOnFromIt) {
  Buffer* b = Make(k2D, Pcm(1, 22050), 22050);
  b->Play(0, 0, 0);
  os::AdvanceVirtualClock(0.1);
  ASSERT_EQ(b->Stop(), DS_OK);
  const uint32_t stopped = PlayCursor(b);
  // 0.1 s x 44,100 bytes a second is 4,410 bytes.
  EXPECT_NEAR(stopped, 4410.0, 2.0);
  os::AdvanceVirtualClock(1.0);
  EXPECT_EQ(PlayCursor(b), stopped);
  // Play takes no start position: it goes on from the kept cursor, so 0.4 s are left.
  b->Play(0, 0, 0);
  os::AdvanceVirtualClock(0.35);
  EXPECT_TRUE(Playing(b)) << "0.45 s of 0.5 s played";
  // This brings the time played to 0.51 s, past the end at 0.5 s.
  os::AdvanceVirtualClock(0.06);
  EXPECT_FALSE(Playing(b));
}

TEST_F(SoundDevice, ALoopingBufferWrapsAndPlaysOn) {
  Buffer* b = Make(k2D, Pcm(1, 22050), 22050);
  b->Play(0, 0, DSBPLAY_LOOPING);
  // 1.25 s are two and a half passes of the half-second buffer, so the cursor stands half-way, at
  // byte 11,025.
  os::AdvanceVirtualClock(1.25);
  uint32_t status = 0;
  b->GetStatus(status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_NEAR(PlayCursor(b), 11025.0, 2.0);
}

TEST_F(SoundDevice, TheFrequencySetsHowFastTheCursorRuns) {
  Buffer* b = Make(k3D | DSBCAPS_CTRLFREQUENCY, Pcm(1, 22050), 22050);
  ASSERT_EQ(b->SetFrequency(44100), DS_OK);
  b->Play(0, 0, 0);
  os::AdvanceVirtualClock(0.1);
  uint32_t play = 0, write = 0;
  b->GetCurrentPosition(&play, &write);
  // 0.1 s at 44,100 frames a second is 4,410 frames, or 8,820 bytes.
  EXPECT_NEAR(play, 8820.0, 2.0);
  EXPECT_GT(write, play) << "the write cursor runs ahead";
  // 0.251 s in all, just past the 0.25 s that 11,025 frames last at the doubled rate.
  os::AdvanceVirtualClock(0.151);
  EXPECT_FALSE(Playing(b)) << "twice the rate ends in half the time";
  // DSBFREQUENCY_ORIGINAL brings back the rate of the buffer's own format, 22,050.
  ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  uint32_t hertz = 0;
  b->GetFrequency(hertz);
  EXPECT_EQ(hertz, 22050u);
}

TEST_F(SoundDevice, Deferred3DSettingsWaitForTheListenersCommit) {
  // Called for its effect: the tests use the fixture's `listener` afterwards.
  GetListener();
  Buffer* b = Make(k3D, Pcm(1, 22050), 100);
  Buffer3D* b3 = Query3D(b);
  ASSERT_NE(b3, nullptr);
  ASSERT_EQ(b3->SetPosition(1, 2, 3, DS3D_DEFERRED), DS_OK);
  // An immediate setting takes effect alone. It must not carry along the position that is still
  // waiting, as the next two checks show.
  ASSERT_EQ(b3->SetMaxDistance(40, DS3D_IMMEDIATE), DS_OK);
  EXPECT_EQ(b3->Params().position.x, 0.0f);
  EXPECT_EQ(b3->Params().maxDistance, 40.0f);
  EXPECT_EQ(b->State().pending3D.position.z, 3.0f);
  ASSERT_EQ(listener->SetPosition(5, 0, 0, DS3D_DEFERRED), DS_OK);
  EXPECT_EQ(listener->Params().position.x, 0.0f);
  // One commit on the listener applies its own pending position and the buffer's too.
  ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
  EXPECT_EQ(b3->Params().position.y, 2.0f);
  EXPECT_EQ(listener->Params().position.x, 5.0f);
}

TEST_F(SoundDevice, ALostBufferRefusesPlayAndLockUntilRestoredAndComesBackSilent) {
  const std::vector<int16_t> tone = testing_support::SineTone(1000, 22050, 0.1, 8000);
  Buffer* b = Filled(k2D, tone, 22050);
  b->Play(0, 0, DSBPLAY_LOOPING);
  LoseAllBuffers();
  uint32_t status = 0;
  b->GetStatus(status);
  // The exact comparison also shows that the playing and looping bits are gone.
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  void* p = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(b->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  FailNth(Fault::Restore, 1);
  // A failed Restore leaves the buffer lost, and calling it again is enough to recover.
  EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Restore(), DS_OK);
  b->GetStatus(status);
  // Restoring does not resume the loop; the buffer comes back stopped.
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(b->Lock(0, 0, &p, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
  const int16_t* samples = static_cast<const int16_t*>(p);
  // Makes sure the tone was not zero at this sample, or the zero in the next check would prove
  // nothing.
  EXPECT_NE(tone[5], 0);
  EXPECT_EQ(samples[5], 0);
  b->Unlock(p, n, nullptr, 0);
}

TEST_F(SoundDevice, BuffersOutliveTheDeviceObject) {
  Buffer* b = Make(k2D, Pcm(1, 22050), 22050);
  // The buffer must go on following the clock without this reference: 0.6 s is past its half
  // second, so it ends by itself.
  ReleaseAndNull(device);
  EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
  os::AdvanceVirtualClock(0.6);
  EXPECT_FALSE(Playing(b));
}

}  // namespace
