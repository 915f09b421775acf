// The player's wife and children: pregnancy and birth, the kids' models by
// age, the beds, and the family's decisions when a sleeping or cooking
// animation ends.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string>

#include "engine/core/console.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "people/animals.h"
#include "people/ground_plane.h"
#include "people/pmgr.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/player.h"
#include "player/player_data.h"
#include "world/env.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Nearer than this, sleepers do not get up and a cooking wife does not go to bed. The same
// distance from the cooking spot counts the player as being in the kitchen.
constexpr float kPlayerAway = 8.0f;
constexpr float kSpawnAway = 26.0f;
constexpr float kCookSpawnAway = 16.0f;
constexpr float kSpawnCell = 12.0f;
constexpr float kEarlySeconds = 10.0f;
constexpr uint32_t kEarlyFrames = 120;
// The two ages split the kids into stages: 0 to 2 infant, 3 to 6 toddler, 7 and up child. The beds
// and the sleep check use the first boundary too.
constexpr int32_t kToddlerAge = 3;
constexpr int32_t kChildAge = 7;

// The kid models by stage: infant, toddler, child.
constexpr const char* kKid1Models[] = {"prefabs\\models\\infant\\infant.x", "prefabs\\models\\child1_3y\\child1_3y.x",
                                       "prefabs\\models\\child1\\child1.x"};
constexpr const char* kKid2Models[] = {"prefabs\\models\\infant\\infant.x", "prefabs\\models\\child2_3y\\child2_3y.x",
                                       "prefabs\\models\\child2\\child2.x"};

// Ingredients the wife cooks with and the dishes they make.
struct Recipe {
  const char* ingredient;
  const char* dish;
};
// BotUpdateWifeCook picks a row by a roll of 0 to 9. With nine rows a roll of 9 cooks nothing, and
// a row added or removed shifts the odds of every dish.
constexpr Recipe kRecipes[] = {{"zucchini", "lvl3_1"}, {"tomato", "lvl3_2"}, {"fish1", "lvl3_3"},
                               {"fish2", "lvl3_3"},    {"milk", "lvl3_2"},   {"pumpkin", "lvl3_1"},
                               {"apple", "lvl3_1"},    {"egg", "lvl3_1"},    {"mushroom", "lvl3_2"}};

// The result indexes the model tables, so it must stay within 0 to 2. Age 2 gives 0, age 6 gives 1
// and age 7 gives 2.
int32_t KidStage(int32_t age) { return age < kToddlerAge ? 0 : age < kChildAge ? 1 : 2; }

// Both limits must be passed: at 12 seconds but only frame 100 it is still too early.
bool TooEarly() { return Engine.m_fEngineTime < kEarlySeconds || MainGame.m_nFrame < kEarlyFrames; }

CInventory& Pantry() { return Action.m_HomeFoodStorage.items; }

// The villager stands at the spot facing along the orientation, in the
// requested phase, shown and awake.
void PlaceAt(Postac* p, const math::Float3& at, const Orientation& o, int32_t phase) {
  // Only the villager's fields are set here. The bed functions move the model themselves before
  // they call this.
  p->vPosition = at;
  p->TargetOrientation = o;
  p->vWalkDirection = p->vDesiredFacing = o.forward;
  p->nRequestedPhase = phase;
  p->bWalkRequested = 0;
  p->path.bSuspended = 0;
  p->bHidden = 0;
}

}  // namespace

// --- pregnancy and birth ---

void CPMgr::UpdateWifePregnant() {
  Postac* wife = FindWife();
  if (!wife) return;
  Console.Print("UpdateWifePregnant");
  const Postac* kid1 = FindKid1();
  const Postac* kid2 = FindKid2();
  // The first matching reason wins. A refusal also ends a pregnancy already under way, because the
  // flag is cleared below before returning.
  const char* refused = g_PlayerData.children >= 2             ? "2 or more kids already"
                        : kid1 && kid1->nKidAge < kToddlerAge ? "kid1 too young"
                        : kid2 && kid2->nKidAge < kToddlerAge ? "kid2 too young"
                                                               : nullptr;
  if (refused) {
    Console.Print(refused);
    wife->bWifePregnant = 0;
    return;
  }
  const uint32_t day = Env.m_dwDayOfYear.Load();
  if (wife->bWifePregnant) {
    // On days 0 to 29 each call has a 1 in 20 chance of birth, and from day 30 to 59 the birth is
    // certain. From day 60 on a pregnancy just waits for the low day numbers to come round.
    if ((day < 30 && os::rand() % 20 == 0) || (day >= 30 && day < 60)) BirthOfKid();
    return;
  }
  // Conception needs day 60 to 109 and birth needs a day below 60, so the two cannot fall in the
  // same stretch of the year.
  if (day >= 60 && day <= 109 && os::rand() % 70 == 1) {
    wife->bWifePregnant = 1;
    Console.Print("Wife got pregnant!");
    SyncWifeModel();
  }
}

// The pregnancy ends before anything else is checked, so a birth that fails for want of a bed, a
// free kid slot or an actor still uses it up and is not tried again.
void CPMgr::BirthOfKid() {
  if (Postac* wife = FindWife()) {
    wife->bWifePregnant = 0;
    SyncWifeModel();
  }
  // The new child takes the first slot whenever kid1 is absent; only with kid1 present is kid2
  // looked at.
  const bool second = FindKid1() != nullptr;
  if (second && FindKid2()) {
    Console.Print("CHILD LOST - already having 2 kids");
    return;
  }
  HOBJECT bed = Engine.FindObject("infant_bed");
  if (!bed) {
    Console.Print("CHILD LOST - no infant_bed in world");
    return;
  }
  const char* actor = second ? "child2" : "child1";
  Postac* kid = CreateActor(actor, bed->position, bed->orientation);
  if (!kid) {
    Console.PrintStr2("CHILD LOST - FAILED to create ", actor);
    return;
  }
  CopyLeft(kid->szDisplayName, TextMgr.GetText(second ? ">NameF6" : ">AT172"), sizeof kid->szDisplayName - 1);
  (second ? kid->bKid2 : kid->bKid1) = 1;
  g_PlayerData.children = second ? 2 : 1;
  InitPostac(kid, nullptr);
  if (second) {
    SynchronizeKid2Model();
    Console.Print("Kid2 created OK");
  } else {
    SynchronizeKid1Model();
    Console.Print("Kid1 created OK");
  }
  if (Yard* home = PlayersYard()) {
    kid->pYard = home;
    Console.Print("Kid assigned to player home ok");
  }
}

// --- the models ---

namespace {

// The villager's model made anew from the file where the old one stood,
// its remembered animation going on.
void RemakeModel(Postac* p, const char* file) {
  // The handle is cleared right after the deletion, so if AddModelObject yields no model the
  // villager is left with null, which the kid and wife synchronizing functions check for, and not
  // with a dead handle.
  Engine.DeleteObject(p->hModel);
  p->hModel = nullptr;
  PMgr.AddModelObject(p, file);
  if (!p->hModel) return;
  // The body names its model: a stale one would be read by every collision.
  if (p->pBody) p->pBody->setUserPointer(p->hModel);
  p->vLastModelPosition = {};
  PMgr.SetTransform(p, p->vPosition, p->CurrentOrientation);
  if (p->szRestartAnimation[0]) {
    // The name is copied out first, so the text handed to SetAnimation does not live in the buffer
    // of the very villager it is working on.
    const std::string animation = p->szRestartAnimation;
    PMgr.SetAnimation(p, animation.c_str(), p->bRestartAnimationLoop, 0.2f, 1.0f);
  }
}

}  // namespace

// A kid without a model is left alone. An infant is laid in bed again afterwards, since
// RemakeModel stands the new model at the villager's stored position.
void CPMgr::SynchronizeKid1Model() {
  Console.Print("SynchronizeKid1Model");
  Postac* kid = FindKid1();
  if (!kid || !kid->hModel) return;
  kid->nKidModelStage = KidStage(kid->nKidAge);
  const char* model = kKid1Models[kid->nKidModelStage];
  Console.PrintStr2("Changing kid1 model to ", model);
  RemakeModel(kid, model);
  if (kid->nKidAge < kToddlerAge) PutKid1ToBed(true);
}

// Works as for the first kid, with the second kid's model table and bed.
void CPMgr::SynchronizeKid2Model() {
  Console.Print("SynchronizeKid2Model");
  Postac* kid = FindKid2();
  if (!kid || !kid->hModel) return;
  kid->nKidModelStage = KidStage(kid->nKidAge);
  const char* model = kKid2Models[kid->nKidModelStage];
  Console.PrintStr2("Changing kid2 model to ", model);
  RemakeModel(kid, model);
  if (kid->nKidAge < kToddlerAge) PutKid2ToBed(true);
}

void CPMgr::SyncWifeModel() {
  Postac* wife = FindWife();
  if (!wife || !wife->hModel || !wife->pDsc) return;
  // The file name of the present model tells which variant is shown, so repeated calls with an
  // unchanged flag return without remaking anything.
  const bool pregnantModel = std::strstr(wife->hModel->szFileName, "_pregnant") != nullptr;
  if (pregnantModel == static_cast<bool>(wife->bWifePregnant)) return;
  std::string model = wife->pDsc->models[0];
  // The last two characters, the extension, give way to the suffix: "wife.x" would become
  // "wife_pregnant.X". The strstr test above relies on this suffix.
  if (wife->bWifePregnant && model.size() >= 2) model = model.substr(0, model.size() - 2) + "_pregnant.X";
  RemakeModel(wife, model.c_str());
}

// --- the beds ---

void CPMgr::PutWifeToBed(bool apply) {
  Postac* wife = FindWife();
  if (!wife) return;
  HOBJECT bed = Engine.FindObject("wife_bed");
  if (!bed) {
    Console.Print("FAILED to find wife_bed");
    return;
  }
  math::Float3 at;
  Orientation o;
  // Without the socket nothing has been changed yet, so the wife stays where she was.
  if (!Engine.GetObjectSocket(bed, "wife", &at, &o)) return;
  // The model faces backwards: the villager's orientation turned by pi.
  Orientation model = o;
  // Only the model gets the half turn; PlaceAt below stores the unturned socket orientation in the
  // villager.
  model.RotateAboutUp(kPi);
  Engine.SetObjectTransform(wife->hModel, at, model, false);
  PlaceAt(wife, at, o, PA_WIFE_SLEEP);
  wife->pYard = PlayersYard();
  // PlaceAtPhaseSpot passes false because the villager is already in the sleeping phase there;
  // other callers can have the request applied at once.
  if (apply) ApplyBotPhase(wife);
}

namespace {

void PutKidToBed(Postac* kid, const char* bedName, const char* missing, bool apply) {
  if (!kid) return;
  // Below age 3 either kid uses the infant bed, and bedName counts only from the toddler stage on.
  HOBJECT bed = Engine.FindObject(kid->nKidAge < kToddlerAge ? "infant_bed" : bedName);
  if (!bed) {
    Console.Print(missing);
    return;
  }
  math::Float3 at;
  Orientation o;
  if (!Engine.GetObjectSocket(bed, "child", &at, &o)) return;
  Orientation turned = o;
  math::Float3 point = at + o.forward * 0.04f;
  if (kid->nKidAge < kToddlerAge) {
    turned.RotateAboutUp(kPi);
    // An infant's point is worked out afresh from the socket, dropping the 0.04 shift above. As
    // the orientation has been turned by pi, the 0.1 step goes against the socket's forward
    // direction.
    point = at + turned.up * 0.06f + turned.forward * 0.1f;
  }
  Engine.SetObjectTransform(kid->hModel, point, turned, false);
  // Unlike the wife, a kid stores the same turned orientation that its model gets.
  PlaceAt(kid, point, turned, PA_KID_SLEEP);
  kid->pYard = PMgr.PlayersYard();
  if (apply) PMgr.ApplyBotPhase(kid);
}

}  // namespace

void CPMgr::PutKid1ToBed(bool apply) { PutKidToBed(FindKid1(), "kid1_bed", "FAILED to find bed for kid1", apply); }
void CPMgr::PutKid2ToBed(bool apply) { PutKidToBed(FindKid2(), "kid2_bed", "FAILED to find bed for kid2", apply); }

void CPMgr::PlaceAtPhaseSpot(Postac* p) {
  // Villagers whose phase is not marked as a bot phase keep their place.
  if (!p->pPhase || !p->pPhase->bot) return;
  if (p->nPhase == PA_WIFE_SLEEP) {
    PutWifeToBed(false);
  } else if (p->nPhase == PA_WIFE_COOK) {
    PlaceAt(p, Player.m_vCookPosition, Player.m_CookOrientation, PA_WIFE_COOK);
  } else if (p->nPhase == PA_KID_SLEEP) {
    if (p->bKid1) PutKid1ToBed(false);
    if (p->bKid2) PutKid2ToBed(false);
  }
}

// --- the family's decisions ---

namespace {

// One of the "player_spawn1".."player_spawn5" markers farther than the
// distance from the player; the villager moves to the nearest free cell
// by it. The marker's number (1..5), or 0 when none was found.
int32_t MoveToRandomSpawn(Postac* p, float away) {
  char name[32];
  const int32_t number = os::rand() % 5 + 1;
  std::snprintf(name, sizeof name, "player_spawn%d", number);
  HOBJECT spawn = Engine.FindObject(name);
  if (!spawn) {
    Console.PrintStr2("No mesh ", name);
    return 0;
  }
  // A marker too near the player gives 0 with no second draw; the callers then leave the villager
  // where it is and may succeed at a later check.
  if (math::Length(spawn->position - Player.m_vPosition) <= away) return 0;
  const PathCell* cell = PathMgr.FindNearestFreeCell(spawn->position, kSpawnCell, nullptr, nullptr, nullptr, nullptr);
  if (!cell) return 0;
  PMgr.TeleportTo(p, cell->position);
  return number;
}

// The wife's work by the spawn marker she went to.
int32_t SpawnPhase(int32_t spawn) {
  constexpr int32_t kPhases[] = {PA_CLEANING, PA_WATERING, PA_SWEEPING, PA_SWEEPING, PA_FEEDING_HEN};
  // The marker number must be 1 to 5, so callers have to rule out 0 first. Marker 1 gives
  // PA_CLEANING and marker 5 gives PA_FEEDING_HEN.
  return kPhases[spawn - 1];
}

}  // namespace

// Sets the requested phase on every path and returns true only when the wife leaves her bed. If
// the spawn draw fails she falls through to the sleeping phase.
bool CPMgr::WifeSleepCheck(Postac* p) {
  const bool mayGetUp = PlayerDistance(p) >= kPlayerAway && !Env.IsNight() && !IsSeenClose(p) && !TooEarly();
  if (mayGetUp) {
    const bool playerInKitchen = FlatDistance(Player.m_vPosition, Player.m_vCookPosition) < kPlayerAway;
    // With the player away from the kitchen she goes there two times in three. With the player
    // near it she goes only to a spawn marker, so she does not turn up beside the player.
    if (os::rand() % 3 == 0 || playerInKitchen) {
      if (const int32_t spawn = MoveToRandomSpawn(p, kSpawnAway)) {
        p->nRequestedPhase = SpawnPhase(spawn);
        return true;
      }
    } else {
      Console.Print("Attempt to kitchen");
      p->nRequestedPhase = PA_WIFE_COOK;
      return true;
    }
  }
  p->nRequestedPhase = PA_WIFE_SLEEP;
  return false;
}

bool CPMgr::BotUpdateWifeCook(Postac* p) {
  const float distance = PlayerDistance(p);
  if (distance > kPlayerAway && Env.IsNight() && !IsSeenClose(p)) {
    Console.Print("night = go to sleep");
    p->nRequestedPhase = PA_WIFE_SLEEP;
    return true;
  }
  // Within 20 units of the player the chance to cook is 1 in 6 a call, beyond that 1 in 24, and
  // from 220 units on nothing is cooked.
  if (distance < 220.0f && os::rand() % (distance > 20.0f ? 24 : 6) == 0) {
    const int r = os::rand() % 10;
    if (r < static_cast<int>(std::size(kRecipes))) {
      const Recipe& recipe = kRecipes[r];
      // A roll whose ingredient is not in the pantry is simply lost; no other recipe is tried in
      // its place.
      if (Pantry().Count(recipe.ingredient) > 0) {
        Pantry().TakeAway(recipe.ingredient);
        Pantry().Add(recipe.dish, 1);
        if (p->bDebugSelected) Console.PrintStr2("Pantry added  ", recipe.dish);
      }
    }
    if (p->bDebugSelected) Console.PrintStrInt("Chance to cook, tr == ", r);
  }
  // Cooking is requested before the checks below, so each of them can just return false to keep
  // her at it.
  p->nRequestedPhase = PA_WIFE_COOK;
  if (distance < 14.0f || IsRaining()) {
    Console.Print("Player too close or rain = continue cooking");
    return false;
  }
  if (TooEarly()) {
    Console.Print("Too early to change = continue cooking");
    return false;
  }
  if (os::rand() % 12 == 0) {
    Console.Print("Stop cooking!");
    if (const int32_t spawn = MoveToRandomSpawn(p, kCookSpawnAway)) {
      p->nRequestedPhase = SpawnPhase(spawn);
      return true;
    }
    return false;
  }
  Console.Print("random check positive = continue cooking");
  return false;
}

bool CPMgr::KidSleepCheck(Postac* p) {
  const bool mayGetUp = PlayerDistance(p) >= kPlayerAway && !Env.IsNight() && !IsSeenClose(p) && p->nKidAge > 2 &&
                        !TooEarly();
  // The spawn move must stay last in the condition, because it teleports the kid as a side effect
  // and may run only once getting up is allowed.
  if (mayGetUp && MoveToRandomSpawn(p, kSpawnAway)) {
    p->nRequestedPhase = PA_STAND;
    return true;
  }
  p->nRequestedPhase = PA_KID_SLEEP;
  return false;
}

void CPMgr::WifeGathersProduce() {
  const Postac* wife = FindWife();
  // The comparison relies on the order of the phase values: at PA_WIFE_SLEEP and above she gathers
  // nothing.
  if (!wife || wife->nPhase >= PA_WIFE_SLEEP) return;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    if (!o.bUsed || !o.bPickableItem || o.nItemAmount == 0 || o.bMarkedForDeletion) continue;
    Console.PrintStrInt("Wife gathers eggs: ", o.nItemAmount);
    Pantry().Add("egg", o.nItemAmount);
    // The nest has to forget the object before it goes, or it would keep a stale handle and its
    // old egg count, and OnNewDay would not lay there again.
    Animals.OnObjectTaken(&o);
    o.bMarkedForDeletion = true;
  }
  for (FarmAnimal& cow : Animals.m_Cows) {
    if (cow.nMilk <= 0) continue;
    Pantry().Add("milk", static_cast<uint32_t>(cow.nMilk));
    Console.PrintStrInt("Wife gets milk: ", cow.nMilk);
    // OnNewDay gives milk only to a cow that has none, so emptying her here is what allows the
    // next yield.
    cow.nMilk = 0;
  }
}

void CPMgr::MarkSpouse(Postac* p) {
  if (!p) return;
  // The old mark is cleared before the new one is set, so marking the present wife again leaves
  // her marked.
  if (Postac* wife = FindWife()) wife->bWife = 0;
  p->bWife = 1;
}
