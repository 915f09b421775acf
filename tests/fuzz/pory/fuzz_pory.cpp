// Any bytes as "scripts\pory.txt", packed into GameData and read into the
// time-of-day presets, then blended and stepped through the day: only the
// hours 0..23 are defined, every name is terminated within its field, the
// colour channels are not negative, the sky-light power stays in 0..1, the
// night hours carry their HDR add, and the clock and the blend stay within
// their tables through a day.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/file_mgr.h"
#include "engine/engine.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/untraced.h"
#include "world/env.h"

namespace {

FUZZ_UNTRACED void Check(bool condition) {
  if (!condition) __builtin_trap();
}

FUZZ_UNTRACED bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

FUZZ_UNTRACED void CheckPreset(const PoraRec& p, uint32_t hour) {
  Check(Terminated(p.szSkyTexture, sizeof p.szSkyTexture) && Terminated(p.szLensFlare, sizeof p.szLensFlare));
  Check(!p.bDefined || hour < EEnv::kHours);
  for (float channel :
       {p.vSkyLightColor.x, p.vSkyLightColor.y, p.vSkyLightColor.z, p.vFogColor.x, p.vFogColor.y, p.vFogColor.z})
    Check(channel >= 0.0f && std::isfinite(channel));
  Check(p.fSkyLightPower >= 0.0f && p.fSkyLightPower <= 1.0f);
  const bool night = hour > 20 || hour < 6;
  Check(p.fHDRAdd == (p.bDefined && night ? 0.2f : 0.0f));
}

// After a step: the clock and the blend within their tables.
FUZZ_UNTRACED void CheckClock() {
  Check(Env.m_dwPora < EEnv::kHours && Env.m_dwPoraNext < EEnv::kHours);
  Check(Env.m_fHour >= 0.0f && Env.m_fHour <= 24.0f);
  Check(Env.m_fPoraDuration >= 0.01f && Env.m_fPoraDuration <= 24.0f);
  Check(Env.m_fFogFar >= 1.0f && Env.m_fFogMaxOverlay >= 0.0f && Env.m_fFogMaxOverlay <= 0.9f);
  Check(Env.m_fFogCone >= 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzzing::Container container = [] {
    fuzzing::EnterScratchFolder();
    fuzzing::CreateFolders({"data", "scripts"});
    fuzzing::WriteFile("scripts\\ToneMap.txt", "0 1\n");
    Engine.Construct();
    return fuzzing::Container("GameData", "scripts\\ToneMap.txt", true);
  }();
  container.Reset();
  container.Add("scripts\\pory.txt", data, size, true);

  Env = EEnv();
  Env.ReadPory();
  for (uint32_t hour = 0; hour < EEnv::kPresets; ++hour) CheckPreset(Env.m_Pory[hour], hour);

  // A jump to an hour the input names (the jump publishes the console's
  // snapshot), then a day of the clock from there.
  Engine.m_fFrameTime = 1.0f;
  Env.m_fClockSpeed = 3600.0f;  // an hour a second: every preset comes round
  Env.SetHour(static_cast<uint32_t>(size % EEnv::kHours));
  for (uint32_t step = 0; step <= EEnv::kHours; ++step) {
    Env.StepClock(false);
    CheckClock();
  }
  return 0;
}
