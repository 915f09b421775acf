// The greenhouse worker's table build over 5,119 planted planters (every
// stage, all within the detail range, so each adds its bowl and at both
// places its plant and fruit where the stage has them) against a memcpy of
// the bytes the build fills, its baseline in the same run: the ratio is
// what the build costs in plain copies of its output.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "engine/engine.h"
#include "render/camera.h"
#include "world/greenhouse.h"

namespace {

// The template objects stand in as handles only: the build compares and
// stores them, it never reads the objects.
HOBJECT Handle(int32_t slot) { return &Engine.m_Objects[slot]; }

size_t FilledBytes() {
  size_t bytes = 0;
  for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t)
    bytes += Greenhouse.m_pTables[t].dwWorkerCount * sizeof(GrhouseInstance);
  return bytes;
}

void PlantEveryPlanter() {
  static const bool planted = [] {
    Greenhouse.m_hPlanter = Handle(1);
    Greenhouse.m_dwTreeDefs = 2;
    for (int32_t kind = 0; kind < 2; ++kind) {
      TreeDef& def = Greenhouse.m_TreeDefs[kind];
      const int32_t base = 10 + 10 * kind;
      def.seedlings.hObjects[0] = Handle(base);
      def.small.hObjects[0] = Handle(base + 1);
      def.grown.hObjects[0] = Handle(base + 2);
      for (int32_t f = 0; f < 3; ++f) {
        def.hFruits[f] = Handle(base + 3 + f);
        def.hFruitsGreen[f] = Handle(base + 6 + f);
      }
    }
    for (uint32_t i = 0; i < MAX_GRHOUSE_PLANTERS; ++i) {
      GrhousePlanter& p = Greenhouse.m_pPlanters[i];
      p.vPosition = {static_cast<float>(i % 100) - 50.0f, 0.8f, static_cast<float>(i / 100) - 25.0f};
      p.vPlace[0] = p.vPosition + math::Float3{-0.2f, 0.1f, 0.0f};
      p.vPlace[1] = p.vPosition + math::Float3{0.2f, 0.1f, 0.0f};
      p.bPlanted = 1;
      p.kindBits = static_cast<uint8_t>(i % 2);
      p.stage = static_cast<uint8_t>(i % 4);
      p.health = static_cast<uint8_t>(i % 100);
    }
    Greenhouse.m_dwPlanters = MAX_GRHOUSE_PLANTERS;
    Camera.PublishPosition({0.0f, 1.7f, 0.0f});
    return true;
  }();
  benchmark::DoNotOptimize(planted);
}

// Both write the same bytes of the greenhouse tables: the build fills them, the copy copies them.
void BM_BuildGreenhouseTables(benchmark::State& state) {
  PlantEveryPlanter();
  for (auto _ : state) {
    Greenhouse.BuildInstanceTables();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FilledBytes()));
  state.counters["instances"] = static_cast<double>(FilledBytes() / sizeof(GrhouseInstance));
}
BENCHMARK(BM_BuildGreenhouseTables)->Unit(benchmark::kMicrosecond);

void BM_CopyGreenhouseTableBytes(benchmark::State& state) {
  PlantEveryPlanter();
  Greenhouse.BuildInstanceTables();
  const size_t bytes = FilledBytes();
  auto copy = std::make_unique<uint8_t[]>(bytes);
  for (auto _ : state) {
    uint8_t* at = copy.get();
    for (uint32_t t = 0; t < MAX_GRHOUSE_INSTANCE_TABLES; ++t) {
      const GrhouseInstanceTable& table = Greenhouse.m_pTables[t];
      const size_t n = table.dwWorkerCount * sizeof(GrhouseInstance);
      std::memcpy(at, table.entries, n);
      at += n;
    }
    benchmark::DoNotOptimize(copy.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_CopyGreenhouseTableBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
