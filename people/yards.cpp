// The yards: found in the engine's mesh objects on world entry, filled with
// villagers and hens, and their doors swung open by the people walking in.
#include <algorithm>
#include <cstdio>
#include <numbers>

#include "engine/action_params.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/engine.h"
#include "people/pmgr.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/action_places.h"

namespace {

// Keeps a fixed table of yards, m_Yards with m_nYards slots in use, on which the other methods
// here work. EnumAllYards rebuilds it from the engine's mesh objects, noting for a yard its door
// and the action places near it. CreateNPCsFromYards sizes the population by those places, so it
// has to run afterwards. While the game runs, PushYardDoor opens a door by a step and
// UpdateYardDoors shows the angle or lets the door fall shut; the two meet through bDoorPushed and
// fDoorAngle.
constexpr float kNearYard = 80.0f;
constexpr float kFishingRange = 1280.0f;
constexpr float kVillageRange = 1880.0f;
// A quarter turn at this rate takes half a second, opening or closing.
constexpr float kDoorRate = std::numbers::pi_v<float>;  // radians a second
constexpr float kDoorOpen = std::numbers::pi_v<float> / 2.0f;
constexpr const char* kHenModel = "prefabs\\models\\animal_hen\\hen1_nocenter.x";

// Drops the place silently when the search found nothing or the array is full, so callers need no
// check of their own. Position and matrix are copied at this moment and do not follow the object
// later.
void AddPart(Yard* yard, int32_t place, HOBJECT object) {
  if (!object || yard->nParts >= MAX_YARD_PARTS) return;
  YardPart& part = yard->Parts[yard->nParts++];
  part.nActionPlace = place;
  part.hObject = object;
  part.vPosition = object->position;
  part.world = object->world;
}

// The nearest place of the kind and, when asked and found, the next nearest.
void AddNearest(Yard* yard, int32_t place, float range, bool second) {
  const math::Float3 centre = yard->hObject->position;
  HOBJECT first = Action.FindNearestActionObject(centre, range, place, nullptr);
  if (!first) return;
  AddPart(yard, place, first);
  // Handing over the first find keeps the search from returning it again; if there is no other,
  // AddPart ignores the null.
  if (second) AddPart(yard, place, Action.FindNearestActionObject(centre, range, place, first));
}

// Resets the slot first so that nothing of an earlier world stays in it. With every search
// successful it adds 1 + 2 + 2 + 1 + 1 + 1 = 8 parts, within the 12 the array holds; the player's
// yard skips fishing and gets 6 at most.
void FillYard(Yard* yard, HOBJECT object) {
  *yard = Yard{};
  yard->hObject = object;
  yard->bPlayers = object->nActionPlace == g_APlayersYard;
  const math::Float3 centre = object->position;
  yard->hDoor = Action.FindNearestActionObject(centre, kNearYard, g_AFarmersHomeDoor, nullptr);
  if (yard->hDoor) {
    const Orientation& o = yard->hDoor->orientation;
    yard->vDoorPoint = yard->hDoor->position + o.forward + o.right * 0.5f;
    yard->vDoorDirection = o.forward;
  } else {
    Console.PrintStr3("Yard ", object->szName, " - no home door nearby!");
  }
  AddNearest(yard, g_AFarmersHenhouse, kNearYard, false);
  AddNearest(yard, g_AFarmersGarden, kNearYard, true);
  if (!yard->bPlayers) AddNearest(yard, g_AFarmersFishing, kFishingRange, true);
  AddNearest(yard, g_AFarmersSawing, kNearYard, false);
  AddNearest(yard, g_AChurch, kVillageRange, false);
  AddNearest(yard, g_APlaceToRelax, kVillageRange, false);
}

// A skinned object of the model at the spot, turned at random about y.
HOBJECT AddYardModel(const char* model, const math::Float3& spot, Yard* yard) {
  StrAddObjectParams params;
  params.type = OBJ_SKINNED;
  CopyLeft(params.szFileName, model, sizeof params.szFileName - 1);
  params.position = spot;
  params.orientation.SetIdentity();
  params.orientation.RotateAboutUp(RandomFloat(2.0f * std::numbers::pi_v<float>));
  HOBJECT o = Engine.AddObject(&params);
  if (o) o->pYard = yard;
  return o;
}

}  // namespace

void CPMgr::EnumAllYards() {
  for (Yard& y : m_Yards) y = Yard{};
  m_nYards = 0;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (!o.bUsed || (o.nActionPlace != g_AFarmersYard && o.nActionPlace != g_APlayersYard)) continue;
    FillYard(&m_Yards[m_nYards], &o);
    // Counting after the fill keeps m_nYards equal to the filled slots, and the break comes before
    // index MAX_YARDS could be written.
    if (++m_nYards >= MAX_YARDS) {
      Console.Print("MAX_YARDS EXCEEDED!");
      break;
    }
  }
  Console.Printf("CPMgr::EnumAllYards complete: %u yards created.", m_nYards);
}

void CPMgr::CreateNPCsFromYards(bool afterLoad) {
  uint32_t actors = 0, hens = 0;
  for (uint32_t y = 0; y < m_nYards; ++y) {
    Yard* yard = &m_Yards[y];
    if (yard->bPlayers || !yard->hObject) continue;
    // One villager for 0 or 1 parts, two for 2 or 3, three from 4 up.
    int wanted = yard->nParts < 2 ? 1 : yard->nParts < 4 ? 2 : 3;
    int first = 0;
    bool manAdded = false, womanAdded = false;
    const Postac* resident = nullptr;
    for (int32_t i = 0; i < kMaxNPCs && m_pNPCs && !resident; ++i)
      if (m_pNPCs[i].InUse() && m_pNPCs[i].pYard == yard) resident = &m_pNPCs[i];
    if (resident) {
      // After a load, a yard that already has a resident gets nobody new. Otherwise the resident
      // stands for villager 0, so the loop runs for k = 1 alone and adds one of the other sex.
      if (afterLoad) continue;
      wanted = 2;
      first = 1;
      manAdded = !resident->bWoman;
      womanAdded = resident->bWoman;
    }
    for (int k = first; k < wanted; ++k) {
      math::Float3 spot;
      if (!PathMgr.FindFreePointInObject(yard->hObject, &spot)) {
        Console.PrintStr2("No good knot for yard ", yard->hObject->szName);
        continue;
      }
      math::Float3 noisePoint = yard->hObject->position;
      // Lowering the sample point by k gives the villagers of one yard different noise inputs; the
      // bare position would be the same for all of them.
      noisePoint.y -= static_cast<float>(k);
      const int32_t noise = PointNoise(&noisePoint);
      // The low bit picks the sex, except that villager 1 is made the opposite of villager 0; a
      // third is free again. Noise 15 is odd and gives 15 % 7 + 1, "man2"; noise 16 gives 16 % 6 +
      // 1, "woman5".
      bool man = noise & 1;
      if (k == 1 && manAdded)
        man = false;
      else if (k == 1 && womanAdded)
        man = true;
      char actor[16];
      std::snprintf(actor, sizeof actor, man ? "man%i" : "woman%i", man ? noise % 7 + 1 : noise % 6 + 1);
      (man ? manAdded : womanAdded) = true;
      const CharacterDsc* dsc = FindCharacterDsc(actor);
      if (!dsc) {
        Console.PrintStr2("FAILED to find CharacterDsc ", actor);
        continue;
      }
      if (AddYardModel(dsc->models[0], spot, yard)) ++actors;
    }
    // Hens are not added after a load, even to a yard that has just received new villagers.
    if (afterLoad) continue;
    for (uint32_t i = 0; i < yard->nParts; ++i) {
      if (yard->Parts[i].nActionPlace != g_AFarmersHenhouse) continue;
      // Two or three hens for a henhouse; they count in both totals printed at the end.
      const int n = os::rand() % 2 + 2;
      for (int h = 0; h < n; ++h) {
        math::Float3 spot;
        if (!PathMgr.FindFreePointInObject(yard->Parts[i].hObject, &spot)) continue;
        if (!AddYardModel(kHenModel, spot, yard)) continue;
        ++actors;
        ++hens;
      }
    }
  }
  Console.Printf("CPMgr::CreateNPCsFromYards created actors total: %u incl. hen: %u", actors, hens);
}

// Returns the first yard whose object name matches regardless of case, or null. The pointer leads
// into m_Yards, so the next EnumAllYards changes what it refers to.
Yard* CPMgr::FindYardByName(const char* name) {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < m_nYards; ++i) {
    Yard& yard = m_Yards[i];
    if (!yard.hObject) {
      Console.Printf("ERROR! yard without hYard #%u", i);
      continue;
    }
    if (CompareNoCase(yard.hObject->szName, name) == 0) return &yard;
  }
  return nullptr;
}

// The flag lets one push a frame count, so a crowd opens the door no faster than one person. A
// negative fDoorA swings it towards -pi/2; other values, or no parameters, swing it towards pi/2.
// At a frame time of 0.1 s a push adds 0.314 rad, so about five open it fully.
void CPMgr::PushYardDoor(Yard* yard) {
  if (!yard || !yard->hDoor || yard->bDoorPushed) return;
  yard->bDoorPushed = 1;
  const StrActionParams* action = yard->hDoor->pActionParams.get();
  const float direction = action && action->fDoorA < 0.0f ? -1.0f : 1.0f;
  const float angle = yard->fDoorAngle + direction * m_fFrameTime * kDoorRate;
  yard->fDoorAngle = direction > 0.0f ? std::min(angle, kDoorOpen) : std::max(angle, -kDoorOpen);
}

void CPMgr::UpdateYardDoors() {
  const float step = m_fFrameTime * kDoorRate;
  for (uint32_t i = 0; i < m_nYards; ++i) {
    Yard& yard = m_Yards[i];
    if (!yard.hDoor) continue;
    // A pushed door keeps the angle PushYardDoor gave it, an unpushed one takes the angle passed
    // in; either way the object is updated.
    auto swing = [&](float angle) {
      if (!yard.bDoorPushed) yard.fDoorAngle = angle;
      yard.hDoor->fExtraYaw = yard.fDoorAngle;
      Engine.UpdateObjectMatrices(yard.hDoor);
    };
    // The clamp at 0 stops the door at its closed position, and a door resting there is not
    // touched again until someone pushes it.
    if (yard.fDoorAngle > 0.0f) swing(std::max(0.0f, yard.fDoorAngle - step));
    if (yard.fDoorAngle < 0.0f) swing(std::min(0.0f, yard.fDoorAngle + step));
    // Cleared last, so a push counts for the first update that follows it.
    yard.bDoorPushed = 0;
  }
}

// The last yard marked as the player's wins; null when there is none.
Yard* CPMgr::PlayersYard() {
  Yard* players = nullptr;
  for (uint32_t i = 0; i < m_nYards; ++i)
    if (m_Yards[i].bPlayers) players = &m_Yards[i];
  return players;
}
