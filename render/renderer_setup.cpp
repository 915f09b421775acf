// The renderer's life around the scene passes: world entry and leave, the
// per-frame steps, the temporary and light-level buffers, the vegetation's
// movement phases, the terrain's texture table, the seasonal switch of
// texture files and the texture reports.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "physics/ph_mirror.h"
#include "physics/ph_panel.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "render/d3dmain.h"
#include "render/gpu_objects.h"
#include "render/post_process.h"
#include "render/render_states.h"
#include "render/renderer.h"
#include "render/shader_slots.h"
#include "render/sky_projector.h"
#include "world/terrain.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// The line buffer in ReadTerrainTextures is one byte longer than this limit, which leaves room for
// the terminator.
constexpr size_t kTerrainLine = 2048;

// The system textures in their loading order, with the record each fills.
struct SystemTexture {
  const char* file;
  // A pointer to member, so one loop can fill or clear a different ERenderer field for each row.
  strTexture* ERenderer::*record;
  bool companions;
};
// Adding a row is enough for a texture to be loaded at world entry. OnLeaveWorld clears the field
// of each row too, except the dirt texture's.
constexpr SystemTexture kSystemTextures[] = {
    {"system_white.tga", &ERenderer::m_pWhite, false},
    {"system_dissolve.tga", &ERenderer::m_pDissolve, false},
    {"system_noise_gray.tga", &ERenderer::m_pNoiseGray, false},
    {"system_dirty.dds", &ERenderer::m_pDirty, true},
    {"system_fertilizer_noise.tga", &ERenderer::m_pFertilizerNoise, false},
    {"system_clouds.tga", &ERenderer::m_pClouds, false},
    {"system_noise.tga", &ERenderer::m_pNoise, false},
    {"system_sky_clouds.tga", &ERenderer::m_pSkyClouds, false},
    {"system_water_normal.tga", &ERenderer::m_pWaterNormal, false},
    {"system_water_foam.tga", &ERenderer::m_pWaterFoam, false},
};

// Defaults that the constructor puts into the table. A terrain file read later replaces them row
// by row.
constexpr const char* kTerrainBaseNames[kTerrainBaseRows] = {
    "ter_sand_grass001.tga", "ter_sand_grass002.tga", "ter_sand001.tga", "ter_sand002.tga",
    "ter_sand003.tga",       "ter_rock001.tga",       "ter_stone001.tga"};

// The ten name-and-two-values groups of a terrain line, as (kind, variant).
constexpr int kTerrainGroups[10][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1},
                                       {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}};

// A word that is not a number gives 0, as atof does, so a short or damaged line yields zeros and
// no error.
float WordFloat(const char* line, int index) { return static_cast<float>(std::atof(GetWord(line, index).c_str())); }

// Words 0 to 2 belong to the base texture, so the groups start at word 3 and take three words
// each. Group 4, for example, starts at word 15 and fills kinds[1][1]; the last group ends at word
// 32. Rows after the base rows use the same word positions, and their first three words are not
// read.
void ReadTerrainGroups(TerrainTextureRow& row, const char* line) {
  for (int g = 0; g < 10; ++g) {
    TerrainTextureEntry& e = row.kinds[kTerrainGroups[g][0]][kTerrainGroups[g][1]];
    const int word = 3 + g * 3;
    CopyLeft(e.name, GetWord(line, word).c_str(), sizeof e.name - 1);
    e.value1 = WordFloat(line, word + 1);
    e.value2 = WordFloat(line, word + 2);
  }
}

// Clears a report request in the settings and in the console variable, so
// the replay after a world entry does not ask again.
void ClearRequest(uint8_t& setting, const char* variable) {
  setting = 0;
  Console.SetVariable(variable, 0.0f);
}

// Mode "wt" empties an older report of the same name. Callers must check for null before writing.
std::FILE* OpenReport(const char* name) { return os::OpenFile(os::ProgramFolder() + "/" + name, "wt"); }

}  // namespace

ERenderer::ERenderer() {
  // The base rows get usable names and a first value of 10 before a terrain file has been read, or
  // when none can be opened.
  for (int row = 0; row < kTerrainBaseRows; ++row) {
    CopyLeft(m_TerrainTextures.rows[row].baseName, kTerrainBaseNames[row], 255);
    m_TerrainTextures.rows[row].base1 = 10.0f;
  }
}

// --- world entry and leave ---

void ERenderer::OnEnterWorld() {
  SkyProjector.Init();
  SetTextureSubstitute(nullptr);
  ClearTextureLists();
  // A texture that fails to load leaves its field as it was. After OnLeaveWorld that is null, so
  // users such as RenderChange test the pointer before binding.
  for (const SystemTexture& t : kSystemTextures)
    if (strTexture* record = LoadTexture(t.file, t.companions)) this->*t.record = record;

  // Each of the four phases draws its own speed, so they drift apart instead of swinging together.
  for (int i = 0; i < 2; ++i) {
    m_PhaseA[i] = m_PhaseB[i] = 0.0f;
    m_SpeedA[i] = 2.0f + RandomFloat(2.0f);
    m_SpeedB[i] = 2.0f + RandomFloat(2.0f);
  }

  // Buffers of an earlier entry must go first, because the creation below writes new pointers over
  // the old ones.
  ReleaseFrameBuffers();
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  gpu::BufferDesc desc;
  desc.byteWidth = sizeof(strTempCB);
  desc.usage = gpu::Usage::Dynamic;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_WRITE;
  // A failure does not stop the world entry: the pointer stays null and UploadTempCB then does
  // nothing.
  if (!device || FAILED(device->CreateBuffer(&desc, nullptr, &m_pTempCB))) {
    m_pTempCB = nullptr;
    Console.Print("FAILED to create ERenderer::m_pTempCB ");
  }
  CreateLightLevels();
}

// Light level i holds i / 16 in its first float.
void ERenderer::CreateLightLevels() {
  gpu::Device* device = g_D3DMain.g_pd3dDevice;
  if (!device) return;
  gpu::BufferDesc desc;
  desc.byteWidth = 16;
  desc.usage = gpu::Usage::Default;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  for (int i = 0; i < kLightLevels; ++i) {
    // Level 8 holds 0.5 and level 15 holds 0.9375. The three zeros fill the buffer up to 16 bytes,
    // the unit in which constant buffers are sized.
    const float values[4] = {static_cast<float>(i) * 0.0625f, 0, 0, 0};
    gpu::SubresourceData initial;
    initial.sysMem = values;
    if (FAILED(device->CreateBuffer(&desc, &initial, &m_pLightLevels[i]))) m_pLightLevels[i] = nullptr;
  }
}

void ERenderer::ReleaseFrameBuffers() {
  for (gpu::Buffer*& level : m_pLightLevels) SafeRelease(&level);
  SafeRelease(&m_pTempCB);
  // Without this reset, BindLightLevel could take a new buffer for the old one with the same index
  // and skip the bind.
  m_nBoundLightLevel = -1;
}

// The texture fields are just set to null here, with no release of the records they point to.
void ERenderer::OnLeaveWorld() {
  ReleaseFrameBuffers();
  SkyProjector.Release();
  m_bWorldFromSave = false;
  // The dirt texture stays until the next entry replaces it.
  for (const SystemTexture& t : kSystemTextures)
    if (t.record != &ERenderer::m_pDirty) this->*t.record = nullptr;
}

// --- frame ---

void ERenderer::ResetPassFlags() {
  for (bool* request : {&m_bMeshDrawn, &m_bSkinDrawn, &m_bDetailedMesh, &m_bDetailedSkin, &m_bRashObjects,
                        &m_bFbiamTextures, &m_bRashOverlayObjects, &m_bWaterObjects, &m_bSkinTransparentTextures})
    *request = false;
}

void ERenderer::Update() {
  m_fFrameTime = Engine.m_fFrameTime;
  PostProcess.DetermineFocalRange();
  SkyProjector.Update();
  BuildTextureLists();
  if (g_Settings.RaportUndefinedTextures) WriteUndefinedTexturesReport();
  if (g_Settings.RaportDoubleTextures) WriteDoubleTexturesReport();
  // The sines keep each value between -0.1 and 0.1, in the order A0, B0, A1, B1. The phases are
  // not advanced here but in AdvanceMovementPhases, which gets its own time step.
  const float movement[4] = {0.1f * std::sin(m_PhaseA[0]), 0.1f * std::sin(m_PhaseB[0]),
                             0.1f * std::sin(m_PhaseA[1]), 0.1f * std::sin(m_PhaseB[1])};
  g_D3DMain.MapAndCopy(g_D3DMain.g_pImmediateContext, g_pCBMovementParams, movement, sizeof movement,
                       "Renderer g_pCBMovementParams");
}

// Taking off one turn, instead of setting the phase to zero, keeps the sine continuous. With phase
// 6.25, speed 3 and dt 0.02 the sum is 6.31, which becomes about 0.027. A new speed is drawn just
// at that wrap, so it changes the pace of the swing but causes no jump in position.
void ERenderer::AdvanceMovementPhases(float dt) {
  for (int i = 0; i < 2; ++i) {
    m_PhaseA[i] += dt * m_SpeedA[i];
    if (m_PhaseA[i] > kTwoPi) {
      m_PhaseA[i] -= kTwoPi;
      m_SpeedA[i] = 2.2f + RandomFloat(3.5f);
    }
    m_PhaseB[i] += dt * m_SpeedB[i];
    if (m_PhaseB[i] > kTwoPi) {
      m_PhaseB[i] -= kTwoPi;
      m_SpeedB[i] = 2.3f + RandomFloat(3.5f);
    }
  }
}

void ERenderer::PrepareFrame() {
  PruneTextureLists();
  PhPanel.Render();
  PhMirror.Render();
  // The light level slot counts as unknown after the panel and the mirror, so the first
  // BindLightLevel that follows sets it again.
  m_nBoundLightLevel = -1;
}

// Sends the whole of m_TempCB, so the caller has to fill its fields before the call.
void ERenderer::UploadTempCB(gpu::DeviceContext* context) {
  if (!context || !m_pTempCB) return;
  g_D3DMain.MapAndCopy(context, m_pTempCB, &m_TempCB, sizeof m_TempCB, "strTempCB");
}

void ERenderer::BindLightLevel(float level) {
  // The level is clamped to 0..1 and the product is cut, not rounded: 0.5 gives 7.5 and so buffer
  // 7, which holds 0.4375. Just 1.0 and above reach index 15. A NaN ends as index 0, since fmax
  // returns its other argument.
  const int32_t index = static_cast<int32_t>(std::fmin(std::fmax(level, 0.0f), 1.0f) * 15.0f);
  if (index == m_nBoundLightLevel) return;
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context) return;
  context->SetConstantBuffers(gpu::Stage::Pixel, kSlotCBLightLevel, 1, &m_pLightLevels[index]);
  // Noted after the bind, so a call that returned for lack of a context is not remembered as done.
  m_nBoundLightLevel = index;
}

// --- terrain's texture table ---

void ERenderer::SetTerrainName(const char* name) {
  if (!name) return;
  CopyLeft(m_szTerrainName, name, sizeof m_szTerrainName - 1);
  // The terrain's loader hands over its own name.
  if (name != Terrain.m_szName) CopyLeft(Terrain.m_szName, name, sizeof Terrain.m_szName - 1);
}

std::string ERenderer::GetTerrainTexturesPath() const {
  return std::string("data\\terrain\\") + m_szTerrainName + ".txt";
}

void ERenderer::ReadTerrainTextures() {
  // Without a name or a readable file the table keeps what it held, be it the constructor's
  // defaults or the previous terrain's values.
  if (!m_szTerrainName[0] || !FileMgr.OpenTextFile("GameTerrain", GetTerrainTexturesPath().c_str())) return;
  char line[kTerrainLine + 1];
  auto next = [&line] {
    // Emptying the buffer first means that a read which stores nothing gives an empty line and not
    // the previous one again.
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kTerrainLine);
    return static_cast<const char*>(line);
  };
  TerrainTextures& t = m_TerrainTextures;
  for (int row = 0; row < kTerrainBaseRows; ++row) {
    TerrainTextureRow& r = t.rows[row];
    next();
    CopyLeft(r.baseName, GetWord(line, 0).c_str(), sizeof r.baseName - 1);
    r.base1 = WordFloat(line, 1);
    r.base2 = WordFloat(line, 2);
    ReadTerrainGroups(r, line);
  }
  // The flag decides how the file goes on: two name lines follow it when it is not zero, and none
  // when it is. Reading them in the other case would shift all the rows below.
  t.globalTexture = std::atoi(next()) != 0;
  if (t.globalTexture) {
    CopyLeft(t.globalTextureName, GetWord(next(), 0).c_str(), sizeof t.globalTextureName - 1);
    CopyLeft(t.globalNormalName, GetWord(next(), 0).c_str(), sizeof t.globalNormalName - 1);
  }
  for (int row = kTerrainBaseRows; row < kTerrainRows; ++row) ReadTerrainGroups(t.rows[row], next());
  FileMgr.CloseTextFile();

  if (!t.globalTexture) return;
  t.pGlobalTexture = GetTexture(AddTexture(t.globalTextureName, false));
  t.pGlobalNormal = GetTexture(AddTexture(t.globalNormalName, false));
  if (!t.pGlobalNormal) Console.PrintStr3("FAILED to create global normal \"", t.globalNormalName, "\"");
}

// --- seasons ---

// A loaded texture changes to the file of the new season: to its spring or
// autumn file only where it has one (otherwise it keeps the file it shows),
// to its normal file in summer always.
void ERenderer::ApplySeasonToTextures() {
  const int32_t season = CurrentSeason();
  for (strTexture& record : m_Records) {
    if (record.season == season) continue;
    // Season 1 is summer. For another season, a variant different from the one asked for means the
    // texture has no file of its own for it.
    if (season != 1 && TextureSeasonVariant(record, season) != season) continue;
    CreateTextureResource(&record);
  }
}

// --- reports ---

void ERenderer::WriteUndefinedTexturesReport() {
  std::FILE* f = OpenReport("UndefinedTextures.txt");
  if (!f) return;
  WriteFileLine(f, "Textures not defined in scripts:");
  WriteFileLine(f, " ");
  for (const strTextureDesc& d : m_TextureDescs)
    if (!d.described) WriteFileLine(f, d.path);
  std::fclose(f);
  // Cleared once the report is written. If the file could not be opened, the request stays set and
  // Update tries again in the next frame.
  ClearRequest(g_Settings.RaportUndefinedTextures, "RaportUndefinedTextures");
}

void ERenderer::WriteDoubleTexturesReport() {
  std::FILE* f = OpenReport("DoubleTextures.txt");
  if (!f) return;
  WriteFileLine(f, "Duplicated textures:");
  WriteFileLine(f, " ");
  // Each entry is compared with those after it, by file name without regard to case, while the
  // full paths are written. Three copies A, B and C give two groups: A with B and C, then B with
  // C. The work grows with the square of the number of textures.
  for (auto a = m_TextureDescs.begin(); a != m_TextureDescs.end(); ++a) {
    bool first = true;
    for (auto b = std::next(a); b != m_TextureDescs.end(); ++b) {
      if (CompareNoCase(a->fileName, b->fileName) != 0) continue;
      if (first) {
        char heading[64];
        std::snprintf(heading, sizeof heading, "%i: Found duplicated texture:", 0);
        WriteFileLine(f, " ");
        WriteFileLine(f, heading);
        WriteFileLine(f, a->path);
        first = false;
      }
      WriteFileLine(f, b->path);
    }
  }
  std::fclose(f);
  ClearRequest(g_Settings.RaportDoubleTextures, "RaportDoubleTextures");
}
