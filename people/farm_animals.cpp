// The farm's cows and hens: their objects and animation cycle, feeding
// from bales and the stocks, the slurry pump, milk and eggs, and the save
// block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "audio/sound_mgr.h"
#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "people/animals.h"
#include "physics/physics.h"
#include "physics/truck.h"
#include "physics/vehicle_dsc.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/action_places.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/fx.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"

CAnimals Animals;

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// The kinds index both the constant definitions and the copy in m_Defs, so their order must match
// the rows of kDefs.
constexpr int32_t kCow = 0, kHen = 1;
constexpr float kCowFeedStart = 1000.0f, kCowFeedMax = 10000.0f;
constexpr float kHenFeedStart = 100.0f, kHenFeedMax = 1000.0f;
constexpr float kSlurryStart = 1000.0f, kSlurryMax = 50000.0f;
constexpr math::Float3 kCowBoxHalf{0.7f, 3.6f, 2.2f};
constexpr float kAnimalDrawDistance = 120.0f;
// This lies beyond the draw distance of 120, so an animal loses its visible flag only when it is
// already too far to be drawn.
constexpr float kHiddenBeyond = 140.0f;
// Compared with a squared distance: 1600 stands for 40 units.
constexpr float kSoundReachSquared = 1600.0f;
constexpr float kSoundRange = 90.0f;
constexpr float kHenMovesBeyond = 20.0f;
constexpr float kPumpReach = 1.4f, kPumpRate = 500.0f;
constexpr float kCowshedReach = 30.0f;
constexpr int32_t kStarvesAfterDays = 9;
constexpr int32_t kCowAgeLimit = 40, kHenAgeLimit = 30;
// Feed is taken once a day for each animal: ten cows eat 30 a day, so the starting 1000 lasts them
// 33 full days.
constexpr float kCowFeedPerDay = 3.0f, kHenFeedPerDay = 0.1f;
// Two cows add 240 on an ordinary day, but 2 * 120 * 91 = 21840 on day 0 of the year.
constexpr float kSlurryPerCow = 120.0f, kFirstDaySlurryFactor = 91.0f;

// The counts beside the animation lists are used as random ranges and must match the names given.
// The hen has no eating set, so its count is 0 and its names are empty.
const AnimalDef kDefs[2] = {
    {"prefabs\\models\\animal_cow\\cow1_nocenter.x",
     {"cow_idle1", "cow_idle2", "cow_idle3", "cow_idle4"}, 4, true, {"cow_siedzi", "cow_siedzi2"}, 2,
     "cow_wstaje", "cow_siada", true, {"cow_je"}, 1, "cow_pochyla", "cow_podnosi"},
    {"prefabs\\models\\animal_hen\\hen1_nocenter.x", {"hen_idle1", "hen_je"}, 2, true, {"hen_siedzi"}, 1,
     "hen_podnosi", "hen_siada", false, {}, 0, "", ""},
};

// Height is ignored and no root is taken, so callers must compare the result with a squared reach.
float HorizontalDistanceSquared(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

const char* Text(const char* key) { return TextMgr.GetText(key); }

void ShowLiteral(const char* text) { AddPanelInfo(text, 1, nullptr, false, 0, EMenu::kTextColour); }
void ShowKey(const char* key) { AddPanelInfo(key, 0, nullptr, false, 0, EMenu::kTextColour); }

// The marker of the name and number ("krowa_m%i" and the like).
HOBJECT Marker(const char* pattern, int32_t number, char (&name)[32]) {
  // The buffer is taken as a reference to an array, which keeps sizeof at 32. The name is left in
  // it for the caller's message when the marker is missing.
  std::snprintf(name, sizeof name, pattern, number);
  return Engine.FindObject(name);
}

// A bale lying free: not in a slot, tied, grabbed or carried, with a body.
bool IsLooseBale(const StrObject& o) {
  if (!o.bUsed || o.type != OBJ_MESH || !(o.bBale || o.bSquareBale) || o.bInSlot || o.bTied || !o.pbtRigidBody ||
      o.bMarkedForDeletion || &o == Player.m_hCarried)
    return false;
  // A bale held by any vehicle is not loose. This walks all used mesh slots for each candidate,
  // which is why the cheap tests come first.
  for (const StrObject& v : Engine.UsedObjects(0, g_nEndMeshes))
    if (v.hTruck && v.hTruck->hGrabbed == &o) return false;
  return true;
}

uint32_t BaleFeed(const StrObject& bale) {
  if (bale.bSquareBale) return bale.bGrassHay ? 250 : 200;
  return bale.bGrassHay ? 350 : 300;
}

// The block's fields in save order, read without being applied.
struct FarmAnimalsBlock {
  // Save writes cow hay, bird food and slurry here, each followed by its capacity, so the amounts
  // are at indexes 0, 2 and 4.
  float stocks[6] = {};
  FarmAnimal cows[MAX_COWS];
  FarmAnimal reserved0[100];
  FarmAnimal hens[MAX_HENS];
  FarmAnimal reserved1[50], reserved2[30], reserved3[50];
  float tail[4] = {};
};

// The fields, their order and their widths form the file format, and ReadRecord must change
// together with this. The three padding bytes and the four of the handle are the seven it skips.
void WriteRecord(SaveStream* s, const FarmAnimal& a) {
  WriteByte(s, a.bPresent ? 1 : 0);
  const uint8_t padding[3] = {};
  WriteBytes(s, padding, sizeof padding);
  WriteInt(s, 0);  // the object's handle means nothing in a file
  WriteInt(s, a.nAnimation);
  WriteInt(s, a.nAgeMonths);
  WriteInt(s, a.nMilk);
  WriteInt(s, a.nDaysUnfed);
  WriteVector3(s, a.vPosition);
}

// A record as a game leaves it: a present byte of 0 or 1, a known state,
// counts in their ranges, a finite position.
void ReadRecord(SaveStream* s, FarmAnimal* a) {
  uint8_t present = 0;
  ReadWithin(s, &present, 0, 1);
  a->bPresent = present != 0;
  uint8_t skipped[7];
  ReadBytes(s, skipped, sizeof skipped);  // padding and the handle slot
  a->hObject = nullptr;
  // The range test relies on COW_LIFTING_HEAD being the lowest state value and COW_GRAZING the
  // highest.
  ReadWithin(s, &a->nAnimation, COW_LIFTING_HEAD, COW_GRAZING);
  ReadWithin(s, &a->nAgeMonths, 0, kCowAgeLimit);
  // The largest daily yield is (1) + 2 = 3, for milk and for eggs, and new yield comes only when
  // the old is gone. A hen's own 0 or 1 also fits.
  ReadWithin(s, &a->nMilk, 0, 3);
  ReadWithin(s, &a->nDaysUnfed, 0, kStarvesAfterDays + 1);
  constexpr float kFar = 1.0e7f;
  ReadWithin(s, &a->vPosition, {-kFar, -kFar, -kFar}, {kFar, kFar, kFar});
}

// The record count comes from the array's type, so changing a table's size changes the save layout
// as well.
template <size_t N>
void WriteTable(SaveStream* s, const FarmAnimal (&table)[N]) {
  for (const FarmAnimal& a : table) WriteRecord(s, a);
}
template <size_t N>
void ReadTable(SaveStream* s, FarmAnimal (&table)[N]) {
  for (FarmAnimal& a : table) ReadRecord(s, &a);
}

// The whole block; false when short or out of range.
bool ReadBlock(SaveStream* s, FarmAnimalsBlock* b) {
  // Reading goes on to the end even after a bad value, and the stream is asked for errors just
  // once. On false the block may be partly filled and must be thrown away.
  for (float& stock : b->stocks) ReadWithin(s, &stock, 0.0f, 1.0e9f);
  ReadTable(s, b->cows);
  ReadTable(s, b->reserved0);
  ReadTable(s, b->hens);
  ReadTable(s, b->reserved1);
  ReadTable(s, b->reserved2);
  ReadTable(s, b->reserved3);
  for (float& value : b->tail) ReadInt(s, &value);
  return !s->ShortRead() && !s->OutOfRange();
}

}  // namespace

// The position survives the reset. The handle is dropped without deleting the object, so callers
// delete it first.
void FarmAnimal::Clear() {
  const math::Float3 kept = vPosition;
  *this = FarmAnimal{};
  vPosition = kept;
}

// Only construction sets these starting stocks; entering a world leaves them as they are.
CAnimals::CAnimals()
    : m_fBirdFood(kHenFeedStart),
      m_fBirdFoodCapacity(kHenFeedMax),
      m_fCowHay(kCowFeedStart),
      m_fCowHayCapacity(kCowFeedMax),
      m_fManure(kSlurryStart),
      m_fManureCapacity(kSlurryMax) {}

template <typename F>
void CAnimals::ForEachRecord(F&& visit) {
  for (FarmAnimal& a : m_Cows) visit(a);
  for (FarmAnimal& a : m_Reserved0) visit(a);
  for (FarmAnimal& a : m_Hens) visit(a);
  for (FarmAnimal& a : m_Reserved1) visit(a);
  for (FarmAnimal& a : m_Reserved2) visit(a);
  for (FarmAnimal& a : m_Reserved3) visit(a);
}

// --- world entry and leave ---

void CAnimals::OnEnterWorld() {
  m_szPendingMessage[0] = 0;
  m_Defs[kCow] = kDefs[kCow];
  m_Defs[kHen] = kDefs[kHen];
  m_hCowshed = Engine.FindObject("farm_cowshed");
  m_hHenhouse = Engine.FindObject("farm_henhouse");
  m_hPump = Engine.FindObject("manure_spill");
  if (m_hPump) Engine.GetObjectPosition(m_hPump, &m_vPump);
  // Zeroed timers run out on the first frame, so bales are looked for and the pump effect can
  // start at once.
  m_fBaleTimer = m_fPumpFxTimer = 0.0f;
}

// This empties every table, including animals, nests and reserved records, so the farm has to be
// saved or reloaded around it. The stocks are kept.
void CAnimals::OnLeaveWorld() {
  m_hPump = nullptr;
  ForEachRecord([](FarmAnimal& a) {
    Engine.DeleteObject(a.hObject);
    a.Clear();
  });
}

// --- the frame ---

void CAnimals::Update() {
  UpdatePump();
  // A stock exactly at capacity still takes bales; the surplus is cut off inside TakeBales.
  if (m_fCowHay <= m_fCowHayCapacity) TakeBales();
  // The counts made here are what OnNewDay works from, so a change to bPresent elsewhere is not
  // seen there until the next recount.
  Recount();
  for (int32_t i = 0; i < kCowPlaces; ++i) UpdateRecord(m_Cows[i], i, kCow);
  for (int32_t i = 0; i < kHenPlaces; ++i) UpdateRecord(m_Hens[i], i, kHen);
  // The pending text is shown once, after all records are updated, and then emptied.
  if (m_szPendingMessage[0]) {
    ShowLiteral(m_szPendingMessage);
    m_szPendingMessage[0] = 0;
  }
}

// Nests share the hens' table but hold eggs without this code setting bPresent, so they do not
// count as hens.
void CAnimals::Recount() {
  m_nCows = static_cast<int32_t>(std::count_if(std::begin(m_Cows), std::end(m_Cows), [](auto& a) { return a.bPresent; }));
  m_nHens = static_cast<int32_t>(std::count_if(std::begin(m_Hens), std::end(m_Hens), [](auto& a) { return a.bPresent; }));
}

// A slurry trailer behind the driven vehicle, its inlet at the pump, fills.
void CAnimals::UpdatePump() {
  if (!m_hPump || m_fManure <= 0.0f) return;
  HTRUCK* driven = Player.DrivenTruck();
  HOBJECT trailer = driven ? driven->hRearPartner : nullptr;
  HTRUCK* t = trailer ? trailer->hTruck : nullptr;
  // Only a trailer whose description has both nawoz and dung set is filled.
  if (!t || !t->pDsc || !t->pDsc->nawoz || !t->pDsc->dung) return;
  const double capacity = t->pDsc->grain_capacity;
  if (t->dSupply >= capacity) return;
  math::Float3 inlet;
  if (!Engine.GetObjectSocket(trailer, "wlew", &inlet, nullptr) ||
      HorizontalDistanceSquared(inlet, m_vPump) > kPumpReach * kPumpReach)
    return;
  const float dt = Engine.m_fFrameTime;
  m_fPumpFxTimer -= dt;
  if (m_fPumpFxTimer <= 0.0f) {
    FX.CreateEffect("afx_slurry_pump", m_vPump);
    m_fPumpFxTimer = 0.1f + RandomFloat(0.1f);
  }
  // At 500 a second a frame of 0.02 seconds moves 10 units. Both stocks are clamped, so the
  // trailer stops at its capacity and the pit at zero.
  t->dSupply = std::min(t->dSupply + static_cast<double>(dt) * kPumpRate, capacity);
  t->dSupplyRatio = capacity > 0.0 ? t->dSupply / capacity : 0.0;
  m_fManure = std::max(0.0f, m_fManure - dt * kPumpRate);
}

// Loose bales inside the cowshed become cow feed.
void CAnimals::TakeBales() {
  m_fBaleTimer -= Engine.m_fFrameTime;
  if (m_fBaleTimer > 0.0f) return;
  // The random wait spaces out the search, since it walks every used mesh slot.
  m_fBaleTimer = 0.8f + RandomFloat(0.8f);
  if (!m_hCowshed) return;
  const HTRUCK* driven = Player.DrivenTruck();
  const HOBJECT vehicleHeld = driven ? driven->hGrabbed : nullptr;
  const math::Float3 shed = m_hCowshed->position;
  uint32_t last = 0;
  for (StrObject& o : Engine.UsedObjects(0, g_nEndMeshes)) {
    // The plain distance test runs before the box test and the nested vehicle scan, so most far
    // objects cost little.
    if (&o == vehicleHeld || HorizontalDistanceSquared(o.position, shed) > kCowshedReach * kCowshedReach) continue;
    if (!IsLooseBale(o) || !ObjectBoxContainsPoint(o.position, m_hCowshed, false)) continue;
    // The mark also makes IsLooseBale refuse this bale from now on, so it cannot be counted again
    // before it is removed.
    o.bMarkedForDeletion = true;
    last = BaleFeed(o);
    m_fCowHay += static_cast<float>(last);
  }
  if (last) {
    char text[256];
    std::snprintf(text, sizeof text, "%s +%u %s.", Text(">AT07"), last, Text(">MS28"));
    ShowLiteral(text);
  }
  // Feed beyond the capacity is lost: 9900 plus a bale of 350 ends at 10000.
  m_fCowHay = std::min(m_fCowHay, m_fCowHayCapacity);
}

void CAnimals::UpdateRecord(FarmAnimal& animal, int32_t index, int32_t kind) {
  if (!animal.hObject) {
    // Loading and buying only fill the record; its object is made here on the next update. If that
    // fails, it is tried again each frame.
    if (animal.bPresent) CreateObject(animal, index, kind);
    if (!animal.hObject) return;
  }
  if (!animal.bPresent) {
    Engine.DeleteObject(animal.hObject);
    animal.Clear();
    return;
  }
  HOBJECT o = animal.hObject;
  const bool milked = kind == kCow && o == Action.m_hMilkedCow;
  const bool ended = o->type == OBJ_SKINNED && Engine.IsAnimationFinished(o);
  // Normally the next step waits for the animation to end. A cow being milked is moved on at once
  // until she stands: from resting to getting up, then to the idle.
  if (!ended && !(milked && animal.nAnimation != COW_STANDING)) return;
  AdvanceAnimation(animal, index, kind);
  if (milked) return;
  if (HorizontalDistanceSquared(Camera.m_vPosition, animal.vPosition) >= kSoundReachSquared) return;
  // A sound is drawn only when an animation step has just ended, 1 in 12 for cows and 1 in 6 for
  // hens, and not at night.
  if (os::rand() % (kind == kCow ? 12 : 6) != 0 || Env.IsNight()) return;
  char sound[64];
  if (kind == kCow)
    std::snprintf(sound, sizeof sound, "sfx\\animals\\cow%u.wav", static_cast<unsigned>(os::rand() % 3 + 1));
  else
    std::snprintf(sound, sizeof sound, "sfx\\animals\\hen%u.wav", static_cast<unsigned>(os::rand() % 4 + 1));
  PlaySound3DOnce(sound, &animal.vPosition, kSoundRange);
}

void CAnimals::CreateObject(FarmAnimal& animal, int32_t index, int32_t kind) {
  char name[32];
  // Places count from 0 and markers from 1, so index 0 looks for "krowa_m1" or "kura_m1".
  HOBJECT marker = Marker(kind == kCow ? "krowa_m%i" : "kura_m%i", index + 1, name);
  if (!marker) return;
  Orientation turn;
  if (kind == kCow)
    Engine.GetObjectOrientation(marker, &turn);
  else
    turn.SetAngles(RandomFloat(kTwoPi), 0.0f, 0.0f);
  math::Float3 at;
  Engine.GetObjectPosition(marker, &at);
  const AnimalDef& def = m_Defs[kind];
  HOBJECT o = Engine.CreateObject(OBJ_SKINNED, def.szPrefab, FLAG_VISIBLE, 0, &at, nullptr, &turn);
  if (!o) return;
  o->fDrawDistance = kAnimalDrawDistance;
  Engine.SetObjectScale(o, {1.0f, 1.0f, 1.0f});
  animal.hObject = o;
  animal.vPosition = at;
  // In a hen's own record nMilk is not a yield but tells where she is: 0 at her "kura" marker, 1
  // on her nest. She is created at the former, so it starts at 0.
  if (kind == kHen) animal.nMilk = 0;
  if (kind == kCow) {
    Physics.AddSkinMeshBoxBody(o, kCowBoxHalf);
    o->nActionPlace = g_ASpecialMilkCow;
    o->bActionDone = false;
  }
  // The random speed keeps neighbouring animals from moving in step.
  StartIdle(animal, def, 0.8f + RandomFloat(0.4f));
}

void CAnimals::StartIdle(FarmAnimal& animal, const AnimalDef& def, float speed) {
  // Besides the message, this guards the remainder below against division by zero.
  if (def.nIdle <= 0) {
    Console.PrintStr2("No idle anim for ", def.szPrefab);
    return;
  }
  // The animation does not loop; its end is what makes UpdateRecord choose the next step.
  Engine.SetAnimation(animal.hObject, def.szIdle[os::rand() % def.nIdle], false, 0.0f, speed);
  animal.nAnimation = COW_STANDING;
}

void CAnimals::AdvanceAnimation(FarmAnimal& animal, int32_t index, int32_t kind) {
  const float speed = 1.2f + RandomFloat(0.4f);
  HOBJECT o = animal.hObject;
  const float camera = math::Length(Camera.m_vPosition - animal.vPosition);
  // A far animal is hidden and given no new animation, so its old one stays finished and this runs
  // again each frame until the camera comes back.
  if (camera > kHiddenBeyond) {
    Engine.SetObjectFlags(o, 0, FLAG_VISIBLE);
    return;
  }
  Engine.SetObjectFlags(o, FLAG_VISIBLE, FLAG_VISIBLE);
  const AnimalDef& def = m_Defs[kind];
  if (kind == kHen) {
    // Bad weather sends the hens to their nests just as night does.
    const bool night = Env.m_fWeather > 0.6f || Env.IsNight();
    // Hens jump between the two markers without walking, so this happens only with the camera more
    // than 20 units away. A nearer hen keeps her place and the jump waits.
    if (camera > kHenMovesBeyond) {
      char name[32];
      if (night && !animal.nMilk) {
        if (HOBJECT nest = Marker("jajka_m%i", index + 1, name)) {
          Engine.GetObjectPosition(nest, &animal.vPosition);
          Engine.SetObjectPosition(o, animal.vPosition, false);
        } else {
          Console.PrintStr2("FAILED to find egg marker ", name);
        }
        // The flag changes even when the marker is missing, so the failure is printed once for
        // each change and not at every step.
        animal.nMilk = 1;
      } else if (!night && animal.nMilk) {
        if (HOBJECT place = Marker("kura_m%i", index + 1, name)) {
          Engine.GetObjectPosition(place, &animal.vPosition);
          Engine.SetObjectPosition(o, animal.vPosition, false);
        } else {
          Console.PrintStr2("FAILED to find hen marker ", name);
        }
        animal.nMilk = 0;
      }
    }
    Engine.SetAnimation(o, def.szRest[0], false, 0.2f, 0.8f + RandomFloat(0.4f));
    return;
  }
  AdvanceCow(animal, def, o == Action.m_hMilkedCow, speed);
}

// Moves the cow one step through her cycle: standing, lying down, resting and getting up, or
// bending down, grazing and lifting the head. Each branch sends a milked cow back towards
// standing, where she then only idles.
void CAnimals::AdvanceCow(FarmAnimal& cow, const AnimalDef& def, bool milked, float speed) {
  HOBJECT o = cow.hObject;
  auto start = [&](const char* animation, int32_t state) {
    Engine.SetAnimation(o, animation, false, 0.2f, speed);
    cow.nAnimation = state;
  };
  // The count must be above zero because it divides the random number; the callers test nRest or
  // nEat first.
  auto startOf = [&](const char* const* names, int32_t count, int32_t state) {
    start(names[os::rand() % count], state);
  };
  switch (cow.nAnimation) {
    case COW_STANDING:
      // At night an unmilked cow that can rest lies down every time. By day she does so 1 time in
      // 4, bends down 3 in 8 and idles the remaining 3 in 8.
      if (!milked && def.bCanRest && (os::rand() % 4 == 0 || Env.IsNight()))
        start(def.szLieDown, COW_LYING_DOWN);
      else if (!milked && def.bCanEat && os::rand() % 2 == 0)
        start(def.szBendDown, COW_BENDING_DOWN);
      else
        StartIdle(cow, def, speed);
      break;
    case COW_LYING_DOWN:
      if (def.nRest > 0 && !milked)
        startOf(def.szRest, def.nRest, COW_RESTING);
      else
        start(def.szStandUp, COW_GETTING_UP);
      break;
    case COW_RESTING:
      // Three times in four she rests on, which makes about four resting animations in a row on
      // average. Grazing below uses the same odds.
      if (!milked && os::rand() % 4 != 0 && def.nRest > 0)
        startOf(def.szRest, def.nRest, COW_RESTING);
      else
        start(def.szStandUp, COW_GETTING_UP);
      break;
    case COW_BENDING_DOWN:
      if (def.nEat > 0 && !milked)
        startOf(def.szEat, def.nEat, COW_GRAZING);
      else
        start(def.szLiftUp, COW_LIFTING_HEAD);
      break;
    case COW_GRAZING:
      if (!milked && os::rand() % 4 != 0 && def.nEat > 0)
        startOf(def.szEat, def.nEat, COW_GRAZING);
      else
        start(def.szLiftUp, COW_LIFTING_HEAD);
      break;
    case COW_GETTING_UP:
    case COW_LIFTING_HEAD:
      StartIdle(cow, def, speed);
      break;
    default:
      Console.PrintUnknownPhase(def.szPrefab, cow.nAnimation);
      break;
  }
}

// --- days and months ---

void CAnimals::OnNewDay() {
  const float cows = static_cast<float>(m_nCows);
  const float slurryFactor = Env.m_dwDayOfYear == 0 ? kFirstDaySlurryFactor : 1.0f;
  m_fManure = std::min(m_fManure + cows * kSlurryPerCow * slurryFactor, m_fManureCapacity);

  auto starve = [](FarmAnimal* table, int32_t count, bool hungry) {
    bool died = false;
    for (int32_t i = 0; i < count; ++i) {
      FarmAnimal& a = table[i];
      if (!a.bPresent) continue;
      // One fed day sets the count back to zero, so only unbroken hunger kills.
      if (!hungry) {
        a.nDaysUnfed = 0;
        continue;
      }
      // With the limit at 9, the ninth hungry day leaves the animal alive and the tenth, when the
      // count reaches 10, removes it.
      if (++a.nDaysUnfed > kStarvesAfterDays) {
        Engine.DeleteObject(a.hObject);
        a.Clear();
        died = true;
      }
    }
    return died;
  };
  auto hungerMessage = [](const char* a, const char* b, const char* c, bool died) {
    char text[256];
    if (died)
      std::snprintf(text, sizeof text, "%s %s %s", Text(a), Text(b), Text(c));
    else
      std::snprintf(text, sizeof text, "%s %s", Text(a), Text(b));
    ShowLiteral(text);
  };
  if (m_nCows > 0) {
    m_fCowHay -= kCowFeedPerDay * cows;
    // Cows go hungry already when the day uses up the last of the hay: three cows with 9 left eat
    // 9 and count as unfed. Hens below do so only when the food falls short.
    const bool hungry = m_fCowHay <= 0.0f;
    const bool died = starve(m_Cows, MAX_COWS, hungry);
    if (hungry) hungerMessage(">AT04", ">AT05", ">AT06", died);
    m_fCowHay = std::max(m_fCowHay, 0.0f);
  }
  if (m_nHens > 0) {
    m_fBirdFood -= kHenFeedPerDay * static_cast<float>(m_nHens);
    const bool hungry = m_fBirdFood < 0.0f;
    if (hungry) m_fBirdFood = 0.0f;
    // The whole table is passed, nests included; records not marked present are passed over.
    const bool died = starve(m_Hens, MAX_HENS, hungry);
    if (hungry) hungerMessage(">AT09", ">AT10", ">AT11", died);
  }
  m_szPendingMessage[0] = 0;

  bool laid = false;
  for (int32_t k = 0; k < kHenPlaces; ++k) {
    // The hen at place k lays into the record kFirstNest + k of the same table, and nMilk holds
    // the number of eggs there.
    FarmAnimal& nest = m_Hens[kFirstNest + k];
    // Eggs left lying do not add up: a nest gets new ones only after OnObjectTaken has emptied it.
    if (!m_Hens[k].bPresent || nest.nMilk) continue;
    // With the henhouse built a hen lays 2 or 3 eggs, without it 0 or 1. Milk below follows the
    // same rule with the cowshed.
    nest.nMilk = Action.m_bFarmBuildingDone[FB_HENHOUSE] ? (os::rand() & 1) + 2 : os::rand() & 1;
    laid |= nest.nMilk > 0;
  }
  LayEggObjects();

  bool milk = false;
  for (int32_t i = 0; i < kCowPlaces; ++i) {
    FarmAnimal& cow = m_Cows[i];
    if (!cow.bPresent || cow.nMilk) continue;
    cow.nMilk = Action.m_bFarmBuildingDone[FB_COWSHED] ? (os::rand() & 1) + 2 : os::rand() & 1;
    // New milk clears the done mark on the cow's action, which CreateObject also starts as false.
    if (cow.nMilk && cow.hObject) cow.hObject->bActionDone = false;
    milk |= cow.nMilk > 0;
  }
  if (laid) ShowKey("AT13");
  if (milk) ShowKey("AT12");
}

// Every nest with eggs and no object gets its egg object.
void CAnimals::LayEggObjects() {
  for (int32_t k = 0; k < kHenPlaces; ++k) {
    FarmAnimal& nest = m_Hens[kFirstNest + k];
    // Skipping nests that already have an object lets this run after every new day and every load
    // without doubling the eggs.
    if (nest.nMilk <= 0 || nest.hObject) continue;
    char name[32];
    HOBJECT marker = Marker("jajka_m%i", k + 1, name);
    if (!marker) {
      Console.PrintStr2("FAILED to find egg marker ", name);
      continue;
    }
    char mesh[64];
    // The model is chosen by the number of eggs, so a nest of 2 uses the "x2" file.
    std::snprintf(mesh, sizeof mesh, "prefabs\\objects\\tools\\tool_egg_x%i_nocenter.x", nest.nMilk);
    math::Float3 at;
    Engine.GetObjectPosition(marker, &at);
    Orientation turn;
    turn.SetAngles(RandomFloat(kTwoPi), 0.0f, 0.0f);
    const math::Float3 one{1.0f, 1.0f, 1.0f};
    HOBJECT egg = Engine.CreateObject(OBJ_MESH, mesh, 5, 0, &at, &one, &turn);
    if (!egg) continue;
    egg->bPickableItem = true;
    // The wife adds this amount to the pantry when she gathers the object.
    egg->nItemAmount = static_cast<uint8_t>(nest.nMilk);
    // OnObjectTaken finds the nest by this handle, so it must be stored for the eggs to be cleared
    // later.
    nest.hObject = egg;
    nest.vPosition = at;
  }
}

void CAnimals::OnNewMonth() {
  bool died = false;
  auto age = [&died](FarmAnimal* table, int32_t count, int32_t limit) {
    for (int32_t i = 0; i < count; ++i) {
      FarmAnimal& a = table[i];
      // Only present animals grow older, since the test on the left cuts off the increment. A cow
      // lives through month 40 and is removed when the count reaches 41.
      if (!a.bPresent || ++a.nAgeMonths <= limit) continue;
      Engine.DeleteObject(a.hObject);
      a.Clear();
      died = true;
    }
  };
  age(m_Hens, MAX_HENS, kHenAgeLimit);
  age(m_Cows, MAX_COWS, kCowAgeLimit);
  if (died) ShowKey("MP81");
}

// --- the shop, the statistics, the taking of eggs ---

namespace {

// Fills free places from the first on. When the places run out, the rest of the count is dropped
// without notice to the caller.
void AddAnimals(FarmAnimal* table, int32_t places, int32_t count) {
  for (int32_t i = 0; i < places && count > 0; ++i) {
    FarmAnimal& a = table[i];
    if (a.bPresent) continue;
    a.bPresent = true;
    a.nAgeMonths = 0;
    a.nDaysUnfed = 0;
    --count;
  }
}

}  // namespace

void CAnimals::AddFarmCows(int32_t count) {
  AddAnimals(m_Cows, kCowPlaces, count);
  // Counting at once keeps m_nCows right for code that reads it before the next Update.
  Recount();
}

void CAnimals::AddFarmHens(int32_t count) {
  AddAnimals(m_Hens, kHenPlaces, count);
  Recount();
}

int32_t CAnimals::GetMilkTotal() const {
  int32_t total = 0;
  for (int32_t i = 0; i < kCowPlaces; ++i)
    if (m_Cows[i].bPresent) total += m_Cows[i].nMilk;
  return total;
}

int32_t CAnimals::GetEggTotal() const {
  int32_t total = 0;
  // No presence test here, unlike the milk total, because nests hold eggs without being marked
  // present.
  for (int32_t k = 0; k < kHenPlaces; ++k) total += m_Hens[kFirstNest + k].nMilk;
  return total;
}

// Only the nest is reset; the object itself is left for the caller to remove. An object belonging
// to no nest changes nothing, so it may be called for any item taken.
void CAnimals::OnObjectTaken(HOBJECT object) {
  if (!object) return;
  for (int32_t k = 0; k < kHenPlaces; ++k) {
    FarmAnimal& nest = m_Hens[kFirstNest + k];
    if (nest.hObject != object) continue;
    nest.hObject = nullptr;
    nest.nMilk = 0;
  }
}

// --- the save block ---

void CAnimals::Save(SaveStream* stream) {
  // The order here and of the tables below must match ReadBlock, which reads by position alone.
  for (float stock : {m_fCowHay, m_fCowHayCapacity, m_fBirdFood, m_fBirdFoodCapacity, m_fManure, m_fManureCapacity})
    WriteFloat(stream, stock);
  WriteTable(stream, m_Cows);
  WriteTable(stream, m_Reserved0);
  WriteTable(stream, m_Hens);
  WriteTable(stream, m_Reserved1);
  WriteTable(stream, m_Reserved2);
  WriteTable(stream, m_Reserved3);
  for (float reserved : {0.0f, 1.0f, 2.0f, 3.0f}) WriteFloat(stream, reserved);
}

bool CAnimals::CheckBlock(SaveStream* stream) {
  // The block holds 230 reserved records besides the cows and hens, so it is kept on the heap.
  // CheckBlock reads it only to test it, advancing the stream and leaving the farm untouched.
  auto block = std::make_unique<FarmAnimalsBlock>();
  return ReadBlock(stream, block.get());
}

void CAnimals::Load(SaveStream* stream) {
  auto block = std::make_unique<FarmAnimalsBlock>();
  // A damaged block would leave the farm with animals of garbage states.
  if (!ReadBlock(stream, block.get())) {
    Console.Print("Animals: the save's farm animals block is damaged; the farm keeps its animals");
    return;
  }
  // Only the amounts are taken from the save; the capacities come from the constants, whatever the
  // file holds.
  m_fCowHay = block->stocks[0];
  m_fBirdFood = block->stocks[2];
  m_fManure = block->stocks[4];
  m_fBirdFoodCapacity = kHenFeedMax;
  m_fCowHayCapacity = kCowFeedMax;
  m_fManureCapacity = kSlurryMax;
  // The records read carry null handles and overwrite those in the tables without deleting any
  // object, so old objects must be gone by now, as after OnLeaveWorld. The next Update creates the
  // new ones.
  std::copy(std::begin(block->cows), std::end(block->cows), m_Cows);
  std::copy(std::begin(block->reserved0), std::end(block->reserved0), m_Reserved0);
  std::copy(std::begin(block->hens), std::end(block->hens), m_Hens);
  std::copy(std::begin(block->reserved1), std::end(block->reserved1), m_Reserved1);
  std::copy(std::begin(block->reserved2), std::end(block->reserved2), m_Reserved2);
  std::copy(std::begin(block->reserved3), std::end(block->reserved3), m_Reserved3);
  // Update makes objects only for cows and hens, so the loaded nests need their eggs laid out
  // here.
  LayEggObjects();
}
