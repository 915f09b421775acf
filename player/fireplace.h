#pragma once
// The fireplace: the one fire that can burn at a time, lit by the player's
// fireplace action. It is a flickering point light, a looping crackle and
// puffs of smoke; it burns down after two hours of frame time and rain puts
// it out. Its block of the slot's materials file (.mts) keeps it across a
// save. Main thread only.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;
struct SoundRecord;

constexpr uint32_t kFireplaceBlockBytes = 33;
constexpr float kFireBurnsFor = 7200.0f;   // seconds of frame time
constexpr float kFireRainWeather = 0.7f;   // a weather above it puts a fire out
constexpr float kFireRainAfter = 10.0f;    // seconds of burning before rain can
constexpr float kFireFlickerFrom = 1.0f;   // the light power flickers from here
constexpr float kFireFlickerSpread = 0.3f;  // up to this much above it

class CFireplace {
 public:
  // Lights the fire at the object (putting out any other); nothing for a
  // null object or one not in use.
  void Light(HOBJECT object);
  // The fire goes out: its light is deleted, its sound stopped and released
  // and the burn time starts again.
  void Extinguish();
  bool IsBurning(HOBJECT object) const { return object && object == m_hObject; }
  HOBJECT GetObject() const { return m_hObject; }
  // Per game frame, first of the game layer's steps: burning down, rain,
  // smoke and the light's flicker.
  void Update();
  void OnLeaveWorld() { Extinguish(); }
  // The fireplace block of the .mts file (33 bytes): burning byte, the
  // fireplace's id, burn time, flicker value and target, then a float and an
  // int that are always 0. A null stream writes or reads nothing.
  void Save(SaveStream* stream) const;
  // Lights a saved fire again when its object is found, then takes the
  // block's burn time and flicker over lighting's; logs "Fireplace load: ON"
  // or "OFF". A short block changes nothing.
  void Load(SaveStream* stream);

  HOBJECT m_hObject = nullptr;  // the fireplace that burns; null for no fire
  HOBJECT m_hLight = nullptr;
  float m_fFlickerTarget = 0.0f;  // the light power aimed at, 1.0 .. 1.3
  float m_fFlickerValue = 0.0f;   // the light power now
  SoundRecord* m_pSound = nullptr;
  float m_fBurnTime = 0.0f;     // seconds since the fire was lit or put out
  float m_fSmokeTimer = 0.0f;   // seconds until the next puff
  math::Float3 m_vPosition;     // the fireplace's position when lit
};

extern CFireplace Fireplace;
