// One animation step of 200 skinned objects of 60 bones each (a clip with
// keys on every bone, read through Assimp), per bone and frame, against the
// floor: a plain loop that multiplies as many matrices, one a bone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "platform/gpu/device.h"
#include "platform/math/matrix.h"
#include "render/d3dmain.h"
#include "render/skin_mesh.h"
#include "render/skin_mesh_mgr.h"

namespace {

constexpr int kObjects = 200;
constexpr int kBones = 60;  // the frames of the skeleton, its root included
constexpr int kKeys = 16;

void WriteMatrix(std::ostream& out, float x, float y) {
  out << "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0," << x << "," << y << ",0.0,1.0;;\n";
}

// Bone i hangs under bone (i - 1) / 2: a balanced tree of kBones frames.
void WriteFrames(std::ostream& out, int bone) {
  out << "Frame B" << bone << " {\n FrameTransformMatrix {\n  ";
  WriteMatrix(out, bone % 2 ? 0.1f : -0.1f, bone ? 0.2f : 0.0f);
  out << " }\n";
  for (int child : {2 * bone + 1, 2 * bone + 2})
    if (child < kBones) WriteFrames(out, child);
  out << "}\n";
}

// Every bone weighted by the three corners of a triangle of its own.
std::string Model() {
  std::ostringstream out;
  out << std::fixed << "xof 0303txt 0032\n";
  WriteFrames(out, 0);
  out << "Mesh Body {\n " << 3 * kBones << ";\n";
  for (int v = 0; v < 3 * kBones; ++v)
    out << " " << v << ".0;" << (v % 3 == 1) << ".0;" << (v % 3 == 2) << ".0;" << (v + 1 == 3 * kBones ? ";" : ",")
        << "\n";
  out << " " << kBones << ";\n";
  for (int t = 0; t < kBones; ++t)
    out << " 3;" << 3 * t << "," << 3 * t + 1 << "," << 3 * t + 2 << ";" << (t + 1 == kBones ? ";" : ",") << "\n";
  for (int b = 0; b < kBones; ++b) {
    out << " SkinWeights {\n  \"B" << b << "\";\n  3;\n  " << 3 * b << "," << 3 * b + 1 << "," << 3 * b + 2
        << ";\n  1.0,1.0,1.0;\n  ";
    WriteMatrix(out, 0.0f, 0.0f);
    out << " }\n";
  }
  out << "}\n";
  return out.str();
}

// The skeleton with a tiny mesh, and a clip of kKeys rotation and position
// keys on every bone.
std::string Clip() {
  std::ostringstream out;
  out << std::fixed << "xof 0303txt 0032\n";
  WriteFrames(out, 0);
  out << "Mesh Dummy {\n 3;\n 0.0;0.0;0.0;,\n 0.01;0.0;0.0;,\n 0.0;0.01;0.0;;\n 1;\n 3;0,1,2;;\n}\n"
         "AnimTicksPerSecond {\n 30;\n}\nAnimationSet sway {\n";
  for (int b = 0; b < kBones; ++b) {
    out << " Animation {\n  { B" << b << " }\n  AnimationKey {\n   0;\n   " << kKeys << ";\n";
    for (int k = 0; k < kKeys; ++k) {
      const float angle = 0.05f * static_cast<float>((k * 7 + b) % 11);
      out << "  " << k * 4 << ";4;" << std::cos(angle) << ",0.0," << std::sin(angle) << ",0.0;"
          << (k + 1 == kKeys ? ";;" : ";,") << "\n";
    }
    out << "  }\n  AnimationKey {\n   2;\n   " << kKeys << ";\n";
    for (int k = 0; k < kKeys; ++k)
      out << "  " << k * 4 << ";3;0.1," << 0.2f + 0.01f * static_cast<float>(k) << ",0.0;"
          << (k + 1 == kKeys ? ";;" : ";,") << "\n";
    out << "  }\n }\n";
  }
  out << "}\n";
  return out.str();
}

// A scratch game folder with the model and the clip, a headless device,
// and 200 objects of the model playing the clip.
class Scene {
 public:
  Scene() : path_(std::filesystem::temp_directory_path() / ("tillholm_bench_skin_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_ / "models");
    std::filesystem::create_directories(path_ / "prefabs" / "models" / "animations");
    std::ofstream(path_ / "models" / "tree.x") << Model();
    std::ofstream(path_ / "prefabs" / "models" / "animations" / "sway.x") << Clip();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    gpu::CreateDeviceAndSwapChain(nullptr, gpu::DriverType::Hardware, 0, nullptr, 0, nullptr, nullptr,
                                  &g_D3DMain.g_pd3dDevice, nullptr, &g_D3DMain.g_pImmediateContext);
    Engine.Construct();
    SkinMeshMgr.ReadAllAnims();
    for (int i = 0; i < kObjects; ++i) {
      const math::Float3 at{static_cast<float>(i % 20), 0.0f, static_cast<float>(i / 20)};
      HOBJECT o = Engine.CreateObject(OBJ_SKINNED, "models\\tree.x", FLAG_VISIBLE, 0, &at, nullptr, nullptr);
      if (!o || !o->pSkinMesh->SetAnimation(0.0f, "sway", true, 1.0f + 0.001f * static_cast<float>(i))) return;
      objects_.push_back(o);
    }
    bones_ = objects_.empty() ? 0 : static_cast<int>(objects_[0]->pSkinMesh->GetModel()->bones.size());
  }
  ~Scene() {
    Engine.DeleteAllObjects();
    SkinMeshMgr.FreeAll();
    gpu::ReleaseAndNull(g_D3DMain.g_pImmediateContext);
    gpu::ReleaseAndNull(g_D3DMain.g_pd3dDevice);
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  bool Ready() const { return objects_.size() == kObjects && bones_ == kBones; }
  const std::vector<HOBJECT>& Objects() const { return objects_; }

 private:
  std::filesystem::path path_, previous_;
  std::vector<HOBJECT> objects_;
  int bones_ = 0;
};

// Both multiply one matrix per bone of 200 objects of 60 bones; the animation also finds and blends each bone's keys.
// The time per bone and frame.
void PerBoneAndFrame(benchmark::State& state) {
  const double bones = static_cast<double>(state.iterations()) * kObjects * kBones;
  state.counters["per_bone"] = benchmark::Counter(bones, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Animate200ObjectsOf60Bones(benchmark::State& state) {
  Scene scene;
  if (!bench::Premise(state, scene.Ready(), "the model or the clip was not read")) return;
  Engine.m_fFrameTime = 1.0f / 60.0f;
  for (auto _ : state)
    for (HOBJECT o : scene.Objects()) o->pSkinMesh->Animate();
  PerBoneAndFrame(state);
}
BENCHMARK(BM_Animate200ObjectsOf60Bones)->Unit(benchmark::kMicrosecond);

// The floor: the same number of matrices, each multiplied once.
void BM_MultiplyAsManyMatrices(benchmark::State& state) {
  std::vector<math::Matrix> locals(kObjects * kBones), worlds(kObjects * kBones);
  for (size_t i = 0; i < locals.size(); ++i) locals[i] = math::MatrixRotationY(0.001f * static_cast<float>(i));
  const math::Matrix parent = math::MatrixTranslation(1.0f, 2.0f, 3.0f);
  for (auto _ : state) {
    for (size_t i = 0; i < locals.size(); ++i) worlds[i] = math::MatrixMultiply(locals[i], parent);
    benchmark::DoNotOptimize(worlds.data());
    benchmark::ClobberMemory();
  }
  PerBoneAndFrame(state);
}
BENCHMARK(BM_MultiplyAsManyMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace
