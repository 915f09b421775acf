#pragma once
// Implements driven through their vehicle records, headless: a tractor
// record on the player's object, an implement record coupled behind it (or
// a combine of the player's own), each on a small mesh whose sockets the
// test places, over the fields of field_testing::FieldTest.
#include <memory>
#include <vector>

#include "physics/truck.h"
#include "tests/world/field_fixture.h"

namespace field_testing {

class FieldWorkTest : public FieldTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A mesh object of its own file at the position, with a vehicle record
  // of a new definition; facing +z, its right +x.
  HOBJECT AddVehicle(const char* mesh, const math::Float3& position, VehicleDsc** dsc);
  // A socket of the mesh at a point of its own space.
  static void Socket(const char* mesh, const char* name, const math::Float3& point);
  // The player drives the vehicle at the signed speed.
  static void Drive(HOBJECT vehicle, float speed);
  // The implement hangs behind the tractor on a lowered three-point hitch.
  static void Couple(HOBJECT tractor, HOBJECT implement);
  // One field-manager frame of the frame time.
  static void Frame(float frameTime = 0.05f);
  // What the frames queued since the last Frame, handed over or not.
  static std::vector<FieldWorkItem> WorkItems();
  static std::vector<HarvestItem> HarvestItems();
  static uint32_t Queued(uint8_t kind);
  // Shown since the test began (no frame ages the HUD's messages here).
  static bool Warned(int32_t code);

  std::vector<std::unique_ptr<VehicleDsc>> dscs;
  std::vector<HOBJECT> vehicles;
};

}  // namespace field_testing
