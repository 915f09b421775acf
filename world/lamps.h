#pragma once
// Street and yard lamps. No lamp is placed in the world file: any mesh
// object whose mesh file name has a definition in "scripts\lamps.txt"
// carries one while it is near the camera at night, made of a point light,
// a projector pointing down and up to eight effects at sockets of its mesh.
// By day, and when the camera moves away, the lamps are taken down again.
// Nothing is saved: the clock and the camera rebuild them. Main thread only.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

constexpr uint32_t MAX_LAMP_DEFS = 16;
constexpr uint32_t MAX_LAMPS = 128;
constexpr uint32_t kLampEffects = 8;
constexpr float kLampRange = 120.0f;        // a lamp is built within it of the camera
constexpr float kLampRescanDistance = 10.0f;  // the camera's move before the next scan

// One definition of "scripts\lamps.txt".
struct LampDef {
  char szName[256] = {};  // the mesh file name of the carrying objects, lower-cased
  bool bLight = false;    // a "light" line was read
  char szLightSocket[64] = {};
  float fLightRadius = 0.0f;
  float fLightPower = 0.0f;
  math::Float3 vColour;  // 0..255
  bool bProjector = false;  // a "projector" line was read
  bool bLeft = false;       // the projector turns further about the forward axis
  char szProjectorSocket[64] = {};
  float fProjectorRadius = 0.0f;
  float fProjectorPower = 0.0f;
  float fProjectorCone = 0.0f;  // degrees
  char szProjectorTexture[256] = {};
  uint32_t dwEffects = 0;
  char szEffectSockets[kLampEffects][32] = {};
  char szEffectNames[kLampEffects][64] = {};
};

// One lamp on an object; a free record has no owner.
struct LampRec {
  HOBJECT hOwner = nullptr;
  HOBJECT hProjector = nullptr;
  HOBJECT hLight = nullptr;
  strFXInstance* pEffects[kLampEffects] = {};
};

class CLampMgr {
 public:
  // Reads the definitions; the first night frame scans.
  void OnEnterWorld();
  // Removes every lamp and forgets the definitions.
  void OnLeaveWorld();
  // Per engine frame: by day every lamp goes; at night, once the camera has
  // moved more than 10 units across the ground, lamps are built within 120
  // units and taken down beyond.
  void Update();
  // Reads "scripts\lamps.txt" from GameData, after clearing the definitions.
  void ReadScript();
  // The definition of a mesh object in use that is neither a tree nor a
  // vehicle, by its mesh file name; null otherwise.
  const LampDef* FindLampDef(HOBJECT object) const;
  // Builds the object's lamp: its light, projector and effects. Nothing for
  // null arguments, an object that has a lamp, or a full table.
  void AddLamp(HOBJECT object, const LampDef* def);
  // Deletes the object's light, projector and effects and frees its record;
  // nothing for a null object or one without a lamp.
  void DeleteLamp(HOBJECT object);

  LampDef m_Defs[MAX_LAMP_DEFS];
  uint32_t m_dwDefs = 0;
  LampRec m_Lamps[MAX_LAMPS];
  math::Float3 m_vLastScan{0.0f, 9999.0f, 9999.0f};  // the camera at the last scan

 private:
  void Scan(const math::Float3& camera);
};

extern CLampMgr LampMgr;
