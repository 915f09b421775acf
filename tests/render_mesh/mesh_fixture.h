#pragma once
// A game folder in a temporary folder (the program folder and the current
// folder of the test), with helpers to write meshes and scripts, read the
// log, and run with a headless device.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/resources.h"
#include "render/mesh_mgr.h"
#include "tests/support/temp_dir.h"

namespace mesh_testing {

class MeshTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A device and its immediate context in g_D3DMain.
  void StartDevice();
  std::vector<std::string> Log() const;
  bool Logged(std::string_view line) const;
  size_t CountLogged(std::string_view line) const;
  // Packs the folder's "scripts" into the "GameData" container.
  void PackScripts() const;
  // The whole file as bytes; `name` uses "/" separators.
  std::vector<uint8_t> Bytes(std::string_view name) const;
  void WriteBytes(std::string_view name, const std::vector<uint8_t>& bytes) const;
  // Moves a file's last write time by the seconds.
  void Age(std::string_view name, int seconds) const;

  testing_support::TempDir game;
  testing_support::ScopedCurrentDir cwd{game.path()};
};

// What a GPU buffer holds, read back through a staging copy.
std::vector<uint8_t> BufferBytes(gpu::Buffer* buffer);

// A subset's triangles as corner positions, each rotated to start at its
// smallest corner, sorted: the triangle set whatever the face and vertex order.
using Triangle = std::vector<float>;
std::vector<Triangle> SubsetTriangles(const strMesh& mesh, int subset);

}  // namespace mesh_testing
