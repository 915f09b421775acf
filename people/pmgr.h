#pragma once
// The villagers.

class SaveStream;
namespace gpu {
class DeviceContext;
}

// A villager: so far the liking the console reads and sets.
struct NPC {
  float liking = 0.0f;  // of the player
};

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

  // The villager the player faces, or null.
  NPC* m_pCurrentNPC = nullptr;
};

extern CPMgr PMgr;

// Reads the actor scripts under "scripts\actors" (game start).
void ReadActorScripts();
// Gives the villager the phase of that name; false when it has none.
bool SetPhase(NPC* npc, const char* phase);
