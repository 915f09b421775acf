#include "world/windmills.h"

#include <cmath>

#include "engine/core/console.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "platform/os/random.h"
#include "player/player.h"
#include "render/fx.h"
#include "world/env.h"

WindmillMgr Windmills;

namespace {

constexpr size_t kLineLength = 512;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSleepingExtraTurn = 4.0f;  // sleeping adds four more steps: five times as fast
constexpr float kNightFxTimerSpread = 0.3f;

// The socket's place and orientation on the part's host, the motor or the
// tower; the tower's position and the host's orientation when it cannot be
// read (false then).
bool PartPlace(HOBJECT host, HOBJECT tower, const char* socket, math::Float3* position, Orientation* orientation) {
  *position = tower->position;
  *orientation = host->orientation;
  return Engine.GetObjectSocket(host, socket, position, orientation);
}

// A motor or rotor object of the mesh at the host's socket, or null.
HOBJECT CreatePart(HOBJECT host, HOBJECT tower, const char* mesh, const char* socket) {
  math::Float3 position;
  Orientation orientation;
  // The socket lookup leaves its outputs untouched on failure: the part
  // would otherwise start at a position never set.
  if (!PartPlace(host, tower, socket, &position, &orientation))
    Console.PrintStr3(tower->szFileName, " FAILED to read windmill socket ", socket);
  return Engine.CreateObject(OBJ_MESH, mesh, kWindmillPartFlags, 0, &position, nullptr, &orientation);
}

void ReadDefinitionLine(WindmillDef& def, const char* line) {
  if (IsKeyword(line, "motor")) {
    GetWordInto(def.szMotorMesh, line, 1);
    GetWordInto(def.szMotorSocket, line, 2);
  } else if (IsKeyword(line, "rotor")) {
    GetWordInto(def.szRotorMesh, line, 1);
    GetWordInto(def.szRotorSocket, line, 2);
  } else if (IsKeyword(line, "night_fx")) {
    GetWordInto(def.szNightFx, line, 1);
    GetWordInto(def.szNightFxSocket, line, 2);
    def.fNightFxInterval = GetWordFloat(line, 3);
  } else if (IsKeyword(line, "motor_random_angle")) {
    def.fMotorRandomAngle = GetWordFloat(line, 1);
  } else if (IsKeyword(line, "rotor_max_vel")) {
    def.fRotorMaxVel = GetWordFloat(line, 1);
  }
}

// From a draw mod 5: two in five stand still, one turns at the maximum, two
// at a random speed below it.
float RandomRotorSpeed(float maximum) {
  switch (os::rand() % 5) {
    case 0:
    case 1:
      return 0.0f;
    case 2:
      return maximum;
    default:
      return RandomFloat(maximum);
  }
}

}  // namespace

void WindmillMgr::ReadScript() {
  for (WindmillDef& def : m_Defs) def = WindmillDef{};
  m_dwDefs = 0;
  if (!FileMgr.OpenTextFile("GameData", "scripts\\windmill.txt")) return;
  WindmillDef* current = nullptr;
  char line[kLineLength + 1];
  while (!FileMgr.TextFileEof()) {
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    if (IsKeyword(line, "windmill")) {
      if (m_dwDefs >= MAX_WINDMILL_DEFS) break;
      current = &m_Defs[m_dwDefs++];
      GetWordInto(current->szName, line, 1);
    } else if (current) {
      ReadDefinitionLine(*current, line);
    }
  }
  FileMgr.CloseTextFile();
}

const WindmillDef* WindmillMgr::FindDef(const char* name) const {
  if (!name || !name[0]) return nullptr;
  for (uint32_t i = 0; i < m_dwDefs; ++i)
    if (CompareNoCase(m_Defs[i].szName, name) == 0) return &m_Defs[i];
  return nullptr;
}

void WindmillMgr::AddWindmill(HOBJECT object) {
  if (!object || !object->bUsed || m_dwInstances >= MAX_WINDMILLS) return;
  const WindmillDef* def = FindDef(object->szFileName);
  if (!def) return;
  WindmillInst& mill = m_Instances[m_dwInstances++];
  mill.hTower = object;
  mill.pDef = def;
  // Drawn here rather than when the table is made: the program's sequence
  // of draws must not depend on a global's construction.
  mill.fRotorAngle = RandomFloat(kTwoPi);
  if (def->szMotorMesh[0]) mill.hMotor = CreatePart(object, object, def->szMotorMesh, def->szMotorSocket);
  if (def->szRotorMesh[0])
    mill.hRotor = CreatePart(mill.hMotor ? mill.hMotor : object, object, def->szRotorMesh, def->szRotorSocket);
  if (def->fMotorRandomAngle != 0.0f) mill.fMotorYaw = RandomFloat(def->fMotorRandomAngle);
  if (mill.hMotor && mill.fMotorYaw != 0.0f) {
    Orientation turned = object->orientation;
    turned.RotateAboutAxis(mill.fMotorYaw, &object->orientation.up);
    Engine.SetObjectOrientation(mill.hMotor, turned);
  }
  mill.fRotorSpeed = RandomRotorSpeed(def->fRotorMaxVel);
  mill.fNightFxTimer = RandomFloat(kNightFxTimerSpread);
}

void WindmillMgr::Update() {
  const float dt = Engine.m_fFrameTime;
  const bool night = Env.IsNight();
  for (uint32_t i = 0; i < m_dwInstances; ++i) {
    WindmillInst& mill = m_Instances[i];
    const WindmillDef& def = *mill.pDef;
    HOBJECT host = mill.hMotor ? mill.hMotor : mill.hTower;
    math::Float3 position;
    Orientation socket;
    PartPlace(host, mill.hTower, def.szRotorSocket, &position, &socket);

    mill.fRotorAngle += mill.fRotorSpeed * dt;
    if (Player.m_bSleeping) mill.fRotorAngle += kSleepingExtraTurn * mill.fRotorSpeed * dt;
    if (mill.fRotorAngle > kTwoPi) mill.fRotorAngle -= kTwoPi;
    // A speed near the largest float runs the angle past it: the rotor and
    // its physics body would be turned by no number.
    if (!std::isfinite(mill.fRotorAngle)) mill.fRotorAngle = 0.0f;
    if (mill.hRotor) {
      Orientation turned = socket;
      turned.RotateAboutAxis(mill.fRotorAngle, &socket.forward);
      Engine.SetObjectTransform(mill.hRotor, position, turned, true);
    }

    if (!night) continue;
    mill.fNightFxTimer += dt;
    if (!def.szNightFx[0] || mill.fNightFxTimer <= def.fNightFxInterval) continue;
    mill.fNightFxTimer = 0.0f;
    PartPlace(host, mill.hTower, def.szNightFxSocket, &position, &socket);
    FX.CreateEffect(def.szNightFx, position);
  }
}

void WindmillMgr::RemoveAll() {
  for (uint32_t i = 0; i < m_dwInstances; ++i) {
    Engine.DeleteObject(m_Instances[i].hMotor);
    Engine.DeleteObject(m_Instances[i].hRotor);
  }
  for (WindmillInst& mill : m_Instances) mill = WindmillInst{};
  m_dwInstances = 0;
}
