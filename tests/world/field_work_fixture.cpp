/*
 * Builds vehicle records by hand and runs single field-manager frames on them, so a test can read
 * what the implements queued. Vehicles are added first, then given sockets, coupled and driven;
 * Frame then empties the queues and updates, and the item readers show that frame's result.
 * Player, Env, MeshSockets and FieldMgr are globals, so set-up and tear-down reset the parts used
 * here.
 */
#include "tests/world/field_work_fixture.h"

#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "player/player.h"
#include "render/mesh_sockets.h"
#include "tests/support/mesh_socket_table.h"
#include "tests/support/x_meshes.h"
#include "tests/support/hud_messages.h"
#include "world/env.h"
#include "world/field_mgr.h"

namespace field_testing {

void FieldWorkTest::SetUp() {
  FieldTest::SetUp();
  testing_support::LoadSampleTexts();
  // Harvest yield depends on month and weather, so both start fixed; a test needing others sets
  // them afterwards.
  Env.m_dwMonth = 0;
  Env.m_fWeather = 0.2f;
  Player.m_hObject = nullptr;
  Player.m_bDrive = false;
  Player.m_fSpeed = 0.0f;
}

void FieldWorkTest::TearDown() {
  // The definitions in dscs outlive this loop, so no record loses its pDsc before it is deleted.
  for (HOBJECT v : vehicles) {
    DeleteTruck(v->hTruck);
    v->hTruck = nullptr;
  }
  Player.m_hObject = nullptr;
  Player.m_bDrive = false;
  Player.m_fSpeed = 0.0f;
  MeshSockets.m_nFiles = 0;
  MeshSocketsChanged();
  FieldTest::TearDown();
}

// On failure it returns null and leaves *dsc unwritten.
HOBJECT FieldWorkTest::AddVehicle(const char* mesh, const math::Float3& position, VehicleDsc** dsc) {
  std::string host = mesh;
  std::replace(host.begin(), host.end(), '\\', '/');
  if (!game.Exists(host)) game.Write(host, std::string(testing_support::kTriangleX));
  const math::Float3 scale{1.0f, 1.0f, 1.0f};
  HOBJECT o = Engine.CreateObject(OBJ_MESH, mesh, 13, 0, &position, &scale, nullptr);
  EXPECT_TRUE(o) << mesh;
  if (!o) return nullptr;
  // Held by pointer, so earlier definitions stay put when the vector grows.
  dscs.push_back(std::make_unique<VehicleDsc>());
  o->hTruck = NewTruck();
  o->hTruck->pDsc = dscs.back().get();
  o->hTruck->hObject = o;
  vehicles.push_back(o);
  *dsc = dscs.back().get();
  return o;
}

void FieldWorkTest::Socket(const char* mesh, const char* name, const math::Float3& point) {
  testing_support::AddMeshSocket(mesh, name, point);
}

// Leaves the record's bReverseGear alone, even for a negative speed.
void FieldWorkTest::Drive(HOBJECT vehicle, float speed) {
  Player.m_hObject = vehicle;
  Player.m_bDrive = true;
  Player.m_fSpeed = speed;
}

void FieldWorkTest::Couple(HOBJECT tractor, HOBJECT implement) {
  tractor->hTruck->hRearPartner = implement;
  tractor->hTruck->dw3PState = 1;
  implement->hTruck->hRearPartner = tractor;
}

void FieldWorkTest::Frame(float frameTime) {
  Engine.m_fFrameTime = frameTime;
  // Dropping both halves of each queue first means leftovers never count towards this frame.
  FieldMgr.m_dwWorkQueue = FieldMgr.m_dwWorkerWorkQueue = 0;
  FieldMgr.m_dwHarvestQueue = FieldMgr.m_dwWorkerHarvestQueue = 0;
  FieldMgr.Update();
}

std::vector<FieldWorkItem> FieldWorkTest::WorkItems() {
  // Items already handed to the worker come first, then those still waiting.
  std::vector<FieldWorkItem> items(FieldMgr.m_WorkerWorkQueue, FieldMgr.m_WorkerWorkQueue + FieldMgr.m_dwWorkerWorkQueue);
  items.insert(items.end(), FieldMgr.m_WorkQueue, FieldMgr.m_WorkQueue + FieldMgr.m_dwWorkQueue);
  return items;
}

std::vector<HarvestItem> FieldWorkTest::HarvestItems() {
  std::vector<HarvestItem> items(FieldMgr.m_WorkerHarvestQueue,
                                 FieldMgr.m_WorkerHarvestQueue + FieldMgr.m_dwWorkerHarvestQueue);
  items.insert(items.end(), FieldMgr.m_HarvestQueue, FieldMgr.m_HarvestQueue + FieldMgr.m_dwHarvestQueue);
  return items;
}

// Compares the whole kind, so an FW_SOW | FW_CULTIVATE item does not count as FW_SOW.
uint32_t FieldWorkTest::Queued(uint8_t kind) {
  const std::vector<FieldWorkItem> items = WorkItems();
  return static_cast<uint32_t>(
      std::count_if(items.begin(), items.end(), [kind](const FieldWorkItem& w) { return w.kind == kind; }));
}

bool FieldWorkTest::Warned(int32_t code) { return testing_support::WarningQueued(code); }

}  // namespace field_testing
