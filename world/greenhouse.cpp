// The greenhouses: definitions, the world's buildings, rows and planters,
// planting and harvest, daily growth and the save block.
#include "world/greenhouse.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "audio/music.h"
#include "engine/command_mgr.h"
#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/file_mgr.h"
#include "engine/core/math_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_reader.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "engine/save_mgr.h"
#include "platform/os/random.h"
#include "player/action.h"
#include "player/player.h"
#include "render/camera.h"
#include "world/env.h"

// Runs greenhouses from world data to harvest. Entering a world reads the plant definitions;
// Update later finds the buildings, then the row markers inside them, then places planters along
// the rows, each step using the one before. Each frame it picks the planter ahead of the camera
// and lets the player plant, take back or harvest there, while OnNewDay moves age, stage and
// health on. Planters are matched to saved ones by their place in the table, so loaded plants wait
// in a second table until the world's planters are built. Changes to the plants end in
// RequestRebuild and CountPlants.
CGrhouseMgr Greenhouse;

namespace {

constexpr size_t kLineLength = 256;
constexpr const char* kPlantFolder = "prefabs\\Greenhouse_plants\\";
constexpr const char* kPlanterMesh = "prefabs\\objects\\tools\\tool_greenhouse_bowl_nocenter.X";
constexpr uint32_t kTemplateFlags = 128;
constexpr int32_t kNewGameKind = 1;
constexpr int32_t kNewGameSeedlings = 10;
constexpr float kMinGreenhouseRadius = 4.0f;
constexpr float kRowShiftX = 0.25f;
// The probe point lies this far along the camera's forward vector; a planter is a target when it
// is less than kTargetReach from that point.
constexpr float kTargetAhead = 1.4f;
constexpr float kTargetReach = 1.6f;
constexpr uint32_t kApplyLoadedAfterFrame = 30;
constexpr int kCommandPlant = 12;
constexpr int kCommandTake = 18;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRebuildCamera = 9999.0f;

// Indexed by a planter's kind. Zucchini, kind 0, is a seedling at ages 0 to 3, small at 4 to 11,
// green at 12 to 19, ripe at 20 to 59 and withered from 60.
constexpr GreenhouseKind kKinds[] = {
    {4, 12, 20, 60, "zucchini", 2},
    {3, 11, 22, 54, "tomato", 3},
    {3, 13, 22, 60, "pumpkin", 1},
};
// Stands in for kinds past the table. With every age limit 0, a plant of such a kind goes straight
// to the withered branch of OnNewDay, and its harvest at health 1 is one pumpkin.
constexpr GreenhouseKind kOtherKind{0, 0, 0, 0, "pumpkin", 1};

// The full name of a script's mesh and, when the file exists, its hidden
// template object; null (and the name logged) when it does not.
HOBJECT CreateTemplate(char (&name)[256], const std::string& value) {
  // The name is written before the file test, so a missing mesh still leaves its full name in the
  // caller's list.
  std::snprintf(name, sizeof name, "%s%s", kPlantFolder, value.c_str());
  if (!FileExists(name)) {
    Console.PrintStr2(name, " DOES NOT exist!");
    return nullptr;
  }
  const math::Float3 hidden{0.0f, -9999.0f, 0.0f}, scale{1.0f, 1.0f, 1.0f};
  return Engine.CreateObject(OBJ_MESH, name, kTemplateFlags, 0, &hidden, &scale, nullptr);
}

// The count goes up even when the template is null, which keeps names and objects at the same
// index. Lines past the list's size are dropped silently.
void AddMesh(TreeDefMeshes& list, const std::string& value) {
  if (list.dwCount >= kTreeDefMeshes) return;
  list.hObjects[list.dwCount] = CreateTemplate(list.szNames[list.dwCount], value);
  ++list.dwCount;
}

// A fruit line of the grown mesh declared last: stored in that mesh's list,
// its object kept at the line's place in the list.
void AddFruit(char (&names)[kTreeDefMeshes][256], uint32_t& count, HOBJECT (&objects)[kTreeDefMeshes],
              const std::string& value) {
  // The count belongs to one grown mesh, but the object array is shared by all grown meshes of the
  // definition. If the first has three fruits and the second two, slots 0 and 1 end with the
  // second mesh's objects and slot 2 keeps the first's.
  if (count >= kTreeDefMeshes) return;
  HOBJECT& slot = objects[count];
  // A later grown mesh's fruits fill the array from 0 again; the object
  // they replace would otherwise stay in the table for the whole world.
  if (slot) Engine.DeleteObject(slot);
  slot = CreateTemplate(names[count], value);
  ++count;
}

void DeleteTemplates(TreeDefMeshes& list) {
  for (HOBJECT& object : list.hObjects) {
    if (object) Engine.DeleteObject(object);
    object = nullptr;
  }
}

// A turn about the world's vertical by 4 pi at random less 2 pi at random.
void TurnAtRandom(Orientation* orientation) {
  const float a = RandomFloat(4.0f * kPi);
  const float b = RandomFloat(2.0f * kPi);
  const math::Float3 up{0.0f, 1.0f, 0.0f};
  orientation->RotateAboutAxis(a - b, &up);
}

// Clears the plant alone. Number, marker, position and orientations stay, because the planter
// itself remains in its row.
void EmptyPlanter(GrhousePlanter& p) {
  p.bPlanted = 0;
  p.kindBits = 0;
  p.nPlantingDay = 0;
  p.nAge = 0;
  p.health = 0;
  p.stage = 0;
}

int32_t Today() { return static_cast<int32_t>(Env.m_dwDayOfYear.Load()); }

// The day's health change of a grown plant: down by 1 or 2 in too dry or
// too damp air, else up by 1 or 2.
uint8_t NextHealth(uint8_t health, float humidity) {
  const int step = os::rand() % 2 + 1;
  // The cut-off at 3 keeps the subtraction from wrapping the unsigned byte, at the price of a last
  // jump: 3 goes to 0, while 4 goes to 3 or 2. Humidity of exactly 0.3 or 0.7 still counts as good
  // air.
  if (humidity < 0.3f || humidity > 0.7f) return health <= 3 ? 0 : static_cast<uint8_t>(health - step);
  // The same jump at the top keeps health within 100: 96 becomes 97 or 98, but 97 becomes 100.
  return health >= 97 ? 100 : static_cast<uint8_t>(health + step);
}

}  // namespace

HOBJECT CreateMeshAtOrigin(const char* file, uint32_t flags) {
  // A world without the file gets no object, without the mesh loader's
  // lines about a file it cannot open.
  if (!FileExists(file)) return nullptr;
  const math::Float3 origin{0.0f, 0.0f, 0.0f}, scale{1.0f, 1.0f, 1.0f};
  return Engine.CreateObject(OBJ_MESH, file, flags, 0, &origin, &scale, nullptr);
}

const GreenhouseKind& GreenhouseKindOf(uint32_t kind) { return kind < std::size(kKinds) ? kKinds[kind] : kOtherKind; }

// Health picks a band from 1 to 5, which multiplies the kind's items. Tomatoes at health 45 fall
// in band 3 and give 3 * 3 = 9; zucchini at health 90 give 5 * 2 = 10.
int32_t HarvestCount(uint32_t kind, int32_t health) {
  const int32_t band = health < 10 ? 1 : health < 30 ? 2 : health < 60 ? 3 : health < 90 ? 4 : 5;
  return band * GreenhouseKindOf(kind).nItemsPerBand;
}

CGrhouseMgr::CGrhouseMgr()
    : m_pPlanters(new GrhousePlanter[kPlanterTable]),
      m_pLoadedPlanters(new GrhousePlanter[kPlanterTable]),
      m_pTables(new GrhouseInstanceTable[MAX_GRHOUSE_INSTANCE_TABLES]) {}

void CGreenhouse::Watering(bool on) {
  Console.Print("CGreenhouse::Watering");
  g_PlayerData.greenhouseWatering = on ? 1 : 0;
}

// --- world steps ---

void CGrhouseMgr::OnEnterWorld() {
  std::fill(std::begin(m_nHarvested), std::end(m_nHarvested), 0);
  // A loaded game takes its seedling stock from LoadBlock, so the starting stock is set for a new
  // game alone.
  if (!SaveMgr.m_bLoading && !SaveMgr.m_bFromSave) {
    std::fill(std::begin(m_nSeedlings), std::end(m_nSeedlings), 0);
    m_nSeedlings[kNewGameKind] = kNewGameSeedlings;
  }
  ReadTreeDefs();
  m_hPlanter = CreateMeshAtOrigin(kPlanterMesh, kTemplateFlags);
  InitHydroSystem();
}

void CGrhouseMgr::OnLeaveWorld() {
  if (m_hArrow) Engine.DeleteObject(m_hArrow);
  m_hArrow = nullptr;
  StopWateringSound();
  ClearTreeDefs();
  if (m_hPlanter) Engine.DeleteObject(m_hPlanter);
  m_hPlanter = nullptr;
  ReleaseTables();
  for (GrhouseRec& g : m_Greenhouses) g = GrhouseRec{};
  for (GrhouseMarker& m : m_Markers) m = GrhouseMarker{};
  // Only the built planters were written: clearing all 5120 cost more than
  // the rest of a world leave.
  for (uint32_t i = 0; i < m_dwPlanters; ++i) m_pPlanters[i] = GrhousePlanter{};
  m_dwGreenhouses = m_dwMarkers = 0;
  // Must follow the loop above, which uses the old count to know which planters to clear.
  m_dwPlanters = 0;
  // Clearing both flags makes Update search, build and apply loaded planters afresh in the next
  // world.
  m_bPlantersBuilt = m_bLoadedApplied = false;
  // Both pointers lead into tables just cleared, so they must not outlive this call.
  m_pCurrent = nullptr;
  m_pTarget = nullptr;
  m_bPreview = false;
  m_hHydro = nullptr;
  std::fill(std::begin(m_hDoors), std::end(m_hDoors), nullptr);
  std::fill(std::begin(m_bSprinklerFound), std::end(m_bSprinklerFound), false);
  m_bArrowSocket = false;
  RequestRebuild();
}

// --- definitions ---

void CGrhouseMgr::ClearTreeDefs() {
  // Only the definitions read are written (the reader takes each at the
  // count): clearing all sixteen cost more than reading a short script.
  for (uint32_t d = 0; d < m_dwTreeDefs; ++d) {
    TreeDef& def = m_TreeDefs[d];
    DeleteTemplates(def.seedlings);
    DeleteTemplates(def.small);
    DeleteTemplates(def.grown);
    // Goes through every slot, not the counted ones: the fruit arrays are shared between grown
    // meshes, so the last mesh's count can be lower than the number of objects held.
    for (HOBJECT* objects : {def.hFruits, def.hFruitsGreen})
      for (uint32_t i = 0; i < kTreeDefMeshes; ++i) {
        if (objects[i]) Engine.DeleteObject(objects[i]);
        objects[i] = nullptr;
      }
    def = TreeDef{};
  }
  m_dwTreeDefs = 0;
}

void CGrhouseMgr::ReadTreeDefs() {
  ClearTreeDefs();
  // Without the script there are zero definitions, so no kind passes the checks in UpdateTarget
  // and nothing can be planted.
  if (!FileMgr.OpenTextFile("GameData", "scripts\\greenhouse.txt")) {
    Console.Print("NO TreeDefs script!");
    return;
  }
  char line[kLineLength + 1];
  TreeDef* def = nullptr;
  while (!FileMgr.TextFileEof()) {
    // Emptied first, so a read that yields nothing is not taken for the previous line again.
    line[0] = 0;
    FileMgr.ReadTextLineWithKeys(line, kLineLength);
    const std::string value = GetLineValue(line);
    if (IsKeyword(line, "tree")) {
      // Ends the reading of the whole script, not just this entry; the definitions read so far
      // stay and the file is still closed below.
      if (m_dwTreeDefs >= MAX_TREE_DEFS) {
        Console.Print("MAX_TREE_DEFS EXCEEDED!");
        break;
      }
      def = &m_TreeDefs[m_dwTreeDefs++];
      CopyLeft(def->szName, value.c_str(), sizeof def->szName - 1);
      continue;
    }
    // Lines before the first "tree" line have no definition to go to and are skipped.
    if (!def) continue;
    if (IsKeyword(line, "price")) {
      def->fPrice = GetWordFloat(line, 1);
    } else if (IsKeyword(line, "seedling_name")) {
      CopyLeft(def->szSeedlingName, value.c_str(), sizeof def->szSeedlingName - 1);
    } else if (IsKeyword(line, "seedling")) {
      AddMesh(def->seedlings, value);
    } else if (IsKeyword(line, "small_tree")) {
      AddMesh(def->small, value);
    } else if (IsKeyword(line, "grown_tree")) {
      AddMesh(def->grown, value);
    } else if (IsKeyword(line, "fruits")) {
      // A fruit line belongs to the grown mesh declared last, so one that comes before any
      // grown_tree line is ignored.
      if (!def->grown.dwCount) continue;
      const uint32_t g = def->grown.dwCount - 1;
      AddFruit(def->szFruits[g], def->dwFruits[g], def->hFruits, value);
    } else if (IsKeyword(line, "fruits_green")) {
      if (!def->grown.dwCount || def->grown.dwCount >= kTreeDefMeshes) continue;
      const uint32_t g = def->grown.dwCount - 1;
      AddFruit(def->szFruitsGreen[g], def->dwFruitsGreen[g], def->hFruitsGreen, value);
    }
  }
  FileMgr.CloseTextFile();
}

// --- the world's greenhouses ---

void CGrhouseMgr::FindGreenhouses() {
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    // Objects not placed by the world file, such as templates created here, are passed over, and
    // so are small meshes.
    if (o.type != OBJ_MESH || !o.bFromWorldFile || o.fRadius < kMinGreenhouseRadius) continue;
    if (CompareNoCase(o.szName, "farm_greenhouse") != 0) continue;
    if (m_dwGreenhouses >= MAX_GRHOUSE) {
      Console.Print("MAX_GRHOUSE EXCEEDED!");
      return;
    }
    m_Greenhouses[m_dwGreenhouses++] = GrhouseRec{&o};
  }
}

// Returns the first building whose local box holds the point in x and z, or null. Height is not
// tested, so a point above or below the building also counts. A null point gives the greenhouse
// the player is in.
GrhouseRec* CGrhouseMgr::FindGreenhouseAt(const math::Float3* point) {
  if (!point) return m_pCurrent;
  for (uint32_t g = 0; g < m_dwGreenhouses; ++g) {
    HOBJECT building = m_Greenhouses[g].hObject;
    math::Float3 local;
    // The point is moved into the building's own space, so the box test holds for a building that
    // is turned in the world.
    if (!building || !Engine.WorldToLocal(building, *point, &local)) continue;
    if (local.x >= building->localMin.x && local.x <= building->localMax.x && local.z >= building->localMin.z &&
        local.z <= building->localMax.z)
      return &m_Greenhouses[g];
  }
  return nullptr;
}

void CGrhouseMgr::FindMarkers() {
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    if (o.type != OBJ_MESH || !o.bFromWorldFile || !MatchesPrefix(o.szName, "grh")) continue;
    if (m_dwMarkers >= MAX_GRHOUSE_MARKERS) {
      Console.Print("MAX_GRHOUSE_MARKERS EXCEEDED!");
      return;
    }
    // Needs FindGreenhouses to have run first; otherwise every marker would be reported as outside
    // and dropped.
    GrhouseRec* greenhouse = FindGreenhouseAt(&o.position);
    if (!greenhouse) {
      Console.PrintStr2("ERROR! marker outside of grhouse: ", o.szName);
      continue;
    }
    // Half the row's world length: a mesh 5 units long in x at scale 2 gives 5 to each side of the
    // marker's position.
    const float half = std::fabs(o.localMax.x - o.localMin.x) * o.scale.x * 0.5f;
    // The row runs along the marker's own right vector, but the shift is along world x whatever
    // way the marker is turned. Both ends get it, so the length stays the same.
    const math::Float3 along = o.orientation.right * half, shift{kRowShiftX, 0.0f, 0.0f};
    m_Markers[m_dwMarkers++] = GrhouseMarker{&o, greenhouse, o.position, o.position - along + shift,
                                             o.position + along + shift};
  }
}

void CGrhouseMgr::BuildPlanters() {
  for (uint32_t m = 0; m < m_dwMarkers; ++m) {
    GrhouseMarker& marker = m_Markers[m];
    const math::Float3 row = marker.vEnd - marker.vStart;
    const float length = math::Length(row);
    // Written as a negation so that a NaN length is skipped along with zero, before the division
    // below.
    if (!(length > 0.0f)) continue;
    const math::Float3 direction = row * (1.0f / length);
    for (uint32_t k = 0;; ++k) {
      // Multiplied from k instead of summed, so rounding errors do not build up along a row. The
      // end is exclusive: a row of 2.5 spacings gets three planters, at 0, 1 and 2 spacings.
      const float t = static_cast<float>(k) * kPlanterSpacing;
      if (!(t < length)) break;
      if (m_dwPlanters >= MAX_GRHOUSE_PLANTERS) {
        Console.Print("MAX_GRHOUSE_PLANTERS EXCEEDED!");
        // Set on this early exit too; otherwise Update would search again on the next frame and
        // add the same greenhouses and markers a second time.
        m_bPlantersBuilt = true;
        return;
      }
      const uint32_t number = m_dwPlanters;
      GrhousePlanter& p = m_pPlanters[number];
      p = GrhousePlanter{};
      p.nNumber = static_cast<int32_t>(number);
      p.pMarker = &marker;
      p.vPosition = marker.vStart + direction * t;
      p.orientation = marker.hObject->orientation;
      // The one planter template is moved to each place in turn, so the sockets read next give the
      // plant places of this planter.
      if (m_hPlanter) Engine.SetObjectTransform(m_hPlanter, p.vPosition, p.orientation, false);
      if (!Engine.GetObjectSocket(m_hPlanter, "x1", &p.vPlace[0], &p.placeOrientation[0]))
        Console.Print("FAILED to read m_hPlanter socket x1");
      if (!Engine.GetObjectSocket(m_hPlanter, "x2", &p.vPlace[1], &p.placeOrientation[1]))
        Console.Print("FAILED to read m_hPlanter socket x2");
      // Has to come after the socket reads, which fill the orientations turned here.
      TurnAtRandom(&p.placeOrientation[0]);
      TurnAtRandom(&p.placeOrientation[1]);
      // Raised last, once the entry is filled, since the other loops trust every planter below
      // this count.
      m_dwPlanters = number + 1;
    }
  }
  m_bPlantersBuilt = true;
}

// Counts from zero each time instead of adjusting totals, so it can be called after any change.
// Plants whose kind has no definition are left out of both the kind counts and the total.
void CGrhouseMgr::CountPlants() {
  for (uint32_t g = 0; g < m_dwGreenhouses; ++g) {
    std::fill(std::begin(m_Greenhouses[g].nPlanted), std::end(m_Greenhouses[g].nPlanted), 0);
    m_Greenhouses[g].nTotal = 0;
  }
  for (uint32_t i = 0; i < m_dwPlanters; ++i) {
    const GrhousePlanter& p = m_pPlanters[i];
    if (!p.bPlanted || p.Kind() >= m_dwTreeDefs || !p.pMarker || !p.pMarker->pGreenhouse) continue;
    GrhouseRec& g = *p.pMarker->pGreenhouse;
    ++g.nPlanted[p.Kind()];
    ++g.nTotal;
  }
}

// Looks among the current greenhouse's planters, so one behind the wall of a neighbouring building
// is not picked. Returns null when none is within reach; on equal distances the earlier planter
// wins.
GrhousePlanter* CGrhouseMgr::FindPlanterNear(const math::Float3& point) {
  GrhousePlanter* nearest = nullptr;
  float best = kTargetReach;
  for (uint32_t i = 0; i < m_dwPlanters; ++i) {
    GrhousePlanter& p = m_pPlanters[i];
    if (!p.pMarker || p.pMarker->pGreenhouse != m_pCurrent) continue;
    const float d = math::Length(p.vPosition - point);
    if (d < best) {
      best = d;
      nearest = &p;
    }
  }
  return nearest;
}

// --- per frame ---

void CGrhouseMgr::RequestRebuild() {
  // The request is carried by the stored camera position itself, set to 9999 on each axis; no
  // separate flag is raised.
  for (RelaxedAtomic<float>& c : m_fLastCamera) c = kRebuildCamera;
}

void CGrhouseMgr::Update() {
  // Runs once a world, since BuildPlanters sets the flag even when it finds no rows.
  if (!m_bPlantersBuilt && MainGame.m_nFrame != 0) {
    FindGreenhouses();
    FindMarkers();
    BuildPlanters();
  }
  if (SaveMgr.m_bFromSave && !m_bLoadedApplied && m_bPlantersBuilt && MainGame.m_nFrame > kApplyLoadedAfterFrame)
    ApplyLoadedPlanters();
  UpdateHydroSystem();
  UpdateHumidityArrow();
  // Must come before UpdateTarget, which searches the planters of this greenhouse.
  m_pCurrent = FindGreenhouseAt(&Player.m_vPosition);
  UpdateTarget();
  if (m_pTarget) PlantOrHarvest();
}

void CGrhouseMgr::ApplyLoadedPlanters() {
  // Takes the smaller count: with 120 saved and 100 built planters, the first 100 are restored and
  // the other 20 ignored. Since index is the only link, plants return to their places only while
  // the rows are built in the same order.
  const uint32_t n = std::min<uint32_t>(m_dwLoadedPlanters, m_dwPlanters);
  for (uint32_t i = 0; i < n; ++i) {
    GrhousePlanter& p = m_pPlanters[i];
    const GrhousePlanter& saved = m_pLoadedPlanters[i];
    // Copies the plant's state alone. Position and marker stay as built from the world, as a saved
    // planter has no marker.
    p.bPlanted = saved.bPlanted;
    p.kindBits = saved.kindBits;
    p.stage = saved.stage;
    p.health = saved.health;
    p.nPlantingDay = saved.nPlantingDay;
    p.nAge = saved.nAge;
  }
  // Stops later frames from writing the saved state over what the player has since planted or
  // taken.
  m_bLoadedApplied = true;
  RequestRebuild();
  CountPlants();
}

void CGrhouseMgr::UpdateTarget() {
  // Chosen anew every frame, so a target does not linger after the player turns away or leaves.
  m_pTarget = nullptr;
  m_bPreview = false;
  if (!m_pCurrent || Player.m_bDrive || Player.m_iHandMode > 0) return;
  m_pTarget = FindPlanterNear(Camera.m_vPosition + Camera.m_vForward * kTargetAhead);
  // A planted target is kept for PlantOrHarvest, but without the preview, which is what permits
  // planting.
  if (!m_pTarget || m_pTarget->bPlanted) return;
  const int32_t kind = Player.m_iSelectedSeedling;
  // The range check comes before the stock is indexed; -1 means no seedling is selected.
  if (kind < 0 || kind >= static_cast<int32_t>(m_dwTreeDefs) || m_nSeedlings[kind] < 1) return;
  if (m_hPlanter) Engine.SetObjectTransform(m_hPlanter, m_pTarget->vPosition, m_pTarget->orientation, false);
  m_bPreview = true;
}

void CGrhouseMgr::PlantOrHarvest() {
  GrhousePlanter& p = *m_pTarget;
  const int32_t kind = Player.m_iSelectedSeedling;
  const bool inStock = kind >= 0 && kind < static_cast<int32_t>(m_dwTreeDefs) && m_nSeedlings[kind] > 0;
  if (m_bPreview && CommandMgr.IsCommandActive(kCommandPlant) && inStock) {
    RequestAmbientMusic();
    p.bPlanted = 1;
    p.kindBits = static_cast<uint8_t>(kind & 0x0f);
    p.nPlantingDay = Today();
    p.nAge = 0;
    p.stage = 0;
    p.health = 0;
    // Using up the last seedling clears the selection, so the next UpdateTarget shows no preview.
    if (--m_nSeedlings[kind] <= 0) Player.m_iSelectedSeedling = -1;
  } else if (p.bPlanted && (p.stage == kStageSeedling || p.stage == kStageRipe) &&
             CommandMgr.IsCommandActive(kCommandTake)) {
    RequestAmbientMusic();
    // A ripe plant gives produce, a seedling goes back into stock, and the stages between cannot
    // be taken. Withered plants are also stored as ripe, with health 1, so a withered tomato still
    // gives 1 * 3 = 3.
    if (p.stage == kStageRipe) {
      const int32_t count = HarvestCount(p.Kind(), p.health);
      Player.m_Inventory.items.Add(GreenhouseKindOf(p.Kind()).szItem, static_cast<uint32_t>(count));
      m_nHarvested[p.Kind()] += count;
    } else {
      ++m_nSeedlings[p.Kind()];
    }
    // Emptied last, because the kind and health are read above.
    EmptyPlanter(p);
  } else {
    // Nothing changed, so the rebuild and recount are skipped on ordinary frames.
    return;
  }
  RequestRebuild();
  CountPlants();
}

void CGrhouseMgr::OnNewDay() {
  const int32_t today = Today();
  const float humidity = g_PlayerData.humidity;
  for (uint32_t i = 0; i < m_dwPlanters; ++i) {
    GrhousePlanter& p = m_pPlanters[i];
    if (!p.bPlanted) {
      EmptyPlanter(p);
      continue;
    }
    // A planting day after today counts as dead. Setting the age to kDeadAge makes that final: on
    // later days the age test catches the plant again, whatever its planting day.
    if (p.nPlantingDay > today || p.nAge >= kDeadAge) {
      p.stage = kStageRipe;
      p.health = 1;
      p.nAge = kDeadAge;
      continue;
    }
    // A planting day from a damaged save could take the difference past the
    // int range; such a plant is simply old.
    p.nAge = static_cast<int32_t>(std::min<int64_t>(int64_t{today} - p.nPlantingDay, INT32_MAX));
    const GreenhouseKind& k = GreenhouseKindOf(p.Kind());
    if (p.nAge < k.nSmall) {
      p.stage = kStageSeedling;
    } else if (p.nAge < k.nGreen) {
      p.stage = kStageSmall;
    } else if (p.nAge < k.nRipe) {
      // The first green day draws the starting health; later ones adjust it. The draw gives 10 to
      // 49, and a finished greenhouse building adds humidity * 50: at 0.5 that is 25, so 35 to 74.
      if (p.stage != kStageGreen) {
        const int start = 10 + os::rand() % 40;
        p.health = static_cast<uint8_t>(Action.m_bFarmBuildingDone[FB_GREENHOUSE] ? static_cast<int>(humidity * 50.0f) + start : start);
      } else {
        p.health = NextHealth(p.health, humidity);
      }
      // Set after the test above, which needs the previous day's stage to recognise the first
      // green day.
      p.stage = kStageGreen;
    } else if (p.nAge < k.nWithered) {
      p.stage = kStageRipe;
      // Health keeps moving while the plant is ripe, so waiting can raise or lower the harvest.
      p.health = NextHealth(p.health, humidity);
    } else {
      p.stage = kStageRipe;
      p.health = 1;
    }
  }
  RequestRebuild();
  CountPlants();
}

// --- save block ---

namespace {

// One planter as the save block lays it out (408 bytes); the marker
// reference is written as 0: an address means nothing in another run.
void WritePlanter(SaveStream* stream, const GrhousePlanter& p) {
  WriteByte(stream, p.bPlanted);
  WriteByte(stream, p.kindBits & 0x0f);
  // Pads the two single bytes to four. ReadPlanter takes the fields in this same order and size,
  // so a change here needs the same change there and in kPlanterRecordBytes.
  WriteBytes(stream, "\0\0", 2);
  WriteInt(stream, p.nNumber);
  WriteVector3(stream, p.vPosition);
  WriteOrientation(stream, &p.orientation);
  WriteOrientation(stream, &p.placeOrientation[0]);
  WriteOrientation(stream, &p.placeOrientation[1]);
  WriteVector3(stream, p.vPlace[0]);
  WriteVector3(stream, p.vPlace[1]);
  WriteInt(stream, 0);
  WriteByte(stream, p.stage);
  WriteByte(stream, p.health);
  WriteBytes(stream, "\0\0", 2);
  WriteInt(stream, p.nPlantingDay);
  WriteInt(stream, p.nAge);
}

void ReadPlanter(SaveStream* stream, GrhousePlanter* p) {
  uint8_t byte = 0, padding[2];
  p->bPlanted = ReadByte(stream, &byte) != 0;
  p->kindBits = ReadByte(stream, &byte) & 0x0f;
  ReadBytes(stream, padding, 2);
  ReadInt(stream, &p->nNumber);
  ReadVector3(stream, &p->vPosition);
  ReadOrientation(stream, &p->orientation);
  ReadOrientation(stream, &p->placeOrientation[0]);
  ReadOrientation(stream, &p->placeOrientation[1]);
  ReadVector3(stream, &p->vPlace[0]);
  ReadVector3(stream, &p->vPlace[1]);
  // Read to keep the stream in step, then dropped: the marker link comes from BuildPlanters.
  int32_t marker = 0;
  ReadInt(stream, &marker);
  p->pMarker = nullptr;
  p->stage = ReadByte(stream, &byte);
  p->health = ReadByte(stream, &byte);
  ReadBytes(stream, padding, 2);
  ReadInt(stream, &p->nPlantingDay);
  ReadInt(stream, &p->nAge);
}

}  // namespace

void CGrhouseMgr::SaveBlock(SaveStream* stream) {
  // Every kind's stock is written, defined or not, so this part of the block has a fixed length
  // that LoadBlock and CheckBlock rely on.
  for (int32_t count : m_nSeedlings) WriteInt(stream, count);
  const uint32_t n = m_dwPlanters;
  WriteInt(stream, static_cast<int32_t>(n));
  for (uint32_t i = 0; i < n; ++i) WritePlanter(stream, m_pPlanters[i]);
}

void CGrhouseMgr::LoadBlock(SaveStream* stream) {
  if (!stream) return;
  for (int32_t& count : m_nSeedlings) ReadInt(stream, &count);
  // Stays 0 if the read fails to fill it; a zero or negative count loads no planters.
  int32_t n = 0;
  ReadInt(stream, &n);
  m_dwLoadedPlanters = 0;
  // The loaded table holds 5120 planters: more would write past it. A count
  // larger than the stream stops at its end instead of reading zeros.
  for (int32_t i = 0; i < n && !stream->ShortRead() && !stream->AtEnd(); ++i) {
    if (m_dwLoadedPlanters < kPlanterTable) {
      ReadPlanter(stream, &m_pLoadedPlanters[m_dwLoadedPlanters]);
      // A planter cut off by the end of the stream is not counted, so its partly read fields are
      // not applied.
      if (!stream->ShortRead()) ++m_dwLoadedPlanters;
    } else {
      // Surplus planters are read and thrown away, which leaves the stream at the end of the block
      // for whatever follows.
      GrhousePlanter skipped;
      ReadPlanter(stream, &skipped);
    }
  }
  // Lets Update apply the table just read once the world's planters exist.
  m_bLoadedApplied = false;
}

// Walks the block as LoadBlock does but leaves the manager untouched. It tests the seedling
// stocks, the planter count and that all the records are present; the values inside a record are
// not examined.
bool CGrhouseMgr::CheckBlock(SaveStream* stream) {
  if (!stream) return false;
  // Seedlings are a stock, never below none; the planters fit their table.
  int32_t seedlings[MAX_TREE_DEFS];
  for (int32_t& count : seedlings) ReadWithin(stream, &count, 0, INT32_MAX);
  int32_t n = 0;
  ReadWithin(stream, &n, 0, static_cast<int32_t>(kPlanterTable));
  // Tested before the loop, so an impossible planter count is refused without reading its records.
  if (stream->OutOfRange()) return false;
  uint8_t record[kPlanterRecordBytes];
  for (int32_t i = 0; i < n && !stream->ShortRead(); ++i) ReadBytes(stream, record, sizeof record);
  return !stream->ShortRead();
}
