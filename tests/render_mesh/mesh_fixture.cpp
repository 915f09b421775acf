/*
 * Gives the mesh tests their own game folder and reads back what the engine leaves there. SetUp
 * points the program folder at it, and a test that uploads or draws then calls StartDevice, which
 * BufferBytes needs for its copies. Log lines, file bytes and file times are read from disk at the
 * moment of the call. TearDown empties the mesh table and drops the device, since both are global
 * and would otherwise reach into the next test.
 */
#include "tests/render_mesh/mesh_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/file_mgr.h"
#include "platform/gpu/device.h"
#include "platform/gpu/faults.h"
#include "platform/os/env.h"
#include "render/d3dmain.h"

namespace mesh_testing {

void MeshTest::SetUp() { os::SetProgramFolder(game.path()); }

void MeshTest::TearDown() {
  // Meshes can own GPU buffers, so they go before the context and the device. Tests that never
  // called StartDevice come through here as well.
  MeshMgr.DeleteAllMeshes();
  gpu::ReleaseAndNull(g_D3DMain.g_pImmediateContext);
  gpu::ReleaseAndNull(g_D3DMain.g_pd3dDevice);
  gpu::ClearFaults();
}

void MeshTest::StartDevice() {
  ASSERT_EQ(gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                          &g_D3DMain.g_pd3dDevice, nullptr, &g_D3DMain.g_pImmediateContext),
            S_OK);
}

std::vector<std::string> MeshTest::Log() const {
  std::vector<std::string> out;
  std::istringstream in(game.Read("!ConsoleLog.txt"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool MeshTest::Logged(std::string_view line) const { return CountLogged(line) > 0; }

size_t MeshTest::CountLogged(std::string_view line) const {
  const std::vector<std::string> log = Log();
  // A line has to match in full, leading spaces included, so a logged line that merely begins with
  // the given text is not counted.
  return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}

void MeshTest::PackScripts() const {
  std::filesystem::create_directories(game / "data");
  FileMgr.DeleteContainer("GameData");
  FileMgr.PackDirectory("GameData", "scripts", "txt", true);
}

std::vector<uint8_t> MeshTest::Bytes(std::string_view name) const {
  const std::string text = game.Read(name);
  return {text.begin(), text.end()};
}

void MeshTest::WriteBytes(std::string_view name, const std::vector<uint8_t>& bytes) const {
  game.Write(name, std::string(bytes.begin(), bytes.end()));
}

void MeshTest::Age(std::string_view name, int seconds) const {
  const std::filesystem::path path = game / name;
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
}

std::vector<uint8_t> BufferBytes(gpu::Buffer* buffer) {
  if (!buffer) return {};
  gpu::BufferDesc desc;
  buffer->GetDesc(&desc);
  // A staging buffer can be mapped for reading and may have no bind flags. The byte width stays as
  // it was, because CopyResource needs both buffers to be of one size.
  desc.usage = gpu::Usage::Staging;
  desc.bindFlags = 0;
  desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
  gpu::Buffer* staging = nullptr;
  EXPECT_EQ(g_D3DMain.g_pd3dDevice->CreateBuffer(&desc, nullptr, &staging), S_OK);
  if (!staging) return {};
  gpu::DeviceContext* context = g_D3DMain.g_pImmediateContext;
  context->CopyResource(staging, buffer);
  gpu::MappedSubresource mapped;
  std::vector<uint8_t> bytes(desc.byteWidth);
  EXPECT_EQ(context->Map(staging, 0, gpu::Map::Read, 0, &mapped), S_OK);
  std::memcpy(bytes.data(), mapped.data, bytes.size());
  context->Unmap(staging, 0);
  staging->Release();
  return bytes;
}

std::vector<Triangle> SubsetTriangles(const strMesh& mesh, int subset) {
  std::vector<Triangle> out;
  const int32_t base = mesh.dwSubsetVertexStart[subset], first = mesh.dwSubsetFaceStart[subset];
  for (int32_t f = first; f < first + mesh.dwSubsetFaceCount[subset]; ++f) {
    std::vector<std::vector<float>> corners;
    for (int c = 0; c < 3; ++c) {
      // Indices count from the subset's first vertex, so base has to be added.
      const math::Float3& p = mesh.pArVertex[base + static_cast<int32_t>(mesh.pIndices[3 * f + c])].position;
      corners.push_back({p.x, p.y, p.z});
    }
    // Rotating keeps the winding: corners B, C, A become A, B, C, while the flipped B, A, C
    // becomes A, C, B and stays different.
    std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
    Triangle t;
    for (const auto& c : corners) t.insert(t.end(), c.begin(), c.end());
    out.push_back(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace mesh_testing
