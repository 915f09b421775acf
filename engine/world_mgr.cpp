// The world file reader: keyword lines into engine objects and the settings
// of the environment, the camera and the terrain.
#include "engine/world_mgr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

#include "engine/action_params.h"
#include "engine/bezier_movers.h"
#include "engine/core/color.h"
#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/keyword_index.h"
#include "people/bezier_nodes.h"
#include "physics/physics.h"
#include "platform/os/files.h"
#include "player/action.h"
#include "render/camera.h"
#include "render/renderer.h"
#include "world/env.h"
#include "world/terrain.h"

EWorldMgr WorldMgr;

namespace {

constexpr size_t kExpandedLine = 255;  // a line with text keys is cut to this
constexpr float kDegreesToRadians = 0.0174533f;
constexpr uint32_t kFlag3InvisibleInGame = 0x20000;
constexpr uint32_t kFlag3InvisibleInEditor = 0x80000;
constexpr size_t kConstructionPrefabLimit = 127;  // 126 characters

bool IsBlank(char c) { return c == ' '; }

// The byte scans of the words of every line: blanks, a word's end, a
// number's digits, the blanks before a line's end.
const char* WordScanBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}
const char* WordScanWordEnd(const char* p) {
  while (*p && !IsBlank(*p)) ++p;
  return p;
}
const char* WordScanDigits(const char* p) {
  while (*p >= '0' && *p <= '9') ++p;
  return p;
}
const char* WordScanTrimmedEnd(const char* from, const char* end) {
  while (end > from && IsBlank(end[-1])) --end;
  return end;
}

// --- keyword tables ---
// `l` is the reader with its current line, `o` the last object (null when
// there is none).
using L = const EWorldMgr&;

// The direction a pitch and a rotation (degrees) look along.
math::Float3 DirectionFromAngles(float pitch, float rotation) {
  constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
  return Orientation::FromAngles(rotation * kRadians, pitch * kRadians, 0.0f).forward;
}

math::Float3 ReadVector(L l) { return {ReadFloat(l.GetWord(1)), ReadFloat(l.GetWord(2)), ReadFloat(l.GetWord(3))}; }

// A socket link: flag, target object, socket (each name below `limit` characters).
// On the stack: two heap blocks per link line cost more than the link.
constexpr size_t kSocketNameLimit = 1000;
void LinkBySocket(L l, HOBJECT o, size_t limit, const char* objectTag, const char* socketTag) {
  char target[kSocketNameLimit], socket[kSocketNameLimit];
  limit = std::min(limit, kSocketNameLimit);
  safe_string_copy(objectTag, limit, target, l.GetWord(2).c_str());
  safe_string_copy(socketTag, limit, socket, l.GetWord(3).c_str());
  Engine.TieObjectToSocket(o, ReadFlag(l.GetWord(1)), target, socket);
}

// The object's physics block (the world file's defaults when it has none),
// changed by `change` and stored back.
template <typename F>
void ChangePhysics(HOBJECT o, F change) {
  BodyParams params;
  if (!Engine.GetObjectPhysicsParams(o, &params)) {
    params = BodyParams{};
    params.nKind = 0;  // no body kind chosen yet
  }
  change(params);
  Engine.SetObjectPhysicsParams(o, &params);
}

// A looping sound: the file, range and condition each kept unless given.
void ChangeSound(HOBJECT o, const char* file, const float* range, const char* condition) {
  char keptFile[256], keptCondition[64];
  float keptRange = 0.0f;
  Engine.GetObjectSound(o, keptFile, &keptRange, keptCondition);
  Engine.SetObjectSound(o, file ? file : keptFile, range ? *range : keptRange, condition ? condition : keptCondition);
}

void SetPesel(Pesel& pesel, L l) {
  pesel = {ReadBits(l.GetWord(1)), ReadInt(l.GetWord(2)), ReadBits(l.GetWord(3))};
}

void SetFlag3(HOBJECT o, uint32_t bit, bool on) { Engine.SetObjectFlags3(o, on ? bit : 0, bit); }

struct WorldKeyword {
  const char* keyword;
  bool closesObject;
  bool needsObject;  // acts on the last object, so nothing without one
  void (*apply)(L l, HOBJECT o);
};

// The object's bezier parameters (the defaults when it has none), changed
// by `change` and stored back.
template <typename F>
void ChangeBezier(HOBJECT o, F change) {
  StrBezierMovingParameter params;
  Engine.GetBezierMoving(o, &params);
  change(params);
  Engine.SetBezierMoving(o, &params);
}

// A bezier switch of the world file that counts only as exactly 1.
uint8_t ReadExactlyOne(const std::string& text) { return ReadInt(text) == 1; }

// Keywords of any line. "editor_undo_pesel" and "lensflare_script" carry
// nothing.
const WorldKeyword kWorldKeywords[] = {
    {"world_general_properties", true, false, [](L, HOBJECT) {}},
    {"pesel", false, true, [](L l, HOBJECT o) { SetPesel(o->pesel, l); }},
    {"container_pesel", false, true, [](L l, HOBJECT o) { SetPesel(o->containerPesel, l); }},
    {"fog0", true, false,
     [](L l, HOBJECT) {
       Env.SetFogColour(ColorToRGB(ReadBits(l.GetWord(1))));
       Env.m_fFogDistanceCoef = ReadFloat(l.GetWord(2));
       Env.SetFogMaxOverlay(ReadFloat(l.GetWord(3)));
     }},
    {"farz", true, false,
     [](L l, HOBJECT) {
       Camera.m_fFar = ReadFloat(l.GetValue());
       Console.SetVariable("farz", Camera.m_fFar);
       Camera.BuildProjection();
     }},
    {"world_action", false, true,
     [](L l, HOBJECT o) {
       if (const ActionDef* def = Action.FindActionDef(l.GetValue().c_str())) o->nActionPlace = def->nId;
     }},
    {"sector_idx", false, true, [](L l, HOBJECT o) { o->nSector = ReadInt(l.GetValue()); }},
    {"ignore_calculating_player_visibility", false, true,
     [](L l, HOBJECT o) {
       if (o->type == OBJ_LIGHT) o->bIgnorePlayerVisibility = ReadFlag(l.GetValue());
     }},
    {"light_linear_scatter", false, true,
     [](L l, HOBJECT o) {
       if (o->bLightLike) o->bLinearScatter = ReadFlag(l.GetValue());
     }},
    {"background_color", true, false,
     [](L l, HOBJECT) { Camera.m_vBackgroundColour = ColorToRGB(ReadBits(l.GetValue())); }},
    {"lens_flare_direction", false, false,
     [](L l, HOBJECT) {
       float pitch = ReadFloat(l.GetWord(1)), rotation = ReadFloat(l.GetWord(2));
       Console.SetVariable("LensFlareRotation", rotation);
       Console.SetVariable("LensFlarePitch", pitch);
       Env.SetLensFlareDirection(DirectionFromAngles(pitch, rotation));
     }},
    {"sun_object_params", false, false,
     [](L l, HOBJECT) { Console.SetVariable("SunObjectMultiplier", ReadFloat(l.GetWord(1))); }},
    {"sky_light_use", false, false, [](L l, HOBJECT) { Env.m_bSkyLightUse = ReadFlag(l.GetWord(1)); }},
    {"sky_light_direction", false, false,
     [](L l, HOBJECT) {
       float pitch = ReadFloat(l.GetWord(1)), rotation = ReadFloat(l.GetWord(2));
       Console.SetVariable("SkyLightRotation", rotation);
       Console.SetVariable("SkyLightPitch", pitch);
       Env.SetSkyLightDirection(DirectionFromAngles(pitch, rotation));
     }},
    {"sky_light_color", false, false,
     [](L l, HOBJECT) { Env.SetSkyLightColour(ColorToRGB(ReadBits(l.GetWord(1)))); }},
    {"sky_light_power", false, false,
     [](L l, HOBJECT) {
       Env.m_fSkyLightPower = ReadFloat(l.GetWord(1));
       Console.SetVariable("SkyLightPower", Env.m_fSkyLightPower);
     }},
    {"sky_mesh", false, false, [](L l, HOBJECT) { Env.AddSkyMesh(l.GetValue().c_str()); }},
    {"disappear_range", false, true, [](L l, HOBJECT o) { Engine.SetObjectRange(o, ReadInt(l.GetWord(1))); }},
    {"link_by_socket", false, true, [](L l, HOBJECT o) { LinkBySocket(l, o, kSocketNameLimit, "szObjectName", "szSocketName"); }},
    {"blinking1", false, true,
     [](L l, HOBJECT o) {
       StrBlinkParams blink;
       blink.bOn = ReadFlag(l.GetWord(1));
       for (int i = 0; i < 6; ++i) blink.values[i] = ReadFloat(l.GetWord(2 + i));
       Engine.SetObjectBlinking(o, &blink);
     }},
    {"bezier_moving_____start_node_name", false, true,
     [](L l, HOBJECT o) {
       ChangeBezier(o, [&](StrBezierMovingParameter& p) {
         safe_string_copy("start_bezier_node_name", sizeof p.szStartNode - 1, p.szStartNode, l.GetValue().c_str());
       });
     }},
    {"bezier_moving_____params0", false, true,
     [](L l, HOBJECT o) {
       ChangeBezier(o, [&](StrBezierMovingParameter& p) {
         p.nLaps = ReadInt(l.GetWord(1));
         p.bMove = ReadFlag(l.GetWord(2));
         p.dStartDelay = ReadFloat(l.GetWord(3));
         p.dLapPause = ReadFloat(l.GetWord(4));
         p.bStartAtWorldStart = ReadExactlyOne(l.GetWord(5));
         p.bSpareFlag = ReadExactlyOne(l.GetWord(6));
         p.bPassThroughBlockers = ReadExactlyOne(l.GetWord(7));
       });
     }},
    {"bezier_moving_____params1", false, true,
     [](L l, HOBJECT o) {
       ChangeBezier(o, [&](StrBezierMovingParameter& p) {
         p.bKeepOwnRotation = ReadFlag(l.GetWord(1));
         p.bPlaceOnPath = ReadFlag(l.GetWord(2));
       });
     }},
    {"set_fx", false, true,
     [](L l, HOBJECT o) {
       char name[255];
       safe_string_copy("", sizeof name, name, l.GetValue().c_str());
       Engine.SetObjectFX(o, name);
     }},
    {"WorldTerrain", false, false,
     [](L l, HOBJECT) {
       Renderer.SetTerrainName(l.GetValue().c_str());
       Renderer.ReadTerrainTextures();
     }},
    {"AlbedoParams", false, false,
     [](L l, HOBJECT) {
       for (int i = 0; i < ETerrain::kAlbedoParams; ++i) Terrain.m_AlbedoParams[i] = ReadFloat(l.GetWord(1 + i));
     }},
};

// The kinds an object keyword acts for.
constexpr uint8_t kMesh = 1, kSkinned = 2, kLight = 4, kProjector = 8;
constexpr uint8_t kAllKinds = kMesh | kSkinned | kLight | kProjector;

uint8_t KindOf(const StrObject& o) {
  switch (o.type) {
    case OBJ_MESH: return kMesh;
    case OBJ_SKINNED: return kSkinned;
    case OBJ_LIGHT: return kLight;
    case OBJ_PROJECTOR: return kProjector;
    default: return 0;
  }
}

struct ObjectKeyword {
  const char* keyword;
  uint8_t kinds;
  void (*apply)(L l, HOBJECT o);  // o is never null
  float math::Float3::* axis = nullptr;  // a coordinate's, which the reader sets itself (no apply)
};

// Keywords of the open object, by the kind of the object that was created
// last ("disappear_range" is a keyword of every line).
const ObjectKeyword kObjectKeywords[] = {
    {"name", kAllKinds,
     [](L l, HOBJECT o) {
       std::string value = l.GetValue();
       if (value.empty()) return;
       char name[32];
       safe_string_copy("", sizeof name, name, value.c_str());
       Engine.SetObjectName(o, name);
     }},
    {"xpos", kAllKinds, nullptr, &math::Float3::x},
    {"ypos", kAllKinds, nullptr, &math::Float3::y},
    {"zpos", kAllKinds, nullptr, &math::Float3::z},
    {"rotation_angles", kMesh | kSkinned | kProjector,
     [](L l, HOBJECT o) {
       o->fileAngles = ReadVector(l);
       const math::Float3& a = o->fileAngles;
       Orientation orientation =
           Orientation::FromAngles(a.y * kDegreesToRadians, a.x * kDegreesToRadians, a.z * kDegreesToRadians);
       Engine.SetObjectOrientation(o, orientation);
       o->startOrientation = orientation;
       o->bStartOrientationSet = true;
     }},
    {"scaling_axis", kMesh | kSkinned, [](L l, HOBJECT o) { Engine.SetObjectScale(o, ReadVector(l)); }},
    {"flags", kAllKinds, [](L l, HOBJECT o) { Engine.SetObjectFlags(o, ReadBits(l.GetValue()), ~0u); }},
    {"invisible_in_game", kMesh | kSkinned,
     [](L l, HOBJECT o) {
       bool invisible = ReadFlag(l.GetValue());
       if (invisible) Engine.SetObjectFlags(o, 0, FLAG_VISIBLE);
       SetFlag3(o, kFlag3InvisibleInGame, invisible);
     }},
    {"invisible_in_edytor", kMesh | kSkinned,
     [](L l, HOBJECT o) { SetFlag3(o, kFlag3InvisibleInEditor, ReadFlag(l.GetValue())); }},
    {"flag2", kAllKinds, [](L l, HOBJECT o) { Engine.SetObjectFlags2(o, ReadBits(l.GetValue()), ~0u); }},
    {"editor_display_radius", kMesh, [](L l, HOBJECT o) { o->nEditorRadius = ReadInt(l.GetValue()); }},
    {"terrain_mesh", kMesh, [](L, HOBJECT o) { o->bTerrainMesh = true; }},
    {"road_mesh", kMesh, [](L, HOBJECT o) { o->bRoadMesh = true; }},
    {"sound_for_mesh", kMesh,
     [](L l, HOBJECT o) {
       char file[256];
       safe_string_copy("sound_for_mesh", sizeof file, file, l.GetWord(2).c_str());
       Engine.SetObjectSound(o, file, ReadFloat(l.GetWord(1)), nullptr);
     }},
    {"sound_for_mes_ifset", kMesh,
     [](L l, HOBJECT o) {
       char condition[32];
       safe_string_copy("sound_for_mes_ifset", sizeof condition, condition, l.GetValue().c_str());
       ChangeSound(o, nullptr, nullptr, condition);
     }},
    {"bush_sound", kMesh,
     [](L l, HOBJECT) {
       char file[256];  // read and not used
       safe_string_copy("bush_sound", sizeof file, file, l.GetWord(2).c_str());
     }},
    {"is_it_tree", kMesh, [](L l, HOBJECT o) { o->bTree = ReadFlag(l.GetWord(1)); }},
    {"mesh_link_by_socket", kMesh,
     [](L l, HOBJECT o) { LinkBySocket(l, o, kSocketNameLimit, "szObjectName", "szSocketName"); }},
    {"rigid_body_physics_general", kMesh,
     [](L l, HOBJECT o) {
       ChangePhysics(o, [&](BodyParams& p) {
         p.nKind = ReadInt(l.GetWord(1));
         p.fMass = ReadFloat(l.GetWord(2));
       });
     }},
    {"rigid_body_physics_friction_coef", kMesh,
     [](L l, HOBJECT o) { ChangePhysics(o, [&](BodyParams& p) { p.fFriction = ReadFloat(l.GetWord(1)); }); }},
    {"rigid_body_physics_not_important", kMesh,
     [](L l, HOBJECT o) { ChangePhysics(o, [&](BodyParams& p) { p.bNotImportant = ReadFlag(l.GetWord(1)); }); }},
    {"rigid_body_physics_construction_prefab_filename", kMesh,
     [](L l, HOBJECT o) {
       ChangePhysics(o, [&](BodyParams& p) {
         safe_string_copy("rigid_body_physics_construction_prefab_filename", kConstructionPrefabLimit, p.szHullMesh,
                          l.GetWord(1).c_str());
       });
     }},
    {"skinmesh_sound_range_and_filename", kSkinned,
     [](L l, HOBJECT o) {
       char file[255];
       safe_string_copy("skinmesh_sound_filename", sizeof file, file, l.GetWord(2).c_str());
       float range = ReadFloat(l.GetWord(1));
       ChangeSound(o, file, &range, nullptr);
     }},
    {"skinmesh_sound_ifset", kSkinned,
     [](L l, HOBJECT o) {
       char condition[63];
       safe_string_copy("skinmesh_sound_ifset", sizeof condition, condition, l.GetWord(1).c_str());
       ChangeSound(o, nullptr, nullptr, condition);
     }},
    {"range", kLight | kProjector, [](L l, HOBJECT o) { Engine.SetLightRadius(o, ReadFloat(l.GetValue())); }},
    {"power", kLight | kProjector,
     [](L l, HOBJECT o) {
       o->fPower = o->fSavedPower = ReadFloat(l.GetValue());
       Engine.UpdateObjectMatrices(o);
     }},
    {"diffuse", kLight,
     [](L l, HOBJECT o) {
       o->colour = ReadVector(l);
       Engine.UpdateObjectMatrices(o);
     }},
    {"light_link_by_socket", kLight,
     [](L l, HOBJECT o) {
       LinkBySocket(l, o, 32, "light_link_by_socket_ObjectName", "light_link_by_socket_SocketName");
     }},
    {"cone", kProjector, [](L l, HOBJECT o) { Engine.SetLightCone(o, ReadFloat(l.GetValue())); }},
    {"projector_direction_width", kProjector, [](L l, HOBJECT o) { o->fWidth = ReadFloat(l.GetValue()); }},
    {"projector_direction_height", kProjector, [](L l, HOBJECT o) { o->fHeight = ReadFloat(l.GetValue()); }},
    {"shadow_map_size", kProjector,
     [](L l, HOBJECT o) { o->nShadowMapSize = Engine.CheckShadowMapSize(o, ReadInt(l.GetValue())); }},
    {"texture_for_projector", kProjector,
     [](L l, HOBJECT o) {
       char texture[256];
       safe_string_copy("texture_for_projector", sizeof texture, texture, l.GetWord(1).c_str());
       Engine.SetProjectorTexture(o, texture);
     }},
    {"surface_distance", kProjector, [](L l, HOBJECT o) { o->fSurfaceDistance = ReadFloat(l.GetValue()); }},
};

// The object lines: each makes an object of its type.
struct ObjectLine {
  const char* keyword;
  uint8_t type;
};
const ObjectLine kObjectLines[] = {
    {"mesh", OBJ_MESH}, {"skinmesh", OBJ_SKINNED}, {"light", OBJ_LIGHT}, {"projector", OBJ_PROJECTOR}};

// All a keyword stands for, from one lookup per line: the object-line
// compares and a lookup per table cost more than most lines' work.
struct LineKeyword {
  std::string_view keyword;
  const ObjectLine* objectLine = nullptr;
  const WorldKeyword* world = nullptr;
  const ObjectKeyword* object = nullptr;
};

// Each keyword of the three tables once, with its entry of each.
std::vector<LineKeyword> MergedKeywords() {
  std::vector<LineKeyword> merged;
  auto entryOf = [&merged](std::string_view keyword) -> LineKeyword& {
    for (LineKeyword& k : merged)
      if (k.keyword == keyword) return k;
    return merged.emplace_back(LineKeyword{keyword});
  };
  for (const ObjectLine& k : kObjectLines) entryOf(k.keyword).objectLine = &k;
  for (const WorldKeyword& k : kWorldKeywords) entryOf(k.keyword).world = &k;
  for (const ObjectKeyword& k : kObjectKeywords) entryOf(k.keyword).object = &k;
  return merged;
}

class LineKeywordIndex {
 public:
  LineKeywordIndex() : m_Keywords(MergedKeywords()), m_Index(m_Keywords) {}
  // Null for a keyword no table holds.
  const LineKeyword* Find(std::string_view keyword) const { return m_Index.Find(keyword); }

 private:
  const std::vector<LineKeyword> m_Keywords;
  const KeywordIndex<LineKeyword> m_Index;  // over m_Keywords
};

// The decimal number at the start of the text (after blanks): its sign and
// digits, and for floats a fraction and an exponent. Empty when none.
std::string NumberPrefix(const std::string& text, bool fraction) {
  const char* p = WordScanBlanks(text.c_str());
  const char* start = p;
  auto digits = [&p] {
    const char* from = p;
    p = WordScanDigits(p);
    return p != from;
  };
  if (*p == '+' || *p == '-') ++p;
  bool any = digits();
  if (fraction && *p == '.') {
    ++p;
    any = digits() || any;
  }
  if (!any) return {};
  if (fraction && (*p == 'e' || *p == 'E')) {
    const char* mantissaEnd = p++;
    if (*p == '+' || *p == '-') ++p;
    if (!digits()) p = mantissaEnd;
  }
  return std::string(start, p);
}

long long ReadLongLong(const std::string& text) {
  std::string number = NumberPrefix(text, false);
  if (number.empty()) return 0;
  return std::strtoll(number.c_str(), nullptr, 10);  // saturates on overflow
}

}  // namespace

int32_t ReadInt(const std::string& text) {
  long long value = ReadLongLong(text);
  return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

uint32_t ReadBits(const std::string& text) { return static_cast<uint32_t>(ReadLongLong(text)); }

float ReadFloat(const std::string& text) {
  std::string number = NumberPrefix(text, true);
  return number.empty() ? 0.0f : std::strtof(number.c_str(), nullptr);
}

double ReadDouble(const std::string& text) {
  std::string number = NumberPrefix(text, true);
  return number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
}

bool ReadFlag(const std::string& text) { return ReadInt(text) != 0; }

std::string BezierFileName(const char* worldFile) {
  std::string name = worldFile ? worldFile : "";
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "bzr" : name.substr(0, dot + 1) + "bzr";
}

// --- the current line ---

std::string EWorldMgr::GetValue() const {
  const char* start = WordScanBlanks(WordScanWordEnd(WordScanBlanks(m_szLine)));
  return std::string(start, WordScanTrimmedEnd(start, start + std::strlen(start)));
}

std::string EWorldMgr::GetWord(int n) const { return std::string(WordAt(n)); }

std::string_view EWorldMgr::WordAt(int n) const {
  const char* p = WordScanBlanks(m_szLine);
  for (int i = 0; i < n && *p; ++i) p = WordScanBlanks(WordScanWordEnd(p));
  return {p, static_cast<size_t>(WordScanWordEnd(p) - p)};
}

void EWorldMgr::TakeLine() {
  if (std::strchr(m_szLine, '>')) TextMgr.WyekstrahujKlucze(m_szLine, kExpandedLine);
  // Word 0 into the kept string: a long keyword made a new one each line.
  const char* keyword = WordScanBlanks(m_szLine);
  m_Keyword.assign(keyword, WordScanWordEnd(keyword));
}

// --- reading ---

void EWorldMgr::AddWorldObject(uint8_t type, const char* fileName) {
  m_AddParams.Reset();
  m_AddParams.type = type;
  if (fileName)
    safe_string_copy(type == OBJ_MESH ? "mesh file name" : "skin mesh file name", sizeof m_AddParams.szFileName,
                     m_AddParams.szFileName, fileName);
  m_hLast = Engine.AddObject(&m_AddParams);
  m_bObjectOpen = m_hLast != nullptr;
  if (m_hLast)
    m_hLast->bFromWorldFile = true;
  else if (type == OBJ_MESH)
    Console.PrintStr2("WorldMgr::LoadWorld failed to add object ", m_AddParams.szFileName);
}

void EWorldMgr::PlaceMoved() {
  if (!m_bMoved) return;
  m_bMoved = false;
  Engine.SetObjectPosition(m_hLast, m_hLast->position, false);
}

void EWorldMgr::ParseLine() {
  static const LineKeywordIndex index;
  const LineKeyword* k = index.Find(m_Keyword);
  const bool movesLast =
      k && k->object && k->object->axis && m_bObjectOpen && m_hLast && (k->object->kinds & KindOf(*m_hLast));
  if (!movesLast) PlaceMoved();
  if (k && k->objectLine) {
    const uint8_t type = k->objectLine->type;
    if (type == OBJ_MESH || type == OBJ_SKINNED) {
      m_bObjectOpen = false;
      m_File.assign(WordAt(1));
      // Terrain pieces come from the terrain itself; the last object stays.
      if (m_File.size() < 2 || (type == OBJ_MESH && ContainsNoCase(m_File.c_str(), "prefabs\\terrain"))) return;
      AddWorldObject(type, m_File.c_str());
    } else {
      AddWorldObject(type, nullptr);
    }
    return;
  }
  if (k && k->world) {
    if (k->world->closesObject) m_bObjectOpen = false;
    if (!k->world->needsObject || m_hLast) k->world->apply(*this, m_hLast);
  }
  if (!m_bObjectOpen || !m_hLast) return;
  if (movesLast) {
    m_hLast->position.*k->object->axis = ReadFloat(GetValue());
    m_bMoved = true;
  } else if (k && k->object && (k->object->kinds & KindOf(*m_hLast))) {
    k->object->apply(*this, m_hLast);
  }
  ParseObjectAction(*this, m_hLast);
}

bool EWorldMgr::LoadWorld(const char* fileName) {
  std::FILE* f = fileName ? os::OpenFile(fileName, "rb") : nullptr;
  if (!f) return false;
  m_hLast = nullptr;
  m_bObjectOpen = false;
  // Read straight into the kept buffer, past stdio's own: a buffer made and
  // grown per load, filled through a copy from the stack, cost more than
  // reading the bytes.
  std::setvbuf(f, nullptr, _IONBF, 0);
  constexpr size_t kChunk = 65536;
  size_t size = 0;
  for (size_t got = kChunk; got == kChunk; size += got) {
    if (m_FileBytes.size() < size + kChunk) m_FileBytes.resize(size + kChunk);
    got = std::fread(m_FileBytes.data() + size, 1, kChunk, f);
  }
  std::fclose(f);
  if (size == 0) return false;

  // Lines end with a carriage return and its line feed, or with a lone line
  // feed, so a map saved with either line end loads the same objects (read
  // as CR plus one byte, an LF-only map ran together into 2,999-character
  // lines and lost most of its objects).
  // The line ends are found with memchr, not byte by byte: the bytes of a
  // world file went through a comparison each, three times over.
  const char* const end = m_FileBytes.data() + size;
  for (const char* p = m_FileBytes.data(); p < end;) {
    const size_t limit = std::min<size_t>(kMaxLine, end - p);
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', limit));
    if (const void* cr = std::memchr(p, '\r', lineEnd ? lineEnd - p : limit)) lineEnd = static_cast<const char*>(cr);
    const size_t n = lineEnd ? lineEnd - p : limit;
    std::memcpy(m_szLine, p, n);
    m_szLine[n] = 0;
    for (char* tab = m_szLine; (tab = static_cast<char*>(std::memchr(tab, '\t', m_szLine + n - tab)));) *tab++ = ' ';
    p += n;
    if (lineEnd) {
      ++p;
      if (*lineEnd == '\r' && p < end && *p == '\n') ++p;
    }
    TakeLine();
    ParseLine();
  }
  PlaceMoved();
  ReadBezierNodes(BezierFileName(fileName).c_str());
  return true;
}
