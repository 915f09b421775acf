/*
 * Collects a description for every .dds file found below the current folder, fills it in from
 * scripts, and separately keeps the lists of textures that may stand in for another. The folder
 * walk has to finish before the scripts are read, because a script can only change a description
 * that already exists. Both kinds of entry sit in linked lists with the newest in front, and
 * look-ups ignore case and the last four characters of the name. Pointers handed out by the
 * look-ups stay good while entries are added, and end when the list is freed.
 */
#include "render/texture_descs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "platform/os/files.h"
#include "render/renderer.h"

namespace {

constexpr const char* kDataContainer = "GameData";
constexpr size_t kMaxIndexedFolder = 768;
constexpr size_t kScriptLine = 1024;

std::list<TextureSubstitute> g_Substitutes;  // newest first

// N is the size of the destination array; the limit of N - 1 leaves a byte for the terminator. A
// null source counts as empty text.
template <size_t N>
void CopyName(char (&destination)[N], const char* source) {
  CopyLeft(destination, source ? source : "", N - 1);
}

// The name without its last four characters (its extension), or the name
// itself when it is no longer than that.
std::string WithoutExtension(const char* name) {
  const size_t length = std::strlen(name);
  return length > 4 ? std::string(name, length - 4) : std::string(name);
}

// The length test comes first so that the subtraction cannot point before the start of a short
// text.
bool EndsWithNoCase(const char* text, const char* ending) {
  const size_t length = std::strlen(text), n = std::strlen(ending);
  return length >= n && CompareNoCase(text + length - n, ending) == 0;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Text that is no number reads as 0, as atof gives it.
float ValueFloat(const char* line) { return static_cast<float>(std::atof(GetLineValue(line).c_str())); }

// Names starting "T_" and a material word draw at a larger size.
bool HasPriorityName(const char* key) {
  static const char* const kWords[] = {"elem", "wood", "roof", "meta", "airb", "bric", "bitu"};
  // At least six characters are needed, so "T_wood" is the shortest kind of match. The first
  // letter may be of either case but the material word must be lower case: "t_wood_old" matches,
  // "T_Wood" does not.
  if (std::strlen(key) <= 5 || (key[0] != 'T' && key[0] != 't') || key[1] != '_') return false;
  return std::any_of(std::begin(kWords), std::end(kWords),
                     [key](const char* word) { return std::strncmp(key + 2, word, 4) == 0; });
}

// Applies one line of a description script to the selected description.
void ApplyDescriptionLine(strTextureDesc& d, const char* line) {
  struct Switch {
    const char* keyword;
    bool* field;
  };
  // Built on each call because it holds addresses inside this one description. The keyword alone
  // sets the switch and its value is not read, so a script cannot turn one off again.
  const Switch switches[] = {
      {"ray_of_light", &d.flags.rayOfLight},         {"rotate_to_camera", &d.flags.rotateToCamera},
      {"rotate_to_camera_M", &d.flags.rotateToCameraM}, {"priority", &d.priority},
      {"fbiam", &d.flags.fbiam},                     {"detail_as_normal", &d.detailAsNormal},
      {"transparent", &d.flags.transparent},         {"translucent", &d.flags.translucent},
      {"additive", &d.flags.additive},               {"2sided", &d.flags.twoSided},
      {"2_sided", &d.flags.twoSided},                {"do_not_render", &d.flags.doNotRender},
      {"do_not_cast_shadow", &d.flags.doNotCastShadow},
  };
  for (const Switch& s : switches)
    if (IsKeyword(line, s.keyword)) {
      *s.field = true;
      return;
    }
  if (IsKeyword(line, "animation_frame")) {
    // Frames are kept in script order; those past the limit are dropped, and a name is cut to 127
    // characters.
    if (d.frames.size() < kMaxAnimationFrames) d.frames.push_back(GetLineValue(line).substr(0, 127));
  } else if (IsKeyword(line, "animation_speed")) {
    d.animationSpeed = ValueFloat(line);
  } else if (IsKeyword(line, "appear_distance")) {
    d.flags.appearDistance = ValueFloat(line);
  } else if (IsKeyword(line, "normal")) {
    CopyName(d.normalMap, GetLineValue(line).c_str());
  } else if (IsKeyword(line, "bTessellate")) {
    // Replaces all three defaults that the constructor set.
    d.flags.tessellated = true;
    for (int i = 0; i < 3; ++i)
      d.flags.tessellation[i] = static_cast<float>(std::atof(GetWord(line, i + 1).c_str()));
  } else if (IsKeyword(line, "detail_density")) {
    d.detailDensity = ValueFloat(line);
  } else if (IsKeyword(line, "normal_density")) {
    d.normalDensity = ValueFloat(line);
  } else if (IsKeyword(line, "detail")) {
    CopyName(d.detailMap, GetLineValue(line).c_str());
  } else if (IsKeyword(line, "metalness")) {
    // The flag tells a metalness of 0 written in the script from one that was never given. A value
    // of 1.5 is stored as 1.
    d.flags.metalnessPresent = true;
    d.flags.metalness = Clamp01(ValueFloat(line));
  } else if (IsKeyword(line, "glossiness")) {
    d.flags.glossinessPresent = true;
    d.flags.glossiness = Clamp01(ValueFloat(line));
  }
}

}  // namespace

// Set here and not in TextureDrawFlags, whose zeros are what a record without a description keeps.
strTextureDesc::strTextureDesc() {
  flags.tessellation[0] = 16.0f;
  flags.tessellation[1] = 64.0f;
  flags.tessellation[2] = 0.2f;
}

// --- substitutes ---

void LoadTextureSubstitutes() {
  if (!FileMgr.OpenTextFile(kDataContainer, "scripts\\texture_substitutes.txt")) return;
  char line[kScriptLine + 1] = {};
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kScriptLine);
    const std::string value = GetLineValue(line);
    if (IsKeyword(line, "texture")) {
      // A texture listed twice gets a second record in front, which hides the first from the
      // look-up.
      TextureSubstitute& s = g_Substitutes.emplace_front();
      CopyName(s.name, WithoutExtension(value.c_str()).c_str());
    } else if (IsKeyword(line, "substitute") && !g_Substitutes.empty()) {
      // The front record belongs to the latest "texture" line. Substitute names keep their
      // extension, unlike the name they are listed under.
      TextureSubstitute& s = g_Substitutes.front();
      if (s.count < kMaxSubstitutes) CopyName(s.substitutes[s.count++], value.c_str());
    }
  }
  FileMgr.CloseTextFile();
}

const TextureSubstitute* FindTextureSubstitute(const char* name) {
  if (!name || std::strlen(name) <= 3) return nullptr;
  // The last four characters go whatever they are: "wall.tga" and "wall.dds" both become "wall",
  // but "T_wood" without an extension becomes "T_".
  const std::string key = WithoutExtension(name);
  for (const TextureSubstitute& s : g_Substitutes)
    if (CompareNoCase(s.name, key.c_str()) == 0) return &s;
  return nullptr;
}

void FreeTextureSubstitutes() { g_Substitutes.clear(); }
void FreeTextureDescriptions() { Renderer.FreeTextureDescriptions(); }

// --- descriptions ---

void ERenderer::IndexTextures() {
  m_FailedLookups.clear();
  IndexTextureFolder(".");
  LoadTextureDescriptions();
}

void ERenderer::IndexTextureFolder(const char* folder) {
  if (!folder || !*folder || std::strlen(folder) > kMaxIndexedFolder) return;
  const std::string base = folder;
  for (const os::FindEntry& entry : os::FindFiles(base + "\\*.*")) {
    // Leaves out "." and "..", which would make the recursion go round in the same folders, and
    // anything else starting with a dot.
    if (entry.name.empty() || entry.name[0] == '.') continue;
    const std::string path = base + "\\" + entry.name;
    if (entry.directory)
      IndexTextureFolder(path.c_str());
    else
      AddTextureDescription(path.c_str());
  }
}

void ERenderer::AddTextureDescription(const char* path) {
  if (!path || std::strlen(path) < 5 || !EndsWithNoCase(path, ".dds")) return;
  // Only .dds files get this far, so an odd name on any other file does not stop the program.
  if (!IsValidFileName(path)) {
    LogError(path);
    const std::string message = std::string("Wrong texture name: ") + path;
    Engine.QuitWithMessage(message.c_str());
    return;
  }
  if (!std::strchr(path, '\\')) return;
  // Of two files with the same name in different folders, the one indexed last is found first and
  // takes the script values.
  strTextureDesc& d = m_TextureDescs.emplace_front();
  CopyName(d.fileName, FileNameFromPath(path));
  CopyName(d.path, path);
  // For ".\tex\T_wood1.dds" the file name is "T_wood1.dds" and the key "T_wood1", which also gets
  // priority. A script can add priority but not take it away.
  CopyName(d.key, WithoutExtension(d.fileName).c_str());
  d.priority = HasPriorityName(d.key);
}

void ERenderer::LoadTextureDescriptions() {
  if (!FileMgr.StartSearch(kDataContainer, "scripts\\textures")) {
    Console.Print("FAILED to start search for textures");
    return;
  }
  do {
    // The search reuses its name buffer; the reader needs one of its own.
    const std::string script = FileMgr.FoundName();
    // In a do-while loop, continue still evaluates the condition, so the search moves on to the
    // next script.
    if (!FileMgr.OpenTextFile(kDataContainer, script.c_str())) continue;
    strTextureDesc* current = nullptr;  // none: lines up to the next "texture" are skipped
    char line[kScriptLine + 1] = {};
    while (!FileMgr.TextFileEof()) {
      line[0] = 0;
      FileMgr.ReadTextLineWithKeys(line, kScriptLine);
      if (IsKeyword(line, "texture")) {
        const std::string name = GetLineValue(line);
        current = FindTextureDescription(name.c_str());
        if (!current) {
          Console.PrintStr2(name.c_str(), " - tekstury nie ma, a jest opis!");
          continue;
        }
        // A repeated entry is only reported: its values overwrite the earlier ones and its
        // animation frames are added after those already there.
        if (current->described) Console.PrintStr4(current->fileName, " - Kolejny wpis (", script.c_str(), ")");
        current->described = true;
      } else if (current) {
        ApplyDescriptionLine(*current, line);
      }
    }
    FileMgr.CloseTextFile();
  } while (FileMgr.NextSearch());
  FileMgr.EndSearch();
}

strTextureDesc* ERenderer::FindTextureDescription(const char* name) {
  if (!name || std::strlen(name) <= 3) return nullptr;
  const std::string key = WithoutExtension(name);
  for (strTextureDesc& d : m_TextureDescs)
    if (CompareNoCase(d.key, key.c_str()) == 0) return &d;
  return nullptr;
}

void ERenderer::FreeTextureDescriptions() {
  // The records point into the list, so their pointers are cleared before the descriptions go.
  for (strTexture& record : m_Records) record.desc = nullptr;
  m_TextureDescs.clear();
}
