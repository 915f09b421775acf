// Reading a large text .x mesh (a 448 x 448 grid: 200,704 vertices and
// 399,618 triangles, one value group per line) with our reader and with
// Assimp's importer, in one run; and reading it back from our cache against
// a plain fread of the cache's bytes.
//
// Our reader welds, computes tangent frames, cuts subsets, reorders them for
// the vertex cache and creates the GPU buffers; Assimp is measured once
// importing only and once with the post-processing steps that do the same
// work (joining identical vertices, tangent space, cache locality). The
// files lie in a scratch folder that is also the program folder (the log
// goes there) and are read from the page cache after the first pass.
//
// On a shared machine run it with repetitions interleaved, so each side
// meets the same load and heap:
//   bench_meshes --benchmark_repetitions=4 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/core/console.h"
#include "engine/core/save_stream.h"
#include "platform/gpu/device.h"
#include "platform/os/env.h"
#include "platform/os/files.h"
#include "render/d3dmain.h"
#include "render/mesh_cache.h"
#include "render/mesh_mgr.h"
#include "render/x_reader.h"

namespace {

constexpr int kSide = 448;  // vertices per grid side
constexpr const char* kName = "field.x";

void WriteField(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f,
               "xof 0303txt 0032\n\nMaterial Soil {\n 1.000000;1.000000;1.000000;1.000000;;\n 0.000000;\n"
               " 0.000000;0.000000;0.000000;;\n 0.000000;0.000000;0.000000;;\n TextureFilename {\n"
               "  \"soil.dds\";\n }\n}\n\nMesh Field {\n %d;\n",
               kSide * kSide);
  const int vertices = kSide * kSide, quads = (kSide - 1) * (kSide - 1), faces = 2 * quads;
  for (int i = 0; i < vertices; ++i) {
    const int x = i % kSide, z = i / kSide;
    std::fprintf(f, " %f;%f;%f;%s\n", x * 0.1, 0.05 * ((x * 7 + z * 3) % 5), z * 0.1, i + 1 < vertices ? "," : ";");
  }
  std::fprintf(f, " %d;\n", faces);
  for (int q = 0; q < quads; ++q) {
    const int x = q % (kSide - 1), z = q / (kSide - 1), a = z * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
    std::fprintf(f, " 3;%d,%d,%d;,\n 3;%d,%d,%d;%s\n", a, c, b, b, c, d, q + 1 < quads ? "," : ";");
  }
  std::fprintf(f, " MeshNormals {\n  %d;\n", vertices);
  for (int i = 0; i < vertices; ++i) std::fprintf(f, "  0.000000;1.000000;0.000000;%s\n", i + 1 < vertices ? "," : ";");
  std::fprintf(f, "  %d;\n", faces);
  for (int q = 0; q < quads; ++q) {
    const int x = q % (kSide - 1), z = q / (kSide - 1), a = z * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
    std::fprintf(f, "  3;%d,%d,%d;,\n  3;%d,%d,%d;%s\n", a, c, b, b, c, d, q + 1 < quads ? "," : ";");
  }
  std::fprintf(f, " }\n MeshTextureCoords {\n  %d;\n", vertices);
  for (int i = 0; i < vertices; ++i)
    std::fprintf(f, "  %f;%f;%s\n", (i % kSide) / 8.0, (i / kSide) / 8.0, i + 1 < vertices ? "," : ";");
  std::fprintf(f, " }\n MeshMaterialList {\n  1;\n  %d;\n", faces);
  for (int i = 0; i < faces; ++i) std::fprintf(f, "  0%s\n", i + 1 < faces ? "," : ";");
  std::fprintf(f, "  { Soil }\n }\n}\n");
  std::fclose(f);
}

// The scratch game folder with the field, its cache and a device.
struct Field {
  std::string folder;
  Field() {
    std::string pattern = "/tmp/tillholm-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    os::SetProgramFolder(folder);
    os::SetCurrentDirectory(folder);
    std::filesystem::create_directory(folder + "/!ard");
    WriteField(folder + "/" + kName);
    gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                  &g_D3DMain.g_pd3dDevice, nullptr, &g_D3DMain.g_pImmediateContext);
    strMesh mesh;
    if (!ReadMeshFromXFile(kName, &mesh, true)) std::abort();
    MeshMgr.ReleaseMeshBuffers(&mesh);
  }
  ~Field() { std::filesystem::remove_all(folder); }
  std::string Host(const std::string& name) const { return folder + "/" + name; }
};

const Field& TheField() {
  static const Field field;
  return field;
}

// Both read the same .x text file into a welded, tangent-framed, cache-ordered mesh (Assimp also once importing only).
void OurReader(benchmark::State& state) {
  TheField();
  Console.SetVariable("UseOPT", 0.0f);  // the cache is measured on its own
  for (auto _ : state) {
    auto mesh = std::make_unique<strMesh>();
    if (!bench::Premise(state, ReadMeshFromXFile(kName, mesh.get(), true), "the .x file was not read")) break;
    benchmark::DoNotOptimize(mesh->pArVertex.get());
    MeshMgr.ReleaseMeshBuffers(mesh.get());
  }
  Console.SetVariable("UseOPT", 1.0f);
}
BENCHMARK(OurReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void AssimpImport(benchmark::State& state, unsigned flags) {
  const std::string path = TheField().Host(kName);
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, flags);
    if (!bench::Premise(state, scene && scene->mNumMeshes > 0, importer.GetErrorString())) break;
    benchmark::DoNotOptimize(scene);
  }
}
BENCHMARK_CAPTURE(AssimpImport, ImportOnly, 0u)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(AssimpImport, JoinTangentsLocality,
                  static_cast<unsigned>(aiProcess_JoinIdenticalVertices | aiProcess_CalcTangentSpace |
                                        aiProcess_ImproveCacheLocality))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The cache's three sides read the same cache file's bytes from the page cache.
// The cache's reading with its checks, from the file.
void CacheRead(benchmark::State& state) {
  const std::string path = GetArdPath(kName);
  uint64_t size = 0;
  TheField();
  os::GetFileSize(path, size);
  for (auto _ : state) {
    auto stream = SaveStream::Open(path, "rb");
    auto mesh = std::make_unique<strMesh>();
    if (!bench::Premise(state, ReadArd(stream.get(), size, path.c_str(), mesh.get()), "the .ard file was not read")) break;
    benchmark::DoNotOptimize(mesh->pArVertex.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(CacheRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole load from the cache: reading, then the GPU buffers.
void CacheLoad(benchmark::State& state) {
  TheField();
  for (auto _ : state) {
    auto mesh = std::make_unique<strMesh>();
    if (!bench::Premise(state, ReadMeshFromYFile(kName, mesh.get(), true), "the .y file was not read")) break;
    MeshMgr.ReleaseMeshBuffers(mesh.get());
  }
}
BENCHMARK(CacheLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void PlainFread(benchmark::State& state) {
  const std::string path = TheField().Host("!ard/field.xvx.ard");
  const auto size = static_cast<size_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    std::vector<uint8_t> bytes(size);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const bool read = f && std::fread(bytes.data(), 1, size, f) == size;
    if (f) std::fclose(f);
    if (!bench::Premise(state, read, "the file was not read")) break;
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(PlainFread)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
