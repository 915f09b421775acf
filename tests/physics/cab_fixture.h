#pragma once
// Vehicles in a physics world with a device in record-only mode, the
// textures the dashboard and mirrors name, the font, and the log: what the
// cab's displays and the physics overlay need to draw.
#include <string>
#include <vector>

#include "platform/gpu/record.h"
#include "render/d3dmain.h"
#include "render/rect.h"
#include "render/shader_slots.h"
#include "tests/physics/vehicle_fixture.h"

namespace physics_testing {

class CabTest : public VehicleTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A DDS file of the size below "textures", indexed again.
  void Texture(const std::string& name, uint32_t width, uint32_t height);
  bool Logged(const std::string& line) const;
  int CountLogged(const std::string& line) const;
  // The six vertices a rectangle's buffer holds.
  static std::vector<SpriteVertex> RectVertices(const ERect& rect);
  // The objects the device holds now.
  static uint32_t LiveObjects() { return gpu::GetRecord().LiveTotal(); }
  static const gpu::FrameRecord& ThisFrame() { return gpu::GetRecord().frame; }
};

}  // namespace physics_testing
