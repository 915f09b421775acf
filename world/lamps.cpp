/*
 * Gives objects on the map their lights, projectors and effects at night, as a text script
 * describes them by mesh file name. The script is read on entering a world; after that Update
 * drives everything. By day it takes all lamps down, and at night it scans the meshes again
 * whenever the camera has moved far enough, adding lamps that came into range and deleting those
 * that left it. A lamp record and its carrying object point at each other, and DeleteLamp has to
 * undo both sides.
 */
#include "world/lamps.h"

#include <numbers>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "render/camera.h"
#include "render/fx.h"
#include "world/env.h"

CLampMgr LampMgr;

namespace {

constexpr size_t kLineLength = 512;
constexpr float kPi = std::numbers::pi_v<float>;
// Stored as the last scan place by day, so far off that the first Update of the night finds the
// camera moved and scans at once.
constexpr math::Float3 kDayScanPosition{0.0f, 0.0f, 99999.0f};

// Height is left out, and the distance stays squared to spare the root; callers compare it with
// squared limits.
float HorizontalDistanceSq(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// The socket's place on the carrying object; a socket that cannot be read
// is logged with `what` and the object's own position is used.
math::Float3 SocketPosition(HOBJECT object, const char* socket, const char* what) {
  math::Float3 position = object->position;
  // The position of an earlier lookup would otherwise stay (the origin for
  // the first), putting the part anywhere on the map.
  if (!Engine.GetObjectSocket(object, socket, &position, nullptr))
    Console.PrintStr3(object->szFileName, what, socket);
  return position;
}

// Word 0 is the keyword and the values follow from word 1. The line "light a 12 2 255 128 0" gives
// socket a, radius 12, power 2 and an orange that AddLamp scales to about (1, 0.5, 0).
void ReadDefinitionLine(LampDef& def, const char* line) {
  if (IsKeyword(line, "light")) {
    def.bLight = true;
    GetWordInto(def.szLightSocket, line, 1);
    def.fLightRadius = GetWordFloat(line, 2);
    def.fLightPower = GetWordFloat(line, 3);
    def.vColour = {GetWordFloat(line, 4), GetWordFloat(line, 5), GetWordFloat(line, 6)};
  } else if (IsKeyword(line, "projector")) {
    def.bProjector = true;
    GetWordInto(def.szProjectorSocket, line, 1);
    def.fProjectorRadius = GetWordFloat(line, 2);
    def.fProjectorPower = GetWordFloat(line, 3);
    def.fProjectorCone = GetWordFloat(line, 4);
    GetWordInto(def.szProjectorTexture, line, 5);
  } else if (IsKeyword(line, "fx")) {
    // Further fx lines of a full definition are passed over without a message.
    if (def.dwEffects >= kLampEffects) return;
    GetWordInto(def.szEffectSockets[def.dwEffects], line, 1);
    GetWordInto(def.szEffectNames[def.dwEffects], line, 2);
    ++def.dwEffects;
  } else if (IsKeyword(line, "left")) {
    def.bLeft = true;
  }
}

}  // namespace

void CLampMgr::OnEnterWorld() {
  ReadScript();
  // As by day, a far-off place makes the first night Update scan without waiting for the camera to
  // move.
  m_vLastScan = {0.0f, 9999.0f, 9999.0f};
}

void CLampMgr::OnLeaveWorld() {
  // Free records have no owner, and DeleteLamp returns at once for those.
  for (LampRec& lamp : m_Lamps) DeleteLamp(lamp.hOwner);
  for (LampDef& def : m_Defs) def = LampDef{};
  m_dwDefs = 0;
}

void CLampMgr::ReadScript() {
  // The old definitions go before the file is opened, so a missing script leaves the world without
  // lamps rather than with earlier ones.
  for (LampDef& def : m_Defs) def = LampDef{};
  m_dwDefs = 0;
  if (!FileMgr.OpenTextFile("GameData", "scripts\\lamps.txt")) return;
  LampDef* current = nullptr;
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    // A "lamp" line starts a definition and the lines after it fill that one; anything before the
    // first "lamp" is ignored. Too many definitions end the reading, but the file is still closed
    // and those already read stay in use.
    if (IsKeyword(line, "lamp")) {
      if (m_dwDefs >= MAX_LAMP_DEFS) {
        Console.Print("MAX_LAMP_DEFS EXCEEDED!");
        break;
      }
      current = &m_Defs[m_dwDefs++];
      GetWordInto(current->szName, line, 1);
      ToLowerString(current->szName);
    } else if (current) {
      ReadDefinitionLine(*current, line);
    }
  }
  FileMgr.CloseTextFile();
}

const LampDef* CLampMgr::FindLampDef(HOBJECT object) const {
  // Vehicles and objects flagged bTree never carry a lamp from here. If two definitions share a
  // name, the earlier one is used.
  if (!object || !object->bUsed || object->bTree || object->hTruck) return nullptr;
  for (uint32_t i = 0; i < m_dwDefs; ++i)
    if (CompareNoCase(m_Defs[i].szName, object->szFileName) == 0) return &m_Defs[i];
  return nullptr;
}

// Takes a free record, links it with the object and builds the parts the definition asks for. A
// part that fails is logged and left out while the others are still built; the object then counts
// as having its lamp, so the part is not tried again until the lamp is deleted and added anew.
void CLampMgr::AddLamp(HOBJECT object, const LampDef* def) {
  if (!object || !def) return;
  if (object->pLamp) {
    Console.Print("Warning: AddLamp h->pLamp already has a lamp entry!");
    return;
  }
  LampRec* lamp = nullptr;
  for (LampRec& record : m_Lamps)
    if (!record.hOwner) {
      lamp = &record;
      break;
    }
  // Without a free record nothing is built: a lamp no record holds could
  // never be taken down again.
  if (!lamp) {
    Console.Print("MAX_LAMPS exceeded!");
    return;
  }
  lamp->hOwner = object;
  object->pLamp = lamp;
  // The script gives colours from 0 to 255, the objects take 0 to 1.
  const math::Float3 colour = def->vColour * (1.0f / 255.0f);

  if (def->bLight) {
    StrAddObjectParams params;
    params.type = OBJ_LIGHT;
    params.flags = 1;
    params.position = SocketPosition(object, def->szLightSocket, " FAILED to read light socket ");
    params.fRadius = def->fLightRadius;
    params.fPower = def->fLightPower;
    lamp->hLight = Engine.AddObject(&params);
    if (!lamp->hLight) {
      Console.Print("FAILED to create light for a lamp!");
    } else {
      lamp->hLight->colour = colour;
      Engine.UpdateObjectMatrices(lamp->hLight);
    }
  }

  if (def->bProjector) {
    StrAddObjectParams params;
    params.type = OBJ_PROJECTOR;
    params.flags = 1;
    params.position = SocketPosition(object, def->szProjectorSocket, " FAILED to read projector socket ");
    params.fRadius = def->fProjectorRadius;
    params.fPower = def->fProjectorPower;
    // The script's degrees become radians, so 60 turns into about 1.047.
    params.fConeAngle = def->fProjectorCone * kPi / 180.0f;
    // Turned down about the carrier's right axis, and a "left" lamp's
    // further about its forward axis.
    const Orientation& carrier = object->orientation;
    params.orientation = carrier;
    params.orientation.RotateAboutAxis(kPi / 2.0f, &carrier.right);
    if (def->bLeft) params.orientation.RotateAboutAxis(-3.0f * kPi / 4.0f, &carrier.forward);
    lamp->hProjector = Engine.AddObject(&params);
    if (!lamp->hProjector) {
      Console.Print("FAILED to create projector for a lamp!");
    } else {
      Engine.SetProjectorTexture(lamp->hProjector, def->szProjectorTexture);
      lamp->hProjector->colour = colour;
    }
  }

  for (uint32_t i = 0; i < def->dwEffects && i < kLampEffects; ++i) {
    const math::Float3 at = SocketPosition(object, def->szEffectSockets[i], " FAILED to read FX socket ");
    lamp->pEffects[i] = FX.CreateEffect(def->szEffectNames[i], at);
    if (!lamp->pEffects[i]) Console.PrintStr2("Failed to create FX for a lamp: ", def->szEffectNames[i]);
  }
}

void CLampMgr::DeleteLamp(HOBJECT object) {
  if (!object || !object->pLamp) return;
  LampRec* lamp = object->pLamp;
  // The object's pointer is cleared as well as the record; left in place, it would make AddLamp
  // refuse the object and Scan take it as lit.
  object->pLamp = nullptr;
  Engine.DeleteObject(lamp->hProjector);
  Engine.DeleteObject(lamp->hLight);
  for (strFXInstance* effect : lamp->pEffects) FX.DeleteInstance(effect);
  *lamp = LampRec{};
}

void CLampMgr::Update() {
  if (!Env.IsNight()) {
    for (LampRec& lamp : m_Lamps) DeleteLamp(lamp.hOwner);
    m_vLastScan = kDayScanPosition;
    return;
  }
  const math::Float3 camera = Camera.m_vPosition;
  // Going through all the meshes is the costly part, so it waits until the camera has moved more
  // than kLampRescanDistance on the ground since the last scan.
  if (HorizontalDistanceSq(camera, m_vLastScan) <= kLampRescanDistance * kLampRescanDistance) return;
  Scan(camera);
  m_vLastScan = camera;
}

void CLampMgr::Scan(const math::Float3& camera) {
  constexpr float kRangeSq = kLampRange * kLampRange;
  for (int32_t i = FIRST_MESH_SLOT; i < g_nEndMeshes; ++i) {
    StrObject& object = Engine.m_Objects[i];
    if (!object.bUsed || object.bTree) continue;
    const float d = HorizontalDistanceSq(object.position, camera);
    // Objects with a lamp are only checked for leaving the range. For the others the distance is
    // tested first, so the search by name is done just for those near the camera.
    if (object.pLamp) {
      if (d > kRangeSq) DeleteLamp(&object);
    } else if (d < kRangeSq) {
      if (const LampDef* def = FindLampDef(&object)) AddLamp(&object, def);
    }
  }
}
