#pragma once
// Vehicles in a physics world: definitions written straight into the
// physics layer's table, box meshes with their sockets, and a tractor and
// trailer shaped like the sample game's. Also a ground under the wheels
// whose surface and pressable samples a test sets.
#include <map>
#include <utility>
#include <vector>

#include "physics/physics.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "physics/physics_vehicle.h"
#include "physics/wheel_ground.h"
#include "tests/physics/physics_fixture.h"

namespace physics_testing {

// A ground of the test's: one surface everywhere, and (when pressable) a
// detailed sample per 0.25 cell, each at height 0 over a base of 0.
class TestGround : public WheelGround {
 public:
  struct Stamp {
    float value;
    int32_t kind;
    math::Float3 position, direction;
  };
  WheelGroundSample Sample(const math::Float3& point) const override;
  bool CanPress() const override { return pressable; }
  bool FindPressable(const math::Float3& point, PressableSample* sample) override;
  void SyncSectorEdges(uint32_t sector, uint32_t sample) override;
  void AddCoverageStamp(float value, int32_t kind, const math::Float3& position,
                        const math::Float3& direction) override;
  // The samples pressed so far, by cell.
  struct Cell {
    float height = 0.0f, base = 0.0f;
    uint8_t touch = 0;
    uint32_t index = 0;
  };
  void ClearTouches();

  WheelGroundSample surface;
  bool pressable = false;
  mutable std::vector<math::Float3> sampledAt;
  std::map<std::pair<int, int>, Cell> cells;
  std::vector<uint32_t> synced;
  std::vector<Stamp> stamps;
};

class VehicleTest : public PhysicsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The next definition of the table, with its defaults and the prefab.
  static VehicleDsc& Define(const char* prefab);
  // A socket of the mesh at a point of the mesh's own space.
  static void Socket(const char* mesh, const char* name, const math::Float3& point);
  // Renames the mesh's socket of that name, as a socket file without it would.
  static void RenameSocket(const char* mesh, const char* name, const char* renamed);
  // Wheel i of the definition: the wheel mesh at the socket, steered or not.
  static void DefineWheel(VehicleDsc& d, uint32_t i, const char* socket, bool front);
  // A tractor like the sample one: 2.4 high, wheels of radius 0.7 at y -0.9
  // (the ground 1.6 below the origin), Mass 4000 in its script, a hitch.
  VehicleDsc& DefineTractor();
  // A two-wheeled trailer.
  VehicleDsc& DefineTrailer();
  // The sample plough: 2.6 long and 0.8 high, its three-point hitch 0.3
  // above and 1.3 ahead of its centre; light (Mass 50), as the sample
  // tractor's soft springs would let a heavier one tip it back.
  // AddLightPlough puts one behind a tractor standing at the origin.
  VehicleDsc& DefineLightPlough();
  HOBJECT AddLightPlough();
  // A record-only device for tests whose meshes need one (grain heaps copy
  // their vertex buffers); the objects and meshes go before it at TearDown.
  void UseDevice();
  // The vehicle object of the prefab (its box mesh between the corners)
  // at the position, set up as a new object is: it becomes a vehicle.
  // A traffic car is one of the road traffic's cars before it is set up.
  HOBJECT AddVehicle(const char* prefab, const math::Float3& position, const math::Float3& min, const math::Float3& max,
                     bool traffic = false);
  HOBJECT AddTractor(const math::Float3& position);
  // Stepped frames until the vehicle is built; false after 20 frames.
  bool Build(HOBJECT vehicle);
  static EPhysicsVehicle& Raycast(HOBJECT vehicle) { return *vehicle->hTruck->pVehicle; }
  static btWheelInfo& LibraryWheel(HOBJECT vehicle, int i) { return Raycast(vehicle).m_vehicle->getWheelInfo(i); }

  TestGround ground;
  gpu::Device* device = nullptr;
  gpu::DeviceContext* context = nullptr;
};

}  // namespace physics_testing
