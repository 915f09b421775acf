// The texture registry: records, handles, loading with its size caps and
// seasonal files, companions, mesh and skinned-mesh users, binding and the
// parameter buffer.
#include "render/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/settings.h"
#include "engine/core/strings.h"
#include "engine/object.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "platform/os/random.h"
#include "render/d3dmain.h"
#include "render/dds_reader.h"
#include "render/shader_slots.h"
#include "world/env.h"

ERenderer Renderer;

namespace {

constexpr const char* kWhiteTexture = "system_white.dds";

// The size is taken from the array type, so a plain pointer cannot be passed; N - 1 keeps one byte
// for the terminator.
template <size_t N>
void CopyName(char (&destination)[N], const std::string& source) {
  CopyLeft(destination, source.c_str(), N - 1);
}

// A texture name's extension is its last four characters (".dds").

// The name with its extension replaced (names of 4 characters or more).
std::string WithExtension(const char* name, const char* extension) {
  std::string s = name;
  // The last four characters go whatever they are, so the name must already carry an extension:
  // "grass.tga" becomes "grass.dds".
  if (s.size() >= 4) s.replace(s.size() - 4, 4, extension);
  return s;
}

// The name without its extension, and the extension alone (for names
// longer than 4 characters; a shorter name is all stem).
std::string WithoutExtension(const char* name) {
  const size_t n = std::strlen(name);
  // "wall.dds" splits into "wall" and ".dds", and the two functions joined give back the original
  // name.
  return n > 4 ? std::string(name, n - 4) : std::string(name);
}
std::string ExtensionOf(const char* name) {
  const size_t n = std::strlen(name);
  return n > 4 ? std::string(name + n - 4) : std::string();
}

bool HasExtension(const std::string& path, const char* extension) {
  return path.size() >= 4 && CompareNoCase(path.c_str() + path.size() - 4, extension) == 0;
}

// The largest texture side a file is loaded at; 0 is no limit.
uint32_t MaxTextureSize(const std::string& path, const strTextureDesc* desc) {
  const uint32_t memoryMB = g_D3DMain.m_nDedicatedMemoryMB;
  const bool fast = g_D3DMain.FastRender;
  uint32_t size = 0;
  // The later rules overwrite this first choice: with 1024 MB and no fast rendering, 1536 is
  // replaced by 1024, and a priority description then raises it to 2048.
  if (memoryMB <= 2096) size = ContainsNoCase(path.c_str(), "es\\vehic") ? 3072 : 1536;
  if (fast) {
    size = ContainsNoCase(path.c_str(), "menu_background") ? 512 : 256;
  } else {
    if (memoryMB < 1536) size = 1024;
    if (desc && desc->priority) size = 2048;
  }
  // The multiplication comes last so that it applies to whichever cap was chosen: 256 becomes 768
  // in fast rendering, 1024 becomes 2048 otherwise, and 0 stays unlimited.
  if (ContainsNoCase(path.c_str(), "es\\misc\\")) size *= fast ? 3 : 2;
  return size;
}

const char* PathOfVariant(const strTexture& record, int32_t variant) {
  // The numbers are those returned by TextureSeasonVariant, which picks 0 or 2 only when that path
  // is filled in.
  return variant == 0 ? record.springPath : variant == 2 ? record.autumnPath : record.path;
}

// The path of a seasonal file when it exists, else empty.
std::string SeasonalPath(const std::string& path, const char* infix) {
  if (path.size() <= 4) return {};
  std::string seasonal = path;
  // The infix goes in front of the extension: "grass.dds" becomes "grass_spring.dds".
  seasonal.insert(path.size() - 4, infix);
  return FileExists(seasonal.c_str()) ? seasonal : std::string();
}

void ApplyTextureDescription(strTexture& record, strTextureDesc& desc) {
  // The record keeps a pointer to the description, so the description must outlive it.
  record.desc = &desc;
  // The flags are copied, so a later change to the description's flags does not reach this record
  // by itself.
  record.flags = desc.flags;
  record.detailDensity = desc.detailDensity;
  record.detailAsNormal = desc.detailAsNormal;
  // An animated texture has at least one extra frame; frameCount leaves out the texture's own
  // image.
  record.animated = !desc.frames.empty();
  record.frameCount = static_cast<int32_t>(desc.frames.size());
  record.frameTime = desc.animationSpeed;
  record.animationOn = true;
}

// A described texture without a metal map and without a metalness value is
// drawn with metalness 0.
void DefaultMetalness(strTexture& record) {
  // Must run after the metal map has been looked for and before CreateTextureParams, which copies
  // the flags into the GPU buffer.
  if (record.metal || !record.desc || record.desc->flags.metalnessPresent) return;
  // Written to the description as well as to the record, so a record made from it later starts
  // with the same value.
  record.desc->flags.metalnessPresent = true;
  record.desc->flags.metalness = 0.0f;
  record.flags.metalnessPresent = true;
  record.flags.metalness = 0.0f;
}

void ReadTextureSize(strTexture& record) {
  gpu::Resource* resource = nullptr;
  // The view must not be null here. GetResource adds a reference, which the Release at the end
  // gives back.
  record.view->GetResource(&resource);
  if (!resource) return;
  switch (resource->Dimension()) {
    case gpu::ResourceDimension::Texture1D: {
      gpu::Texture1DDesc d;
      static_cast<gpu::Texture1D*>(resource)->GetDesc(&d);
      record.width = d.width;
      record.height = 1;
      break;
    }
    case gpu::ResourceDimension::Texture2D: {
      gpu::Texture2DDesc d;
      // The size is that of the resource as created, which can be smaller than the file's image
      // when a size cap applied.
      static_cast<gpu::Texture2D*>(resource)->GetDesc(&d);
      record.width = d.width;
      record.height = d.height;
      break;
    }
    case gpu::ResourceDimension::Texture3D: {
      gpu::Texture3DDesc d;
      static_cast<gpu::Texture3D*>(resource)->GetDesc(&d);
      record.width = d.width;
      record.height = d.height;
      break;
    }
    case gpu::ResourceDimension::Buffer:
      break;
  }
  resource->Release();
}

struct NamedResult {
  HRESULT code;
  const char* name;
};
constexpr NamedResult kResultNames[] = {
    {D3D11_ERROR_FILE_NOT_FOUND, "D3D11_ERROR_FILE_NOT_FOUND"},
    {D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS, "D3D11_ERROR_TOO_MANY_UNIQUE_STATE_OBJECTS"},
    {D3D11_ERROR_TOO_MANY_UNIQUE_VIEW_OBJECTS, "D3D11_ERROR_TOO_MANY_UNIQUE_VIEW_OBJECTS"},
    {D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD,
     "D3D11_ERROR_DEFERRED_CONTEXT_MAP_WITHOUT_INITIAL_DISCARD"},
    {DXGI_ERROR_INVALID_CALL, "DXGI_ERROR_INVALID_CALL"},
    {DXGI_ERROR_WAS_STILL_DRAWING, "DXGI_ERROR_WAS_STILL_DRAWING"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {S_FALSE, "S_FALSE"},
    {S_OK, "S_OK"},
    {DXGI_ERROR_ACCESS_DENIED, "DXGI_ERROR_ACCESS_DENIED"},
    {DXGI_ERROR_ACCESS_LOST, "DXGI_ERROR_ACCESS_LOST"},
    {DXGI_ERROR_CANNOT_PROTECT_CONTENT, "DXGI_ERROR_CANNOT_PROTECT_CONTENT"},
    {DXGI_ERROR_DEVICE_HUNG, "DXGI_ERROR_DEVICE_HUNG"},
    {DXGI_ERROR_DEVICE_REMOVED, "DXGI_ERROR_DEVICE_REMOVED"},
    {DXGI_ERROR_DEVICE_RESET, "DXGI_ERROR_DEVICE_RESET"},
    {DXGI_ERROR_DRIVER_INTERNAL_ERROR, "DXGI_ERROR_DRIVER_INTERNAL_ERROR"},
    {DXGI_ERROR_FRAME_STATISTICS_DISJOINT, "DXGI_ERROR_FRAME_STATISTICS_DISJOINT"},
    {DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE, "DXGI_ERROR_GRAPHICS_VIDPN_SOURCE_IN_USE"},
    {DXGI_ERROR_MORE_DATA, "DXGI_ERROR_MORE_DATA"},
    {DXGI_ERROR_NAME_ALREADY_EXISTS, "DXGI_ERROR_NAME_ALREADY_EXISTS"},
    {DXGI_ERROR_NONEXCLUSIVE, "DXGI_ERROR_NONEXCLUSIVE"},
    {DXGI_ERROR_NOT_CURRENTLY_AVAILABLE, "DXGI_ERROR_NOT_CURRENTLY_AVAILABLE"},
    {DXGI_ERROR_NOT_FOUND, "DXGI_ERROR_NOT_FOUND"},
    {DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED, "DXGI_ERROR_REMOTE_CLIENT_DISCONNECTED"},
    {DXGI_ERROR_REMOTE_OUTOFMEMORY, "DXGI_ERROR_REMOTE_OUTOFMEMORY"},
    {DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE, "DXGI_ERROR_RESTRICT_TO_OUTPUT_STALE"},
    {DXGI_ERROR_SDK_COMPONENT_MISSING, "DXGI_ERROR_SDK_COMPONENT_MISSING"},
    {DXGI_ERROR_SESSION_DISCONNECTED, "DXGI_ERROR_SESSION_DISCONNECTED"},
    {DXGI_ERROR_UNSUPPORTED, "DXGI_ERROR_UNSUPPORTED"},
    {DXGI_ERROR_WAIT_TIMEOUT, "DXGI_ERROR_WAIT_TIMEOUT"},
};

}  // namespace

// Two months make a season, counted from 0: months 0 and 1 give 0, months 4 and 5 give 2.
int32_t CurrentSeason() { return static_cast<int32_t>(Env.m_dwMonth / 2); }

int32_t TextureSeasonVariant(const strTexture& record, int32_t season) {
  if (season == 0 && record.springPath[0]) return 0;
  if (season == 2 && record.autumnPath[0]) return 2;
  // Variant 1 is the ordinary file, used in the remaining seasons and when the seasonal file does
  // not exist.
  return 1;
}

std::string TextureFileName(const char* name) {
  if (!name) return {};
  std::string bare = FileNameFromPath(name);
  if (bare.size() > 3) {
    const char* ext = bare.c_str() + bare.size() - 3;
    // A name ending in "tga" or "dds" is kept; another ending of three characters is overwritten,
    // so "grass.png" becomes "grass.dds".
    if (CompareNoCase(ext, "tga") != 0 && CompareNoCase(ext, "dds") != 0) bare.replace(bare.size() - 3, 3, "dds");
  }
  return bare;
}

void LogD3DError(HRESULT result, bool nested) {
  const char* prefix = nested ? "  Further error code: " : "Error code: ";
  const auto* named = std::find_if(std::begin(kResultNames), std::end(kResultNames),
                                   [result](const NamedResult& n) { return n.code == result; });
  if (named == std::end(kResultNames)) {
    Console.PrintStrFloat("Error code unknown: ", static_cast<float>(result));
    return;
  }
  Console.PrintStr2(prefix, named->name);
  // The device is asked once why it was removed. The nested flag stops the recursion if that
  // answer is again DEVICE_REMOVED.
  if (result == DXGI_ERROR_DEVICE_REMOVED && !nested && g_D3DMain.g_pd3dDevice)
    LogD3DError(g_D3DMain.g_pd3dDevice->GetDeviceRemovedReason(), true);
}

void BindShaderResource(gpu::DeviceContext* context, uint32_t slot, gpu::ShaderResourceView* view) {
  // A null view leaves the slot as it is, so a texture that failed to load does not unbind the one
  // before it.
  if (context && view) context->SetShaderResources(gpu::Stage::Pixel, slot, 1, &view);
}

// --- start-up and release ---

void ERenderer::Init() { IndexTextures(); }

void ERenderer::ReleaseTextures() { ReleaseAllTextures(); }

// --- the table ---

int32_t ERenderer::FreeSlot() const {
  // The search starts at 1 because 0 is the handle for no texture and is also this function's
  // answer for a full table.
  for (int32_t slot = 1; slot < MAX_TEXTURES; ++slot)
    if (!m_Slots[slot]) return slot;
  return 0;
}

strTexture* ERenderer::GetTexture(int32_t handle) const {
  // Handle 0 is in range but gives null, because new records are placed in slots from 1 upwards.
  return handle >= 0 && handle < MAX_TEXTURES ? m_Slots[handle] : nullptr;
}

strTexture* ERenderer::FindTexture(const char* name) {
  if (!name || std::strlen(name) < 4) return nullptr;
  // Records keep a lookup name ending in ".tga", so a request for "grass.dds" and one for
  // "grass.tga" find the same record.
  const std::string lookup = WithExtension(name, ".tga");
  for (strTexture& record : m_Records)
    if (record.name[0] == name[0] && CompareNoCase(record.lookupName, lookup.c_str()) == 0) return &record;
  return nullptr;
}

bool ERenderer::GetTextureSize(int32_t handle, uint32_t* width, uint32_t* height) const {
  const strTexture* record = GetTexture(handle);
  // The outputs are left untouched when the handle has no record; either pointer may be null if
  // that side is not wanted.
  if (!record) return false;
  if (width) *width = record->width;
  if (height) *height = record->height;
  return true;
}

FailedTextureLookups::Entry& FailedTextureLookups::SlotOf(const std::string& key) const {
  // A key has exactly one possible entry. Two keys that share it overwrite each other, which costs
  // a repeated search and gives no wrong answer, since Find compares the full key.
  return m_Entries[std::hash<std::string>{}(key) % kSlots];
}

const FailedTextureLookups::Entry* FailedTextureLookups::Find(const std::string& key) const {
  const Entry& entry = SlotOf(key);
  // Cleared entries hold an empty key, so an empty key must be refused or it would match one of
  // them.
  return !key.empty() && key == entry.key ? &entry : nullptr;
}

void FailedTextureLookups::Remember(const std::string& key, const std::string& path, bool exists) {
  Entry& entry = SlotOf(key);
  // Names that would not fit are not remembered: a shortened key would not match its request, and
  // a shortened path would name another file.
  if (key.empty() || key.size() >= sizeof entry.key || path.size() >= sizeof entry.path) return;
  CopyName(entry.key, key);
  CopyName(entry.path, path);
  entry.exists = exists;
}

void FailedTextureLookups::clear() {
  // Emptying the key is enough, because Find does not look at the rest of an entry whose key
  // differs.
  for (size_t i = 0; i < kSlots; ++i) m_Entries[i].key[0] = 0;
}

// A texture whose file is refused takes no slot: the white texture stands in
// for it, and a missing white texture gives none. (A nameless record left in
// a slot is found by no later request, so every request of the missing file
// would take one more slot until the table refuses every new texture.)
strTexture* ERenderer::LoadWhiteInstead(const char* requested) {
  LogErrorf("Missing texture: %s, replacing with system_white.dds", requested);
  // Ends the recursion: if the white texture's own file is refused, LoadNewTexture comes back here
  // with that name and gets null.
  if (CompareNoCase(requested, kWhiteTexture) == 0) return nullptr;
  // The program folder is current since the missing texture's load: asking
  // again cost a system call for every missing texture.
  if (strTexture* white = FindTexture(kWhiteTexture)) return white;
  return LoadNewTexture(kWhiteTexture, true);
}

strTexture* ERenderer::LoadTexture(const char* name, bool loadCompanions) {
  if (!name) return nullptr;
  const std::string bare = TextureFileName(WithExtension(name, ".dds").c_str());
  // A texture already loaded is returned as it is; loadCompanions has no effect on it.
  if (strTexture* loaded = FindTexture(bare.c_str())) return loaded;

  // Texture paths are relative to the program folder. It is nearly always
  // current already: asking costs one call, changing it a walk of its path.
  const std::string& programFolder = os::ProgramFolder();
  if (os::GetCurrentDirectory() != programFolder) os::SetCurrentDirectory(programFolder);
  return LoadNewTexture(bare, loadCompanions);
}

strTexture* ERenderer::LoadNewTexture(const std::string& bare, bool loadCompanions) {
  // The slot is found before the file is looked for, but it is taken only once the file is
  // accepted, so a refused file leaves the table unchanged.
  const int32_t slot = FreeSlot();
  if (slot == 0) {
    Console.Print("MAX_TEXTURES hit!");
    return nullptr;
  }
  if (g_Settings.raporttextures) {
    const std::string line = "texture " + bare;
    LogError(line.c_str(), "!textures.txt");
  }

  const std::string key = NoCaseKey(bare.c_str());
  strTextureDesc* desc = nullptr;
  std::string path;
  bool exists = false;
  // A remembered failure saves both the description search and the disk check. The answer holds
  // until ReleaseAllTextures clears it, so a file added meanwhile is not noticed.
  if (const FailedTextureLookups::Entry* failed = m_FailedLookups.Find(key)) {
    path = failed->path;
    exists = failed->exists;
  } else {
    desc = FindTextureDescription(bare.c_str());
    // Without a description the bare name is the path, relative to the program folder that
    // LoadTexture made current.
    path = desc ? desc->path : bare;
    exists = FileExists(path.c_str());
  }
  // A remembered failure is refused again here, since it was stored as missing or with an unusable
  // extension; it therefore does not reach the code below with its null description.
  if (!exists || (!HasExtension(path, ".tga") && !HasExtension(path, ".dds"))) {
    m_FailedLookups.Remember(key, path, exists);
    LogError(path.c_str());
    LogError(exists ? "Bad Format!" : "Texture does not exist!");
    return LoadWhiteInstead(bare.c_str());
  }

  // m_Slots, the companions and the frame lists hold raw pointers to records, so the container
  // must not move its elements when one is added.
  strTexture& record = m_Records.emplace_front();
  record.slot = slot;
  m_Slots[slot] = &record;
  if (desc)
    ApplyTextureDescription(record, *desc);
  else
    LogErrorf("Missing texture path for %s", bare.c_str());
  CopyName(record.path, path);
  // Both seasonal paths must be filled before CreateTextureResource, which chooses among the three
  // paths.
  CopyName(record.springPath, SeasonalPath(path, "_spring"));
  CopyName(record.autumnPath, SeasonalPath(path, "_autumn"));

  CreateTextureResource(&record);

  if (g_Settings.extractusedtextures && !ContainsNoCase(path.c_str(), "misc")) {
    os::CreateDirectory("!textures");
    os::CopyFile(path, "!textures\\" + WithoutExtension(bare.c_str()) + ExtensionOf(path.c_str()), false);
  }
  // The names must be set before the companions are loaded, as their file names are built from
  // record.name.
  CopyName(record.name, bare);
  CopyName(record.lookupName, WithExtension(bare.c_str(), ".tga"));

  // Companions are loaded with loadCompanions false, so this goes one level deep and a normal map
  // does not look for its own.
  if (loadCompanions && desc) {
    LoadNormalCompanion(&record);
    LoadMetalCompanion(&record);
  }
  // The record is returned even if its view could not be created; it keeps its slot, and binding
  // it then changes nothing.
  return &record;
}

void ERenderer::CreateTextureResource(strTexture* record) {
  if (!record) return;
  const uint32_t maxSize = MaxTextureSize(record->path, record->desc);
  // The variant is chosen from today's season at each call, and the view is replaced, so calling
  // this again reloads the texture for a new season.
  record->season = TextureSeasonVariant(*record, CurrentSeason());
  const char* file = PathOfVariant(*record, record->season);
  SafeRelease(&record->view);
  const HRESULT hr = LoadDDSTexture(g_D3DMain.g_pd3dDevice, ToWide(file).c_str(), maxSize, &record->view);
  if (FAILED(hr)) {
    // The record stays usable without a view, with the width and height it had before the call.
    record->view = nullptr;
    Console.PrintStr2("Failed to create texture ", file);
    LogD3DError(hr, false);
    return;
  }
  ReadTextureSize(*record);
}

void ERenderer::CreateTextureParams(strTexture* record) {
  if (!record || !g_D3DMain.g_pd3dDevice) return;
  const TextureDrawFlags& f = record->flags;
  CBTextureParamsData data{};
  data.metalnessPresent = f.metalnessPresent ? 1 : 0;
  // An absent value is sent as 0 beside a cleared present flag, so the shader can tell it from a
  // metalness set to 0.
  data.metalness = f.metalnessPresent ? f.metalness : 0.0f;
  data.glossinessPresent = f.glossinessPresent ? 1 : 0;
  data.glossiness = f.glossinessPresent ? f.glossiness : 0.0f;
  data.detailDensity = record->detailDensity;
  data.detailPresent = record->desc && record->desc->detailMap[0] ? 1 : 0;
  data.normalDensity = record->desc ? record->desc->normalDensity : 0.0f;
  data.transparent = f.transparent ? 1 : 0;
  std::copy(std::begin(f.tessellation), std::end(f.tessellation), data.tessellation);

  // The buffer is made anew with the current flags instead of being updated, so a change to the
  // flags reaches the shader only after another call.
  SafeRelease(&record->params);
  gpu::BufferDesc desc;
  desc.byteWidth = sizeof data;
  desc.usage = gpu::Usage::Default;
  desc.bindFlags = gpu::BIND_CONSTANT_BUFFER;
  gpu::SubresourceData initial;
  initial.sysMem = &data;
  const HRESULT hr = g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, &initial, &record->params);
  if (SUCCEEDED(hr)) return;
  record->params = nullptr;
  Console.PrintStr2("FAILED to create CBTextureParams for ", record->name);
  if (hr == E_OUTOFMEMORY)
    Console.Print("  E_OUTOFMEMORY!");
  else
    LogD3DError(hr, false);
}

int32_t ERenderer::AddTexture(const char* name, bool loadCompanions) {
  // An empty name gives handle 0 quietly. A name whose file is missing gives the white texture's
  // handle if that can be loaded.
  if (!name || !*name) return 0;
  strTexture* record = LoadTexture(name, loadCompanions);
  if (!record) return 0;
  // Done on each request, including one for a texture already loaded, so the buffer follows the
  // record's current flags.
  CreateTextureParams(record);
  return record->slot;
}

// --- companions ---

strTexture* ERenderer::LoadCompanion(const char* name) {
  strTexture* companion = LoadTexture(name, false);
  if (companion) companion->flags.doNotRender = true;
  return companion;
}

// Companions that are not named by a description are loaded only when a
// file of that name was indexed.
strTexture* ERenderer::LoadDescribedCompanion(const std::string& name) {
  return FindTextureDescription(name.c_str()) ? LoadCompanion(name.c_str()) : nullptr;
}

// The description's normal map, else "<name>_normal" when it is described.
// The description lookup ignores the extension, so one candidate name
// stands for the ".dds" and ".tga" spellings.
void ERenderer::LoadNormalCompanion(strTexture* record) {
  if (record->normal) return;
  // A normal map named by the description settles the matter: the "_normal" name is not tried even
  // if that map fails to load.
  if (record->desc && record->desc->normalMap[0]) {
    record->normal = LoadCompanion(record->desc->normalMap);
    return;
  }
  // For "wall.dds" the name looked up is "wall_normal.dds".
  record->normal = LoadDescribedCompanion(WithoutExtension(record->name) + "_normal" + ExtensionOf(record->name));
}

void ERenderer::LoadMetalCompanion(strTexture* record) {
  if (!record->metal)
    record->metal = LoadDescribedCompanion(WithoutExtension(record->name) + "_metal" + ExtensionOf(record->name));
}

// What the first registration of a described texture by a mesh loads:
// normal, metal and detail maps; for static meshes also the dirt and colour
// maps and the animation frames with their normal maps.
void ERenderer::LoadMeshCompanions(strTexture* record, bool staticMesh) {
  // The record must have a description, which is read below without a check; both callers return
  // earlier when there is none.
  LoadNormalCompanion(record);
  LoadMetalCompanion(record);
  if (!record->detail && record->desc->detailMap[0]) record->detail = LoadCompanion(record->desc->detailMap);
  // Skinned meshes stop here, so an animated texture first registered by one gets no frames from
  // this call.
  if (!staticMesh) return;
  record->dirt = LoadDescribedCompanion(WithoutExtension(record->name) + "_dirty.dds");
  record->color = LoadDescribedCompanion(WithoutExtension(record->name) + "_color.dds");
  if (!record->animated) return;
  const std::vector<std::string>& frames = record->desc->frames;
  for (size_t k = 0; k < frames.size(); ++k) {
    strTexture* frame = LoadTexture(frames[k].c_str(), false);
    // A frame that could not be loaded is stored as null to keep the numbering, and
    // BindMaterialTextures tests for it.
    record->frames[k] = frame;
    if (frame) LoadNormalCompanion(frame);
  }
  record->animationOn = true;
}

// --- mesh users ---

// A loaded texture with n substitutes is replaced with chance (n - 1) / n:
// by the forced substitute while one is forced, else by one of its list.
const char* ERenderer::ChooseSubstitute(const char* bareName, bool allowForcing) {
  const TextureSubstitute* substitutes = FindTextureSubstitute(bareName);
  // The first request for a name gets the original, because a texture not yet loaded is not
  // replaced.
  if (!FindTexture(bareName) || !substitutes || substitutes->count == 0) return bareName;
  // With 4 substitutes the original stays in 1 case of 4 and each substitute comes up in 3 of 16;
  // with one substitute the remainder is 0 and the original is kept.
  if (static_cast<uint32_t>(os::rand()) % substitutes->count == 0) return bareName;
  if (allowForcing && m_bForceSubstitute) return m_szForcedSubstitute;
  const char* chosen = substitutes->substitutes[static_cast<uint32_t>(os::rand()) % substitutes->count];
  CopyLeft(m_szLastSubstitute, chosen, sizeof m_szLastSubstitute - 1);
  // The result points into the caller's string, the forced name or the substitute table, so it
  // must be used while bareName is still alive.
  return chosen;
}

int32_t ERenderer::AddMeshTexture(const char* name, StrObject* object, uint32_t subset) {
  if (!name || !*name) return 0;
  const std::string bare = TextureFileName(name);
  strTexture* record = LoadTexture(ChooseSubstitute(bare.c_str(), true), false);
  if (!record) return 0;
  // Must be read before the new user is added, as it tells whether this is the first one and the
  // companions still have to be loaded.
  const bool hadUsers = !record->meshUsers.empty() || !record->skinUsers.empty();
  // The list is not searched for duplicates, so an object that registers the same subset twice is
  // held twice.
  record->meshUsers.push_front({object, object ? object->pStrMesh : nullptr, subset});
  // Later users share what the first one loaded. A texture without a description gets neither
  // companions nor a parameter buffer here.
  if (hadUsers || !record->desc) return record->slot;
  LoadMeshCompanions(record, true);
  DefaultMetalness(*record);
  CreateTextureParams(record);
  return record->slot;
}

int32_t ERenderer::AddSkinMeshTexture(const char* name, ESkinMesh* mesh, StrObject* object, int32_t part) {
  if (!name || !*name) return 0;
  const std::string bare = TextureFileName(name);
  // Skinned meshes take part in the random choice, but a forced substitute is not applied to them.
  strTexture* record = LoadTexture(ChooseSubstitute(bare.c_str(), false), false);
  if (!record) {
    Console.Print("CreateTexture failed");
    return 0;
  }
  for (const TextureSkinUser& user : record->skinUsers)
    if (user.mesh == mesh && user.part == part) return record->slot;
  const bool hadUsers = !record->meshUsers.empty() || !record->skinUsers.empty();
  // Reported only: the part is registered without an object, and RemoveSkinMeshFromTextures still
  // finds it by its mesh.
  if (!object) Console.Print("No skinmesh m_hObject!");
  record->skinUsers.push_front({object, mesh, part});
  if (hadUsers || !record->desc) return record->slot;
  LoadMeshCompanions(record, false);
  DefaultMetalness(*record);
  CreateTextureParams(record);
  return record->slot;
}

void ERenderer::RemoveObjectFromTextures(const StrObject* object) {
  // Users may have been registered with a null object, and without this check a null argument
  // would remove all of them.
  if (!object) return;
  for (strTexture& record : m_Records)
    record.meshUsers.remove_if([object](const TextureMeshUser& user) { return user.object == object; });
}

void ERenderer::RemoveSkinMeshFromTextures(const ESkinMesh* mesh) {
  for (strTexture& record : m_Records)
    record.skinUsers.remove_if([mesh](const TextureSkinUser& user) { return user.mesh == mesh; });
}

void ERenderer::SetTextureSubstitute(const char* name) {
  // A null or empty name switches forcing off and clears the stored name.
  m_bForceSubstitute = name && *name;
  CopyLeft(m_szForcedSubstitute, m_bForceSubstitute ? name : "", sizeof m_szForcedSubstitute - 1);
}

// --- binding ---

void ERenderer::BindTexture(gpu::DeviceContext* context, uint32_t slot, int32_t handle) {
  const strTexture* record = GetTexture(handle);
  // An unknown handle, 0 included, is printed and the slot keeps its previous texture.
  if (!record) {
    Console.PrintStrInt("Cannot find texture ", handle);
    return;
  }
  BindTextureRecord(context, slot, record);
}

void ERenderer::BindTextureRecord(gpu::DeviceContext* context, uint32_t slot, const strTexture* record) {
  if (record) BindShaderResource(context, slot, record->view);
}

void ERenderer::BindCollectedViews(gpu::DeviceContext* context, uint32_t count, bool domainStage) {
  if (!context) return;
  // The count is cut to the array's size. Entries that are null unbind their slots, unlike
  // BindShaderResource, which skips a null view.
  count = std::min<uint32_t>(count, kCollectedViews);
  context->SetShaderResources(gpu::Stage::Pixel, 0, count, m_CollectedViews);
  if (domainStage) context->SetShaderResources(gpu::Stage::Domain, 0, count, m_CollectedViews);
}

void ERenderer::BindMaterialTextures(gpu::DeviceContext* context, strTexture* record, bool withNormalAndMetal,
                                     bool collectOnly) {
  if (!record) return;
  // Clears the entries this function may fill, so a map this material lacks is not taken over from
  // the previous one.
  if (collectOnly) std::fill_n(m_CollectedViews, 3, nullptr);
  auto set = [&](uint32_t slot, gpu::ShaderResourceView* view) {
    // A missing view leaves the slot or the collected entry as it was.
    if (!view) return;
    if (collectOnly)
      m_CollectedViews[slot] = view;
    else
      BindShaderResource(context, slot, view);
  };
  // With DrawTextures off every colour is the plain white texture.
  auto setColor = [&](gpu::ShaderResourceView* view) {
    set(kTextureSlotDiffuse, g_Settings.DrawTextures ? view : (m_pWhite ? m_pWhite->view : nullptr));
  };
  // A missing normal map is reported once; the colour stands in for it
  // unless the texture is additive.
  auto setNormal = [&](const strTexture* normal, gpu::ShaderResourceView* colorSource) {
    if (normal) {
      set(kTextureSlotNormal, normal->view);
      return;
    }
    if (record->flags.additive) return;
    if (!record->missingNormalLogged) {
      Console.PrintStr2(record->name, " - brak normala!");
      record->missingNormalLogged = true;
    }
    set(kTextureSlotNormal, colorSource);
  };

  if (record->animated && record->animationOn) {
    // The clock advances here, so the animation of a texture that is not being bound stands still.
    record->frameTimer += m_fFrameTime;
    // At most one frame is advanced per call and the remainder is dropped: with a frame time of
    // 0.04 and a speed of 0.1 the step comes on the third call, at 0.12.
    if (record->frameTimer > record->frameTime) {
      record->frameTimer = 0.0f;
      // Frame 0 is the texture's own image and 1 to frameCount are the extra ones, so three extra
      // frames run 0, 1, 2, 3, 0.
      if (++record->frame > record->frameCount) record->frame = 0;
    }
  }
  // animationOn is not tested here, so a stopped animation keeps showing the frame it stopped on.
  if (record->animated && record->frame > 0) {
    const strTexture* frame = record->frames[record->frame - 1];
    // A frame that failed to load binds nothing, and the previous texture stays in place until the
    // animation moves on.
    if (!frame) return;
    setColor(frame->view);
    if (withNormalAndMetal) setNormal(frame->normal, frame->view);
    return;
  }
  // The override replaces the image of textures that are not animated; an animated one shows its
  // own.
  gpu::ShaderResourceView* own = record->animated || !record->overrideView ? record->view : record->overrideView;
  setColor(own);
  if (!withNormalAndMetal) return;
  setNormal(record->normal, own);
  if (record->metal)
    set(kTextureSlotMetal, record->metal->view);
  else if (!record->animated && !record->flags.additive)
    set(kTextureSlotMetal, record->view);
}

// --- release ---

void ERenderer::ReleaseAllTextures() {
  for (strTexture& record : m_Records) {
    // The GPU objects are released before the list is cleared, while the records still hold the
    // pointers to them.
    SafeRelease(&record.params);
    SafeRelease(&record.view);
  }
  m_Records.clear();
  // Handles given out earlier now lead to null in GetTexture until their slots are filled again.
  std::fill(std::begin(m_Slots), std::end(m_Slots), nullptr);
  m_FailedLookups.clear();
  ForgetKeptRecords();
}

// Every record pointer and view the renderer holds, so none outlives the
// records.
void ERenderer::ForgetKeptRecords() {
  // The records are already gone at this point, so the pointers are only set to null and not
  // followed. A new member that keeps a record has to be added to this list.
  for (strTexture** kept : {&m_pWhite, &m_pDissolve, &m_pNoiseGray, &m_pDirty, &m_pFertilizerNoise, &m_pClouds,
                            &m_pNoise, &m_pSkyClouds, &m_pWaterNormal, &m_pWaterFoam,
                            &m_TerrainTextures.pGlobalTexture, &m_TerrainTextures.pGlobalNormal})
    *kept = nullptr;
  std::fill(std::begin(m_CollectedViews), std::end(m_CollectedViews), nullptr);
  ClearTextureLists();
}
