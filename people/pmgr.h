#pragma once
// The villagers.
#include <cstdint>
#include <memory>

#include "engine/object.h"
#include "people/path_mgr.h"
#include "platform/math/vector.h"

class SaveStream;
namespace gpu {
class DeviceContext;
}

constexpr int32_t kMaxNPCs = 256;

// A villager: so far the liking the console reads and sets, and its walk
// paths (its in-use byte and position are the request's).
struct NPC {
  float liking = 0.0f;  // of the player
  int32_t nPhase = 0;   // the daily phase (PA_...)
  PathRequest path;
};

struct SoundRecord;

// A villager record: so far what the HUD's name tags read of it.
struct Postac {
  char szUniqueName[64] = {};    // how scripts address it; its model's name
  HOBJECT hModel = nullptr;      // the skinned-mesh object
  SoundRecord* pVoice = nullptr;  // the line it speaks
};

// The wife's daily phase while she cooks.
constexpr int32_t PA_WIFE_COOK = 13;

class CPMgr {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  void Render();
  // Six o'clock and a set day: the villagers' day begins.
  void DailyUpdate();
  // Nine, ten, twelve and fifteen o'clock: the spouse gathers eggs and milk.
  void WifeChores();
  // New year: the children grow a year older.
  void AgeKids();
  // The villagers' debug drawing, in the effects pass.
  void RenderDebug(gpu::DeviceContext* context);
  // Program exit: every villager's lists are freed.
  void FreeLists();
  // The villagers' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // Removes every villager in use (before a save is loaded).
  void DeleteAllNPCs();
  // The villager the console works on (the one the player faces), or null.
  NPC* GetCurrentNPC();
  const char* GetName(const NPC* npc) const;
  // The villager's liking of the player.
  float GetLiking(const NPC* npc) const;
  // Sets the villager's liking of the player.
  void SetLiking(NPC* npc, float liking);

  // The first villager in slot order in use within the radius (horizontally)
  // of the point, not the nearest; null when none.
  NPC* FindNPCNear(const math::Float3& point, float radius) const;
  // The villager slots (kMaxNPCs), made at the first world entry; null
  // before it.
  NPC* NPCs() const { return m_pNPCs.get(); }

  // The player's family, built with the wife and the children: until then
  // there is no wife, and the calls below are only counted.
  NPC* FindWife() const { return nullptr; }
  void PutWifeToBed() { ++m_FamilyCalls.wifeToBed; }
  void PutKid1ToBed() { ++m_FamilyCalls.kid1ToBed; }
  void PutKid2ToBed() { ++m_FamilyCalls.kid2ToBed; }
  void UpdateWifePregnant() { ++m_FamilyCalls.pregnancy; }
  // The villager becomes the player's spouse (the wedding).
  void MarkSpouse(Postac*) { ++m_FamilyCalls.spouse; }
  struct FamilyCalls {
    int32_t wifeToBed = 0, kid1ToBed = 0, kid2ToBed = 0, pregnancy = 0, spouse = 0;
  } m_FamilyCalls;

  // The villager the player faces, or null.
  NPC* m_pCurrentNPC = nullptr;

 private:
  std::unique_ptr<NPC[]> m_pNPCs;
};

extern CPMgr PMgr;

// Reads the actor scripts under "scripts\actors" (game start).
void ReadActorScripts();
// Gives the villager the phase of that name; false when it has none.
bool SetPhase(NPC* npc, const char* phase);
