/*
 * Runs one fire at a time at the place of a given object, with a flickering light, a sound and
 * puffs of smoke. Light starts it and puts out the one before; Update ages it, moves the flicker
 * and ends it when its time is up or the rain has had long enough. Save stores the object's id and
 * the timing values, and Load finds the object again and goes through Light before putting those
 * values back.
 */
#include "player/fireplace.h"

#include <cmath>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/engine.h"
#include "render/fx.h"
#include "world/env.h"

CFireplace Fireplace;

namespace {

constexpr const char* kFireSound = "sfx\\objects\\fireplace.wav";
constexpr float kFireSoundRange = 40.0f;
constexpr math::Float3 kFireColour{1.0f, 0.5f, 0.2f};
constexpr float kFireLightRadius = 28.0f;
constexpr float kFireLightPower = 0.02f;  // rises to the flicker within about a second
constexpr float kFlickerRate = 1.0f;      // light power per second

// Within the range; a value that is no number becomes its low end.
float Limited(float value, float low, float high) { return std::fmin(std::fmax(value, low), high); }

}  // namespace

void CFireplace::Light(HOBJECT object) {
  // An unusable object is turned away before Extinguish, so a fire already burning goes on.
  if (!object || !object->bUsed) return;
  // Frees the old light and sound before their handles are overwritten below.
  Extinguish();
  m_hObject = object;
  m_vPosition = object->position;
  m_hLight = Engine.CreateObject(OBJ_LIGHT, "", 1, 0, &m_vPosition, nullptr, nullptr);
  // Without a light the fire still burns with sound and smoke; Update checks the handle before
  // using it.
  if (!m_hLight) {
    Console.Print("FAILED to add light");
  } else {
    m_hLight->colour = kFireColour;
    Engine.SetLightRadius(m_hLight, kFireLightRadius);
    m_hLight->fPower = kFireLightPower;
  }
  m_pSound = PlaySound3DAt(kFireSound, &m_vPosition, kFireSoundRange, true, false, false);
  m_fBurnTime = 0.0f;
  m_fFlickerValue = kFireLightPower;
  m_fFlickerTarget = kFireFlickerFrom;
  m_fSmokeTimer = 0.2f + RandomFloat(0.6f);
}

// Only the light and the sound are removed; the fireplace object itself stays in the world.
void CFireplace::Extinguish() {
  m_hObject = nullptr;
  Engine.DeleteObject(m_hLight);
  m_hLight = nullptr;
  if (m_pSound) {
    SoundMgr.StopSound(m_pSound);
    SoundMgr.ReleaseSound(m_pSound);
    m_pSound = nullptr;
  }
  m_fBurnTime = 0.0f;
}

void CFireplace::Update() {
  const float dt = Engine.m_fFrameTime;
  m_fBurnTime += dt;
  // Rain counts only after kFireRainAfter, so a fire lit in the rain still burns that long.
  if (m_fBurnTime > kFireBurnsFor || (Env.m_fWeather > kFireRainWeather && m_fBurnTime > kFireRainAfter)) {
    Extinguish();
    return;
  }
  if (m_hObject) {
    m_fSmokeTimer -= dt;
    if (m_fSmokeTimer <= 0.0f) {
      m_fSmokeTimer = 0.2f + RandomFloat(0.4f);
      FX.CreateEffect("dymekflame", m_vPosition);
    }
  }
  if (m_hLight) {
    ApproachValue(&m_fFlickerValue, m_fFlickerTarget, kFlickerRate * dt);
    // A new target is drawn only on exact equality, so this relies on ApproachValue ending on the
    // target itself.
    if (m_fFlickerValue == m_fFlickerTarget) m_fFlickerTarget = kFireFlickerFrom + RandomFloat(kFireFlickerSpread);
    m_hLight->fPower = m_fFlickerValue;
  }
}

// The fields are written even with no fire, with an empty id, so the block keeps one layout. Load
// must read them in the same order, the two unused ones at the end included.
void CFireplace::Save(SaveStream* stream) const {
  if (!stream) return;
  const Pesel id = m_hObject ? m_hObject->pesel : Pesel{};
  WriteByte(stream, m_hObject ? 1 : 0);
  WriteInt(stream, static_cast<int32_t>(id.time));
  WriteInt(stream, id.random);
  WriteInt(stream, static_cast<int32_t>(id.slot));
  WriteFloat(stream, m_fBurnTime);
  WriteFloat(stream, m_fFlickerValue);
  WriteFloat(stream, m_fFlickerTarget);
  WriteFloat(stream, 0.0f);
  WriteInt(stream, 0);
}

void CFireplace::Load(SaveStream* stream) {
  if (!stream) return;
  bool burning = false;
  ReadBool(stream, &burning);
  Pesel id;
  ReadInt(stream, &id.time);
  ReadInt(stream, &id.random);
  ReadInt(stream, &id.slot);
  float burnTime = 0.0f, flickerValue = 0.0f, flickerTarget = 0.0f, unusedFloat = 0.0f;
  int32_t unusedInt = 0;
  for (float* value : {&burnTime, &flickerValue, &flickerTarget, &unusedFloat}) ReadInt(stream, value);
  ReadInt(stream, &unusedInt);
  // The block is read into locals first, so a short one changes nothing.
  if (stream->ShortRead()) {
    Console.Print("Fireplace load: the block is cut short, the fire stays as it was");
    return;
  }
  // Light resets the burn time and flicker, so the saved values have to be set after it. A saved
  // fire whose object is no longer found is not lit.
  if (HOBJECT object = burning ? Engine.FindObjectById(id) : nullptr) Light(object);
  // A damaged block must make neither a fire that never burns down nor a
  // light of any power.
  m_fBurnTime = Limited(burnTime, 0.0f, kFireBurnsFor);
  // The light itself takes this value at the next Update.
  m_fFlickerValue = Limited(flickerValue, 0.0f, kFireFlickerFrom + kFireFlickerSpread);
  m_fFlickerTarget = Limited(flickerTarget, 0.0f, kFireFlickerFrom + kFireFlickerSpread);
  Console.PrintStr2("Fireplace load: ", m_hObject ? "ON" : "OFF");
}
