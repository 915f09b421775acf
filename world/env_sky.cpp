// The time-of-day presets of "scripts\pory.txt" and their blend into the
// sky light and the fog, the fog and sky-light setters, the sky textures,
// the sky dome and the sun on it, and the wind.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/color.h"
#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/os/random.h"
#include "render/camera.h"
#include "render/lens_flare.h"
#include "render/mesh_mgr.h"
#include "render/post_process.h"
#include "render/renderer.h"
#include "world/env.h"

namespace {

constexpr const char* kNightLensFlare = "scripts\\lensflares\\lensflare_noc.txt";
constexpr uint32_t kNightLensFlareHours[] = {1, 2, 3, 4, 5, 22, 23};
constexpr uint32_t kNoPreset = 99;  // lines before the first "pora" belong to none
constexpr float kNightHDRAdd = 0.2f;
constexpr size_t kLineLength = 512;
constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// The file names of the sky textures, in the order of EEnv::SkyTexture.
constexpr const char* kSkyTextureFiles[EEnv::kSkyTextures] = {
    "system_sky_cloudy.tga", "system_sky_cloudy_night.tga", "system_sky_stars.tga",
    "system_sky_clouds.tga", "system_sky_cirrus01.tga",     "system_white.dds",
};

// The words of "poratexture" and the textures they stand for.
struct SkyTextureWord {
  const char* word;
  const char* file;
};
constexpr SkyTextureWord kSkyTextureWords[] = {
    {"cloudy", "system_sky_cloudy.tga"}, {"evening", "sky_evening.tga"}, {"morning", "sky_morning.tga"},
    {"night", "sky_night.tga"},          {"noon", "sky_noon.tga"},       {"storm", "sky_storm.tga"},
    {"zachodzace", "zachodzace.tga"},
};

enum class PoryKey { None, Pora, Texture, LensFlare, SkyLight, Fog, SkyLightPower, Number };
struct PoryKeyword {
  std::string_view keyword;
  PoryKey key = PoryKey::None;
  float PoraRec::*field = nullptr;  // for a number, stored as it is
};
constexpr PoryKeyword kPoryKeywords[] = {
    {"pora", PoryKey::Pora},
    {"texture", PoryKey::Texture},
    {"lens_flare", PoryKey::LensFlare},
    {"skylight", PoryKey::SkyLight},
    {"fog", PoryKey::Fog},
    {"skylight_power", PoryKey::SkyLightPower},
    {"skylight_pitch", PoryKey::Number, &PoraRec::fSkyLightPitch},
    {"skylight_rotation", PoryKey::Number, &PoraRec::fSkyLightRotation},
    {"fog_distance_coef", PoryKey::Number, &PoraRec::fFogDistanceCoef},
    {"fog_cone", PoryKey::Number, &PoraRec::fFogCone},
    {"fog_max_overlay", PoryKey::Number, &PoraRec::fFogMaxOverlay},
    {"fog_near", PoryKey::Number, &PoraRec::fFogNear},
    {"fog_far", PoryKey::Number, &PoraRec::fFogFar},
    {"desaturate", PoryKey::Number, &PoraRec::fDesaturate},
    {"sky_fog_height", PoryKey::Number, &PoraRec::fSkyFogHeight},
    {"sky_fog_coef", PoryKey::Number, &PoraRec::fSkyFogCoef},
    {"bloom_power", PoryKey::Number, &PoraRec::fBloomPower},
    {"bloom_cone", PoryKey::Number, &PoraRec::fBloomCone},
    {"sun_flare_multiplier", PoryKey::Number, &PoraRec::fSunFlareMultiplier},
    {"ao_power", PoryKey::Number, &PoraRec::fAOPower},
    {"tree_normal_adjustment", PoryKey::Number, &PoraRec::fTreeNormalAdjustment},
};

constexpr size_t kLongestPoryKeyword = [] {
  size_t longest = 0;
  for (const PoryKeyword& entry : kPoryKeywords) longest = std::max(longest, entry.keyword.size());
  return longest;
}();

// The keywords of each length: a line's first word is compared with those
// of its length alone.
struct PoryKeywordsOfLength {
  const PoryKeyword* entries[std::size(kPoryKeywords)] = {};
  size_t count = 0;
};
constexpr auto kPoryKeywordsByLength = [] {
  std::array<PoryKeywordsOfLength, kLongestPoryKeyword + 1> byLength{};
  for (const PoryKeyword& entry : kPoryKeywords) {
    PoryKeywordsOfLength& same = byLength[entry.keyword.size()];
    same.entries[same.count++] = &entry;
  }
  return byLength;
}();

// The line's keyword, its first word compared without regard to case with
// the few keywords of its length: a word that begins with a keyword of its
// own length is that keyword. The comparisons of a hash look-up or of a
// lowered copy, each traced for coverage in a fuzzing build, cost more than
// the rest of the line, and the C library's compare is intercepted twice
// there (the sanitizer's check and the fuzzer's hook).
PoryKeyword FindPoryKeyword(const char* line) {
  const std::string_view word = LineKeyword(line);
  if (word.size() > kLongestPoryKeyword) return {};
  const PoryKeywordsOfLength& same = kPoryKeywordsByLength[word.size()];
  for (size_t i = 0; i < same.count; ++i)
    if (MatchesPrefix(word.data(), same.entries[i]->keyword.data())) return *same.entries[i];
  return {};
}

// A colour channel of the script: negative is 0, above 1 it counts in 0..255.
float ReadChannel(const char* line, int index) {
  const float value = GetWordFloat(line, index);
  if (value < 0.0f) return 0.0f;
  return value > 1.0f ? value * (1.0f / 255.0f) : value;
}

math::Float3 ReadColour(const char* line) { return {ReadChannel(line, 1), ReadChannel(line, 2), ReadChannel(line, 3)}; }

// Names longer than a preset's field are cut to it.
void CopyName(char (&field)[PoraRec::kNameLength], const char* name) {
  CopyLeft(field, name, PoraRec::kNameLength - 1);
}

// Set at every blend (and read back in the designer's mode): kept rather
// than looked up by name each frame.
KeptConsoleVar g_SkyLightPitch{"SkyLightPitch"};
KeptConsoleVar g_SkyLightRotation{"SkyLightRotation"};
// Set at every change of the hour.
KeptConsoleVar g_PoraActive{"PoraActive"};
// Published every frame the fog and the sky light change.
KeptConsoleVar g_FogR{"FogR"}, g_FogG{"FogG"}, g_FogB{"FogB"};
KeptConsoleVar g_SkyLightR{"SkyLightR"}, g_SkyLightG{"SkyLightG"}, g_SkyLightB{"SkyLightB"};

float ConsoleValue(KeptConsoleVar& variable) {
  float value = 0.0f;
  Console.GetVariable(variable, value);
  return value;
}

// The way the sunlight travels at a preset's angles (degrees). The blend
// asks for the same two presets frame after frame, and an orientation from
// angles cost more than the rest of the blend: the last two are kept by the
// bits of their angles (so -0 is not taken for 0), and an edited or newly
// read preset is made anew. The clock runs on the main thread alone. The
// orientation given holds until the next call.
const Orientation& SunOrientation(const PoraRec& preset) {
  struct Kept {
    bool made = false;
    uint32_t rotation = 0, pitch = 0;
    Orientation sun;
  };
  static Kept kept[2];
  static size_t older = 0;
  const uint32_t rotation = std::bit_cast<uint32_t>(preset.fSkyLightRotation);
  const uint32_t pitch = std::bit_cast<uint32_t>(preset.fSkyLightPitch);
  for (const Kept& k : kept)
    if (k.made && k.rotation == rotation && k.pitch == pitch) return k.sun;
  Kept& made = kept[older];
  older = 1 - older;
  made = {true, rotation, pitch,
          Orientation::FromAngles(preset.fSkyLightRotation * kDegrees, preset.fSkyLightPitch * kDegrees, 0.0f)};
  return made.sun;
}

// A horizontal unit vector of four draws: two lengths, then two signs.
math::Float3 DrawWindDirection() {
  const float a = static_cast<float>(os::rand()) / 65536.0f;
  const float b = static_cast<float>(os::rand()) / 65536.0f;
  const float x = (os::rand() & 1) ? -a : a;
  const float z = (os::rand() & 1) ? -b : b;
  return math::Normalize(math::Float3{x, 0.0f, z});
}

// The segment test of the sun against one triangle: the crossing point, or
// false. Degenerate triangles and segments along the plane never hit.
bool IntersectSegmentTriangle(const math::Float3& from, const math::Float3& to, const math::Float3& a,
                              const math::Float3& b, const math::Float3& c, math::Float3* hit) {
  const math::Float3 normal = math::Cross(b - a, c - a);
  if (std::fabs(normal.x) <= 0.01f && std::fabs(normal.y) <= 0.01f && std::fabs(normal.z) <= 0.01f) return false;
  const float sideFrom = math::Dot(from - a, normal), sideTo = math::Dot(to - a, normal);
  if ((sideFrom > 0.0f) == (sideTo > 0.0f)) return false;
  const math::Float3 segment = to - from;
  const float along = math::Dot(segment, normal);
  if (std::fabs(along) < 0.0001f) return false;
  const float t = -sideFrom / along;
  if (t < 0.0f || t > 1.0f) return false;
  const math::Float3 p = from + segment * t;
  // Barycentric coordinates of p in the triangle.
  const math::Float3 e0 = b - a, e1 = c - a, ep = p - a;
  const float d00 = math::Dot(e0, e0), d01 = math::Dot(e0, e1), d11 = math::Dot(e1, e1);
  const float d20 = math::Dot(ep, e0), d21 = math::Dot(ep, e1);
  const float denominator = d00 * d11 - d01 * d01;
  if (denominator == 0.0f) return false;
  const float u = (d11 * d20 - d01 * d21) / denominator;
  const float v = (d00 * d21 - d01 * d20) / denominator;
  if (u < 0.0f || v < 0.0f || u + v > 1.0f) return false;
  *hit = p;
  return true;
}

}  // namespace

// --- presets ---

void EEnv::LoadSky() {
  for (uint32_t hour = 0; hour < kHours; ++hour) m_Pory[hour] = PoraRec{};
  m_dwPoraFrames = 0;
  ReadPory();
  for (uint32_t hour = 0; hour < kHours; ++hour)
    if (m_Pory[hour].szSkyTexture[0]) RegisterPresetTexture(m_Pory[hour]);
  m_dwPora = 10;
  m_fHour = 10.0f;
  m_fPoraDuration = 1.0f;
  m_fPoraElapsed = 0.0f;
  m_fPoraFraction = 0.0f;
  FindNextPreset();
  for (int texture = 0; texture < kSkyTextures; ++texture)
    m_pSkyTextures[texture] = Renderer.GetTexture(Renderer.AddTexture(kSkyTextureFiles[texture], false));
}

void EEnv::ReadPory() {
  if (!FileMgr.OpenTextFile("GameData", "scripts\\pory.txt")) return;
  for (uint32_t hour : kNightLensFlareHours) CopyName(m_Pory[hour].szLensFlare, kNightLensFlare);
  uint32_t current = kNoPreset;
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    const PoryKeyword keyword = FindPoryKeyword(line);
    if (keyword.key == PoryKey::Pora) {
      // Only the hours 0..23 name a preset; the lines of any other number
      // (a negative one too) are passed over up to the next "pora".
      const long hour = std::strtol(GetWord(line, 1).c_str(), nullptr, 10);
      current = hour >= 0 && hour < static_cast<long>(kHours) ? static_cast<uint32_t>(hour) : kNoPreset;
      if (current == kNoPreset) continue;
      m_Pory[current].bDefined = true;
      if (current > 20 || current < 6) m_Pory[current].fHDRAdd = kNightHDRAdd;
      continue;
    }
    if (current == kNoPreset) continue;
    PoraRec& preset = m_Pory[current];
    switch (keyword.key) {
      case PoryKey::Texture:
        GetWordInto(preset.szSkyTexture, line, 1);
        break;
      case PoryKey::LensFlare:
        GetWordInto(preset.szLensFlare, line, 1);
        break;
      case PoryKey::SkyLight:
        preset.vSkyLightColor = ReadColour(line);
        break;
      case PoryKey::Fog:
        preset.vFogColor = ReadColour(line);
        break;
      case PoryKey::SkyLightPower:
        preset.fSkyLightPower = std::clamp(GetWordFloat(line, 1), 0.0f, 1.0f);
        break;
      case PoryKey::Number:
        preset.*keyword.field = GetWordFloat(line, 1);
        break;
      case PoryKey::None:
      case PoryKey::Pora:
        break;
    }
  }
  FileMgr.CloseTextFile();
}

void EEnv::RegisterPresetTexture(PoraRec& preset) {
  preset.pSkyTexture = Renderer.GetTexture(Renderer.AddTexture(preset.szSkyTexture, false));
  if (!preset.pSkyTexture || !preset.pSkyTexture->view) {
    preset.pSkyTexture = nullptr;
    Console.PrintStr2("Env NIE stworzyl tekstury ", preset.szSkyTexture);
  }
}

void EEnv::FindNextPreset() {
  uint32_t next = (m_dwPora + 1) % kHours;
  uint32_t steps = 1;
  while (!m_Pory[next].bDefined && steps < kHours) {
    next = (next + 1) % kHours;
    ++steps;
  }
  m_dwPoraNext = next;
  m_fPoraDuration = static_cast<float>(steps);
  m_fPoraElapsed = 0.0f;
}

void EEnv::BlendPresets(bool force) {
  PoraRec& a = m_Pory[m_dwPora];
  const PoraRec& b = m_Pory[m_dwPoraNext];
  m_fPoraDuration = std::max(m_fPoraDuration, 0.01f);
  m_fPoraElapsed = std::clamp(m_fPoraElapsed, 0.0f, m_fPoraDuration);
  // Within 0..1 by the clamp above (not a number only when the hours are
  // not): a clamp of each blend would change nothing.
  const float t = m_fPoraElapsed / m_fPoraDuration;
  m_fPoraFraction = t;

  if (m_bPoryUpdate || m_dwPoraFrames == 0 || force) {
    const float w = m_fWeather;
    m_vSkyLightColor = math::Lerp(a.vSkyLightColor, b.vSkyLightColor, t);
    m_fSkyLightPower = Lerp(a.fSkyLightPower, b.fSkyLightPower, t);
    Console.SetVariable(g_SkyLightPitch, Lerp(a.fSkyLightPitch, b.fSkyLightPitch, t));
    // The short way round from a larger rotation: 350 to 10 runs to 370.
    const float rotationB =
        a.fSkyLightRotation > b.fSkyLightRotation ? b.fSkyLightRotation + 360.0f : b.fSkyLightRotation;
    Console.SetVariable(g_SkyLightRotation, Lerp(a.fSkyLightRotation, rotationB, t));
    const float aoPower = Lerp(a.fAOPower, b.fAOPower, t);
    if (aoPower != g_Settings.AOPower) PostProcess.m_bAOParamsCurrent = false;
    g_Settings.AOPower = aoPower;
    g_Settings.TreeNormalAdjustment = Lerp(a.fTreeNormalAdjustment, b.fTreeNormalAdjustment, t);

    Orientation sun = SunOrientation(a);
    const Orientation& towards = SunOrientation(b);
    sun.Slerp(t, &towards.quaternion);
    m_vSkyLightDir = sun.forward;

    m_vFogColor = math::Lerp(a.vFogColor, b.vFogColor, t);
    ResetFogNear();
    SetFogFar(Lerp(a.fFogFar, b.fFogFar, t) * std::clamp(1.0f - w, 0.22f, 1.0f));
    SetFogMaxOverlay(std::clamp(Lerp(a.fFogMaxOverlay, b.fFogMaxOverlay, t) + 0.4f * w, 0.0f, 0.9f));
    SetFogCone(Lerp(a.fFogCone, b.fFogCone, t) * std::clamp(1.0f - 0.5f * w, 0.2f, 1.0f));
    m_fFogDistanceCoef = Lerp(a.fFogDistanceCoef, b.fFogDistanceCoef, t);
    g_Settings.desaturate = Lerp(a.fDesaturate, b.fDesaturate, t);
    m_fHDRAdd = Lerp(a.fHDRAdd, b.fHDRAdd, t);
    m_fBloomPower = Lerp(a.fBloomPower, b.fBloomPower, t);
    m_fBloomCone = Lerp(a.fBloomCone, b.fBloomCone, t);
    m_fSkyFogHeight = Lerp(a.fSkyFogHeight, b.fSkyFogHeight, t);
    m_fSkyFogCoef = Lerp(a.fSkyFogCoef, b.fSkyFogCoef, t);
  }
  m_dwPoraFrames += 1;

  // The designer's mode: with the clock stopped, what the console sets is
  // the preset of this hour.
  if (m_bPoryUpdate || force) return;
  a.vSkyLightColor = m_vSkyLightColor;
  a.fSkyLightPower = m_fSkyLightPower;
  a.fSkyLightRotation = ConsoleValue(g_SkyLightRotation);
  a.fSkyLightPitch = ConsoleValue(g_SkyLightPitch);
  a.vFogColor = m_vFogColor;
  a.fDesaturate = g_Settings.desaturate;
  a.fFogMaxOverlay = m_fFogMaxOverlay;
  a.fFogNear = m_fFogNear;
  a.fFogFar = m_fFogFar;
  a.fFogCone = m_fFogCone;
  a.fFogDistanceCoef = m_fFogDistanceCoef;
  a.fSkyFogHeight = m_fSkyFogHeight;
  a.fSkyFogCoef = m_fSkyFogCoef;
  a.fHDRAdd = m_fHDRAdd;
}

void EEnv::SetHour(uint32_t hour) {
  if (hour >= kHours) return;
  m_dwPora = hour;
  m_dwPoraFrames = 0;
  m_fPoraDuration = 1.0f;
  m_fPoraElapsed = 0.0f;
  m_fPoraFraction = 0.0f;
  m_fHour = static_cast<float>(hour);
  LensFlare.ReadScript(m_Pory[hour].szLensFlare);
  FindNextPreset();
  Console.SetVariable(g_PoraActive, m_Pory[hour].bDefined ? 1.0f : 0.0f);
  StepClock(true);
  // The console's variables follow the new hour at once. The snapshot is
  // taken as such rather than by closing and opening the console, which
  // would do nothing while the developer flag is off or the menu is open.
  Console.TakeSnapshot();
}

void EEnv::SetSkyTexture(const char* word) {
  if (!word || !word[0]) return;
  const SkyTextureWord* found = nullptr;
  for (const SkyTextureWord& entry : kSkyTextureWords)
    if (CompareNoCase(word, entry.word) == 0) found = &entry;
  if (!found) {
    Console.Print("Unknown sky texture!");
    return;
  }
  PoraRec& preset = m_Pory[m_dwPora];
  CopyName(preset.szSkyTexture, found->file);
  RegisterPresetTexture(preset);
}

// --- fog and sky light ---

void EEnv::SetFogColour(const math::Float3& rgb) {
  m_vFogColor = rgb;
  Camera.m_vBackgroundColour = ColorToRGB(RGBToColor(rgb));
  Console.SetVariable(g_FogR, rgb.x * 255.0f);
  Console.SetVariable(g_FogG, rgb.y * 255.0f);
  Console.SetVariable(g_FogB, rgb.z * 255.0f);
}

// A blend of absurd preset values can give no number; the fog's bounds then
// stand in for it, so the renderer never divides by one.
void EEnv::SetFogMaxOverlay(float value) { m_fFogMaxOverlay = value > 0.0f ? std::min(value, 1.0f) : 0.0f; }
void EEnv::SetFogCone(float value) { m_fFogCone = value > 0.0f ? value : 0.0f; }
void EEnv::ResetFogNear() { m_fFogNear = 0.0f; }
void EEnv::SetFogNear(float value) { m_fFogNear = value; }
void EEnv::SetFogFar(float value) { m_fFogFar = std::max({1.0f, m_fFogNear + 1.0f, value}); }

// Published like the fog colour: the replay after a world entry runs these
// variables again, so they must hold the new world's colour, not the one a
// console snapshot saw in the world before.
void EEnv::SetSkyLightColour(const math::Float3& rgb) {
  m_vSkyLightColor = rgb;
  Console.SetVariable(g_SkyLightR, rgb.x * 255.0f);
  Console.SetVariable(g_SkyLightG, rgb.y * 255.0f);
  Console.SetVariable(g_SkyLightB, rgb.z * 255.0f);
}

void EEnv::SetSkyLightDirection(const math::Float3& direction) { m_vSkyLightDir = direction; }
void EEnv::SetLensFlareDirection(const math::Float3& direction) { m_vLensFlareDir = direction; }

math::Float3 EEnv::GetSunsetColor() const {
  const math::Float3 start = math::Float3{249.0f, 137.0f, 37.0f} * (1.0f / 255.0f);
  const math::Float3 end = math::Float3{240.0f, 90.0f, 2.0f} * (1.0f / 255.0f);
  const float hour = m_fHour;
  if (hour < 15.0f || hour >= 17.0f) return end;
  return math::Lerp(start, end, (hour - 15.0f) * 0.5f);
}

// --- sky dome, sun and wind ---

void EEnv::AddSkyMesh(const char* fileName) {
  Engine.DeleteObject(m_hSkyMesh);
  // Far outside the world and hidden, so that only the sky pass draws it.
  const math::Float3 faraway{1e11f, 1e11f, 1e11f};
  m_hSkyMesh = Engine.CreateObject(OBJ_MESH, fileName, 0x80, 0, &faraway, nullptr, nullptr);
  if (!m_hSkyMesh) {
    Console.PrintStr2("Failed adding sky mesh ", fileName);
    return;
  }
  Engine.SetObjectScale(m_hSkyMesh, {100.0f, 100.0f, 100.0f});
}

void EEnv::UpdateSunOnSky() {
  if (MainGame.m_nFrame < kFirstAmbienceFrame) return;
  if (math::Length(m_vSkyLightDir - m_vLastSunDir) < 0.05f) return;
  m_vLastSunDir = m_vSkyLightDir;
  m_fSunU = m_fSunV = 0.55f;
  strMesh* mesh = m_hSkyMesh ? m_hSkyMesh->pStrMesh : nullptr;
  if (!mesh) return;
  if (mesh->pPhysVertices.empty() || mesh->pPhysIndices.empty()) {
    Console.Print("No sky collision data, recreating!");
    CreateVerticesAndIndices(mesh);
    if (mesh->pPhysVertices.empty() || mesh->pPhysIndices.empty()) {
      Console.Print("FAILED to CreateVerticesAndIndices for EEnv::m_hSkyMesh");
      return;
    }
  }
  const float width = std::fabs(mesh->vMax.x - mesh->vMin.x), depth = std::fabs(mesh->vMax.z - mesh->vMin.z);
  if (width == 0.0f || depth == 0.0f) return;  // a flat dome has no texture coordinates
  const math::Float3 origin{}, end = m_vSkyLightDir * -1000.0f;
  const auto vertex = [&](uint32_t index) {
    const PhysVertex& v = mesh->pPhysVertices[index];
    return math::Float3{v.x, v.y, v.z};
  };
  const size_t vertices = mesh->pPhysVertices.size();
  for (size_t i = 0; i + 2 < mesh->pPhysIndices.size(); i += 3) {
    const uint32_t* tri = &mesh->pPhysIndices[i];
    if (tri[0] >= vertices || tri[1] >= vertices || tri[2] >= vertices) continue;
    math::Float3 hit;
    if (!IntersectSegmentTriangle(origin, end, vertex(tri[0]), vertex(tri[1]), vertex(tri[2]), &hit)) continue;
    m_fSunU = (hit.x - mesh->vMin.x) / width;
    m_fSunV = 1.0f - (hit.z - mesh->vMin.z) / depth;
    return;
  }
}

void EEnv::InitWind() {
  m_vWindDir = DrawWindDirection();
  m_vWindNextDir = DrawWindDirection();
  m_fWindGust = 0.0f;
}

void EEnv::UpdateWind() {
  m_fWindGust = 0.0f;
  if (m_vWindDir.x == m_vWindNextDir.x && m_vWindDir.y == m_vWindNextDir.y && m_vWindDir.z == m_vWindNextDir.z) {
    m_vWindDir = m_vWindNextDir;
    m_vWindNextDir = DrawWindDirection();
    m_fWindGust = 0.05f + RandomFloat(0.08f);
    return;
  }
  m_vWindDir = math::Normalize(m_vWindDir);
}
