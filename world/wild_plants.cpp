#include "world/wild_plants.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/console.h"
#include "engine/core/math_helpers.h"
#include "engine/core/save_stream.h"
#include "engine/core/strings.h"
#include "engine/core/text_mgr.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "platform/os/random.h"
#include "player/action_places.h"
#include "player/player.h"
#include "render/camera.h"
#include "render/d3dmain.h"
#include "render/ghost_pass.h"
#include "render/renderer.h"
#include "ui/menu.h"
#include "ui/panel.h"
#include "world/env.h"
#include "world/fill_copies.h"
#include "world/terrain.h"

CWildPlants WildPlants;

namespace {

constexpr const char* kMeshes[kWildPlantKinds] = {
    "prefabs\\grass\\mushroom_001_nocenter.x", "prefabs\\grass\\mushroom_002_nocenter.x",
    "prefabs\\grass\\mushroom_003_nocenter.x", "prefabs\\grass\\mushroom_004_nocenter.x",
    "prefabs\\grass\\wild_strawberry_nocenter.x"};
constexpr int32_t kStrawberry = 4;
constexpr uint32_t kFirstUpdateFrame = 60;
constexpr float kMoveSq = 36.0f;       // 6 units
constexpr float kObjectRangeSq = 4096.0f;  // 64 units
constexpr int32_t kRegrowthDays = 24;  // picked 25 or more days ago
constexpr float kGlowRange = 24.0f;
constexpr float kGlowHighlight = 0.95f;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kNoCamera = 9999.0f;

int32_t Today() { return static_cast<int32_t>(Env.m_dwDayOfYear.Load()); }

float HorizontalDistanceSq(const math::Float3& a, const math::Float3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

bool IsPlantAction(int32_t id) { return id && (id == g_AWildMushroom || id == g_AWildStrawberry); }

// The plant's object, or null.
HOBJECT CreateObjectOf(const WildPlantRec& plant) {
  // A kind read from a damaged save would name no mesh.
  if (plant.nKind < 0 || plant.nKind >= static_cast<int32_t>(kWildPlantKinds)) return nullptr;
  Orientation orientation = Orientation::LookAlong({0.0f, 0.0f, 1.0f});
  const math::Float3 up{0.0f, 1.0f, 0.0f}, scale{1.0f, 1.0f, 1.0f};
  orientation.RotateAboutAxis(RandomFloat(2.0f * kPi), &up);
  HOBJECT object = Engine.CreateObject(OBJ_MESH, kMeshes[plant.nKind], 129, 0, &plant.vPosition, &scale, &orientation);
  if (!object) return nullptr;
  const bool strawberry = plant.nKind == kStrawberry;
  object->nActionPlace = strawberry ? g_AWildStrawberry : g_AWildMushroom;
  if (strawberry) object->bTree = true;
  return object;
}

void DeletePlantObject(HOBJECT& object) {
  if (object) Engine.DeleteObject(object);
  object = nullptr;
}

void DeleteEach(HOBJECT* objects, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) DeletePlantObject(objects[i]);
}

// Whether any of eight slots holds an object, in one test rather than one
// per slot.
constexpr uint32_t kSlotsTestedAtOnce = 8;
bool AnyObjectAmong8(const HOBJECT* objects) {
  uintptr_t bits = 0;
  for (uint32_t i = 0; i < kSlotsTestedAtOnce; ++i) bits |= reinterpret_cast<uintptr_t>(objects[i]);
  return bits != 0;
}

// The counted plants' objects: only they ever have one. Most plants stand
// far from the camera without one, so the slots are tested eight at a time:
// a test per slot, traced for coverage, cost more than the rest of a load.
void DeletePlantObjects(HOBJECT* objects, uint32_t count) {
  uint32_t at = 0;
  for (; at + kSlotsTestedAtOnce <= count; at += kSlotsTestedAtOnce)
    if (AnyObjectAmong8(objects + at)) DeleteEach(objects + at, kSlotsTestedAtOnce);
  DeleteEach(objects + at, count - at);
}

// The objects by id for one update: a walk of the object table for each
// plant placed anew cost more than the rest of the update. Built at the
// first look-up; an object made since is added, and otherwise the table only
// loses objects, so a miss stays a miss and a found object is checked to be
// still there with that id (else the table is walked).
class MarkerIndex {
 public:
  HOBJECT Find(const Pesel& id) {
    if (!m_bBuilt) Build();
    const auto at = Locate(id);
    if (at == m_Entries.end() || !(at->first == id)) return nullptr;
    if (at->second->bUsed && at->second->pesel == id) return at->second;
    return Engine.FindObjectById(id);
  }
  void Add(HOBJECT object) {
    if (!m_bBuilt) return;
    const auto at = Locate(object->pesel);
    // An id met again: which one the walk finds first is left to the walk.
    if (at != m_Entries.end() && at->first == object->pesel)
      m_bBuilt = false;
    else
      m_Entries.insert(at, {object->pesel, object});
  }

 private:
  using Entry = std::pair<Pesel, HOBJECT>;
  static bool Before(const Pesel& a, const Pesel& b) {
    return std::tie(a.time, a.random, a.slot) < std::tie(b.time, b.random, b.slot);
  }
  std::vector<Entry>::iterator Locate(const Pesel& id) {
    return std::lower_bound(m_Entries.begin(), m_Entries.end(), id,
                            [](const Entry& e, const Pesel& key) { return Before(e.first, key); });
  }
  void Build() {
    m_Entries.clear();
    for (StrObject& o : Engine.UsedObjects()) m_Entries.emplace_back(o.pesel, &o);
    // Of objects sharing an id the first in table order, as the walk finds.
    std::stable_sort(m_Entries.begin(), m_Entries.end(),
                     [](const Entry& a, const Entry& b) { return Before(a.first, b.first); });
    m_Entries.erase(std::unique(m_Entries.begin(), m_Entries.end(),
                                [](const Entry& a, const Entry& b) { return a.first == b.first; }),
                    m_Entries.end());
    m_bBuilt = true;
  }
  std::vector<Entry> m_Entries;
  bool m_bBuilt = false;
};

void PlaceAround(WildPlantRec& plant, HOBJECT marker) {
  if (!marker) {
    Console.Print("Non existing marker to add wild plants");
    return;
  }
  math::Float3 local;
  local.x = RandomFloat(0.5f);
  local.x -= RandomFloat(0.5f);
  local.y = RandomFloat(0.5f);
  local.z = RandomFloat(0.5f);
  local.z -= RandomFloat(0.5f);
  math::Float3 world = local;
  Engine.LocalToWorld(marker, local, &world);
  float height = 0.0f;
  if (Terrain.GetHeight(&world, &height)) {
    world.y = height;
  } else {
    Console.PrintStr2("FAILED to determine terrain height for wild animals marker ", marker->szName);
    world.y = local.y;
  }
  plant.vPosition = world;
}


constexpr size_t kRecordFieldEnds[] = {offsetof(WildPlantRec, nKind), offsetof(WildPlantRec, nObjectPlace),
                                       offsetof(WildPlantRec, vPosition), offsetof(WildPlantRec, nPickedDay),
                                       sizeof(WildPlantRec)};

// A block that ends within a record keeps the record's whole fields and
// zeroes the rest, as reads field by field do; returns the records the
// block reaches (the records past it are zeros).
size_t KeepWholeFields(WildPlantRec* table, size_t got) {
  const size_t inRecord = got % kWildPlantRecordBytes;
  if (inRecord == 0) return got / kWildPlantRecordBytes;
  size_t whole = 0;
  for (const size_t end : kRecordFieldEnds)
    if (end <= inRecord) whole = end;
  auto* bytes = reinterpret_cast<uint8_t*>(table);
  std::memset(bytes + got - inRecord + whole, 0, kWildPlantRecordBytes - whole);
  return got / kWildPlantRecordBytes + 1;
}

// The object places as read are dropped: a save writes 0 there. One loop
// without a branch of its own; traced for coverage, its bounds and pointer
// checks cost ten times the stores. Kept out of line: inlined, it would be
// traced as a part of its caller.
[[gnu::noinline]] void ClearObjectPlacesOfWildPlantRecords(WildPlantRec* plants, size_t count) {
  for (size_t i = 0; i < count; ++i) plants[i].nObjectPlace = 0;
}

}  // namespace

void CWildPlants::OnEnterWorld() {
  m_vLastCamera = {kNoCamera, kNoCamera, kNoCamera};
  CreatePlants();
}

void CWildPlants::OnLeaveWorld() { Clear(); }

void CWildPlants::OnNewYear() {
  Clear();
  CreatePlants();
}

void CWildPlants::Clear() {
  DeletePlantObjects(m_hObjects, m_dwCount);
  FillByDoubling(m_Plants, MAX_WILD_PLANTS, WildPlantRec{});
  m_dwCount = 0;
}


void CWildPlants::CreatePlants() {
  Clear();
  bool full = false;
  for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, g_nEndMeshes)) {
    if (full) break;
    if (o.nActionPlace != g_AWildMushrooms) continue;
    const int n = static_cast<int>(o.fRadius * 0.16f + 1.0f);
    for (int k = 0; k < n; ++k) {
      if (m_dwCount >= MAX_WILD_PLANTS) {
        Console.Print("MAX_WILD_PLANTS EXCEEDED!");
        full = true;
        break;
      }
      WildPlantRec& plant = m_Plants[m_dwCount];
      plant.nKind = os::rand() % static_cast<int>(kWildPlantKinds);
      plant.marker = o.pesel;
      plant.nPickedDay = -1;
      PlacePlant(m_dwCount++);
    }
  }
  Console.PrintStrInt("Created wild plants: ", static_cast<int32_t>(m_dwCount));
}

void CWildPlants::PlacePlant(uint32_t index) {
  if (index < MAX_WILD_PLANTS) PlaceAround(m_Plants[index], Engine.FindObjectById(m_Plants[index].marker));
}

void CWildPlants::Update() {
  if (MainGame.m_nFrame < kFirstUpdateFrame) return;
  const math::Float3 camera = Camera.m_vPosition;
  if (HorizontalDistanceSq(camera, m_vLastCamera) < kMoveSq) return;
  m_vLastCamera = camera;
  const int32_t today = Today();
  MarkerIndex markers;
  for (uint32_t i = 0; i < m_dwCount; ++i) {
    WildPlantRec& plant = m_Plants[i];
    HOBJECT& object = m_hObjects[i];
    if (plant.nPickedDay != -1 && (plant.nPickedDay > today || plant.nPickedDay < today - kRegrowthDays)) {
      PlaceAround(plant, markers.Find(plant.marker));
      plant.nPickedDay = -1;
    }
    if (HorizontalDistanceSq(plant.vPosition, camera) > kObjectRangeSq)
      DeletePlantObject(object);
    else if (plant.nPickedDay == -1 && !object) {
      object = CreateObjectOf(plant);
      if (object) markers.Add(object);
    }
  }
}

void CWildPlants::PickUp(HOBJECT object) {
  if (!object || !object->bUsed || !IsPlantAction(object->nActionPlace)) return;
  uint32_t index = 0;
  while (index < m_dwCount && m_hObjects[index] != object) ++index;
  if (index == m_dwCount) {
    Console.Print("Object not from a CWildPlants interface!");
    return;
  }
  WildPlantRec* plant = &m_Plants[index];
  const bool strawberry = plant->nKind == kStrawberry;
  // A full inventory leaves the plant standing (else it would be lost).
  if (!Player.m_Inventory.items.Add(strawberry ? "strawberry" : "mushroom", 1)) return;
  char text[256];
  std::snprintf(text, sizeof text, "%s +1", TextMgr.GetText(strawberry ? ">AT123" : ">AT57"));
  AddPanelInfo(text, 1, nullptr, false, 0, EMenu::kTextColour);
  DeletePlantObject(m_hObjects[index]);
  plant->nPickedDay = Today();
}

void CWildPlants::Render() {
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  if (!context || g_PlayerData.highlight < kGlowHighlight) return;
  GhostPass pass(context, "CWildPlants::Render");
  for (uint32_t i = 0; i < m_dwCount; ++i) {
    HOBJECT o = m_hObjects[i];
    if (!o || !o->bUsed || !(o->flags & FLAG_VISIBLE) || !o->pStrMesh) continue;
    const float d = math::Length(o->position - Camera.m_vPosition);
    if (d > kGlowRange) continue;
    pass.Draw(o, 0.2f, std::clamp(1.0f - d / kGlowRange, 0.0f, 1.0f) * 0.4f);
  }
}

void CWildPlants::SaveBlock(SaveStream* stream) {
  WriteInt(stream, static_cast<int32_t>(m_dwCount));
  WriteBytes(stream, m_Plants, sizeof m_Plants);
}

void CWildPlants::LoadBlock(SaveStream* stream) {
  // The plants standing now would stay as objects no record knows.
  DeletePlantObjects(m_hObjects, m_dwCount);
  int32_t count = 0;
  ReadInt(stream, &count);
  // A count past the table would walk the updates beyond it.
  m_dwCount = static_cast<uint32_t>(std::clamp<int32_t>(count, 0, MAX_WILD_PLANTS));
  if (stream) {
    const size_t reached = KeepWholeFields(m_Plants, stream->Read(m_Plants, sizeof m_Plants));
    ClearObjectPlacesOfWildPlantRecords(m_Plants, reached);
    // The records past the block read as zeros.
    static_assert(std::is_trivially_copyable_v<WildPlantRec>);
    std::memset(static_cast<void*>(m_Plants + reached), 0, (MAX_WILD_PLANTS - reached) * sizeof(WildPlantRec));
  }
  m_vLastCamera = {kNoCamera, kNoCamera, kNoCamera};
}
