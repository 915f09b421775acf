// `CBuildingMgr::Update` on 200 markers of 49 resting parts each (with
// their display objects the 10,200 mesh slots are full), every part
// registered and none moved, against a bare walk of the 10,200 mesh slots
// in use reading the byte the manager's re-check reads. Both in one run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/bench_support.h"
#include "engine/engine.h"
#include "engine/main_game.h"
#include "player/buildings.h"

namespace {

constexpr int kMarkers = 200;
constexpr int kPartsPerMarker = 49;

// A mesh of one triangle spanning the cube of half side `half`.
std::string BoxX(float half) {
  const std::string h = std::to_string(half), m = std::to_string(-half);
  return "xof 0303txt 0032\nMaterial Plain {\n 1.0;1.0;1.0;1.0;;\n 0.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n"
         " TextureFilename {\n  \"plain.dds\";\n }\n}\nMesh Box {\n 3;\n " +
         m + ";" + m + ";" + m + ";,\n " + h + ";" + h + ";" + h + ";,\n " + h + ";" + m + ";" + h +
         ";;\n 1;\n 3;0,2,1;;\n MeshMaterialList {\n  1;\n  1;\n  0;\n  { Plain }\n }\n}\n";
}

bool Build(const bench::ScratchFolder& folder) {
  if (!folder.Write("prefabs/special/building.x", BoxX(1.0f)) ||
      !folder.Write("prefabs/special/marker.x", BoxX(0.1f)) || !folder.Write("plank.x", BoxX(0.3f)))
    return false;
  Engine.Construct();
  const math::Float3 scale{10.0f, 10.0f, 10.0f};
  for (int b = 0; b < kMarkers; ++b) {
    const math::Float3 at{30.0f * static_cast<float>(b % 20), 0.0f, 30.0f * static_cast<float>(b / 20)};
    HOBJECT marker = Engine.CreateObject(OBJ_MESH, "prefabs\\special\\building.x", 128, 0, &at, &scale, nullptr);
    if (!marker) return false;
    Engine.SetObjectName(marker, ("barn" + std::to_string(b)).c_str());
  }
  BuildingMgr.OnEnterWorld();
  for (int b = 0; b < kMarkers; ++b) {
    const math::Float3 base = BuildingMgr.m_Markers[b].position;
    for (int i = 0; i < kPartsPerMarker; ++i) {
      const math::Float3 at{base.x - 7.0f + static_cast<float>(i % 7) * 2.0f, 0.0f,
                            base.z - 7.0f + static_cast<float>(i / 7) * 2.0f};
      HOBJECT part = Engine.CreateObject(OBJ_MESH, "plank.x", 13, 0, &at, nullptr, nullptr);
      if (!part) return false;
      part->bStatic = true;
      BuildingMgr.RegisterPart(part);
      if (!part->pBuildingPart) return false;
    }
  }
  BuildingMgr.m_bLoaded = true;
  MainGame.m_nFrame = 100;
  Engine.m_fFrameTime = 0.0f;
  return true;
}

// range(0): 1 the building manager's frame, 0 the bare walk.
void BM_RestingBuildings(benchmark::State& state) {
  bench::ScratchFolder folder("buildings");
  const bool ok = folder.Ok() && Build(folder);
  if (!bench::Premise(state, ok, "the buildings were not made")) return;
  const bool manager = state.range(0) == 1;
  for (auto _ : state) {
    if (manager) {
      BuildingMgr.Update();
    } else {
      int raised = 0;
      for (StrObject& o : Engine.UsedObjects(FIRST_MESH_SLOT, FIRST_SKINNED_SLOT)) raised += o.bBuildingRecheck;
      benchmark::DoNotOptimize(raised);
    }
  }
  state.SetLabel(manager ? "CBuildingMgr::Update" : "bare walk of the mesh slots");
  BuildingMgr.OnLeaveWorld();
  Engine.DeleteAllObjects();
}
BENCHMARK(BM_RestingBuildings)->Arg(0)->Arg(1)->ArgName("manager")->Unit(benchmark::kMicrosecond);

}  // namespace
