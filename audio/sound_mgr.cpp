/*
 * Makes, plays, fades and frees the game's sounds and drives the streamed music. NewSound turns a
 * wave name into a device buffer and a record at the head of a linked list; the 2D and 3D creators
 * finish the record and PlaySound starts it. Update walks the list to redo the distance fade and
 * to free one-shots that ended, and a sound's loudness reaches its buffer through SetSoundVolume.
 * Where both guards are needed, the recursive record lock is taken first and the music thread's
 * semaphore second; keep that order, or two threads can block each other.
 */
#include "audio/sound_mgr.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "audio/music_thread.h"
#include "audio/sound_wave.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/dialog.h"
#include "platform/os/clock.h"
#include "platform/sound/device.h"

CSoundMgr SoundMgr;

namespace {

// A DirectSound buffer can have pan or 3D control but not both, so SetSoundPanCentre is for sounds
// made with these flags.
constexpr uint32_t k2DFlags = sound::DSBCAPS_CTRLPAN | sound::DSBCAPS_CTRLVOLUME;
constexpr uint32_t k3DFlags = sound::DSBCAPS_CTRL3D | sound::DSBCAPS_CTRLVOLUME | sound::DSBCAPS_MUTE3DATMAXDISTANCE;
// The distance the fade divides by until SetSoundMaxDistance sets another.
constexpr float kNewSoundMaxDistance = 80.0f;
// Frames 0 to 20 are silent for sounds with a distance fade.
constexpr uint32_t kSilentBelowFrame = 21;
// Five tries have four pauses between them, so a lost buffer costs at most about 80 ms of sleep.
constexpr int kRestoreTries = 5;
constexpr uint32_t kRestorePauseMs = 20;

// The sound setting (the key settings' switch and the console's "sound")
// and the engine's fast-forward.
bool SoundAllowed() { return g_KeySettings.SoundOn && g_Settings.sound && !Engine.m_bFastForward; }

// Null for a code not listed here; NewSound then leaves the line out of its log.
const char* ErrorName(HRESULT hr) {
  switch (hr) {
    case sound::DSERR_UNSUPPORTED: return "DSERR_UNSUPPORTED";
    case sound::DSERR_NOAGGREGATION: return "DSERR_NOAGGREGATION";
    case sound::DSERR_OUTOFMEMORY: return "DSERR_OUTOFMEMORY";
    case sound::DSERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case sound::DSERR_ALLOCATED: return "DSERR_ALLOCATED";
    case sound::DSERR_CONTROLUNAVAIL: return "DSERR_CONTROLUNAVAIL";
    case sound::DSERR_INVALIDCALL: return "DSERR_INVALIDCALL";
    case sound::DSERR_BADFORMAT: return "DSERR_BADFORMAT";
    case sound::DSERR_UNINITIALIZED: return "DSERR_UNINITIALIZED";
    case sound::DSERR_BUFFERTOOSMALL: return "DSERR_BUFFERTOOSMALL";
    case sound::DSERR_DS8_REQUIRED: return "DSERR_DS8_REQUIRED";
    default: return nullptr;
  }
}

// Attenuation in decibels of a level 0..1: 0 at full level, 20 at a half,
// 45 at a quarter, 70 at an eighth, 100 at silence, linear between.
double Attenuation(double g) {
  // A level exactly on a boundary falls to the next branch, which gives the same value there: 0.5
  // gives 20 + 25 * (1 - 1) = 20. Within the branches, 0.75 gives 10, 0.375 gives 32.5, 0.1875
  // gives 57.5 and 0.0625 gives 85. The clamps hold a level outside 0..1 to 0 or 100.
  if (g > 0.5) return std::clamp(20.0 * (1.0 - 2.0 * (g - 0.5)), 0.0, 20.0);
  if (g > 0.25) return std::clamp(20.0 + 25.0 * (1.0 - 4.0 * (g - 0.25)), 20.0, 45.0);
  if (g > 0.125) return std::clamp(45.0 + 25.0 * (1.0 - 8.0 * (g - 0.125)), 45.0, 70.0);
  return std::clamp(70.0 + 30.0 * (1.0 - 8.0 * g), 70.0, 100.0);
}

float Distance(const math::Float3& a, const math::Float3& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

// The wave of the name: the cached one, else read into `loaded`.
CSoundWave* WaveOf(const char* name, std::unique_ptr<CSoundWave>& loaded) {
  // A cached wave belongs to the cache and `loaded` stays empty. A wave read here belongs to the
  // caller's `loaded` and is not added to the cache, so the returned pointer must not outlive that
  // variable.
  if (SoundCacheEntry* entry = SoundCache.Find(name)) return entry->pWave;
  loaded = std::make_unique<CSoundWave>();
  if (loaded->LoadWaveFromFile(name)) return loaded.get();
  loaded.reset();
  return nullptr;
}

// Takes the music thread's semaphore for a device call while a music thread
// with a semaphore exists.
class MusicSemaphoreHold : public SemaphoreHold {
 public:
  // Reads m_pMusicThread once, on construction. Methods that take this hold must not be called
  // while another one is open on the same thread: a semaphore, unlike the record lock, does not
  // know its owner and would be waited for twice.
  explicit MusicSemaphoreHold(const CSoundMgr& mgr)
      : SemaphoreHold(mgr.m_pMusicThread ? mgr.m_pMusicThread->m_hSemaphore : nullptr) {}
};

}  // namespace

// --- set-up and shutdown ---

void CSoundMgr::Init(os::WindowHandle window) {
  // The pointers are overwritten, not released, so Init expects a new manager or one that went
  // through Release.
  m_pListener = nullptr;
  m_pDevice = nullptr;
  m_pFirstSound = nullptr;
  if (FAILED(sound::DirectSoundCreate8(&m_pDevice))) {
    Console.Print("Sound Initialize Failed... (DirectSoundCreate8)");
    Release();
    return;
  }
  if (FAILED(m_pDevice->SetCooperativeLevel(window, sound::DSSCL_PRIORITY))) {
    Console.Print("Sound Initialize Failed... (SetCooperativeLevel)");
    Release();
    return;
  }
  // The primary buffer is made twice: first without 3D control to set the output format, then with
  // it to get the listener.
  sound::Buffer* primary = nullptr;
  if (FAILED(m_pDevice->CreateSoundBuffer({sound::DSBCAPS_PRIMARYBUFFER, 0, nullptr}, &primary))) {
    Console.Print("Sound Initialize Failed (Create Primary Buffer)...");
    Release();
    return;
  }
  // Stereo 16-bit at 44100 Hz: a frame is 2 * 2 = 4 bytes, and 44100 * 4 = 176400 bytes a second.
  const sound::WaveFormat output{sound::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  const HRESULT formatSet = primary->SetFormat(output);
  sound::ReleaseAndNull(primary);
  if (FAILED(formatSet)) {
    Console.Print("Sound Initialize Failed (SetPrimaryBufferFormat)...");
    Release();
    return;
  }
  // A failure here is not fatal: m_pListener stays null, the listener calls and CommitDeferred
  // return at once, and sounds can still be made.
  if (SUCCEEDED(m_pDevice->CreateSoundBuffer({sound::DSBCAPS_PRIMARYBUFFER | sound::DSBCAPS_CTRL3D, 0, nullptr},
                                             &primary))) {
    primary->QueryInterface(&m_pListener);
    sound::ReleaseAndNull(primary);
  }
  if (m_pListener) {
    m_pListener->SetVelocity(0.0f, 0.0f, 0.0f, sound::DS3D_DEFERRED);
    m_pListener->SetDistanceFactor(1.0f, sound::DS3D_DEFERRED);
    // The device's own rolloff, weaker than DirectSound's default of 1; the fade of
    // UpdateDistanceFade comes on top of it.
    m_pListener->SetRolloffFactor(0.4f, sound::DS3D_DEFERRED);
    m_pListener->CommitDeferredSettings();
  }
  // Full level until SetMasterVolume is called; before Init it is 0, which would silence every
  // sound that is not a voice.
  m_fMasterLevel = 1.0f;
  m_pMusicThread = nullptr;
  m_fMusicVolume = 1.0f;
}

// The sounds go while the music thread still exists, because ReleaseSound takes its semaphore, and
// the music goes before the device it was made with. The steps lock the records again, which the
// recursive lock allows.
void CSoundMgr::Release() {
  auto lock = LockRecords();
  ReleaseAllSounds();
  ClearWaveCache();
  sound::ReleaseAndNull(m_pListener);
  Music_Release();
  // Let go of the device too, so a later Init starts from nothing.
  sound::ReleaseAndNull(m_pDevice);
}

void CSoundMgr::ReleaseAllSounds() {
  // ReleaseSound unlinks the head each time round, so the loop ends with an empty list.
  auto lock = LockRecords();
  while (m_pFirstSound) ReleaseSound(m_pFirstSound);
}

// Existing sounds keep playing, since their buffers hold a copy of the samples. If such a buffer
// is lost later, WaveOf reads the file again.
void CSoundMgr::ClearWaveCache() {
  auto lock = LockRecords();
  SoundCache.Clear();
}

// The way into the cache: NewSound looks there but adds nothing, so a wave that was not preloaded
// is read from its file for each new sound.
bool CSoundMgr::PreloadSound(const char* name) {
  if (!name) return false;
  auto lock = LockRecords();
  return SoundCache.LoadToCache(name);
}

// --- creating sounds ---

SoundRecord* CSoundMgr::NewSound(const char* name, uint32_t flags) {
  SystemTrace("CSoundMgr::NewSound %s", name ? name : "");
  if (!SoundAllowed()) return nullptr;
  auto lock = LockRecords();
  // Frees ended one-shots before asking the device for another buffer. It must come before the
  // semaphore is taken below, because IsSoundPlaying and ReleaseSound take it themselves.
  ReleaseFinishedSounds();
  if (!m_pDevice || !name || !name[0]) return nullptr;
  MusicSemaphoreHold hold(*this);

  // Owned here until the last step, so the early returns free the record and the list never holds
  // one without a buffer.
  auto record = std::make_unique<SoundRecord>();
  record->pNext = m_pFirstSound;
  CopyLeft(record->szName, name, sizeof record->szName - 1);
  SystemTrace("CSoundMgr::NewSound wave");
  std::unique_ptr<CSoundWave> loaded;
  CSoundWave* wave = WaveOf(name, loaded);
  if (!wave) {
    Console.Print("ERROR: SoundMgr  *** Sound loading problem!");
    Console.Printf("WaveFileName: %s", name);
    Console.Print(" ");
    return nullptr;
  }
  SystemTrace("CSoundMgr::NewSound buffer");
  record->format = wave->m_Format;
  // The buffer is exactly as long as the wave's data, which lets FillBuffer lock the whole of it
  // from offset 0.
  const HRESULT hr = m_pDevice->CreateSoundBuffer({flags, wave->m_dwDataSize, &wave->m_Format}, &record->pBuffer);
  if (FAILED(hr)) {
    Console.Print(" ");
    Console.Print("ERROR in SoundMgr:");
    Console.Printf("WaveFileName: %s", name);
    Console.Print("CreateSoundBuffer() failed...");
    if (const char* error = ErrorName(hr)) Console.Print(error);
    if ((flags & sound::DSBCAPS_CTRL3D) && wave->m_Format.channels > 1) Console.Print("---> 3D Sound has to be mono!");
    Console.Print(" ");
    return nullptr;
  }
  // Copies the samples, so a wave held by `loaded` may go at the end of this method.
  FillBuffer(wave, record->pBuffer);
  // From here the list owns the record, and ReleaseSound is what frees it.
  m_pFirstSound = record.release();
  SystemTrace("exiting CSoundMgr::NewSound");
  return m_pFirstSound;
}

SoundRecord* CSoundMgr::NewSound2D(const char* name, bool voice) {
  SoundRecord* sound = NewSound(name, k2DFlags);
  if (!sound) return nullptr;
  // Set before the volume, because SetSoundVolume picks the voice level or the master level by it.
  sound->bVoice = voice;
  SetSoundVolume(sound, 1.0f);
  return sound;
}

SoundRecord* CSoundMgr::CreateSound3D(const char* name, bool frequencyControl) {
  // Frequency control has to be asked for when the buffer is made; SetSoundFrequency ignores
  // sounds without it.
  SoundRecord* sound = NewSound(name, k3DFlags | (frequencyControl ? sound::DSBCAPS_CTRLFREQUENCY : 0));
  if (!sound) {
    // While sound is off a null record is the normal result, so it is not logged.
    if (SoundAllowed()) Console.PrintStr2("Failed to create Sound3D ", name);
    return nullptr;
  }
  sound->bDistanceFade = 1;
  sound->bVoice = 0;
  sound->fMaxDistance = kNewSoundMaxDistance;
  sound->bFrequencyControl = frequencyControl;
  SetSoundVolume(sound, 1.0f);
  {
    MusicSemaphoreHold hold(*this);
    // If this fails, p3DBuffer stays null and the position and max distance calls do nothing for
    // this sound.
    if (SUCCEEDED(sound->pBuffer->QueryInterface(&sound->p3DBuffer))) {
      sound->p3DBuffer->SetMode(sound::DS3DMODE_NORMAL, sound::DS3D_DEFERRED);
      sound->p3DBuffer->SetVelocity(0.0f, 0.0f, 0.0f, sound::DS3D_DEFERRED);
    }
  }
  // Called after the block above has let go of the semaphore, because CommitDeferred takes it
  // again.
  CommitDeferred();
  return sound;
}

// --- one sound ---

void CSoundMgr::PlaySound(SoundRecord* sound, bool loop) {
  if (!SoundAllowed() || !sound || !sound->pBuffer) return;
  {
    MusicSemaphoreHold hold(*this);
    sound->bLoop = loop;
    bool restored = false;
    // RestoreBuffer's 1 for a buffer that was not lost is a success code, so FAILED lets it
    // through.
    if (FAILED(RestoreBuffer(sound->pBuffer, &restored))) {
      Console.Printf("ERROR in CSoundMgr::PlaySound(): buffer lost, not played: %s", sound->szName);
      return;
    }
    // Restoring brings back the memory but not the samples, so the wave is found again by the
    // record's name.
    if (restored) {
      std::unique_ptr<CSoundWave> loaded;
      if (CSoundWave* wave = WaveOf(sound->szName, loaded)) {
        FillBuffer(wave, sound->pBuffer);
      } else {
        Console.Print("ERROR in CSoundMgr::PlaySound(): Sound loading problem!");
        Console.Printf("WaveFileName: %s", sound->szName);
      }
    }
    sound->pBuffer->Play(0, 0, loop ? sound::DSBPLAY_LOOPING : 0);
  }
  // Works out the factor from the distance and so replaces one set earlier with SetSoundVolume. It
  // runs outside the block above because SetSoundVolume and CommitDeferred take the semaphore
  // themselves.
  if (sound->bDistanceFade) {
    UpdateDistanceFade(sound);
    CommitDeferred();
  }
}

// A one-shot stopped here counts as finished, so the next ReleaseFinishedSounds frees it and the
// pointer dangles.
void CSoundMgr::StopSound(SoundRecord* sound) {
  if (!sound || !sound->pBuffer) return;
  MusicSemaphoreHold hold(*this);
  sound->pBuffer->Stop();
}

void CSoundMgr::SetSoundPanCentre(SoundRecord* sound) {
  if (!sound || !sound->pBuffer) return;
  MusicSemaphoreHold hold(*this);
  sound->pBuffer->SetPan(0);
}

// A status that cannot be read counts as not playing, so such a one-shot is freed and does not
// stay in the list.
bool CSoundMgr::IsSoundPlaying(SoundRecord* sound) {
  if (!sound || !sound->pBuffer) return false;
  MusicSemaphoreHold hold(*this);
  uint32_t status = 0;
  return SUCCEEDED(sound->pBuffer->GetStatus(status)) && (status & sound::DSBSTATUS_PLAYING);
}

void CSoundMgr::ReleaseSound(SoundRecord* sound) {
  if (!sound) return;
  auto lock = LockRecords();
  // Points at the link that leads to the record, so the head and a later record are unlinked the
  // same way. The search compares pointers and does not read `sound` until it is found in the
  // list.
  SoundRecord** link = &m_pFirstSound;
  while (*link && *link != sound) link = &(*link)->pNext;
  // Freeing a record the list does not hold would free it twice.
  if (!*link) return;
  *link = sound->pNext;
  {
    MusicSemaphoreHold hold(*this);
    if (sound->pBuffer) sound->pBuffer->Stop();
    sound::ReleaseAndNull(sound->p3DBuffer);
    sound::ReleaseAndNull(sound->pBuffer);
  }
  delete sound;
}

void CSoundMgr::SetSoundPosition(SoundRecord* sound, const math::Float3* position) {
  if (!sound || !sound->p3DBuffer || !position) return;
  {
    MusicSemaphoreHold hold(*this);
    // The device position waits for CommitDeferred, while the fade below changes the volume at
    // once.
    sound->p3DBuffer->SetPosition(position->x, position->y, position->z, sound::DS3D_DEFERRED);
  }
  // Kept because the fade measures from this copy, not from the device; it must be stored before
  // UpdateDistanceFade runs.
  sound->position = *position;
  UpdateDistanceFade(sound);
}

void CSoundMgr::SetSoundMaxDistance(SoundRecord* sound, float distance) {
  if (!sound || !sound->p3DBuffer) return;
  // At least 1 keeps the fade's division valid: a distance of 0 becomes 1 with a minimum of 0.1,
  // and 80 gets a minimum of 8. The fade itself is not redone until its next run.
  const float d = std::max(distance, 1.0f);
  {
    MusicSemaphoreHold hold(*this);
    sound->p3DBuffer->SetMaxDistance(d, sound::DS3D_DEFERRED);
    sound->p3DBuffer->SetMinDistance(d * 0.1f, sound::DS3D_DEFERRED);
  }
  sound->fMaxDistance = d;
}

void CSoundMgr::SetSoundVolume(SoundRecord* sound, float factor) {
  if (!sound || !sound->pBuffer) return;
  // Stored unclamped, so that SetMasterVolume can apply the same factor again under a new level.
  sound->fVolumeFactor = factor;
  const float v = std::clamp(sound->fBaseVolume * factor, 0.0f, 1.0f);
  // Voices follow the VolumeLimit setting and ignore the master level. The setting is read on each
  // call, so a changed one is heard once the sound's volume is set again.
  const double level =
      sound->bVoice ? std::pow(std::clamp(g_KeySettings.VolumeLimit, 0.0f, 1.0f), 0.6) : m_fMasterLevel;
  const double g = std::clamp(level * v, 0.0, 1.0);
  // Device volume is in hundredths of a decibel. With level 1 and factor 0.75, g is 0.75, the
  // attenuation 10 dB and the volume -1000; silence gives -10000.
  const int32_t volume =
      std::clamp(static_cast<int32_t>(Attenuation(g) * -100.0), sound::DSBVOLUME_MIN, sound::DSBVOLUME_MAX);
  MusicSemaphoreHold hold(*this);
  sound->pBuffer->SetVolume(volume);
}

void CSoundMgr::SetSoundFrequency(SoundRecord* sound, int hertz) {
  if (!sound || !sound->pBuffer || !sound->bFrequencyControl) return;
  const int clamped = std::clamp(hertz, static_cast<int>(sound::DSBFREQUENCY_MIN),
                                 static_cast<int>(sound::DSBFREQUENCY_MAX));
  MusicSemaphoreHold hold(*this);
  sound->pBuffer->SetFrequency(static_cast<uint32_t>(clamped));
}

void CSoundMgr::UpdateDistanceFade(SoundRecord* sound) {
  if (!sound || !sound->bDistanceFade) return;
  // 1 at the listener, 0 at the max distance, negative beyond it. With a max of 80 and a distance
  // of 40 it is 0.5, and the next line gives 0.55 to the power 1.3, about 0.46.
  const float closeness = 1.0f - Distance(sound->position, m_vListenerPosition) / sound->fMaxDistance;
  // The negative case is caught first, because a negative base with a fractional power is not a
  // number. The 1.1 gives full level within about the nearest 9% of the max distance.
  float f = closeness < 0.0f ? 0.0f : std::pow(closeness * 1.1f, 1.3f);
  if (sound->bVoice) f *= 1.2f;
  // Cuts the faint tail: a sound that is no voice falls silent from about 85% of its max distance.
  if (f < 0.1f) f = 0.0f;
  f = std::min(f, 1.0f);
  // Comes after the cut-off, so during a hero dialog a voice keeps at least 0.95 however far away
  // it is.
  if (sound->bVoice && Dialog.IsHeroDialogActive()) f = std::max(f, 0.95f);
  // Last, so the first frames are silent even for the voices raised above.
  if (MainGame.m_nFrame < kSilentBelowFrame) f = 0.0f;
  SetSoundVolume(sound, f);
}

// --- the listener ---

void CSoundMgr::SetListenerPosition(const math::Float3& position) {
  // Stored even without a listener, since the distance fade measures from it.
  m_vListenerPosition = position;
  if (!m_pListener) return;
  MusicSemaphoreHold hold(*this);
  m_pListener->SetPosition(position.x, position.y, position.z, sound::DS3D_DEFERRED);
}

void CSoundMgr::SetListenerOrientation(const math::Float3& front, const math::Float3& top) {
  if (!m_pListener) return;
  MusicSemaphoreHold hold(*this);
  m_pListener->SetOrientation(front.x, front.y, front.z, top.x, top.y, top.z, sound::DS3D_DEFERRED);
}

void CSoundMgr::CommitDeferred() {
  if (!m_pListener) return;
  MusicSemaphoreHold hold(*this);
  m_pListener->CommitDeferredSettings();
}

// --- per frame and volume ---

void CSoundMgr::Update() {
  // Held for the whole walk, so no other thread can free a record while its pNext is still needed.
  auto lock = LockRecords();
  for (SoundRecord* sound = m_pFirstSound; sound; sound = sound->pNext)
    if (sound->bDistanceFade) UpdateDistanceFade(sound);
  CommitDeferred();
  ReleaseFinishedSounds();
}

void CSoundMgr::ReleaseFinishedSounds() {
  auto lock = LockRecords();
  for (SoundRecord* sound = m_pFirstSound; sound;) {
    // Read first, because ReleaseSound deletes the record.
    SoundRecord* next = sound->pNext;
    if (sound->bOneShot && !IsSoundPlaying(sound)) ReleaseSound(sound);
    sound = next;
  }
}

void CSoundMgr::SetMasterVolume(float v) {
  auto lock = LockRecords();
  // A negative setting would give no square root, and no volume from it.
  m_fMasterLevel = std::sqrt(std::max(v, 0.0f));
  // For example, v = 0.25 gives a level of 0.5, so a sound with factor 1 drops to -20 dB.
  for (SoundRecord* sound = m_pFirstSound; sound; sound = sound->pNext) SetSoundVolume(sound, sound->fVolumeFactor);
}

// Does not take the semaphore; NewSound and PlaySound already hold it when they call.
HRESULT CSoundMgr::FillBuffer(CSoundWave* wave, sound::Buffer* buffer) {
  if (!wave || !buffer) return 1;
  // A lost buffer cannot be locked, so it is brought back first.
  RestoreBuffer(buffer, nullptr);
  void *first = nullptr, *second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  const HRESULT hr = buffer->Lock(0, wave->m_dwDataSize, &first, &firstBytes, &second, &secondBytes, 0);
  if (FAILED(hr)) return hr;
  // 8-bit samples are unsigned with their middle at 128; 16-bit ones are signed around 0.
  const uint8_t silence = wave->m_Format.bitsPerSample == 8 ? 128 : 0;
  std::fill_n(static_cast<uint8_t*>(first), firstBytes, silence);
  if (second) std::fill_n(static_cast<uint8_t*>(second), secondBytes, silence);
  // The lock starts at offset 0, so the first part takes the wave; the smaller of the two sizes
  // keeps the copy inside both.
  std::copy_n(wave->m_pData.get(), std::min(firstBytes, wave->m_dwDataSize), static_cast<uint8_t*>(first));
  return buffer->Unlock(first, firstBytes, second, secondBytes);
}

HRESULT CSoundMgr::RestoreBuffer(sound::Buffer* buffer, bool* restored) {
  if (restored) *restored = false;
  if (!buffer) return sound::CO_E_NOTINITIALIZED;
  uint32_t status = 0;
  const HRESULT hr = buffer->GetStatus(status);
  if (FAILED(hr)) return hr;
  if (!(status & sound::DSBSTATUS_BUFFERLOST)) return 1;
  // A few tries only: the device may stay taken, and waiting for it here
  // would hang the main thread.
  for (int tries = 1; buffer->Restore() == sound::DSERR_BUFFERLOST; ++tries) {
    // Callers hold the music semaphore during the pauses, so more tries would also keep the music
    // thread waiting longer.
    if (tries == kRestoreTries) return sound::DSERR_BUFFERLOST;
    os::Sleep(kRestorePauseMs);
  }
  if (restored) *restored = true;
  return 0;
}

// --- the music ---

void CSoundMgr::Music_Play(const char* path, bool loop) {
  // The old music goes before the new file is checked, so a missing file leaves silence.
  if (!path) return;
  Music_Stop();
  Music_Release();
  if (!FileExists(path)) {
    Console.Print(" ");
    Console.Print("ERROR in CSoundMgr::Music_Play(): Music file doesn't exist!");
    Console.Printf("Music File: %s", path);
    Console.Print(" ");
    return;
  }
  if (!m_pDevice) return;
  // Under the record lock: another thread's sound call reads the music
  // thread and its semaphore, which the opening makes.
  auto lock = LockRecords();
  m_pMusicThread = new CMusicThread(m_pDevice);
  if (!m_pMusicThread->Open(path)) {
    Console.Print(" ");
    Console.Print("ERROR in CSoundMgr::Music_Play(): loading failed...");
    Console.Printf("Music File: %s", path);
    Console.Print(" ");
    Music_Release();
    return;
  }
  // m_fMusicVolume carries the last Music_SetVolume over to the new thread, even if none existed
  // when it was set.
  m_pMusicThread->Play(m_fMusicVolume, loop);
}

void CSoundMgr::Music_Stop() {
  if (m_pMusicThread) m_pMusicThread->Stop();
}

void CSoundMgr::Music_Release() {
  // Under the record lock: a sound call of another thread may be waiting on
  // the thread's semaphore, which goes with the thread.
  auto lock = LockRecords();
  delete m_pMusicThread;
  m_pMusicThread = nullptr;
}

void CSoundMgr::Music_Pause() {
  if (!m_pMusicThread || !m_pMusicThread->m_pBuffer) return;
  // Stops the buffer but keeps the thread and its opened file, so Music_Resume can go on from the
  // same place.
  m_pMusicThread->m_pBuffer->Stop();
  m_pMusicThread->m_bPlaying = 0;
}

void CSoundMgr::Music_Resume() {
  if (!m_pMusicThread || !m_pMusicThread->m_pBuffer) return;
  // The looping flag keeps the streaming buffer going round; whether the piece repeats was given
  // to the thread's Play.
  m_pMusicThread->m_pBuffer->Play(0, 0, sound::DSBPLAY_LOOPING);
  m_pMusicThread->m_bPlaying = 1;
}

bool CSoundMgr::Music_IsPlaying() { return m_pMusicThread && m_pMusicThread->IsPlaying(); }

void CSoundMgr::Music_SetVolume(float v) {
  m_fMusicVolume = v;
  if (!m_pMusicThread) return;
  // The fourth root lifts low settings: 0.0625 gives 0.5. Below 0.05 the result is 0, so the
  // bottom of the range is silent.
  const double x = v >= 0.05f ? std::pow(static_cast<double>(v), 0.25) : 0.0;
  if (!m_pMusicThread->m_bOpen || !m_pMusicThread->m_pBuffer) return;
  m_pMusicThread->m_pBuffer->SetVolume(MusicBufferVolume(x));
  m_pMusicThread->m_dVolume = x;
  m_pMusicThread->m_pBuffer->SetPan(0);
}

// --- shortcuts for the whole game ---

void PlaySound3DOnce(const char* name, const math::Float3* position, float maxDistance) {
  if (!SoundAllowed()) return;
  // Without the lock another thread could release finished sounds between setting bOneShot and the
  // start, and a one-shot not yet playing looks finished.
  auto lock = SoundMgr.LockRecords();
  SoundRecord* sound = SoundMgr.CreateSound3D(name, false);
  if (!sound) return;
  sound->bOneShot = 1;
  if (position) SoundMgr.SetSoundPosition(sound, position);
  SoundMgr.SetSoundMaxDistance(sound, maxDistance);
  SoundMgr.SetSoundVolume(sound, 1.0f);
  // Comes after the position and max distance, because its fade uses both and gives the factor
  // that is heard.
  SoundMgr.PlaySound(sound, false);
  SoundMgr.CommitDeferred();
}

void PlaySound2DOnce(const char* name) {
  if (!SoundAllowed()) return;
  auto lock = SoundMgr.LockRecords();
  SoundRecord* sound = SoundMgr.NewSound2D(name, false);
  if (!sound) return;
  sound->bOneShot = 1;
  SoundMgr.SetSoundVolume(sound, 1.0f);
  SoundMgr.SetSoundPanCentre(sound);
  SoundMgr.PlaySound(sound, false);
}

SoundRecord* PlaySound3DAt(const char* name, const math::Float3* position, float maxDistance, bool loop,
                           bool frequencyControl, bool voice) {
  if (!name || !position || !FileExists(name)) return nullptr;
  auto lock = SoundMgr.LockRecords();
  SoundRecord* sound = SoundMgr.CreateSound3D(name, frequencyControl);
  if (!sound) return nullptr;
  // Set before the position, so the fade applied there already uses the voice rules.
  sound->bVoice = voice;
  SoundMgr.SetSoundPosition(sound, position);
  SoundMgr.SetSoundMaxDistance(sound, maxDistance);
  SoundMgr.PlaySound(sound, loop);
  SoundMgr.CommitDeferred();
  // bOneShot stays 0, so the record remains in the list after the sound ends, until it is
  // released.
  return sound;
}
