// The effect definitions: the .fx reader, the child resolution, the blend
// check of shared sprite textures and the blood-drop texture lists.
//
// A .fx file is read line by line (at most 256 characters, text keys
// expanded). A line's first word is its key (any case), the rest its value;
// unknown lines are ignored and each line applies when it is read, so a key
// list's count must come before the indexed lines it admits.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "platform/os/files.h"
#include "render/fx.h"
#include "render/renderer.h"

namespace {

constexpr size_t kFXLine = 256;
// The effects' container, spelled as on the disk: the entries a search
// lists are read from it by name, and another spelling cost a look-up of
// the spelling for every file.
constexpr const char* kContainer = "GameFX";

float ToFloat(const char* text) { return static_cast<float>(std::atof(text)); }
int32_t ToInt(const char* text) { return std::atoi(text); }
bool ToBool(const char* text) { return CompareNoCase(text, "true") == 0; }

// Word `index` of a line of at most kFXLine characters, terminated in the
// caller's buffer: the words are read as numbers, and a heap copy of each
// was an allocation for every long one.
using LineText = char[kFXLine + 1];

const char* WordOf(const char* line, int index, LineText& word) {
  GetWordInto(word, line, index);
  return word;
}

float WordFloat(const char* line, int index) {
  LineText word;
  return ToFloat(WordOf(line, index, word));
}

// --- the key table ---

struct BoolKey {
  const char* key;
  bool strFXDef::*field;
};

struct FloatKey {
  const char* key;
  float strFXDef::*field;
  const char* negativeMessage;  // logged with the name for a value below 0
};

struct IntKey {
  const char* key;
  int32_t strFXDef::*field;
};

struct VectorKey {
  const char* key;
  math::Float3 strFXDef::*field;
};

// A key list's count, and the lines that fill an entry below it.
struct CountKey {
  const char* key;
  uint32_t strFXDef::*count;
};

struct IndexedKey {
  const char* key;
  float (strFXDef::*values)[kFXKeys];
  uint32_t strFXDef::*count;
};

struct ChildKey {
  const char* key;
  float (strFXDef::*time)[kFXChildren];
  float (strFXDef::*random)[kFXChildren];
  char (strFXDef::*names)[kFXChildren][kFXNameLength];
  const strFXDef* (strFXDef::*defs)[kFXChildren];
  uint32_t strFXDef::*count;
};

const BoolKey kBoolKeys[] = {
    {"Spinning_Sprite", &strFXDef::Spinning_Sprite},
    {"Spin_Left", &strFXDef::Spin_Left},
    {"Spin_Random", &strFXDef::Spin_Random},
    {"Rotation_From_Parent", &strFXDef::Rotation_From_Parent},
    {"Random_Rotation_On_Start", &strFXDef::Random_Rotation_On_Start},
    {"Move", &strFXDef::Move},
    {"Water_Normal", &strFXDef::Water_Normal},
    {"Distortion_Normal", &strFXDef::Distortion_Normal},
    {"Transparent_As_Treshold", &strFXDef::Transparent_As_Treshold},
    {"Mesh_Is_Water", &strFXDef::Mesh_Is_Water},
    {"Additive", &strFXDef::Additive},
    {"Light_Sprite", &strFXDef::Light_Sprite},
    {"Use_Rotation", &strFXDef::Use_Rotation},
    {"Flat_Rotation", &strFXDef::Flat_Rotation},
    {"Apply_Physics_To_Mesh", &strFXDef::Apply_Physics_To_Mesh},
    {"Animated_Sprite_Texture", &strFXDef::Animated_Sprite_Texture},
    {"Random_Animated_Frame", &strFXDef::Random_Animated_Frame},
    {"HQ_Lighting", &strFXDef::HQ_Lighting},
};

const FloatKey kFloatKeys[] = {
    {"Hurt_Player", &strFXDef::Hurt_Player, "Ujemny hurt_player dla "},
    {"Explosion_Power", &strFXDef::Explosion_Power, "Ujemny explosion_power dla "},
    {"Life_Time", &strFXDef::Life_Time, nullptr},
    {"Life_Time_Rand", &strFXDef::Life_Time_Rand, nullptr},
    {"Gravity", &strFXDef::Gravity, nullptr},
    {"Gravity_Rand", &strFXDef::Gravity_Rand, nullptr},
    {"Grow", &strFXDef::Grow, nullptr},
    {"Grow_Rand", &strFXDef::Grow_Rand, nullptr},
    {"Disappear_Distance", &strFXDef::Disappear_Distance, nullptr},
    {"Spinning_Speed", &strFXDef::Spinning_Speed, nullptr},
    {"Spinning_Speed_Rand", &strFXDef::Spinning_Speed_Rand, nullptr},
    {"Accelerate_After", &strFXDef::Accelerate_After, nullptr},
    {"Accelerate_Coef", &strFXDef::Accelerate_Coef, nullptr},
    {"Accelerate_For", &strFXDef::Accelerate_For, nullptr},
    {"Animated_Sprite_FPS", &strFXDef::Animated_Sprite_FPS, nullptr},
};

const IntKey kIntKeys[] = {
    {"Animated_Sprite_First_Frame", &strFXDef::Animated_Sprite_First_Frame},
    {"Animated_Sprite_Num_Frames", &strFXDef::Animated_Sprite_Num_Frames},
};

const VectorKey kVectorKeys[] = {
    {"Scale", &strFXDef::Scale}, {"Scale_Rand", &strFXDef::Scale_Rand},
    {"Pos", &strFXDef::Pos},     {"Pos_Rand", &strFXDef::Pos_Rand},
    {"Vel", &strFXDef::Vel},     {"Vel_Rand", &strFXDef::Vel_Rand},
};

const CountKey kCountKeys[] = {
    {"dwColor", &strFXDef::dwColor},
    {"dwAlpha", &strFXDef::dwAlpha},
    {"dwAlphaT", &strFXDef::dwAlphaT},
};

const IndexedKey kIndexedKeys[] = {
    {"Alpha", &strFXDef::Alpha, &strFXDef::dwAlpha},
    {"Color_Time", &strFXDef::Color_Time, &strFXDef::dwColor},
    {"Alpha_Time", &strFXDef::Alpha_Time, &strFXDef::dwAlpha},
    {"AlphaT", &strFXDef::AlphaT, &strFXDef::dwAlphaT},
    {"Alpha_TimeT", &strFXDef::Alpha_TimeT, &strFXDef::dwAlphaT},
};

const ChildKey kChildKeys[] = {
    {"After", &strFXDef::m_fAfterDelay, &strFXDef::m_fAfterRand, &strFXDef::m_szAfterName, &strFXDef::m_pAfterDef,
     &strFXDef::m_dwAfter},
    {"Every", &strFXDef::m_fEveryInterval, &strFXDef::m_fEveryRand, &strFXDef::m_szEveryName, &strFXDef::m_pEveryDef,
     &strFXDef::m_dwEvery},
};

struct TypeName {
  const char* value;
  int32_t type;
};

const TypeName kTypeNames[] = {
    {"Sprite", FX_SPRITE}, {"Mesh", FX_MESH}, {"Spark", FX_SPARK}, {"BloodDrop", FX_BLOOD_DROP}};

// The entry of an index line, when the index (word 1) lies below the count
// and within the list; null otherwise.
template <typename T>
T* IndexedEntry(const char* line, T (&list)[kFXKeys], uint32_t count) {
  LineText word;
  const int32_t index = ToInt(WordOf(line, 1, word));
  const bool admitted = index >= 0 && static_cast<uint32_t>(index) < std::min(count, kFXKeys);
  return admitted ? &list[index] : nullptr;
}

// "<time> <name> <random>": the next child of the file, while fewer than 8
// were taken.
void ApplyChildLine(strFXDef& def, const ChildKey& key, const char* value) {
  uint32_t& count = def.*key.count;
  if (count >= kFXChildren) return;
  (def.*key.time)[count] = ToFloat(value);
  GetWordInto((def.*key.names)[count], value, 1);
  (def.*key.random)[count] = WordFloat(value, 2);
  ++count;
}

// What a key names: one entry of one of the tables (no key is in two).
struct LineKey {
  enum Kind { Type, Filename, Colour, Vector, Count, Indexed, Float, Int, Bool, Child } kind;
  const void* entry;  // the table entry, for the table kinds
};

// Keys in any case, looked up by a view of the line's first word (a folded
// copy of the word was an allocation for every line of a long first word)
// among the keys of its length: those few differ mostly in their first
// letter, where a hash folded every letter of the word before one compare.
// That letter is compared first, in place: a call to compare the whole word
// with every key of its length was most of the look-up.
class LineKeyIndex {
 public:
  void Add(std::string_view key, LineKey value) {
    if (key.size() >= m_ByLength.size()) m_ByLength.resize(key.size() + 1);
    m_ByLength[key.size()].push_back({key, FoldLetter(key[0]), value});
  }
  const LineKey* Find(std::string_view word) const {
    if (word.empty() || word.size() >= m_ByLength.size()) return nullptr;
    const char first = FoldLetter(word[0]);
    for (const Entry& entry : m_ByLength[word.size()])
      if (entry.first == first && NoCaseEqual{}(entry.key, word)) return &entry.value;
    return nullptr;
  }

 private:
  // As NoCaseEqual folds: only A..Z.
  static char FoldLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
  struct Entry {
    std::string_view key;
    char first;  // folded
    LineKey value;
  };
  std::vector<std::vector<Entry>> m_ByLength;
};

template <typename Key, size_t N>
void IndexKeys(LineKeyIndex& index, const Key (&table)[N], LineKey::Kind kind) {
  for (const Key& k : table) index.Add(k.key, LineKey{kind, &k});
}

// The line's key by one look-up: a file of thousands of lines asked each
// line for every key of every table in turn.
const LineKey* FindLineKey(const char* line) {
  static const LineKeyIndex index = [] {
    LineKeyIndex keys;
    keys.Add("Type", LineKey{LineKey::Type, nullptr});
    keys.Add("Filename", LineKey{LineKey::Filename, nullptr});
    keys.Add("Color", LineKey{LineKey::Colour, nullptr});
    IndexKeys(keys, kVectorKeys, LineKey::Vector);
    IndexKeys(keys, kCountKeys, LineKey::Count);
    IndexKeys(keys, kIndexedKeys, LineKey::Indexed);
    IndexKeys(keys, kFloatKeys, LineKey::Float);
    IndexKeys(keys, kIntKeys, LineKey::Int);
    IndexKeys(keys, kBoolKeys, LineKey::Bool);
    IndexKeys(keys, kChildKeys, LineKey::Child);
    return keys;
  }();
  return index.Find(LineKeyword(line));
}

void ApplyLine(strFXDef& def, const char* line) {
  const LineKey* key = FindLineKey(line);
  if (!key) return;
  // The value terminated in a buffer of the line's size, which it always fits.
  LineText value;
  const std::string_view view = LineValue(line);
  CopyLeft(value, view.data(), std::min(view.size(), kFXLine));
  switch (key->kind) {
    case LineKey::Type:
      for (const TypeName& t : kTypeNames)
        if (CompareNoCase(value, t.value) == 0) def.dwType = t.type;
      break;
    case LineKey::Filename:
      if (def.dwFiles < kFXMaxFiles) CopyLeft(def.Filename[def.dwFiles++], value, kFXNameLength - 1);
      break;
    case LineKey::Colour:
      if (math::Float3* colour = IndexedEntry(line, def.Color, def.dwColor))
        *colour = {WordFloat(line, 2), WordFloat(line, 3), WordFloat(line, 4)};
      break;
    case LineKey::Vector: {
      const auto& k = *static_cast<const VectorKey*>(key->entry);
      ParseVector3(value, &(def.*k.field));
      break;
    }
    case LineKey::Count: {
      // Each list holds 8 entries, so a larger count is taken as 8.
      const auto& k = *static_cast<const CountKey*>(key->entry);
      def.*k.count = static_cast<uint32_t>(std::clamp(ToInt(value), 0, int32_t{kFXKeys}));
      break;
    }
    case LineKey::Indexed: {
      const auto& k = *static_cast<const IndexedKey*>(key->entry);
      if (float* entry = IndexedEntry(line, def.*k.values, def.*k.count)) *entry = WordFloat(line, 2);
      break;
    }
    case LineKey::Float: {
      const auto& k = *static_cast<const FloatKey*>(key->entry);
      def.*k.field = ToFloat(value);
      if (k.negativeMessage && def.*k.field < 0.0f) Console.PrintStr2(k.negativeMessage, def.szName);
      break;
    }
    case LineKey::Int: {
      const auto& k = *static_cast<const IntKey*>(key->entry);
      def.*k.field = ToInt(value);
      break;
    }
    case LineKey::Bool: {
      const auto& k = *static_cast<const BoolKey*>(key->entry);
      def.*k.field = ToBool(value);
      break;
    }
    case LineKey::Child:
      ApplyChildLine(def, *static_cast<const ChildKey*>(key->entry), value);
      break;
  }
}

// The entry name after its folder, less a three-character extension:
// "data\fx\smoke.fx" gives "smoke".
void SetDefinitionName(strFXDef& def, const char* entry) {
  const char* slash = std::strrchr(entry, '\\');
  const char* base = slash ? slash + 1 : entry;
  size_t length = std::strlen(base);
  if (length > 3) length -= 3;
  CopyLeft(def.szName, base, std::min<size_t>(length, kFXNameLength - 1));
}

const char* BlendLine(const strFXDef& def) { return def.Additive ? "Jako additive w %s" : "Jako normal w %s"; }

void WriteFormatted(std::FILE* f, const char* format, const char* text) {
  char line[kFXNameLength + 64];
  std::snprintf(line, sizeof line, format, text);
  WriteFileLine(f, line);
}

// The first of the slots with that name (any case); null for none.
const strFXDef* FindAmong(const strFXDef* slots, uint32_t count, const char* name) {
  if (!name || !name[0]) return nullptr;
  for (uint32_t i = 0; i < count; ++i)
    if (CompareNoCase(slots[i].szName, name) == 0) return &slots[i];
  return nullptr;
}

bool IsNamedSprite(const strFXDef& def) { return def.dwType == FX_SPRITE && def.szName[0]; }

// Reads one list; false when its file is missing.
bool ReadTextureList(const char* path, FXTextureList& list) {
  list.count = 0;
  // The stream reads through this buffer (declared first, so it outlives the
  // stream): the one it allocates itself was a heap block at every load.
  char buffer[BUFSIZ];
  FilePtr file(os::OpenFile(path, "rt"));
  if (!file) return false;
  std::setvbuf(file.get(), buffer, _IOFBF, sizeof buffer);
  char line[kFXLine + 1];
  while (list.count < FXTextureList::kNames && !std::feof(file.get())) {
    ReadStreamLine(file.get(), line, kFXLine);
    TrimRight(line);
    LineText word;
    const char* first = WordOf(line, 0, word);
    if (!first[0] || std::strcmp(first, "//") == 0) continue;
    CopyLeft(list.names[list.count++], line, FXTextureList::kNameLength - 1);
  }
  return true;
}

}  // namespace

// --- the record ---

strFXDef::strFXDef() { Clear(); }

void strFXDef::Clear() {
  const Orientation align = m_AlignTransform;
  const Orientation orientation = m_Orientation;
  ZeroFill(*this);
  m_AlignTransform = align;
  m_Orientation = orientation;
  Scale = {1.0f, 1.0f, 1.0f};
  for (math::Float3& colour : Color) colour = {1.0f, 1.0f, 1.0f};
  for (float& alpha : Alpha) alpha = 1.0f;
  for (float& alpha : AlphaT) alpha = 1.0f;
  Life_Time = 1.0f;
  Spinning_Speed = 90.0f;
  Animated_Sprite_FPS = 25.0f;
  Animated_Sprite_Num_Frames = 64;
}

// --- loading ---

void CFX::LoadDefinitions() {
  // Clearing all 256 slots at every load cost more than most loads.
  for (uint32_t i = 0; i < m_dwFXCacheWritten; ++i) ZeroFill(m_FXCache[i]);
  m_dwFXCacheWritten = 0;
  if (!FileMgr.StartSearch(kContainer, "data\\fx")) {
    Console.Print("FAILED to start search for actors");
    return;
  }
  do {
    const std::string entry = FileMgr.FoundName();
    ParseDefinitionFile(entry.c_str());
  } while (FileMgr.NextSearch());
  FileMgr.EndSearch();
  // Files fill the cache from its first slot, a nameless one being taken
  // again by the next file, so past the first free slot every slot is still
  // zero from the start of the load and has nothing to resolve; nor does any
  // slot past the written ones have a name to resolve to (a walk of all 256
  // for every child was most of the step).
  for (uint32_t i = 0; i < m_dwFXCacheWritten; ++i) {
    ResolveChildren(m_FXCache[i], m_dwFXCacheWritten);
    if (!m_FXCache[i].szName[0]) break;
  }
  LoadBloodDrops();
}

void CFX::ParseDefinitionFile(const char* name) {
  if (!name || !name[0] || !FileMgr.OpenTextFile(kContainer, name)) return;
  strFXDef* slot = nullptr;
  for (strFXDef& def : m_FXCache)
    if (!def.szName[0]) {
      slot = &def;
      break;
    }
  if (!slot) {
    Console.Print("MAX_FXCACHE exceeded!");
    FileMgr.CloseTextFile();
    return;
  }
  // A slot that a nameless entry filled is free again; nothing of it stays.
  ZeroFill(*slot);
  m_dwFXCacheWritten = std::max(m_dwFXCacheWritten, static_cast<uint32_t>(slot - m_FXCache) + 1);
  SetDefinitionName(*slot, name);
  char line[kFXLine + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kFXLine);
    ApplyLine(*slot, line);
  }
  FileMgr.CloseTextFile();
}

void CFX::ResolveChildEffects() {
  for (strFXDef& def : m_FXCache) ResolveChildren(def, MAX_FXCACHE);
}

void CFX::ResolveChildren(strFXDef& def, uint32_t searched) {
  for (const ChildKey& k : kChildKeys) {
    def.*k.count = 0;
    for (uint32_t i = 0; i < kFXChildren; ++i) {
      const char* name = (def.*k.names)[i];
      (def.*k.defs)[i] = name[0] ? FindAmong(m_FXCache, searched, name) : nullptr;
      if (name[0]) def.*k.count = i + 1;
    }
  }
}

const strFXDef* CFX::FindDefinition(const char* name) const { return FindAmong(m_FXCache, MAX_FXCACHE, name); }

// Sprites are drawn in batches of one texture and one blend, so a texture
// that an additive and a normal sprite share is drawn wrongly for one.
void CFX::WriteFxBugs() const {
  // Opened at the first shared texture: most worlds have none, and making
  // the file only to delete it again cost two folder updates.
  FilePtr file;
  bool failed = false;
  auto write = [&](const char* format, const char* text) {
    if (!file && !failed) {
      file.reset(os::OpenFile("!fx_bugs.txt", "wt"));
      failed = !file;
    }
    if (file) WriteFormatted(file.get(), format, text);
  };
  // The named sprites in cache order, compared pair by pair: a walk of all
  // the slots after each one was 256 steps for each of a world's few sprites.
  const strFXDef* sprites[MAX_FXCACHE];
  uint32_t count = 0;
  for (const strFXDef& def : m_FXCache)
    if (IsNamedSprite(def)) sprites[count++] = &def;
  for (uint32_t a = 0; a < count; ++a) {
    const strFXDef& first = *sprites[a];
    bool headed = false;
    for (uint32_t b = a + 1; b < count; ++b) {
      const strFXDef& other = *sprites[b];
      if (other.Additive == first.Additive || CompareNoCase(other.Filename[0], first.Filename[0]) != 0) continue;
      if (!headed) {
        write("*** tekstura %s uzyta jako Additive i Normal!", first.Filename[0]);
        write(BlendLine(first), first.szName);
        headed = true;
      }
      write(BlendLine(other), other.szName);
    }
  }
  // No bug this time: the list of an earlier load goes. Looked for first: a
  // delete of a missing file costs a failed delete, a search of its folder
  // and another delete, at every load.
  if (!file && !failed && os::FileExists("!fx_bugs.txt")) os::DeleteFile("!fx_bugs.txt");
}

// A missing first list ends the step; the second list is read only after
// the first.
void CFX::LoadBloodDrops() {
  m_BloodDropsOF.count = 0;
  if (ReadTextureList("scripts\\BloodDrops.txt", m_BloodDrops))
    ReadTextureList("scripts\\BloodDropsOF.txt", m_BloodDropsOF);
}

void CFX::PreloadBloodDropTextures() {
  for (uint32_t i = 0; i < FXTextureList::kNames; ++i) {
    if (i < m_BloodDropsOF.count) Renderer.AddTexture(m_BloodDropsOF.names[i], false);
    if (i < m_BloodDrops.count) Renderer.AddTexture(m_BloodDrops.names[i], false);
  }
}
