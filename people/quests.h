#pragma once
// Quests.
#include <cstdint>

#include "engine/object.h"
#include "platform/math/vector.h"

class SaveStream;
struct Quest;

// A quest slot's header as the HUD's messages and banner read it.
struct QuestRecord {
  char szName[128] = {};
  char szTitle[128] = {};      // the title text
  char szObjective[256] = {};  // the current objective's text
  int32_t iCashAward = 0;
  int32_t iSocialAward = 0;
  char szAward[256] = {};  // the award item's name
};

// The point the selected quest's current command leads to: its kind, and
// whether the HUD's marker stands 2 units higher.
struct QuestWaypoint {
  math::Float3 vPos;
  uint8_t nKind = 0;
  uint8_t bRaise = 0;
};

class CQuestSystem {
 public:
  void OnEnterWorld();
  void OnLeaveWorld();
  void Update();
  // New year: the quests that wait for it start.
  void OnNewYear();
  // The quests' block of a save slot.
  void Save(SaveStream* stream);
  void Load(SaveStream* stream);
  // The quest of that name among the 512, or null.
  Quest* FindQuest(const char* name);
  // Clears the quest's finished mark and starts it; it becomes the selected
  // quest when none is selected.
  void StartQuest(Quest* quest);
  // Logs every quest: "Active QS: ", "  Active command: ", "  inActive QS: ".
  void Report();
  // The selected quest jumps to its next quest line ("Jump to next quest line in ").
  void JumpToNextQuestLine();
  // Every quest whose current command waits for this object's action runs
  // that command.
  void OnObjectAction(HOBJECT object);
  // A baler released a bale: every quest waiting for one goes on.
  void HandleBale();
  // Grain was spilled at the point (a tipping trailer pours). Until the
  // quests wait for spills, each is only counted and its point kept.
  void HandleSpill(const math::Float3& point);
  uint32_t m_dwSpills = 0;
  math::Float3 m_vLastSpill;
  // The player entered or left a vehicle, hitched an implement or trailer
  // or uncoupled one. Until the quests wait for these, each is only counted
  // with the last object it named (forgotten on entering a world).
  void HandleEnter(HOBJECT vehicle);
  void HandleExit(HOBJECT vehicle);
  void HandleAttach(HOBJECT implement);
  void HandleDetach(HOBJECT vehicle);
  struct VehicleEvents {
    uint32_t dwCount = 0;
    HOBJECT hLast = nullptr;
    void Add(HOBJECT object) {
      ++dwCount;
      hLast = object;
    }
  };
  VehicleEvents m_Entered, m_Exited, m_Attached, m_Detached;
  // A building part was repaired or rebuilt by the player. Until the
  // quests wait for these, each is only counted with its object.
  void HandleRepair(HOBJECT part);
  void HandleRebuild(HOBJECT part);
  VehicleEvents m_Repaired, m_Rebuilt;

  // A field of view a quest holds the camera at while the flag is set.
  // The quest shown on the HUD, the map and by the direction pointer.
  QuestRecord* m_pSelectedQuest = nullptr;

  // The current waypoint the HUD marks; null while there is none.
  const QuestWaypoint* GetCurrentWaypoint() const { return m_bHasWaypoint ? &m_CurrentWaypoint : nullptr; }
  bool m_bHasWaypoint = false;
  QuestWaypoint m_CurrentWaypoint;

  bool m_bFovOverride = false;
  float m_fFovOverride = 1.0f;
};

extern CQuestSystem QuestSystem;
