#pragma once
// Windmills: ordinary mesh objects (the towers) whose mesh file name has a
// definition in "scripts\windmill.txt". When a tower is set up, a motor
// housing is added at a socket of the tower and a rotor at a socket of the
// housing; the housing gets a random yaw and the rotor a random speed. The
// rotors turn every game frame, and at night a warning-light effect starts
// at a socket at a fixed interval. Main thread only.
#include <cstdint>

#include "engine/object.h"

constexpr uint32_t MAX_WINDMILL_DEFS = 8;
constexpr uint32_t MAX_WINDMILLS = 256;
constexpr uint32_t kWindmillPartFlags = 0x1000081;  // the motor's and the rotor's object flags

// One definition of "scripts\windmill.txt".
struct WindmillDef {
  char szName[256] = {};         // the towers' mesh file name ("windmill")
  char szMotorMesh[256] = {};    // "motor", first word
  char szMotorSocket[64] = {};   // on the tower
  char szRotorMesh[256] = {};    // "rotor", first word
  char szRotorSocket[64] = {};   // on the motor, or on the tower without one
  char szNightFx[256] = {};      // "night_fx": effect, socket, interval
  char szNightFxSocket[256] = {};
  float fNightFxInterval = 0.0f;  // seconds
  float fMotorRandomAngle = 0.0f;  // radians: the motor's yaw is random 0 .. this
  float fRotorMaxVel = 0.0f;       // radians per second
};

// One windmill of the world; a cleared instance is as constructed.
struct WindmillInst {
  HOBJECT hTower = nullptr;
  HOBJECT hMotor = nullptr;
  HOBJECT hRotor = nullptr;
  const WindmillDef* pDef = nullptr;
  float fMotorYaw = 0.0f;     // radians
  float fRotorSpeed = 2.0f;   // radians per second
  float fRotorAngle = 0.0f;   // radians 0 .. 2 pi; random from the set-up on
  float fNightFxTimer = 0.0f;  // seconds
};

class WindmillMgr {
 public:
  // Reads "scripts\windmill.txt" from GameData once at game start; a
  // missing script leaves no definitions.
  void ReadScript();
  // The definition of that mesh file name (any case); null for a null or
  // empty name or none.
  const WindmillDef* FindDef(const char* name) const;
  // Makes a windmill of a new object in use whose mesh has a definition:
  // its motor and rotor objects, the motor's yaw and the rotor's speed.
  // Nothing else, and nothing once 256 windmills exist.
  void AddWindmill(HOBJECT object);
  // Per game frame: the rotors turn (five times as fast while the player
  // sleeps) and at night the warning lights start at their interval.
  void Update();
  // Leaving the world: every motor and rotor object is deleted and every
  // instance cleared.
  void RemoveAll();

  WindmillDef m_Defs[MAX_WINDMILL_DEFS];
  uint32_t m_dwDefs = 0;
  WindmillInst m_Instances[MAX_WINDMILLS];
  uint32_t m_dwInstances = 0;
};

extern WindmillMgr Windmills;
