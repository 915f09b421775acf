/*
 * Sets up small vehicles for the physics tests and clears away the global state they leave behind.
 * A test first writes a definition with its sockets, then adds an object, which AddVehicle turns
 * into a truck, and Build steps frames until that truck is ready. Changes to a definition belong
 * before the object is added. SetUp empties the socket table and fixes the terrain, weather and
 * random numbers, so the order of tests does not matter. TestGround answers the wheels' ground
 * queries from values the test sets and records what they ask and press.
 */
#include "tests/physics/vehicle_fixture.h"

#include <cmath>
#include <cstring>

#include "engine/main_game.h"
#include "people/traffic.h"
#include "platform/os/random.h"
#include "render/d3dmain.h"
#include "render/mesh_mgr.h"
#include "render/mesh_sockets.h"
#include "render/renderer.h"
#include "tests/support/flat_terrain.h"
#include "tests/support/mesh_socket_table.h"
#include "world/env.h"
#include "world/terrain.h"

namespace physics_testing {

namespace {

constexpr const char* kWheelMesh = "vehicles\\wheel.x";
constexpr const char* kTractorMesh = "vehicles\\tractor.x";
constexpr const char* kPloughMesh = "implements\\plough.x";

// Cells are 0.25 wide. floor is needed because a plain cast rounds towards zero: x = -0.1 gives
// -0.4 and so cell -1, where a cast would give 0 and merge the cells on both sides of the origin.
std::pair<int, int> CellOf(const math::Float3& p) {
  return {static_cast<int>(std::floor(p.x * 4.0f)), static_cast<int>(std::floor(p.z * 4.0f))};
}

}  // namespace

WheelGroundSample TestGround::Sample(const math::Float3& point) const {
  sampledAt.push_back(point);
  return surface;
}

bool TestGround::FindPressable(const math::Float3& point, PressableSample* sample) {
  if (!pressable) return false;
  // A cell is made at its first press and found again afterwards with its height and touch kept.
  // The index is the map's size after the insertion, so the first cell gets 1. The pointers handed
  // out stay valid as more cells come, since a std::map does not move its elements.
  auto [it, added] = cells.try_emplace(CellOf(point));
  if (added) it->second.index = static_cast<uint32_t>(cells.size());
  sample->dwSector = 7;
  sample->dwSample = it->second.index;
  sample->pHeight = &it->second.height;
  sample->pBase = &it->second.base;
  sample->pTouch = &it->second.touch;
  return true;
}

void TestGround::SyncSectorEdges(uint32_t, uint32_t sample) { synced.push_back(sample); }

void TestGround::AddCoverageStamp(float value, int32_t kind, const math::Float3& position,
                                  const math::Float3& direction) {
  stamps.push_back({value, kind, position, direction});
}

void TestGround::ClearTouches() {
  // Only the touch marks go; the pressed heights and the indices stay, so a test can press the
  // same cells again.
  for (auto& [key, cell] : cells) cell.touch = 0;
}

void VehicleTest::SetUp() {
  PhysicsTest::SetUp();
  // Each test's own sockets: one test's would otherwise come first for the
  // next test in the same run.
  MeshSockets.m_nFiles = 0;
  MeshSocketsChanged();
  // A flat terrain grid under the test area: without one every usable
  // vehicle is out of the world, and the rescue moves it after 2 s.
  Terrain.m_Settings.fSpacing = 200.0f;
  LayFlatTerrain(200.0f);
  // The ground is a member of the fixture and dies with it, which is why TearDown takes it out
  // again.
  SetWheelGround(&ground);
  // The same random numbers, dry weather and no wheel-effect tables whatever
  // ran before in this process: the wheels' timers, grip and effects draw on
  // all three.
  os::srand(1);
  Env.m_fWeather = 0.0f;
  Renderer.m_TerrainTextures = TerrainTextures{};
}

void VehicleTest::TearDown() {
  Traffic.m_hCars.clear();  // else the next test's vehicle in a traffic car's slot counts as one
  // A set device means that UseDevice was called. Objects go before the meshes, and the context
  // and device are released last, after the base teardown.
  if (device) {
    // The meshes were read with the device: their buffers go before it.
    Engine.DeleteAllObjects();
    MeshMgr.DeleteAllMeshes();
  }
  PhysicsTest::TearDown();
  Terrain.m_vPos.reset();
  Terrain.m_vNormal.reset();
  Terrain.m_dwWidth = Terrain.m_dwLength = 0;
  Terrain.m_Settings = TerrainSettings{};
  SetWheelGround(nullptr);
  if (device) {
    context->Release();
    gpu::ReleaseAndNull(device);
    context = nullptr;
    g_D3DMain.g_pd3dDevice = nullptr;
    g_D3DMain.g_pImmediateContext = nullptr;
  }
}

void VehicleTest::UseDevice() {
  // A failed assertion leaves only this function, not the test that called it; the globals below
  // then stay unset.
  ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr, &device,
                                          nullptr, &context),
            S_OK);
  g_D3DMain.g_pd3dDevice = device;
  g_D3DMain.g_pImmediateContext = context;
}

VehicleDsc& VehicleTest::Define(const char* prefab) {
  // Takes the next free entry and raises the count at once, so each call gives a new definition.
  // The reference points into the table itself: later writes through it change the definition in
  // place.
  VehicleDsc& d = Physics.m_VehicleDscs[Physics.m_dwVehicleDscs++];
  d.SetDefaults();
  std::strcpy(d.prefab, prefab);
  std::strcpy(d.szName, prefab);
  return d;
}

void VehicleTest::Socket(const char* mesh, const char* name, const math::Float3& point) {
  testing_support::AddMeshSocket(mesh, name, point);
}

void VehicleTest::RenameSocket(const char* mesh, const char* name, const char* renamed) {
  for (uint32_t f = 0; f < MeshSockets.m_nFiles; ++f) {
    StrSocketFile& file = MeshSockets.m_Files[f];
    // Names must match exactly. A name that is not found changes nothing, and the table is
    // announced as changed either way, as it must be after any direct write to it.
    if (std::strcmp(file.szMeshFileName, mesh) != 0) continue;
    for (uint32_t i = 0; i < file.dwSockets; ++i)
      if (std::strcmp(file.sockets[i].szName, name) == 0) std::strcpy(file.sockets[i].szName, renamed);
  }
  MeshSocketsChanged();
}

void VehicleTest::DefineWheel(VehicleDsc& d, uint32_t i, const char* socket, bool front) {
  std::strcpy(d.szWheelMesh[i], kWheelMesh);
  std::strcpy(d.szWheelSocket[i], socket);
  d.bWheelFront[i] = front;
  d.bWheelRear[i] = !front;
  // The count covers the highest wheel defined, whatever the order of the calls: defining wheel 3
  // alone makes it 4. It is never lowered here.
  d.dwWheels = std::max(d.dwWheels, i + 1);
}

VehicleDsc& VehicleTest::DefineTractor() {
  VehicleDsc& d = Define(kTractorMesh);
  d.traktor = 1;
  d.player_can_drive = 1;
  d.Mass = 800.0f;  // the script's "Mass 4000"
  // Wheels come in left and right pairs, 0 with 1 and 2 with 3, and the update tests count on that
  // order for the pair partner's socket.
  DefineWheel(d, 0, "wheel_fl", true);
  DefineWheel(d, 1, "wheel_fr", true);
  DefineWheel(d, 2, "wheel_rl", false);
  DefineWheel(d, 3, "wheel_rr", false);
  d.zaczep3p = 1;
  std::strcpy(d.szZaczep3PSocket, "hitch");
  d.mnoznik_fizyki_y = 1.2f;
  d.przesuniecie_fizyki_gora = 0.0f;
  Socket(kTractorMesh, "wheel_fl", {-0.9f, -0.9f, 1.3f});
  Socket(kTractorMesh, "wheel_fr", {0.9f, -0.9f, 1.3f});
  Socket(kTractorMesh, "wheel_rl", {-1.0f, -0.9f, -0.9f});
  Socket(kTractorMesh, "wheel_rr", {1.0f, -0.9f, -0.9f});
  Socket(kTractorMesh, "hitch", {0.0f, -1.05f, -1.9f});
  return d;
}

VehicleDsc& VehicleTest::DefineTrailer() {
  VehicleDsc& d = Define("vehicles\\trailer.x");
  d.przyczepa = 1;
  DefineWheel(d, 0, "wheel_l", false);
  DefineWheel(d, 1, "wheel_r", false);
  Socket("vehicles\\trailer.x", "wheel_l", {-1.0f, -0.5f, 0.0f});
  Socket("vehicles\\trailer.x", "wheel_r", {1.0f, -0.5f, 0.0f});
  return d;
}

VehicleDsc& VehicleTest::DefineLightPlough() {
  VehicleDsc& p = Define(kPloughMesh);
  p.przyczepa = 1;
  p.plug = 1;
  p.zaczep3p = 1;
  std::strcpy(p.szZaczep3PSocket, "hitch");
  p.Mass = 50.0f;
  p.mnoznik_fizyki_y = 0.4f;
  p.przesuniecie_fizyki_gora = 0.0f;
  Socket(kPloughMesh, "hitch", {0.0f, 0.3f, 1.3f});
  return p;
}

HOBJECT VehicleTest::AddLightPlough() {
  // The plough's hitch is at (0, 0.3, 1.3) in its own space, so here it lies at y 0.75 and z -1.9.
  // That is the z of the hitch of a tractor at x and z 0. The box's underside is at 0.45 - 0.4 =
  // 0.05.
  return AddVehicle(kPloughMesh, {0.0f, 0.45f, -3.2f}, {-1.2f, -0.4f, -1.3f}, {1.2f, 0.4f, 1.3f});
}

HOBJECT VehicleTest::AddVehicle(const char* prefab, const math::Float3& position, const math::Float3& min,
                                const math::Float3& max, bool traffic) {
  // The wheel mesh is written once per test, before the object becomes a vehicle, since the
  // definitions name this file for their wheels. It is a box 1.4 high, which stands for a radius
  // of 0.7.
  if (!game.Exists("vehicles/wheel.x"))
    game.Write("vehicles/wheel.x", BoxMeshX({-0.25f, -0.7f, -0.7f}, {0.25f, 0.7f, 0.7f}));
  HOBJECT o = Mesh(prefab, position, min, max);
  // The object must be in the traffic list before MakeTruckForObject runs, so that it is already a
  // traffic car when it is set up. An object that could not be made is passed back as null.
  if (o && traffic) Traffic.m_hCars.push_back(o);
  if (o) MakeTruckForObject(o);
  return o;
}

HOBJECT VehicleTest::AddTractor(const math::Float3& position) {
  return AddVehicle(kTractorMesh, position, {-0.75f, -1.2f, -2.0f}, {0.75f, 1.2f, 1.8f});
}

bool VehicleTest::Build(HOBJECT vehicle) {
  PastTheGate();
  // The check comes before each step, so a vehicle that is already built costs no frame. The
  // return below looks once more after the twentieth, and an object without a truck simply gives
  // false.
  for (int i = 0; i < 20; ++i) {
    if (vehicle->hTruck && vehicle->hTruck->bBuilt) return true;
    Frames(1);
  }
  return vehicle->hTruck && vehicle->hTruck->bBuilt;
}

}  // namespace physics_testing
