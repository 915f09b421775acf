// The action places in play: the frame update, the detection of the place
// the player could use, the use keys, the timed actions (sleep, the long
// rest, the wedding), cooking and the farm-building rewards.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/music.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "people/animals.h"
#include "people/dialog.h"
#include "people/pmgr.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "player/action.h"
#include "player/buildings.h"
#include "player/fireplace.h"
#include "player/items.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/ray_test.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/field_mgr.h"
#include "world/wild_plants.h"

namespace {

// Game frames since world entry: nothing below the first, detection above
// the second.
constexpr uint32_t kActionsFromFrame = 40;
// The two limits are tested differently: Update returns below frame 40, so its body first runs on
// frame 40, while detection needs a frame above 80 and so starts on frame 81.
constexpr uint32_t kDetectionAboveFrame = 80;

// Each period is a base. When a timer is rearmed, RandomFloat of the spread is added to the base,
// so the passes do not fall into a fixed rhythm.
constexpr float kFootDetectEvery = 0.2f, kFootDetectSpread = 0.1f;
constexpr float kNoticeEvery = 0.2f, kNoticeSpread = 0.2f;
constexpr float kNoticeDelay = 10.0f;  // after world entry
// Compared with m_fSinceLastAction, which Update holds at zero while an action runs, so no foot
// place is offered until 1.2 seconds of normal updates have passed after it ends.
constexpr float kNoFootPlaceAfterAction = 1.2f;
constexpr float kFootReach = 10.0f;        // the player distance of a usable object
constexpr float kMenuClosedBeforeUse = 1.0f;
// The reach is measured from a point 6 units against the stop's right axis, not from the object
// itself, so turning the object moves the usable spot.
constexpr float kBusStopOffset = 6.0f, kBusStopReach = 7.0f;
constexpr float kBaleMarketReach = 20.0f;
constexpr float kStorageHoldsGrain = 0.1f;
constexpr float kFireLitFor = 1.0f;  // seconds of the fireplace's clock before it can be used
constexpr float kCookingSeconds = 5.0f;
constexpr float kSleepFadeRate = 1.6f;
constexpr float kWakeFadeRate = 1.0f, kWeddingEndFadeRate = 3.0f;
constexpr float kWakeLoadingFade = 1.2f;
constexpr float kWakeClockSeconds = 10.0f;
constexpr float kSleepCameraSpeed = 2.4f;  // units per second towards the pillow
// The turn's parameter runs from 0 to 1 whatever the angle, so at this rate the view has turned
// fully after about 0.64 seconds, often before the camera has reached the pillow.
constexpr float kSleepTurnRate = 1.5707964f;  // the turn's parameter per second
constexpr uint32_t kLongRestDays = 6;

// The ray of sample points in front of the camera: 4 points 0.5 apart, or
// 16 points 0.125 apart for the small things.
constexpr float kRayStart = 1.0f;
// With the start at 1.0 the coarse points lie at 1.0, 1.5, 2.0 and 2.5 in front of the camera, the
// fine ones from 1.0 to 2.875.
constexpr int kCoarsePoints = 4, kFinePoints = 16;
constexpr float kCoarseStep = 0.5f, kFineStep = 0.125f;
constexpr float kSkinnedReach = 1.0f;  // around the point 1 above a figure's feet

// The menu pages the places open.
constexpr int kPageAgroMagazine = 10, kPageGasStation = 20, kPageFuelTank = 30, kPageExchange = 40;
constexpr int kPageAgroStore = 60, kPageSeedlings = 63, kPageBaleMarket = 65, kPageNeighboursField = 70;
constexpr int kPageBuildingStore = 72, kPageCook = 75;
constexpr int32_t kBusStopMapFilter = 6;


// The farm buildings whose repair is rewarded (social points), in the order
// of their flags.
struct FarmBuildingNotice {
  // The marker is the name asked of BuildingMgr and the text is a key for TextMgr. The reward is
  // printed as money and also added to the social points as a whole number.
  const char* marker;
  const char* text;
  float reward;
};
// The position in this table is the index into m_bFarmBuildingDone, so reordering the entries
// would tie the flags to other buildings, and a new entry needs a flag of its own.
constexpr FarmBuildingNotice kNotices[] = {
    {"farm_greenhouse", ">NT181", 3000.0f}, {"farm_cowshed", ">NT182", 5000.0f}, {"farm_henhouse", ">NT183", 3000.0f},
    {"farm_barn", ">NT184", 5000.0f},       {"farm_home", ">NT185", 10000.0f},   {"home_silo", ">NT186", 1000.0f},
    {"farm_garage", ">NT187", 5000.0f}};

// The places detected on foot, and those of them found by the fine ray.
bool IsFootPlace(int32_t id) {
  // The ids are variables read at the time of the call, so the list holds their addresses and
  // always compares against the present values.
  for (const int32_t* place : {&g_ASitBench, &g_APlayerBed, &g_AHomeSeedlingStorage, &g_ASpecialMilkCow,
                               &g_ASpecialPickupMotorsense, &g_ASpecialPickupFishingrod, &g_AFireplace,
                               &g_ATreasureChest, &g_AWildMushroom, &g_AWildStrawberry, &g_APlayerCook})
    if (id == *place) return true;
  return false;
}
bool IsSmallFootPlace(int32_t id) { return id == g_AWildMushroom || id == g_AWildStrawberry || id == g_APlayerCook; }

// A cow of the farm's table with milk ready.
bool HasMilk(HOBJECT object) {
  for (int32_t i = 0; i < kCowPlaces; ++i)
    if (Animals.m_Cows[i].hObject == object && Animals.m_Cows[i].nMilk > 0) return true;
  return false;
}

// The storage whose fill point, or take point, the place is; -1 for none.
int FillPointOf(int32_t id) {
  // The index returned is used directly on m_HomeStorage, so the order here decides which storage
  // a place belongs to: the silo chute is 0, the grain storage 1, the market 2 and the mill 3.
  const int32_t* places[] = {&g_AHomeSiloChute, &g_AHomeGrainStorage, &g_AGrainMarket, &g_AOldMillChute};
  for (int i = 0; i < 4; ++i)
    if (id == *places[i]) return i;
  return -1;
}
// The numbers have to agree with FillPointOf: the silo's chute and its disposal both give 0, so
// one m_HomeStorage entry holds both points and the amount between them.
int TakePointOf(int32_t id) { return id == g_AHomeSiloDisposal ? 0 : id == g_AHomeGrainDisposal ? 1 : -1; }

HTRUCK* TruckOf(HOBJECT object) { return object ? object->hTruck : nullptr; }
// Null passes through: no object or an object without a truck gives no description, so callers
// test only the result.
const VehicleDsc* DscOf(HOBJECT object) {
  HTRUCK* t = TruckOf(object);
  return t ? t->pDsc : nullptr;
}

bool InBox3D(HOBJECT place, const math::Float3& p) { return IsPointInObjectBox(place, &p, false, false); }
// In x and z, on the footprint shrunk to 80 % across and 70 % along.
bool InFootprint(HOBJECT place, const math::Float3& p) { return IsPointInObjectBox(place, &p, true, false); }

float FlatDistance(const math::Float3& a, const math::Float3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The player stands on a field that is neither his nor allowed to him.
bool OnNeighboursField() {
  // An index of MAX_FIELDS or more stands for no field. It has to be ruled out first, as the two
  // tables are read with it afterwards.
  const uint32_t field = FieldMgr.m_iCurrentField;
  return field < MAX_FIELDS && !FieldMgr.m_Fields[field].bOwned && !FieldMgr.m_FieldInfo[field].bWorkAllowed;
}

// The point is in sight of the camera: nothing but the player's own object
// and the candidate lies between.
bool InSight(const math::Float3& point, HOBJECT candidate) {
  math::Float3 from = Camera.m_vPosition, to = point;
  return RayTestFiltered(from, to, Player.m_hObject, 0, candidate, 0, 0) == 0;
}

// Where the ray of sample points first meets the object: -1 none, 0 hit
// but out of sight, 1 detected.
int MeetOnRay(HOBJECT o) {
  const bool fine = IsSmallFootPlace(o->nActionPlace);
  const int points = fine ? kFinePoints : kCoarsePoints;
  const float step = fine ? kFineStep : kCoarseStep;
  for (int i = 0; i < points; ++i) {
    const math::Float3 p = Camera.m_vPosition + Camera.m_vForward * (kRayStart + step * static_cast<float>(i));
    // A skinned figure is met within a sphere of radius 1 centred 1 above its position. Other
    // objects are met when the point lies inside their box.
    const bool hit = o->type == OBJ_SKINNED
                         ? math::Length(p - (o->position + math::Float3{0.0f, 1.0f, 0.0f})) < kSkinnedReach
                         : InBox3D(o, p);
    if (!hit) continue;
    // The first point inside the object decides: if that one is hidden, the farther points are not
    // tried. The cooking place counts as detected without the sight test.
    return o->nActionPlace == g_APlayerCook || InSight(p, o) ? 1 : 0;
  }
  return -1;
}

}  // namespace

void CAction::PreEnterWorld() {
  ReadActions();
  // A flag left false for a building already repaired makes UpdateNotices pay its reward, so
  // anything that restores these flags has to run after this reset.
  std::fill(std::begin(m_bFarmBuildingDone), std::end(m_bFarmBuildingDone), false);
  FillTreasureChests();
  ReadFurniture();
}

void CAction::OnEnterWorld() {
  m_fNoticeTimer = kNoticeDelay;
  m_fCookingTimer = 0.0f;
  m_nDish = kNoDish;
  m_bFirstUpdateDone = false;
  m_fFootDetectTimer = 0.0f;
  m_nPlaceId = m_nFootId = 0;
  m_hPlaceObject = m_hFootObject = m_hFuelTarget = m_hSalePlace = nullptr;
  // The first dump step looks once and ends it.
  m_fDumpTimer = 0.0f;
  m_bDumpActive = true;
  // The window counts upwards and StepMilking runs only while it is below 1, so a start at 10
  // keeps it shut until UseFootAction sets it to zero.
  m_fMilkingWindow = kNoticeDelay;
  m_bActionRunning = m_bSleeping = false;
  ResolveDefinitions();
  ResetStorages();
  m_hSeat = m_hMilkedCow = nullptr;
  m_Rect.Init(0.0f, 0.0f, "system_white.dds", 64.0f, 64.0f);
}

void CAction::OnLeaveWorld() {
  SetMilking(nullptr);
  SetSitting(nullptr);
  DeleteHeroModel();
  // The world's objects are gone already: a wedding left in its middle
  // would keep their handles and delete whatever reuses the slots.
  m_Wedding = WeddingCutscene{};
  m_Rect.Release();
  m_Defs.clear();
  ClearFurniture();
}

void CAction::Update() {
  if (MainGame.m_nFrame < kActionsFromFrame) return;
  const float dt = Engine.m_fFrameTime;
  // A running action takes the whole frame: the detected places are dropped, and cooking, the
  // grain dump, milking and the notice timer stand still until it ends.
  if (m_bActionRunning) {
    m_hPlaceObject = m_hFootObject = nullptr;
    m_nPlaceId = m_nFootId = 0;
    // Only the bed has a step of its own here. A wedding ends as soon as its step returns false,
    // and an action with another id ends on the first update after its start.
    if (m_nActionId == g_APlayerBed)
      StepSleep();
    else if (m_nActionId != g_AWeddingCeremony || !StepWeddingCutscene())
      StopAction();
    // Held at zero for as long as the action lasts, so the wait in DetectOnFoot counts from its
    // end and not from its start.
    m_fSinceLastAction = 0.0f;
    return;
  }
  if (!m_bFirstUpdateDone) FirstUpdate();
  if (m_fCookingTimer > 0.0f) StepCooking();
  if (m_bDumpActive) StepGrainDump();
  m_fMilkingWindow += dt;
  if (m_fMilkingWindow < 1.0f) StepMilking();
  PlacePose();
  m_fSinceLastAction += dt;
  if (MainGame.m_nFrame > kDetectionAboveFrame) DetectionTick();
  m_fNoticeTimer -= dt;
  if (m_fNoticeTimer < 0.0f) {
    UpdateNotices();
    m_fNoticeTimer = kNoticeEvery + RandomFloat(kNoticeSpread);
  }
}

void CAction::FirstUpdate() {
  Console.Print("CAction::FirstUpdate()");
  m_bFirstUpdateDone = true;
  struct Pickup {
    const int32_t* place;
    const char* found;
    const char* item;
    const char* marked;
  };
  const Pickup pickups[] = {
      {&g_ASpecialPickupMotorsense, "  Mower found in world", "motorsense", "  Mark mower to delete: "},
      {&g_ASpecialPickupFishingrod, "  fishingrod found in world", "fishingrod", "  Mark to delete fishing rod: "}};
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT))
    for (const Pickup& p : pickups) {
      if (o.nActionPlace != *p.place) continue;
      Console.Print(p.found);
      // Only a tool the player already carries makes its copy in the world superfluous. Without it
      // in the inventory the object stays and can still be picked up.
      if (Player.m_Inventory.items.CountById(HashName(p.item)) == 0) continue;
      Console.PrintStr2(p.marked, o.szName);
      // The object is only flagged here, so the walk over the used objects goes on over an
      // unchanged set.
      o.bMarkedForDeletion = true;
    }
}

void CAction::DetectionTick() {
  if (Menu.m_bActive || Dialog.IsHeroDialogActive() || Player.m_bCursorMode || m_bActionRunning) {
    m_hPlaceObject = m_hFootObject = nullptr;
    m_nPlaceId = m_nFootId = 0;
    return;
  }
  // This pass runs on every tick and builds its result anew, while the foot pass waits for its
  // timer, so a foot place stays as found until the next pass or until it is used.
  DetectFromVehicle();
  m_fFootDetectTimer -= Engine.m_fFrameTime;
  if (m_fFootDetectTimer < 0.0f) {
    DetectOnFoot();
    m_fFootDetectTimer = kFootDetectEvery + RandomFloat(kFootDetectSpread);
  }
}

// Finds the place for UseVehicleAction, also for a player on foot: the stores and the food storage
// need only his position, and the bus stop refuses a driver. Objects are tried in slot order, and
// apart from the bale market the first match ends the search.
void CAction::DetectFromVehicle() {
  if (Menu.m_bActive) return;
  m_hPlaceObject = m_hFuelTarget = m_hSalePlace = nullptr;
  m_nPlaceId = 0;
  m_nSaleBales = m_nSaleBaleValue = m_nSaleCrateValue = m_nSaleCrates = 0;
  HOBJECT controlled = Player.m_hObject;
  if (!controlled) return;
  // An object without a truck leaves truck, rear and front null, so the grain points, the agro
  // magazine, the gas station and the fuel tank cannot match.
  HTRUCK* truck = TruckOf(controlled);
  HOBJECT rear = truck ? truck->hRearPartner : nullptr;
  HOBJECT front = truck ? truck->hFrontPartner : nullptr;
  const VehicleDsc* rearDsc = DscOf(rear);
  const math::Float3& player = Player.m_vPosition;
  auto detect = [this](HOBJECT o) {
    m_hPlaceObject = o;
    m_nPlaceId = o ? o->nActionPlace : 0;
  };
  for (StrObject& place : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) {
    HOBJECT o = &place;
    const int32_t id = o->nActionPlace;
    if (id == 0) continue;
    if ((id == g_AVehicleStore || id == g_ABuildingStore) && InBox3D(o, player)) return detect(o);
    if (id == g_ABusStop && !Player.m_bDrive &&
        FlatDistance(o->position - o->orientation.right * kBusStopOffset, player) < kBusStopReach)
      return detect(o);
    // The answer does not depend on the object, so the first place that is not a store or bus stop
    // in reach ends the search here. There is no object to point to, only the id that
    // UseVehicleAction turns into a page.
    if (OnNeighboursField()) {
      m_hPlaceObject = nullptr;
      m_nPlaceId = g_ANeighboursField;
      return;
    }
    // A fill point is never a place to use. The pass only notes where it lies for its storage and
    // goes on to the next object.
    if (const int fill = FillPointOf(id); fill >= 0) {
      m_HomeStorage[fill].position = o->worldCentre;
      continue;
    }
    if (const int take = TakePointOf(id); take >= 0) {
      HomeStorage& s = m_HomeStorage[take];
      // A storage with 0.1 or less counts as empty: its take point is neither refreshed nor
      // offered.
      if (s.fAmount <= kStorageHoldsGrain) continue;
      s.vTakePoint = o->worldCentre;
      // Here the take point must lie within the trailer's footprint. The magazine, the gas station
      // and the fuel tank below work the other way round, with the vehicle's point within the
      // place.
      if (rearDsc && rearDsc->grain && InFootprint(rear, s.vTakePoint)) return detect(o);
    } else if (id == g_AHomeAgroMagazine) {
      if (rearDsc && (rearDsc->nawoz || rearDsc->siewnik) && InFootprint(o, rear->worldCentre)) return detect(o);
    } else if (id == g_AGasStation) {
      if (truck && InFootprint(o, player)) return detect(o);
    } else if (id == g_AHomeFuelTank) {
      // Picks the vehicle to fuel among the controlled one and its rear and front partners,
      // counting only those standing on the tank's footprint. With the truck 6 units away and the
      // trailer 4, the trailer becomes m_hFuelTarget. At equal distance the earlier candidate
      // stays, as the test is strict.
      HOBJECT nearest = nullptr;
      float best = 0.0f;
      const std::pair<HOBJECT, math::Float3> candidates[] = {
          {truck ? controlled : nullptr, player}, {rear, rear ? rear->position : math::Float3{}},
          {front, front ? front->position : math::Float3{}}};
      for (const auto& [vehicle, at] : candidates) {
        if (!vehicle || !InFootprint(o, at)) continue;
        const float d = math::Length(vehicle->position - o->position);
        if (!nearest || d < best) {
          nearest = vehicle;
          best = d;
        }
      }
      if (nearest) {
        m_hFuelTarget = nearest;
        return detect(o);
      }
    } else if (id == g_AAgroStore || id == g_AHomeFoodStorage) {
      if (InBox3D(o, player)) return detect(o);
    } else if (id == g_ABaleMarket) {
      // The goods are valued only within 20 units, and a value of zero hides the market. The loop
      // does not stop here, so a later match can replace the place while m_hSalePlace keeps the
      // market.
      if (math::Length(o->position - player) < kBaleMarketReach && ValueSaleGoods(o) != 0) {
        detect(o);
        m_hSalePlace = o;
      }
    }
  }
}

void CAction::DetectOnFoot() {
  m_hFootObject = nullptr;
  m_nFootId = 0;
  // The old result is cleared before this wait, so during it there is no foot place at all rather
  // than a stale one.
  if (m_fSinceLastAction < kNoFootPlaceAfterAction) return;
  // While the player sits or milks, that place is kept without looking for it, so the use key
  // still reaches it and can make him stand up again.
  if (m_hSeat || m_hMilkedCow) {
    m_hFootObject = m_hSeat ? m_hSeat : m_hMilkedCow;
    m_nFootId = m_hSeat ? g_ASitBench : g_ASpecialMilkCow;
    return;
  }
  HomeStorage& silo = m_HomeStorage[0];
  // The silo's flag is only ever raised here: once its building is repaired the storage counts as
  // used, and the query is not repeated.
  if (!silo.bUsed && BuildingMgr.IsBuildingRepaired("home_silo")) silo.bUsed = true;
  // The range goes on past the mesh slots the vehicle pass covers, so that skinned figures such as
  // the cows are found too.
  for (StrObject& candidate : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_LIGHT_SLOT)) {
    HOBJECT o = &candidate;
    const int32_t id = o->nActionPlace;
    if (!IsFootPlace(id) || o->fPlayerDistance > kFootReach) continue;
    const bool standing = !Player.m_bMovedThisFrame && !Player.m_bDrive;
    if (id == g_ASitBench && (!standing || m_hSeat)) continue;
    if (id == g_ASpecialMilkCow && (!standing || !HasMilk(o))) continue;
    if (id == g_AFireplace && Fireplace.m_fBurnTime < kFireLitFor) continue;
    if (id == g_APlayerCook) {
      // Cooking is not offered while a dish is under way or while the wife is cooking. There may
      // be no wife, so the pointer is tested before her phase is read.
      const Postac* wife = PMgr.FindWife();
      if (m_fCookingTimer > 0.0f || (wife && wife->nPhase == PA_WIFE_COOK)) continue;
    }
    // Only 1 ends the search. An object hit but hidden gives 0 and is passed over like one not
    // met, so another behind it in slot order still has its chance.
    if (MeetOnRay(o) == 1) {
      m_hFootObject = o;
      m_nFootId = id;
      return;
    }
  }
}

void CAction::UseFootAction() {
  const int32_t id = m_nFootId;
  HOBJECT o = m_hFootObject;
  // A page closed less than a second ago blocks the use, so a key press that belongs to closing
  // the menu does not open the place again.
  if (id == 0 || Menu.m_fTimeClosed < kMenuClosedBeforeUse) return;
  if (id == g_AHomeSeedlingStorage) {
    Menu.On(kPageSeedlings);
  } else if (id == g_APlayerCook) {
    Menu.On(kPageCook);
    RequestAmbientMusic();
  } else if (id == g_APlayerBed) {
    // The id 0 tells StartAction to take the detected foot place, which is the bed here, and false
    // asks for one night instead of the long rest.
    StartAction(0, nullptr, false);
  } else if (id == g_ATreasureChest) {
    // The chest is marked as opened before the trade page appears, whether or not something is
    // taken. An object without a chest record does nothing.
    if (TreasureChest* chest = FindChest(o)) {
      chest->bOpened = true;
      Menu.SetTradePartner(&chest->loot, false, false, nullptr);
      Menu.On(kPageExchange);
    }
  } else if (id == g_ASpecialMilkCow) {
    // Opens the one-second window in which Update calls StepMilking. Each further use of the cow
    // sets it back to zero and so prolongs the milking.
    m_fMilkingWindow = 0.0f;
    SetMilking(o);
    RequestAmbientMusic();
  } else if (id == g_ASitBench) {
    SetSitting(m_hSeat ? nullptr : o);
    RequestAmbientMusic();
  } else if (id == g_ASpecialPickupMotorsense || id == g_ASpecialPickupFishingrod) {
    const bool mower = id == g_ASpecialPickupMotorsense;
    // A full inventory leaves the tool lying where it is (else it would be lost).
    if (!o || !Player.m_Inventory.items.Add(mower ? "motorsense" : "fishingrod", 1)) return;
    // The handle and the id are dropped before the object is deleted, so nothing later in the
    // frame uses a foot place that is gone.
    m_hFootObject = nullptr;
    m_nFootId = 0;
    Engine.DeleteObject(o);
    AddPanelInfo(mower ? "AT14" : "AT15", 0, nullptr, false, 0, EMenu::kTextColour);
  } else if (id == g_AFireplace) {
    if (Fireplace.m_fBurnTime <= kFireLitFor) return;
    if (Fireplace.IsBurning(o)) {
      Fireplace.Extinguish();
    } else {
      Fireplace.Light(o);
      RequestAmbientMusic();
    }
    m_hFootObject = nullptr;
  } else if (id == g_AWildMushroom || id == g_AWildStrawberry) {
    m_hFootObject = nullptr;
    m_nFootId = 0;
    WildPlants.PickUp(o);
    RequestAmbientMusic();
  }
}

void CAction::UseVehicleAction() {
  if (m_nPlaceId == 0) {
    // With no place from the vehicle pass, this key has a second meaning at the bed: it starts the
    // long rest, where the foot key starts an ordinary sleep.
    if (m_hFootObject && m_nFootId == g_APlayerBed) {
      Console.Print("Starting long rest");
      StartAction(g_APlayerBed, nullptr, true);
    }
    return;
  }
  if (SaveMgr.m_bSavePending) return;
  const int32_t id = m_nPlaceId;
  // These places need no more than their page. Those that also need a trade partner, a map filter
  // or a grain dump are handled below.
  const struct {
    const int32_t* place;
    int page;
  } pages[] = {{&g_AHomeAgroMagazine, kPageAgroMagazine}, {&g_AGasStation, kPageGasStation},
               {&g_AHomeFuelTank, kPageFuelTank},         {&g_AAgroStore, kPageAgroStore},
               {&g_ABaleMarket, kPageBaleMarket},         {&g_ANeighboursField, kPageNeighboursField},
               {&g_ABuildingStore, kPageBuildingStore}};
  for (const auto& p : pages)
    if (id == *p.place) return Menu.On(p.page);
  if (id == g_ABusStop) {
    Menu.On(EMenu::kMapPage);
    // The filter is set before the markers are collected, and the cursor is moved to the nearest
    // one before the map is centred on it, so each step works on the result of the one before.
    Menu.m_nMapFilter = kBusStopMapFilter;
    Menu.CollectMapMarkers();
    Menu.SnapToNearestMapMarker();
    Menu.CenterMapOnCursor();
  } else if (id == g_AHomeFoodStorage) {
    Menu.SetTradePartner(&m_HomeFoodStorage, false, false, nullptr);
    Menu.On(kPageExchange);
  } else if (id == g_AHomeGrainDisposal) {
    // The argument is the storage's index as in TakePointOf: 1 for the grain storage, 0 for the
    // silo.
    StartGrainDump(1);
  } else if (id == g_AHomeSiloDisposal) {
    StartGrainDump(0);
  }
}

void CAction::StartAction(int32_t placeId, Postac* target, bool longRest) {
  m_bLongRest = longRest;
  m_hActionObject = nullptr;
  m_pActionTarget = nullptr;
  if (placeId == 0 && (m_nFootId == 0 || !m_hFootObject)) {
    m_nActionId = 0;
    StopAction();
    return;
  }
  m_nActionId = placeId ? placeId : m_nFootId;
  m_pActionTarget = target;
  // A wedding without a target is refused before m_bActionRunning is set, so StopAction only
  // clears its flags and does not move the player.
  if (m_nActionId == g_AWeddingCeremony && !target) {
    StopAction();
    return;
  }
  if (m_nActionId == g_APlayerBed) m_hActionObject = m_hFootObject;
  m_bActionRunning = true;
  m_fSleepTravel = m_fSleepTurn = 0.0f;
  // StepSleep works out each view from this fixed start and its progress, so the camera's path
  // does not depend on where the last frame left it.
  m_vSavedCameraPos = Camera.m_vPosition;
  m_SavedCameraOrientation = Camera.m_Orientation;
  if (m_nActionId == g_APlayerBed) {
    // Two flags with different ends: StepSleep waits until the player's is cleared from outside,
    // while the action's own is cleared by StopAction.
    Player.m_bSleeping = true;
    m_bSleeping = true;
    PanelFadeToBlack(kSleepFadeRate);
  } else if (m_nActionId == g_AWeddingCeremony) {
    Console.Print("Got StartAction g_AWeddingCeremony");
    g_PlayerData.married = 1;
    PMgr.MarkSpouse(target);
    // The marriage is already recorded and the action already counts as running, so a scene that
    // does not start still gets the full ending: the move to the bed, the hour set to six and the
    // fade.
    if (!StartWeddingCutscene()) StopAction();
  }
}

void CAction::StopAction() {
  // Only a wedding that ran ends with its scene: a refused one leaves the
  // player and the clock alone.
  const bool wedding = m_bActionRunning && m_nActionId == g_AWeddingCeremony;
  // The wedding test has to be made before this line, because it depends on the flag cleared here.
  m_bActionRunning = m_bSleeping = false;
  if (!wedding) return;
  DeinitWedding();
  if (HOBJECT bed = Engine.FindObject("player_bed_start"))
    Player.TeleportTo(bed->position + math::Float3{0.0f, 1.0f, 0.0f});
  else
    Console.Print("FAILED to find player beroom marker \"player_bed_start\"");
  Env.SetHour(6);
  // The screen is set to black first so that the fade has black to start from and the jump to the
  // bed is not seen.
  Panel.m_bBlackScreen = true;
  PanelFadeFromBlack(kWeddingEndFadeRate);
  PMgr.PutWifeToBed(true);
}

void CAction::StepSleep() {
  if (!m_hActionObject) {
    StopAction();
    return;
  }
  math::Float3 pillow;
  // When the socket cannot be found, the pillow point from before stays in use and the step goes
  // on, so the player can still wake up.
  if (Engine.GetObjectSocket(m_hActionObject, "pillow", &pillow, nullptr))
    m_vPillow = pillow;
  else
    Console.PrintStr2("FAILED to get pillow socket point from ", m_hActionObject->szName);
  const float dt = Engine.m_fFrameTime;
  const math::Float3 way = m_vPillow - m_vSavedCameraPos;
  const float length = math::Length(way);
  // The way covered is capped at the full distance: at 2.4 units per second a pillow 6 units away
  // is reached after 2.5 seconds, and the camera then rests there.
  m_fSleepTravel = std::min(m_fSleepTravel + kSleepCameraSpeed * dt, length);
  m_fSleepTurn = std::min(m_fSleepTurn + kSleepTurnRate * dt, 1.0f);
  Orientation view = m_SavedCameraOrientation;
  // With the camera already at the pillow there is no direction to look along, and the division by
  // the length would fail, so the view stays as saved.
  if (length > 0.0f) {
    const Orientation towards = Orientation::LookAlong(way);
    math::Quaternion q;
    towards.GetQuaternion(&q);
    // The view starts from the saved orientation on each frame, so the parameter is the whole turn
    // so far and not a step added to the last one.
    view.Slerp(m_fSleepTurn, &q);
    Camera.SetPosition(m_vSavedCameraPos + way * (m_fSleepTravel / length));
  }
  Camera.SetTransform(view);
  // The clock wakes the player at six.
  if (Player.m_bSleeping) return;
  StopAction();
  Panel.m_fLoadingFade = kWakeLoadingFade;
  g_PlayerData.sleep = 1.0f;
  PMgr.PutWifeToBed(true);
  PMgr.PutKid1ToBed(true);
  PMgr.PutKid2ToBed(true);
  PlayWakeUpJingle();
  PMgr.UpdateWifePregnant();
  char line[128];
  std::snprintf(line, sizeof line, "%s +100.", TextMgr.GetText(">NT109"));
  AddPanelLogLine(line);
  PanelFadeFromBlack(kWakeFadeRate);
  Panel.m_fClockTimer = kWakeClockSeconds;
  // The six days come on top of the date reached on waking: a long rest that wakes on day 100 goes
  // on at day 106.
  if (m_bLongRest) Env.SetDay(Env.m_dwDayOfYear + kLongRestDays);
}

// The dish number is the index into this list, so the order must match the numbers given to
// StartCooking. A number outside it gives null.
const char* CAction::DishItem(int32_t dish) {
  static constexpr const char* kDishItems[kDishes] = {"apple2", "zucchini2", "tomato2", "pumpkin2",
                                                      "fish12", "fish22",    "milk2"};
  return dish >= 0 && dish < kDishes ? kDishItems[dish] : nullptr;
}

// There is one timer and one dish, so a call while something is cooking replaces that dish and
// starts the five seconds again.
void CAction::StartCooking(int32_t dish) {
  m_fCookingTimer = kCookingSeconds;
  m_nDish = dish;
}

void CAction::StepCooking() {
  m_fCookingTimer -= Engine.m_fFrameTime;
  // An unknown dish gives nothing. The negative timer makes Update stop calling this and lets the
  // cooking place be offered again.
  if (m_nDish < 0 || m_nDish >= kDishes) {
    m_fCookingTimer = -1.0f;
    return;
  }
  // Update calls this only while the timer is above zero, so the step that takes it below zero is
  // the last one and the item is added once.
  if (m_fCookingTimer >= 0.0f) return;
  // The definition serves only the panel line. Without it the title is left empty and the id is 0.
  const ItemDef* dish = ItemMgr.FindItem(DishItem(m_nDish));
  Player.m_Inventory.items.Add(DishItem(m_nDish), 1);
  char text[128];
  std::snprintf(text, sizeof text, "%s +1", dish ? dish->szTitle : "");
  AddPanelInfo(text, 1, nullptr, false, dish ? static_cast<int32_t>(dish->nId) : 0, EMenu::kTextColour);
}

void CAction::UpdateNotices() {
  for (size_t i = 0; i < std::size(kNotices); ++i) {
    const FarmBuildingNotice& n = kNotices[i];
    // The flag is set before the reward is paid, so each building is rewarded once, however often
    // the timer brings this pass round.
    if (m_bFarmBuildingDone[i] || !BuildingMgr.IsBuildingRepaired(n.marker)) continue;
    m_bFarmBuildingDone[i] = true;
    char text[512];
    std::snprintf(text, sizeof text, "%s %s, %s %s %s %s.", TextMgr.GetText(">NT16"), TextMgr.GetText(n.text),
                  TextMgr.GetText(">NT17"), TextMgr.GetText(">GP02"), FormatMoney(n.reward).c_str(),
                  TextMgr.GetText(">MSP"));
    AddPanelInfo(text, 1, TextMgr.GetText(">GP01"), false, 0, EMenu::kTextColour);
    g_PlayerData.socialPoints += static_cast<int32_t>(n.reward);
  }
}
