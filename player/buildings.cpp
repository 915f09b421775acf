#include "player/buildings.h"

#include <memory>
#include <string>

#include "engine/core/console.h"
#include "engine/core/file_helpers.h"
#include "engine/core/strings.h"
#include "render/mesh_mgr.h"

CBuildingMgr BuildingMgr;

namespace {

constexpr uint32_t kKindVehicle = 0x800;
constexpr uint32_t kKindVehiclePart = 0x2000;
constexpr float kSmallestMergedRadius = 0.4f;

// Whether the part object goes into its marker's merged mesh; vehicles
// and their parts are named in the log.
bool MergesPart(const BuildingMarker& m, HOBJECT o) {
  if (!o || !o->bUsed || o->bPlaced || o->pActionParams || !o->pStrMesh || o == m.hDisplay) return false;
  const char* vehicle = (o->flags3 & kKindVehicle)       ? " has VEHICLE, rejecting"
                        : (o->flags3 & kKindVehiclePart) ? " has VEHICLE_PART, rejecting"
                                                         : nullptr;
  if (vehicle) {
    Console.PrintStr3("Marker ", m.hMarker->szName, vehicle);
    return false;
  }
  return o->fRadius >= kSmallestMergedRadius;
}

// The display object is shown in place of the parts.
void ShowWholeBuilding(BuildingMarker& m) {
  for (uint32_t i = 0; i < m.nParts; ++i)
    if (HOBJECT part = m.parts[i].hObject) part->bPodmienionyNaDuzyBuildingMesh = true;
  m.hDisplay->flags |= FLAG_VISIBLE;
  m.iStatus.store(kMarkerWhole, std::memory_order_release);
}

}  // namespace

void CBuildingMgr::UnregisterObject(HOBJECT) {}

bool CBuildingMgr::IsBuildingRepaired(const char* marker) {
  m_RepairQuestions.emplace_back(marker ? marker : "");
  for (const std::string& name : m_RepairedBuildings)
    if (CompareNoCase(name.c_str(), marker) == 0) return true;
  return false;
}
void CBuildingMgr::RegisterPart(HOBJECT object) { m_hParts.push_back(object); }
void CBuildingMgr::OnEnterWorld() {}

void CBuildingMgr::OnLeaveWorld() {
  // The markers in use are made anew; those past the count were never
  // written. A new table (256 markers of 1,024 parts) cost more than the
  // rest of leaving a world.
  for (uint32_t i = 0; i < m_nMarkers && i < m_Markers.size(); ++i) {
    std::destroy_at(&m_Markers[i]);
    std::construct_at(&m_Markers[i]);
  }
  m_nMarkers = 0;
}

void CBuildingMgr::Update() {
  for (uint32_t i = 0; i < m_nMarkers; ++i) {
    BuildingMarker& m = m_Markers[i];
    if (!m.hMarker || !m.hDisplay || m.iStatus.load(std::memory_order_acquire) != kMarkerBuilt) continue;
    MeshMgr.CheckIfRebuild(&m);
    ShowWholeBuilding(m);
  }
}

void CBuildingMgr::MTUpdate() { ++m_nThreadTicks; }

bool CBuildingMgr::MTStworzDaneVerteksowIIndeksow(uint32_t index) {
  if (index >= m_nMarkers) return false;
  BuildingMarker& m = m_Markers[index];
  if (!m.hMarker) {
    Console.PrintStrUint("CBuildingMgr::MTStworzDaneVerteksowIIndeksow Brak markera ", index);
    return false;
  }
  if (!m.hDisplay) {
    const std::string line =
        std::string("CBuildingMgr::MTStworzDaneVerteksowIIndeksow Brak obiektu hDisplay dla markera ") +
        m.hMarker->szName;
    Console.Print(line.c_str());
    LogError(line.c_str());
    return false;
  }
  if (!MeshMgr.BeginAddingMeshes(&m)) return false;
  for (uint32_t i = 0; i < m.nParts; ++i)
    if (MergesPart(m, m.parts[i].hObject)) MeshMgr.AddMesh(&m, m.parts[i].hObject);
  if (!MeshMgr.EndAddingMeshes(&m)) return false;
  m.iStatus.store(kMarkerBuilt, std::memory_order_release);
  return true;
}

void CBuildingMgr::PrepareSave() {}
void CBuildingMgr::Save() {}
// Built with the building markers' repair and the building files.
void CBuildingMgr::ResetCurrentBuilding() {}
uint32_t CBuildingMgr::CheckSaveIntegrity(int) { return 0; }
